// What the fuzz targets share: one temporary home for the whole fuzzing
// process (removed at exit), and plain file helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Makes the temporary home on first use (HOME and the XDG folders point into
// it) and returns its path.
const std::string& Home();

// Writes the bytes to path, replacing the file; aborts when that fails, since
// a target that cannot set up its input tests nothing.
void WriteBytes(const std::string& path, const void* data, size_t size);
std::string ReadBytes(const std::string& path);

// Removes everything inside folder, keeping the folder.
void EmptyFolder(const std::string& folder);

}  // namespace fuzz
