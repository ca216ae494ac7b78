// Small helpers of the resource tests: files, temporary folders, commands.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TempFolder.h"

namespace resources_test {

using ::ReadFile;

inline void WriteFile(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

// A fresh folder removed again when the object goes.
class TemporaryFolder : public TempFolder {
 public:
  TemporaryFolder() : TempFolder("resources") {}
};

struct CommandResult {
  int status = -1;  // exit status, or -1 when the command did not exit normally
  std::string out;
  std::string err;
};

inline std::string ShellQuoted(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs a program with arguments and collects its output streams.
inline CommandResult RunCommand(const std::vector<std::string>& command) {
  TemporaryFolder folder;
  std::string line;
  for (const std::string& word : command) line += ShellQuoted(word) + " ";
  line += ">" + ShellQuoted(folder / "out") + " 2>" + ShellQuoted(folder / "err") + " </dev/null";
  const int raw = std::system(line.c_str());
  CommandResult result;
  result.status = (raw != -1 && WIFEXITED(raw)) ? WEXITSTATUS(raw) : -1;
  result.out = ReadFile(folder / "out");
  result.err = ReadFile(folder / "err");
  return result;
}

// "a=x,b=y" as pairs; empty text gives none.
inline std::vector<std::pair<std::string, std::string>> NamedPaths(const std::string& list) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::stringstream stream(list);
  std::string item;
  while (std::getline(stream, item, ',')) {
    const size_t equals = item.find('=');
    if (equals != std::string::npos) pairs.emplace_back(item.substr(0, equals), item.substr(equals + 1));
  }
  return pairs;
}

inline std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int value : values) out += static_cast<char>(value);
  return out;
}

// The seed of a randomised test: RESOURCES_TEST_SEED replays a printed one.
inline unsigned Seed() {
  const char* given = std::getenv("RESOURCES_TEST_SEED");
  const unsigned seed = given != nullptr ? static_cast<unsigned>(std::strtoul(given, nullptr, 10))
                                         : static_cast<unsigned>(std::random_device{}());
  std::printf("random seed %u (set RESOURCES_TEST_SEED=%u to replay)\n", seed, seed);
  return seed;
}

}  // namespace resources_test
