/*
 * Points the home variables at a new folder and undoes that on destruction. The constructor fills
 * fSaved before it changes anything, and the destructor restores from it before it deletes the
 * tree.
 */
#include "tests/support/TempHome.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

TempHome::TempHome(CreateXdgDirectories create) {
  const char* base = std::getenv("TMPDIR");
  // A relative TMPDIR is passed over for /tmp, as HOME must not depend on the working directory.
  std::string pattern = std::string(base && base[0] == '/' ? base : "/tmp") + "/vaultpair-home-XXXXXX";
  if (!::mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp");
  fPath = pattern;
  for (SavedVariable& saved : fSaved) {
    // A variable that was unset stays nullopt, distinct from one set to empty, so the destructor
    // knows to unset it.
    if (const char* value = std::getenv(saved.name)) saved.value = value;
  }
  ::setenv("HOME", fPath.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", ConfigHome().c_str(), 1);
  ::setenv("XDG_DATA_HOME", DataHome().c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (fPath + "/.cache").c_str(), 1);
  if (create == CreateXdgDirectories::Yes) {
    std::filesystem::create_directories(ConfigHome());
    std::filesystem::create_directories(DataHome());
  }
}

TempHome::~TempHome() {
  for (const SavedVariable& saved : fSaved) {
    if (saved.value)
      ::setenv(saved.name, saved.value->c_str(), 1);
    else
      ::unsetenv(saved.name);
  }
  std::error_code ignored;
  // Tests may leave read-only folders behind; make them removable first.
  for (auto it = std::filesystem::recursive_directory_iterator(
           fPath, std::filesystem::directory_options::skip_permission_denied, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // is_directory() follows links, so the symlink test keeps permissions outside the tree
    // unchanged. The iterator enters a folder only on increment, after its owner bits are added.
    if (it->is_directory(ignored) && !it->is_symlink(ignored))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(fPath, ignored);
}
