// The names under which the tools write their output, from the input's leaf
// name. Plain string rules, no file system involved.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The container's name: the leaf with ".cs1" appended.
std::string EncryptedName(std::string_view leaf);

// The same for a key schedule of `rounds` passes: more than one makes a
// CipherSaber-2 file, named with ".cs2".
std::string EncryptedName(std::string_view leaf, int32_t rounds);

// The plain file's name: the leaf cut at its last '.', when that '.' is not the
// first byte; otherwise (no '.', or a hidden file's leading one only) the leaf
// with ".decrypted" appended. Any last extension is cut, not only ".cs1".
std::string DecryptedName(std::string_view leaf);
// The same: the rounds the container was read with play no part.
std::string DecryptedName(std::string_view leaf, int32_t rounds);

// The rounds a container is read with when the user names none: the
// CipherSaber-2 count for a name ending in ".cs2" (in any case, as the file
// type's glob matches), one pass otherwise.
int32_t DefaultRounds(std::string_view containerLeaf);
