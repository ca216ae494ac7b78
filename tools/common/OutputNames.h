// The names under which the tools write their output, from the input's leaf
// name. Plain string rules, no file system involved.
#pragma once

#include <string>
#include <string_view>

// The container's name: the leaf with ".cs1" appended.
std::string EncryptedName(std::string_view leaf);

// The plain file's name: the leaf cut at its last '.', when that '.' is not the
// first byte; otherwise (no '.', or a hidden file's leading one only) the leaf
// with ".decrypted" appended. Any last extension is cut, not only ".cs1".
std::string DecryptedName(std::string_view leaf);
