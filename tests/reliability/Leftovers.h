// What a killed run may leave once the next run in its folder is over: a
// hidden temporary in the folder or the Trash, an info file of the Trash
// whose entry never arrived, an entry without its info, or an entry that is
// also still the file at its name. Each is a test failure, and counted.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/reliability/ToolCheck.h"

struct Leftovers {
  int hiddenFiles = 0;
  int orphanInfos = 0;
  int entriesWithoutInfo = 0;
  int stillAtName = 0;
};

// Removes a tree, also on FUSE, where a file unlinked while open lingers as
// .fuse_hiddenNNN until its last descriptor is released, which may come
// after the process that held it has gone: the listing changes under a
// removal, which then tries again until the tree is gone.
inline void RemoveTree(const std::filesystem::path& path) {
  std::error_code error;
  for (int attempt = 0;
       attempt < 100000 && std::filesystem::exists(std::filesystem::symlink_status(path, error)); ++attempt) {
    std::filesystem::remove_all(path, error);
    if (error) std::this_thread::yield();
  }
}

// The names in a folder; none where it is missing.
inline std::vector<std::string> NamesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    names.push_back(entry.path().filename().string());
  return names;
}

// `trashed`: each entry of the Trash with the path its info file gives ("" without one).
inline Leftovers FindLeftovers(const std::filesystem::path& folder, const std::filesystem::path& trash,
                               const std::map<std::string, std::string>& trashed) {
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
  for (const auto& [name, original] : trashed) {
    if (original.empty()) {
      ++found.entriesWithoutInfo;
      ADD_FAILURE() << name << " is in the Trash without its info";
    }
    struct stat entry, atName;
    if (!original.empty() && ::lstat((trash / "files" / name).c_str(), &entry) == 0 &&
        ::lstat(original.c_str(), &atName) == 0 && entry.st_ino == atName.st_ino &&
        entry.st_dev == atName.st_dev) {
      ++found.stillAtName;
      ADD_FAILURE() << name << " is in the Trash and still at its name after the next run";
    }
  }
  return found;
}
