// The ways a module may be open to others' changes, each made in turn on a
// module and its folder and undone after the body has looked at the run.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

struct UntrustedModule {
  const char* what;
  std::filesystem::path path;  // the file or folder that was opened up
  bool otherOwner;             // given to another user, not made writable
};

inline void ForEachUntrustedModule(const std::filesystem::path& module, const std::filesystem::path& folder,
                                   const std::function<void(const UntrustedModule&)>& body) {
  namespace fs = std::filesystem;
  struct Case {
    UntrustedModule shown;
    fs::perms add;
  };
  const Case cases[] = {
      {{"module writable by its group", module, false}, fs::perms::group_write},
      {{"module writable by anyone", module, false}, fs::perms::others_write},
      {{"folder writable by its group", folder, false}, fs::perms::group_write},
      {{"module of another user", module, true}, fs::perms::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown.what);
    const fs::path& path = c.shown.path;
    const fs::perms before = fs::status(path).permissions();
    if (c.shown.otherOwner) {
      if (::geteuid() != 0) continue;  // only root can give a file away
      ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    } else {
      fs::permissions(path, c.add, fs::perm_options::add);
    }
    body(c.shown);
    if (c.shown.otherOwner) {
      ASSERT_EQ(::chown(path.c_str(), ::geteuid(), ::getegid()), 0);
    } else {
      fs::permissions(path, before);
    }
  }
}
