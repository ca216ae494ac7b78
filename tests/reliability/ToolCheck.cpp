/*
 * Reproduces the tools' container format and reads their traces on disk, so that tests can judge
 * results apart from the tools. Encipher and Decipher share one RC4 routine, since applying the
 * same key stream twice restores the bytes; the container is the IV followed by the ciphertext.
 * The remaining checks work on stored attributes, names and inodes and keep no state.
 */
#include "tests/reliability/ToolCheck.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstring>

#include "cipher/CipherSaber.h"
#include "cipher/Rc4State.h"
#include "platform/support/SecretBuffer.h"

namespace tool_check {

namespace {
// The caller must pass at least kIvLength bytes of IV, as the copy doesn't check. When no key can
// be made the result is empty, so Decipher then returns an empty string, not nullopt.
std::string Crypt(const std::string& iv, const char* passphrase, std::string bytes, int32_t rounds = 1) {
  uint8_t ivBuffer[kIvLength + 1] = {};
  std::memcpy(ivBuffer, iv.data(), kIvLength);
  uint8_t key[kKeyBufferSize];
  int32_t length = MakeKey(passphrase, ivBuffer, key);
  if (length <= 0) return {};
  Rc4State rc4;
  rc4.SetKey(key, length, rounds);
  rc4.CryptBytes(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
  // The memory scans of the secrets test must find no copy of ours either.
  SecureWipe(key, sizeof key);
  SecureWipe(ivBuffer, sizeof ivBuffer);
  rc4.Wipe();
  return bytes;
}
}  // namespace

std::optional<std::string> Decipher(const std::string& container, const char* passphrase) {
  if (container.size() < static_cast<size_t>(kIvLength)) return std::nullopt;
  // Runs the default single key pass, so a container enciphered with 20 rounds does not come back
  // as its plaintext.
  return Crypt(container.substr(0, kIvLength), passphrase, container.substr(kIvLength));
}

std::string Encipher(const std::string& plaintext, const char* passphrase, const std::string& iv,
                     int32_t rounds) {
  return iv.substr(0, kIvLength) + Crypt(iv, passphrase, plaintext, rounds);
}

std::optional<bool> StoredFlag(const std::filesystem::path& settingsFile, const std::string& key,
                               std::string* raw) {
  char value[64];
  ssize_t size = ::getxattr(settingsFile.c_str(), ("user." + key).c_str(), value, sizeof value);
  if (size < 0) return std::nullopt;
  // Filled before the format check, so a caller sees the bytes even of a value that is then
  // rejected.
  if (raw) raw->assign(value, static_cast<size_t>(size));
  // The type code "BOOL", little-endian, then one byte.
  if (size != 5 || std::memcmp(value, "LOOB", 4) != 0) return std::nullopt;
  return value[4] != 0;
}

bool IsTemporaryName(const std::string& name) {
  // Searching backwards from position 0 tests the prefix alone: ".vaultpair-1" matches,
  // "a.vaultpair-1" does not.
  return name.rfind(".vaultpair-", 0) == 0 || name.rfind(".trashinfo-", 0) == 0;
}

bool AlsoIn(const std::filesystem::path& path, const std::filesystem::path& folder) {
  struct stat st, other;
  if (::lstat(path.c_str(), &st) != 0) return false;
  std::error_code error;
  // With the error code, a folder that can't be opened gives no entries, hence false.
  for (const auto& child : std::filesystem::directory_iterator(folder, error))
    if (::lstat(child.path().c_str(), &other) == 0 && other.st_ino == st.st_ino && other.st_dev == st.st_dev)
      return true;
  return false;
}

}  // namespace tool_check
