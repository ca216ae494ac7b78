/*
 * Checks which paths find_directory gives for the settings and trash folders, and that it makes
 * them on disk only when told to. Every test works inside its own TempHome, steers the settings
 * path through XDG_CONFIG_HOME where needed, and then looks at the disk through std::filesystem
 * and ModeOf.
 */
#include "platform/storage/FindDirectory.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/storage/BEntry.h"
#include "platform/storage/BPath.h"
#include "platform/storage/BVolume.h"
#include "tests/support/TempHome.h"

namespace fs = std::filesystem;

namespace {

// Gives the permission bits with setuid, setgid and sticky. A path that cannot be read gives 0, so
// a missing folder fails a comparison with 0700 or 0755.
mode_t ModeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(FindDirectoryTest, SettingsDirectoryFollowsXdgConfigHome) {
  TempHome home;
  struct Case {
    std::optional<std::string> value;  // nullopt: unset
    std::string expected;
  };
  const Case cases[] = {
      {std::nullopt, home.Path() + "/.config"},
      {"", home.Path() + "/.config"},
      {"relative/config", home.Path() + "/.config"},  // relative values are ignored
      {home.Path() + "/custom/config", home.Path() + "/custom/config"},
  };
  for (const Case& c : cases) {
    // Unset and empty are different states of the environment: setenv with "" leaves the variable
    // present. Both must lead to the default.
    if (c.value)
      ::setenv("XDG_CONFIG_HOME", c.value->c_str(), 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
    BPath path;
    ASSERT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &path, false), B_OK);
    EXPECT_EQ(std::string(path.Path()), c.expected) << c.value.value_or("unset");
    // This has to come before the creating call, after which the folder exists in any case.
    EXPECT_FALSE(fs::exists(c.expected)) << "created without being asked";
    ASSERT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &path, true), B_OK);
    // In the last case the parent "custom" does not exist either, so creation has to make more
    // than one level.
    EXPECT_EQ(ModeOf(c.expected), 0700u);
    // The first three cases share one folder; left in place, it would fail the next pass's check
    // that nothing was created.
    fs::remove_all(c.expected);
  }
}

TEST(FindDirectoryTest, ExistingDirectoriesKeepTheirModeAndFailuresAreReported) {
  TempHome home;
  // The chmod sets 0755 whatever the umask is. It differs from the 0700 of a newly made folder, so
  // a mode reset on an existing one would show.
  fs::create_directory(home.ConfigHome());
  ::chmod(home.ConfigHome().c_str(), 0755);
  BPath path;
  EXPECT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &path, true), B_OK);
  EXPECT_EQ(ModeOf(home.ConfigHome()), 0755u);

  // A file where the folder should be: the path is given, creation fails.
  std::string blocked = home.Path() + "/blocked";
  fs::create_directory(blocked);
  {
    std::FILE* f = std::fopen((blocked + "/file").c_str(), "w");
    std::fclose(f);
  }
  ::setenv("XDG_CONFIG_HOME", (blocked + "/file/config").c_str(), 1);
  EXPECT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &path, true), B_NOT_A_DIRECTORY);
  EXPECT_EQ(std::string(path.Path()), blocked + "/file/config");
  EXPECT_EQ(find_directory(static_cast<directory_which>(4242), &path), B_BAD_VALUE);
}

TEST(FindDirectoryTest, HomeTrashIsMadeOnlyWhenAsked) {
  TempHome home;
  const std::string files = home.DataHome() + "/Trash/files";
  BPath path;
  ASSERT_EQ(find_directory(B_TRASH_DIRECTORY, &path, false), B_OK);
  EXPECT_EQ(std::string(path.Path()), files);
  EXPECT_FALSE(fs::exists(home.DataHome()));

  // The volume of a file in the home is the home trash's volume.
  BEntry entry(home.Path().c_str());
  BVolume volume;
  ASSERT_EQ(entry.GetVolume(&volume), B_OK);
  ASSERT_EQ(find_directory(B_TRASH_DIRECTORY, &path, true, &volume), B_OK);
  EXPECT_EQ(std::string(path.Path()), files);
  EXPECT_TRUE(fs::is_directory(files));
  // Only the path of "files" is returned, but its sibling "info" must be made along with it.
  EXPECT_TRUE(fs::is_directory(home.DataHome() + "/Trash/info"));
  EXPECT_EQ(ModeOf(home.DataHome() + "/Trash"), 0700u);
  EXPECT_EQ(ModeOf(files), 0700u);
}

}  // namespace
