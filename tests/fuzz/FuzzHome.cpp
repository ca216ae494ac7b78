/*
 * Keeps one TempHome behind a function-local static, which Home fills on first use and an exit
 * handler empties. The file helpers take whole paths and do not depend on it.
 */
#include "tests/fuzz/FuzzHome.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "tests/support/TempHome.h"

namespace fuzz {

namespace {
std::unique_ptr<TempHome>& TheHome() {
  static std::unique_ptr<TempHome> home;
  return home;
}
}  // namespace

const std::string& Home() {
  // The call here constructs the static pointer before atexit registers the handler, so at exit
  // the handler runs first, while the pointer still exists.
  if (!TheHome()) {
    TheHome() = std::make_unique<TempHome>(TempHome::CreateXdgDirectories::Yes);
    // libFuzzer ends with exit(): remove the home then too.
    std::atexit([] { TheHome().reset(); });
  }
  return TheHome()->Path();
}

void WriteBytes(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out.good()) {
    std::fprintf(stderr, "fuzz: cannot write %s\n", path.c_str());
    std::abort();
  }
}

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void EmptyFolder(const std::string& folder) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
    std::filesystem::remove_all(entry.path(), ignored);
}

}  // namespace fuzz
