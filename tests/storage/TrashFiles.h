// What the Trash tests read back from disk: whole files, folder listings and
// the keys of .trashinfo files, bypassing the storage kit.
#pragma once

#include <time.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

namespace trash_files {

inline void WriteAll(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::set<std::string> Names(const std::string& directory) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& child : std::filesystem::directory_iterator(directory, error))
    names.insert(child.path().filename());
  return names;
}

// The keys of a .trashinfo file; "" maps to its first line.
inline std::map<std::string, std::string> ParseInfo(const std::string& path) {
  std::map<std::string, std::string> keys;
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  keys[""] = line;
  while (std::getline(in, line)) {
    size_t equals = line.find('=');
    if (equals != std::string::npos) keys[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return keys;
}

// A DeletionDate= value as a time, or -1 when it is malformed.
inline time_t ParseLocalTime(const std::string& text) {
  struct tm local = {};
  const char* end = ::strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S", &local);
  if (!end || *end) return -1;
  local.tm_isdst = -1;
  return ::mktime(&local);
}

}  // namespace trash_files
