// What a killed run may leave once the next run in its folder is over: a
// hidden temporary in the folder or the Trash, or an info file of the Trash
// whose entry never arrived. Each is a test failure, and counted.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "tests/reliability/ToolCheck.h"

struct Leftovers {
  int hiddenFiles = 0;
  int orphanInfos = 0;
};

// The names in a folder; none where it is missing.
inline std::vector<std::string> NamesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    names.push_back(entry.path().filename().string());
  return names;
}

inline Leftovers FindLeftovers(const std::filesystem::path& folder, const std::filesystem::path& trash) {
  Leftovers found;
  for (const std::filesystem::path& place : {folder, trash / "info", trash / "files"}) {
    for (const std::string& name : NamesIn(place)) {
      if (tool_check::IsTemporaryName(name)) {
        ++found.hiddenFiles;
        ADD_FAILURE() << place / name << " is left after the next run";
      }
    }
  }
  const std::string suffix = ".trashinfo";
  for (const std::string& name : NamesIn(trash / "info")) {
    if (name.size() > suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
        !std::filesystem::exists(
            std::filesystem::symlink_status(trash / "files" / name.substr(0, name.size() - suffix.size())))) {
      ++found.orphanInfos;
      ADD_FAILURE() << name << " has no entry after the next run";
    }
  }
  return found;
}
