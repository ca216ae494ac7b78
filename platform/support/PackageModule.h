// The package's own library folder (<libdir>/vaultpair) and what may be
// loaded from it. Code is loaded only from there, found from the tool's own
// file, never from argv[0], PATH or the current folder; a file someone other
// than root or the user could have changed is not loaded, since it would run
// inside the tool with the passphrase and the plaintext.
#pragma once

#include <string>
#include <string_view>

// The folder, absolute; empty when the tool's own file cannot be known.
// Development builds fall back on the build tree's module folder when the
// installed one is absent, so that tools run where they were built.
std::string PackageLibraryFolder();

// What makes a file unsafe to load: it, or its folder, writable by group or
// others, or owned by neither root nor the user.
struct LoadHazard {
  enum Kind { kNone, kForeignOwner, kWritableByOthers } kind = kNone;
  std::string file;  // the file or folder at fault
};
LoadHazard LoadHazardOf(const std::string& path);

// A helper module of the package (a name such as "vaultpair-gio.so") from
// PackageLibraryFolder(), opened once per process and kept until it ends;
// null when it is absent, unsafe or broken, with *why set to the reason.
void* OpenPackageModule(std::string_view file, std::string* why);
