// A reference to one directory entry: the folder that holds it and its name.
//
// A reference names an entry without opening it and without following a link:
// a reference to a symbolic link names the link. An unset reference (the
// default) names nothing, and every operation given one fails with B_NO_INIT
// or B_ENTRY_NOT_FOUND without touching a file.
#pragma once

#include <string>

struct entry_ref {
  entry_ref() = default;
  entry_ref(std::string directoryPath, std::string entryName)
      : directory(std::move(directoryPath)), name(std::move(entryName)) {}

  // True when the reference names an entry.
  bool IsSet() const { return !name.empty(); }

  // The entry's absolute path: directory + "/" + name ("" when unset).
  std::string Path() const {
    if (!IsSet()) return {};
    if (directory == "/") return "/" + name;
    return directory + "/" + name;
  }

  friend bool operator==(const entry_ref&, const entry_ref&) = default;

  std::string directory;  // absolute, normalised path of the containing folder
  std::string name;       // the entry's own name, one path component
};
