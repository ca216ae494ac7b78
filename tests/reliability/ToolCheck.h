// Checks on what the tools leave behind, shared by the reliability tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tool_check {

// The plaintext of a CipherSaber-1 container under passphrase, by the
// cipher library; nullopt when it is too short to hold its IV.
std::optional<std::string> Decipher(const std::string& container, const char* passphrase);
// A container of plaintext under passphrase with the given IV bytes, its key
// scheduled in `rounds` passes (20 for CipherSaber-2).
std::string Encipher(const std::string& plaintext, const char* passphrase, const std::string& iv,
                     int32_t rounds = 1);

// The stored Trash flag of a tool ("EnTrashOriginal" or "DeTrashOriginal"):
// nullopt when there is none; the raw attribute bytes in *raw when asked.
std::optional<bool> StoredFlag(const std::filesystem::path& settingsFile, const std::string& key,
                               std::string* raw = nullptr);

// Whether a name is one of the tools' temporary files (output or Trash info).
bool IsTemporaryName(const std::string& name);
// Whether the file at path is also an entry of folder (the same inode).
bool AlsoIn(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace tool_check
