/*
 * Moves files to the Trash in a temporary home and, when run as root, on other mounts, then reads
 * the result back with plain file calls. Two routes are used: move_to_trash, and a BEntry move
 * into the folder that find_directory names. For both, the tests compare the entry under files
 * with its record under info, and after a failure they check that source and Trash are as before.
 * Faults and hooks armed through FaultInjection are process-wide, so the base fixture clears them
 * around each test. Tests that need a mount skip themselves when they cannot get one.
 */
#include <fcntl.h>
#include <glib.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "platform/storage/BDirectory.h"
#include "platform/storage/BEntry.h"
#include "platform/storage/BPath.h"
#include "platform/storage/BVolume.h"
#include "platform/storage/FaultInjection.h"
#include "platform/storage/FindDirectory.h"
#include "platform/storage/MoveToTrash.h"
#include "platform/storage/TemporaryFile.h"
#include "tests/storage/TrashFiles.h"
#include "tests/support/TempHome.h"

namespace fs = std::filesystem;

namespace {

using namespace trash_files;

// Base fixture: a temporary home plus helpers for both routes into its Trash. The derived fixtures
// add the trashed name and a second volume.
class TrashTest : public ::testing::Test {
 protected:
  void SetUp() override { FaultInjection::Reset(); }
  void TearDown() override { FaultInjection::Reset(); }

  std::string At(const std::string& relative) const { return home.Path() + "/" + relative; }
  // Spelled out here instead of asking find_directory, so a wrong answer from the kit shows up as
  // a missing file.
  std::string TrashFiles() const { return home.DataHome() + "/Trash/files"; }
  std::string TrashInfo() const { return home.DataHome() + "/Trash/info"; }

  // Moves path to the Trash as the tools do.
  status_t Trash(const std::string& path) {
    // false keeps the entry from following a symbolic link, so the link itself is moved and not
    // its target.
    BEntry entry(path.c_str(), false);
    return move_to_trash(&entry);
  }

  // The same step reached by a move into the folder find_directory names.
  status_t MoveIntoHomeTrash(const std::string& path, bool clobber) {
    BPath trashPath;
    status_t status = find_directory(B_TRASH_DIRECTORY, &trashPath, false, nullptr);
    if (status != B_OK) return status;
    BDirectory trash(trashPath.Path());
    BEntry entry(path.c_str(), false);
    // The null name keeps the entry's own leaf name, unless the Trash already has a namesake.
    return entry.MoveTo(&trash, nullptr, clobber);
  }

  TempHome home;
};

TEST_F(TrashTest, MovedFilesGetAWellFormedInfoFile) {
  // The space shows that folder names in Path are escaped too, while the slashes between them
  // stay.
  fs::create_directory(At("my docs"));
  struct Case {
    const char* name;
    const char* escaped;
  };
  // Escaping works on bytes: the two-byte character C3 BC becomes %C3%BC. A literal % turns into
  // %25, so decoding gives back the exact name. The third literal is split after \x9F because the
  // following "e" would otherwise be read as another hex digit.
  const Case cases[] = {
      {"report v2.txt", "report%20v2.txt"},
      {"100%.txt", "100%25.txt"},
      {"gr\xC3\xBC\xC3\x9F"
       "e.txt",
       "gr%C3%BC%C3%9Fe.txt"},
      {"it's (1)!~*_-.txt", "it's%20(1)!~*_-.txt"},
      {"a+b&c=d;e#f?.txt", "a%2Bb%26c%3Dd%3Be%23f%3F.txt"},
  };
  for (const Case& c : cases) {
    const std::string original = At("my docs/") + c.name;
    WriteAll(original, c.name);
    // The two clock readings bracket the move. DeletionDate holds whole seconds of local time, so
    // one second of slack is allowed on both sides; a malformed date parses to -1 and fails the
    // lower bound.
    time_t before = ::time(nullptr);
    ASSERT_EQ(Trash(original), B_OK) << c.name;  // the first one also creates the Trash
    time_t after = ::time(nullptr);

    EXPECT_FALSE(fs::exists(fs::symlink_status(original))) << c.name;
    EXPECT_EQ(ReadAll(TrashFiles() + "/" + c.name), c.name);
    // The info file is named after the plain, unescaped entry name; escaping applies to the Path
    // value inside it.
    auto info = ParseInfo(TrashInfo() + "/" + c.name + ".trashinfo");
    EXPECT_EQ(info[""], "[Trash Info]");
    // home.Path() is compared as it stands, so the temporary home's own path must contain nothing
    // that needs escaping.
    EXPECT_EQ(info["Path"], home.Path() + "/my%20docs/" + c.escaped);
    time_t deleted = ParseLocalTime(info["DeletionDate"]);
    EXPECT_GE(deleted, before - 1) << info["DeletionDate"];
    EXPECT_LE(deleted, after + 1) << info["DeletionDate"];
  }
  EXPECT_EQ(Names(TrashInfo()).size(), std::size(cases));  // no temporary files left behind
  // The Trash was created by the first move, and must be open to its owner alone.
  EXPECT_EQ(fs::status(home.DataHome() + "/Trash").permissions(), fs::perms(0700));
}

// One file arrives by move_to_trash and the other by a clobbering BEntry move. Both must go
// through the same naming step, so the second becomes dup.2.txt and its info still points to
// second/dup.txt.
TEST_F(TrashTest, NamesakesFromTwoFoldersAreBothKeptAndRestorable) {
  fs::create_directory(At("first"));
  fs::create_directory(At("second"));
  WriteAll(At("first/dup.txt"), "one");
  WriteAll(At("second/dup.txt"), "two");
  ASSERT_EQ(Trash(At("first/dup.txt")), B_OK);
  // Even a move that asks to replace a namesake keeps it.
  ASSERT_EQ(MoveIntoHomeTrash(At("second/dup.txt"), /*clobber=*/true), B_OK);
  EXPECT_EQ(ReadAll(TrashFiles() + "/dup.txt"), "one");
  EXPECT_EQ(ReadAll(TrashFiles() + "/dup.2.txt"), "two");
  EXPECT_EQ(ParseInfo(TrashInfo() + "/dup.txt.trashinfo")["Path"], At("first/dup.txt"));
  EXPECT_EQ(ParseInfo(TrashInfo() + "/dup.2.txt.trashinfo")["Path"], At("second/dup.txt"));
  EXPECT_EQ(Names(TrashFiles()), (std::set<std::string>{"dup.txt", "dup.2.txt"}));
  EXPECT_EQ(Names(TrashInfo()), (std::set<std::string>{"dup.txt.trashinfo", "dup.2.txt.trashinfo"}));
}

TEST_F(TrashTest, SymbolicLinksAreMovedThemselves) {
  WriteAll(At("target"), "kept");
  fs::create_symlink("target", At("link"));
  ASSERT_EQ(Trash(At("link")), B_OK);
  // The link's target is relative, so it no longer resolves from inside the Trash. The checks
  // therefore look at the link itself and not at what it leads to.
  EXPECT_TRUE(fs::is_symlink(TrashFiles() + "/link"));
  EXPECT_EQ(fs::read_symlink(TrashFiles() + "/link"), "target");
  EXPECT_EQ(ReadAll(At("target")), "kept");
  EXPECT_EQ(ParseInfo(TrashInfo() + "/link.trashinfo")["Path"], At("link"));
}

// A namesake is already in the Trash, so a failed second move could damage two things: the older
// entry with its info, and the file that was to be moved.
TEST_F(TrashTest, FailedMoveLeavesTheTrashAsItWas) {
  WriteAll(At("x"), "old");
  ASSERT_EQ(Trash(At("x")), B_OK);
  const std::string oldInfo = ReadAll(TrashInfo() + "/x.trashinfo");

  // Each step of a second move of a namesake fails in turn: writing the
  // info, claiming its name, moving the entry, flushing either folder.
  struct Case {
    SystemCallKind kind;
    int error;
    // Number of calls of this kind to let through first; it tells the three flushes of one move
    // apart.
    int skip;
    status_t expected;
  };
  // Fsync with skip 0 hits the info file's own flush, while skips 1 and 2 hit the folder flushes
  // after the rename. In those last two cases the entry has already moved, so it has to be brought
  // back and its info removed.
  const Case cases[] = {
      {SystemCallKind::Write, ENOSPC, 0, B_DEVICE_FULL}, {SystemCallKind::Fsync, EIO, 0, B_IO_ERROR},
      {SystemCallKind::Link, EIO, 0, B_IO_ERROR},        {SystemCallKind::Rename, EIO, 0, B_IO_ERROR},
      {SystemCallKind::Fsync, EIO, 1, B_IO_ERROR},       {SystemCallKind::Fsync, EIO, 2, B_IO_ERROR},
  };
  WriteAll(At("x"), "new");
  // The rounds share one source file: each can start only because the failed move before it left
  // "new" at its old path.
  for (const Case& c : cases) {
    FaultInjection::FailNext(c.kind, c.error, c.skip);
    EXPECT_EQ(Trash(At("x")), c.expected) << static_cast<int>(c.kind) << " " << c.skip;
    // The fault must have been used up; one still armed would mean the status came from elsewhere,
    // and it would disturb the next round.
    EXPECT_EQ(FaultInjection::Pending(), 0);
    EXPECT_EQ(ReadAll(At("x")), "new");
    EXPECT_EQ(ReadAll(TrashFiles() + "/x"), "old");
    EXPECT_EQ(ReadAll(TrashInfo() + "/x.trashinfo"), oldInfo);
    EXPECT_EQ(Names(TrashInfo()), (std::set<std::string>{"x.trashinfo"}));
    EXPECT_EQ(Names(TrashFiles()), (std::set<std::string>{"x"}));
  }
}

// A files folder next to an info folder is not enough to count as a Trash: the entry keeps its
// name and no .trashinfo is written.
TEST_F(TrashTest, FolderThatOnlyLooksLikeATrashGetsAPlainMove) {
  fs::create_directories(At("project/files"));
  fs::create_directories(At("project/info"));
  WriteAll(At("a"), "a");
  BDirectory files(At("project/files").c_str());
  BEntry entry(At("a").c_str());
  ASSERT_EQ(entry.MoveTo(&files, nullptr, true), B_OK);
  EXPECT_TRUE(fs::exists(At("project/files/a")));
  EXPECT_TRUE(Names(At("project/info")).empty());
}

// move_to_trash, the call the tools make.
class MoveToTrashTest : public TrashTest {
 protected:
  // Writes content to folder/name (folder made as needed) and trashes it.
  std::string TrashNew(const std::string& folder, const std::string& name, const std::string& content) {
    // The folder varies between calls so that entries with the same name can be trashed
    // repeatedly, each with its own original path.
    fs::create_directories(At(folder));
    const std::string path = At(folder + "/" + name);
    WriteAll(path, content);
    BEntry entry(path.c_str(), false);
    BPath trashedAs;
    status_t status = move_to_trash(&entry, &trashedAs);
    EXPECT_EQ(status, B_OK) << path;
    // symlink_status does not follow links, so even a dangling link left at the old path would be
    // noticed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path;
    // The empty string for a failed move equals none of the names the callers expect, so their
    // comparison fails as well.
    return status == B_OK ? LeafPart(trashedAs.Path()) : "";
  }

  // Without a slash, rfind gives npos, and npos + 1 wraps to 0, so the whole string is returned.
  static std::string LeafPart(const std::string& path) { return path.substr(path.rfind('/') + 1); }
};

TEST_F(MoveToTrashTest, NamesakesTakeNumberedNamesBeforeTheExtension) {
  struct Case {
    const char* name;
    const char* second;
    const char* third;
  };
  // Numbering starts at 2 and goes before the last dot only: archive.tar.gz becomes
  // archive.tar.2.gz. A dot at the very start does not begin an extension, so .bashrc becomes
  // .bashrc.2.
  const Case cases[] = {
      {"report.txt", "report.2.txt", "report.3.txt"},
      {"notes", "notes.2", "notes.3"},
      {".bashrc", ".bashrc.2", ".bashrc.3"},
      {"archive.tar.gz", "archive.tar.2.gz", "archive.tar.3.gz"},
      {"doc.cs1", "doc.2.cs1", "doc.3.cs1"},
  };
  for (const Case& c : cases) {
    const std::string expected[] = {c.name, c.second, c.third};
    // Rounds 0, 1 and 2 trash the same name from from0, from1 and from2. Only the Trash name gets
    // the number; Path keeps the name the file had in its folder.
    for (int i = 0; i < 3; ++i) {
      const std::string folder = "from" + std::to_string(i);
      const std::string content = std::string(c.name) + " from " + folder;
      time_t before = ::time(nullptr);
      EXPECT_EQ(TrashNew(folder, c.name, content), expected[i]);
      time_t after = ::time(nullptr);
      EXPECT_EQ(ReadAll(TrashFiles() + "/" + expected[i]), content);
      auto info = ParseInfo(TrashInfo() + "/" + expected[i] + ".trashinfo");
      EXPECT_EQ(info[""], "[Trash Info]");
      EXPECT_EQ(info["Path"], At(folder + "/" + c.name));
      time_t deleted = ParseLocalTime(info["DeletionDate"]);
      EXPECT_GE(deleted, before - 1);
      EXPECT_LE(deleted, after + 1);
    }
  }
  // Five names trashed three times give 15 entries, and the same number of info files.
  EXPECT_EQ(Names(TrashFiles()).size(), 3 * std::size(cases));
  EXPECT_EQ(Names(TrashInfo()).size(), 3 * std::size(cases));  // and no temporaries
}

// A name is taken if either half of the pair exists. "orphan" has an entry without info and
// "claimed" has info without an entry, so both newcomers get number 2 and the existing halves stay
// untouched.
TEST_F(MoveToTrashTest, AnEntryWithoutInfoIsPassedOverAndLeftAlone) {
  fs::create_directories(TrashFiles());
  fs::create_directories(TrashInfo());
  WriteAll(TrashFiles() + "/orphan", "someone else's");
  WriteAll(TrashInfo() + "/claimed.trashinfo", "[Trash Info]\nPath=/elsewhere/claimed\n");
  EXPECT_EQ(TrashNew("a", "orphan", "mine"), "orphan.2");
  EXPECT_EQ(TrashNew("a", "claimed", "mine too"), "claimed.2");
  EXPECT_EQ(ReadAll(TrashFiles() + "/orphan"), "someone else's");
  EXPECT_EQ(ReadAll(TrashFiles() + "/orphan.2"), "mine");
  EXPECT_EQ(ReadAll(TrashInfo() + "/claimed.trashinfo"), "[Trash Info]\nPath=/elsewhere/claimed\n");
  // No orphan.trashinfo appears: the kit does not make up a record for an entry it did not put
  // there.
  EXPECT_EQ(Names(TrashInfo()),
            (std::set<std::string>{"claimed.trashinfo", "orphan.2.trashinfo", "claimed.2.trashinfo"}));
}

TEST_F(MoveToTrashTest, NamesTooLongForTheirInfoAreShortened) {
  // 250 bytes: the name fits its folder but not with ".trashinfo" after it.
  const std::string ascii = std::string(246, 'a') + ".txt";
  // Two-byte characters, placed so that a cut at 245 bytes would split one.
  std::string wide = "b";
  while (wide.size() < 246) wide += "\xC3\xA9";
  // The loop grows in steps of two from 1 and stops at 247 bytes, so this makes 251, or 261 with
  // ".trashinfo" appended.
  wide += ".cs1";
  for (const std::string& name : {ascii, wide}) {
    std::string first = TrashNew("x", name, "1");
    // The second namesake must fit its number as well as the extension into the same limit, so its
    // stem is shortened separately.
    std::string second = TrashNew("y", name, "2");
    for (const std::string& trashed : {first, second}) {
      SCOPED_TRACE(trashed);
      // NAME_MAX is 255 on Linux and ".trashinfo" takes 10 bytes, which leaves 245 for the trashed
      // name.
      EXPECT_LE(trashed.size() + std::strlen(".trashinfo"), static_cast<size_t>(NAME_MAX));
      EXPECT_EQ(trashed.compare(0, 200, name, 0, 200), 0);  // the start is kept
      // The last four bytes are the extension in both names; the cut is made in the stem before
      // it.
      EXPECT_EQ(trashed.substr(trashed.size() - 4), name.substr(name.size() - 4));
      // The cut must fall between characters, never inside a multi-byte one.
      EXPECT_TRUE(g_utf8_validate(trashed.data(), static_cast<gssize>(trashed.size()), nullptr));
      EXPECT_TRUE(fs::exists(TrashInfo() + "/" + trashed + ".trashinfo"));
    }
    EXPECT_NE(first, second);
    EXPECT_EQ(ReadAll(TrashFiles() + "/" + first), "1");
    EXPECT_EQ(ReadAll(TrashFiles() + "/" + second), "2");
    // The info keeps the whole original name, for restoring.
    char* path =
        g_uri_unescape_string(ParseInfo(TrashInfo() + "/" + second + ".trashinfo")["Path"].c_str(), nullptr);
    EXPECT_EQ(std::string(path), At("y/" + name));
    // GLib allocates the unescaped string and leaves it to the caller, to be released with g_free.
    g_free(path);
  }
}

TEST_F(MoveToTrashTest, WorksWhereTheFileSystemHasNoUnnamedFiles) {
  fs::create_directories(TrashInfo());
  // A hidden info file of a killed move (its inode in its name) goes; one of
  // no known kind stays.
  WriteAll(TrashInfo() + "/made", "x");
  // The inode is needed before the name can be built, so the file is first written under a plain
  // name.
  struct stat st;
  ASSERT_EQ(::stat((TrashInfo() + "/made").c_str(), &st), 0);
  char leftover[64];
  std::snprintf(leftover, sizeof leftover, ".vaultpair-ABCDEFGHIJ-%llx",
                static_cast<unsigned long long>(st.st_ino));
  // A rename within the folder keeps the inode, so the hex tag in the new name matches the file
  // that bears it.
  fs::rename(TrashInfo() + "/made", TrashInfo() + "/" + leftover);
  WriteAll(TrashInfo() + "/.vaultpair-other", "x");
  // From here the info file has to be written under a hidden name first, and the move must not
  // leave that name behind.
  FaultInjection::NoUnnamedFiles();
  EXPECT_EQ(TrashNew("a", "doc", "content"), "doc");
  EXPECT_EQ(FaultInjection::Pending(), 0);
  EXPECT_EQ(ParseInfo(TrashInfo() + "/doc.trashinfo")["Path"], At("a/doc"));
  EXPECT_EQ(Names(TrashInfo()), (std::set<std::string>{"doc.trashinfo", ".vaultpair-other"}));
}

TEST_F(MoveToTrashTest, TellsWhatLiesInATrash) {
  fs::create_directories(TrashFiles() + "/folder");
  fs::create_directories(At("project/files"));
  const std::string uid = std::to_string(::getuid());
  struct Case {
    std::string path;
    bool inTrash;
  };
  // The answer depends on where a path leads, not on whether it exists: the stick paths and
  // not-yet-there need not be on disk, and ".." is resolved. The files folder and what is below it
  // count; the Trash's top and its info folder do not. On a volume both layouts are known,
  // .Trash-uid and .Trash/uid.
  const Case cases[] = {
      {TrashFiles(), true},
      {TrashFiles() + "/", true},
      {TrashFiles() + "/folder", true},
      {TrashFiles() + "/folder/not-yet-there/deeper", true},
      {TrashFiles() + "/../files/folder", true},
      {home.DataHome() + "/Trash", false},
      {TrashInfo(), false},
      {At("project/files"), false},
      {At("project"), false},
      {"/media/stick/.Trash-" + uid + "/files/x", true},
      {"/media/stick/.Trash/" + uid + "/files", true},
      {"/media/stick/.Trash/" + uid + "/info", false},
      {"/media/stick/files", false},
      {"/", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_in_trash(c.path.c_str()), c.inTrash) << c.path;
  // Reached through a link, it is still the Trash.
  fs::create_directory_symlink(TrashFiles(), At("shortcut"));
  EXPECT_TRUE(is_in_trash(At("shortcut/folder").c_str()));
  EXPECT_FALSE(is_in_trash(nullptr));
}

TEST_F(MoveToTrashTest, RefusesWhatItCannotMoveAndLeavesNoInfo) {
  BEntry missing(At("missing").c_str());
  // Starts out set, so the check below can show that a failed move clears the result instead of
  // leaving an old path in it.
  BPath trashedAs("/somewhere");
  EXPECT_EQ(move_to_trash(&missing, &trashedAs), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(trashedAs.InitCheck(), B_NO_INIT);
  // The root folder exists but cannot be moved anywhere, so it is a bad value and not a missing
  // entry.
  BEntry root("/");
  EXPECT_EQ(move_to_trash(&root), B_BAD_VALUE);
  EXPECT_EQ(move_to_trash(nullptr), B_BAD_VALUE);
  // Names gives an empty set for a missing folder too, so this holds whether or not the Trash was
  // created.
  EXPECT_TRUE(Names(TrashInfo()).empty());
}

TEST_F(MoveToTrashTest, ACrossDeviceFailureOnTheHomeMountLooksNowhereElse) {
  fs::create_directories(TrashFiles());
  WriteAll(At("doc"), "stays");
  // Simulates a rename refused as cross-device although file and Trash share one file system. The
  // error must be passed on; trying a volume Trash would create a .Trash-uid inside the home.
  FaultInjection::FailNext(SystemCallKind::Rename, EXDEV);
  BEntry entry(At("doc").c_str());
  EXPECT_EQ(move_to_trash(&entry), B_CROSS_DEVICE_LINK);
  EXPECT_EQ(ReadAll(At("doc")), "stays");
  EXPECT_TRUE(Names(TrashInfo()).empty());
  // ".local" is there because the Trash folders made at the start of the test lie below it.
  EXPECT_EQ(Names(home.Path()), (std::set<std::string>{".local", "doc"}));  // no .Trash-$uid beside it
}

// Needs a second mount of the home's file system: a bind mount (root only).
TEST_F(MoveToTrashTest, BindMountOfTheHomeFileSystemUsesTheHomeTrash) {
  if (::geteuid() != 0) GTEST_SKIP() << "bind mounts need root";
  fs::create_directories(At("real"));
  fs::create_directories(At("bound"));
  fs::create_directories(TrashFiles());
  // Linux refuses a rename between two mounts with EXDEV even when both show the same file system,
  // so the device number alone does not tell whether the move will work.
  if (::mount(At("real").c_str(), At("bound").c_str(), nullptr, MS_BIND, nullptr) != 0)
    GTEST_SKIP() << "cannot bind-mount: " << std::strerror(errno);
  WriteAll(At("bound/paper.txt"), "bound");
  BEntry entry(At("bound/paper.txt").c_str());
  BPath trashedAs;
  // The status is checked only after the unmount: a failing ASSERT returns at once and would leave
  // the bind mount in place.
  status_t status = move_to_trash(&entry, &trashedAs);
  ::umount2(At("bound").c_str(), MNT_DETACH);
  ASSERT_EQ(status, B_OK);
  EXPECT_EQ(std::string(trashedAs.Path()), TrashFiles() + "/paper.txt");
  EXPECT_EQ(ReadAll(TrashFiles() + "/paper.txt"), "bound");
  // Path records the route the caller used, through "bound", and not the folder behind the mount.
  EXPECT_EQ(ParseInfo(TrashInfo() + "/paper.txt.trashinfo")["Path"], At("bound/paper.txt"));
  EXPECT_FALSE(fs::exists(At("real/paper.txt")));
  EXPECT_TRUE(Names(At("real")).empty());  // no volume trash made beside it
}

// Needs a second file system: a tmpfs mounted inside the home (root only).
TEST_F(MoveToTrashTest, OnlyTheFileThatWasReadGoesToTheTrash) {
  const std::string path = At("a/read.txt");
  struct Case {
    const char* what;
    // Runs either before move_to_trash is called or, with duringTheMove, from a hook just ahead of
    // the rename.
    std::function<void()> change;  // after the file was read
    bool duringTheMove;            // at the very moment of the move instead
    bool moved;
  };
  // The file that was read survives under ".away", so path now names a different inode with other
  // content.
  auto swap = [&] {
    fs::rename(path, path + ".away");
    WriteAll(path, "a file put in its place");
  };
  const Case cases[] = {
      {"unchanged", [] {}, false, true},
      {"rewritten to the same size, its modification time put back",
       [&] {
         // Both texts are 16 bytes and the file is rewritten in place, so inode, size and restored
         // modification time all match the earlier stat. The change time cannot be set back by
         // utimensat and still gives the rewrite away.
         struct stat before;
         ASSERT_EQ(::stat(path.c_str(), &before), 0);
         WriteAll(path, "the words I reaD");
         const struct timespec times[2] = {before.st_atim, before.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
       },
       false, false},
      {"swapped for another file", swap, false, false},
      {"removed", [&] { fs::remove(path); }, false, false},
      {"swapped for another file as it moves", swap, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The source folder and the Trash are both removed, so leftovers such as ".away" or an earlier
    // read.txt cannot influence the next case.
    fs::remove_all(At("a"));
    fs::remove_all(home.DataHome() + "/Trash");
    fs::create_directories(At("a"));
    WriteAll(path, "the words I read");
    struct stat read;
    ASSERT_EQ(::stat(path.c_str(), &read), 0);
    // Taken before the change runs: it stands for what the caller saw when it read the file.
    const node_identity expected = node_identity::Of(read);
    // With the hook the file is still the right one when the call begins, so a check made only at
    // the start would pass. The mismatch has to be found after the rename, and the wrong file put
    // back.
    if (c.duringTheMove)
      FaultInjection::RunBefore(SystemCallKind::Rename, c.change);  // the move is the first rename
    else
      c.change();
    BEntry entry(path.c_str(), false);
    BPath trashedAs;
    status_t status = move_to_trash(&entry, expected, &trashedAs);
    EXPECT_EQ(FaultInjection::Pending(), 0);
    if (c.moved) {
      EXPECT_EQ(status, B_OK);
      EXPECT_EQ(ReadAll(TrashFiles() + "/read.txt"), "the words I read");
      EXPECT_FALSE(fs::exists(path));
      continue;
    }
    // A removed file gives the same status as a replaced one, since the caller named an exact file
    // and not just a path.
    EXPECT_EQ(status, B_ENTRY_CHANGED);
    EXPECT_TRUE(Names(TrashFiles()).empty());
    EXPECT_TRUE(Names(TrashInfo()).empty());
    // Only the two swap cases create ".away". Both files must be where the swap left them,
    // including a substitute that had already been carried into the Trash.
    if (fs::exists(path + ".away")) {
      EXPECT_EQ(ReadAll(path), "a file put in its place");
      EXPECT_EQ(ReadAll(path + ".away"), "the words I read");
    }
  }
}

// Mounts a small tmpfs inside the home, which gives real files on another device. The mount needs
// root, so elsewhere these tests are skipped.
class OtherVolumeTrashTest : public TrashTest {
 protected:
  void SetUp() override {
    TrashTest::SetUp();
    // Skipping in SetUp also skips the test body, but TearDown still runs; that is why it looks at
    // mounted before unmounting.
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    mountPoint = At("volume");
    fs::create_directory(mountPoint);
    if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=4m,mode=0755") != 0)
      GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
    mounted = true;
  }
  void TearDown() override {
    // MNT_DETACH takes the mount out of the tree even if something still holds it open. This
    // happens before the fixture's members, and with them home, are destroyed.
    if (mounted) ::umount2(mountPoint.c_str(), MNT_DETACH);
    TrashTest::TearDown();
  }

  // Same route as MoveIntoHomeTrash, but with the entry's own volume passed to find_directory.
  // filesDirectory is set once the folder is known, even if the move then fails; if the lookup
  // fails it keeps its old value.
  status_t TrashOnOwnVolume(const std::string& path, std::string* filesDirectory) {
    BEntry entry(path.c_str());
    BVolume volume;
    status_t status = entry.GetVolume(&volume);
    if (status != B_OK) return status;
    BPath trashPath;
    status = find_directory(B_TRASH_DIRECTORY, &trashPath, false, &volume);
    if (status != B_OK) return status;
    *filesDirectory = trashPath.Path();
    BDirectory trash(trashPath.Path());
    return entry.MoveTo(&trash, nullptr, true);
  }

  std::string mountPoint;
  bool mounted = false;
};

TEST_F(OtherVolumeTrashTest, HomeTrashRefusesAFileFromAnotherDeviceWhichGoesToItsOwn) {
  const std::string path = mountPoint + "/far.txt";
  WriteAll(path, "precious");
  // The home Trash was asked for explicitly, so there is no switch to another one; the info file
  // written for the move must be gone again.
  EXPECT_EQ(MoveIntoHomeTrash(path, true), B_CROSS_DEVICE_LINK);
  EXPECT_EQ(ReadAll(path), "precious");
  EXPECT_TRUE(Names(TrashInfo()).empty());
  EXPECT_TRUE(Names(TrashFiles()).empty());

  // move_to_trash picks the volume's own Trash, and leaves nothing in the home one.
  BEntry entry(path.c_str());
  BPath trashedAs;
  ASSERT_EQ(move_to_trash(&entry, &trashedAs), B_OK);
  // The volume has no shared .Trash, so the per-user folder at its top is created and used.
  const std::string root = mountPoint + "/.Trash-" + std::to_string(::getuid());
  EXPECT_EQ(std::string(trashedAs.Path()), root + "/files/far.txt");
  EXPECT_EQ(ReadAll(root + "/files/far.txt"), "precious");
  EXPECT_EQ(ParseInfo(root + "/info/far.txt.trashinfo")["Path"], path);
  EXPECT_TRUE(Names(TrashInfo()).empty());
  EXPECT_TRUE(Names(TrashFiles()).empty());
}

// A move is a rename and nothing more: no fallback to copy and delete, so the file stays whole at
// its source and no partial copy appears at the target.
TEST_F(OtherVolumeTrashTest, PlainMovesAcrossDevicesFailWithoutCopying) {
  const std::string path = mountPoint + "/far.txt";
  WriteAll(path, "precious");
  BDirectory homeDirectory(home.Path().c_str());
  BEntry entry(path.c_str());
  EXPECT_EQ(entry.MoveTo(&homeDirectory, nullptr, true), B_CROSS_DEVICE_LINK);
  EXPECT_EQ(ReadAll(path), "precious");
  EXPECT_FALSE(fs::exists(At("far.txt")));
}

// The steps build on one another on a single mount: a per-user folder is created, a shared one
// takes over, and then each is made unusable in turn.
TEST_F(OtherVolumeTrashTest, FilesGoToTheTrashOfTheirOwnVolume) {
  const std::string uid = std::to_string(::getuid());
  WriteAll(mountPoint + "/one.txt", "1");
  std::string files;
  ASSERT_EQ(TrashOnOwnVolume(mountPoint + "/one.txt", &files), B_OK);
  EXPECT_EQ(files, mountPoint + "/.Trash-" + uid + "/files");
  EXPECT_EQ(ReadAll(files + "/one.txt"), "1");
  EXPECT_EQ(ParseInfo(mountPoint + "/.Trash-" + uid + "/info/one.txt.trashinfo")["Path"],
            mountPoint + "/one.txt");
  EXPECT_EQ(fs::status(mountPoint + "/.Trash-" + uid).permissions(), fs::perms(0700));

  // A shared, sticky .Trash is preferred when there is one.
  fs::create_directory(mountPoint + "/.Trash");
  ::chmod((mountPoint + "/.Trash").c_str(), 01777);
  // With the sticky bit set, the shared folder wins even though .Trash-uid already exists from the
  // step before.
  WriteAll(mountPoint + "/two.txt", "2");
  ASSERT_EQ(TrashOnOwnVolume(mountPoint + "/two.txt", &files), B_OK);
  EXPECT_EQ(files, mountPoint + "/.Trash/" + uid + "/files");
  EXPECT_EQ(ReadAll(files + "/two.txt"), "2");
  EXPECT_TRUE(fs::exists(mountPoint + "/.Trash/" + uid + "/info/two.txt.trashinfo"));

  // A planted link where the trash should be is refused, and nothing moves.
  fs::remove_all(mountPoint + "/.Trash-" + uid);
  fs::create_directory(mountPoint + "/elsewhere");
  fs::create_directory_symlink(mountPoint + "/elsewhere", mountPoint + "/.Trash-" + uid);
  ::chmod((mountPoint + "/.Trash").c_str(), 0777);
  WriteAll(mountPoint + "/kept.txt", "k");
  // The shared folder has just lost its sticky bit, which leaves .Trash-uid as the one candidate,
  // and that is a link. The lookup fails rather than following it into "elsewhere".
  EXPECT_EQ(TrashOnOwnVolume(mountPoint + "/kept.txt", &files), B_PERMISSION_DENIED);
  EXPECT_EQ(ReadAll(mountPoint + "/kept.txt"), "k");
  EXPECT_TRUE(Names(mountPoint + "/elsewhere").empty());
  // Removes the link and not the folder it points to, so that a real .Trash-uid can be created in
  // the next step.
  fs::remove(mountPoint + "/.Trash-" + uid);

  // Without the sticky bit the shared folder is not trusted.
  ::chmod((mountPoint + "/.Trash").c_str(), 0777);
  WriteAll(mountPoint + "/three.txt", "3");
  ASSERT_EQ(TrashOnOwnVolume(mountPoint + "/three.txt", &files), B_OK);
  EXPECT_EQ(files, mountPoint + "/.Trash-" + uid + "/files");
}

TEST_F(OtherVolumeTrashTest, AnOutputOnAnotherVolumeDisplacesIntoThatVolumesTrash) {
  WriteAll(mountPoint + "/doc", "older");
  BDirectory folder(mountPoint.c_str());
  TemporaryFile output;
  ASSERT_EQ(output.SetTo(&folder, 0600), B_OK);
  ASSERT_EQ(output.File().Write("newer", 5), 5);
  BPath displaced;
  ASSERT_EQ(output.Publish("doc", &displaced), B_OK);
  const std::string root = mountPoint + "/.Trash-" + std::to_string(::getuid());
  // The older file goes to the Trash of the volume the output is written on, as a rename into the
  // home Trash would cross devices.
  EXPECT_EQ(std::string(displaced.Path()), root + "/files/doc");
  EXPECT_EQ(ReadAll(mountPoint + "/doc"), "newer");
  EXPECT_EQ(ReadAll(root + "/files/doc"), "older");
  EXPECT_EQ(ParseInfo(root + "/info/doc.trashinfo")["Path"], mountPoint + "/doc");
  // The output's temporary name must be gone too; only the published file and the Trash folder
  // remain.
  EXPECT_EQ(Names(mountPoint), (std::set<std::string>{"doc", ".Trash-" + std::to_string(::getuid())}));
}

// Another user owns the volume's shared .Trash (she may, on a volume whose
// top anyone can write) and swaps our folder in it for a link to hers at the
// moment of the move: the move goes by the folders opened and checked
// before, so nothing reaches her.
TEST_F(OtherVolumeTrashTest, AnotherUserCannotRedirectTheVolumeTrash) {
  // Just a number: setuid and chown work without an account of that id.
  constexpr uid_t kMallory = 4001;
  const std::string uid = std::to_string(::getuid());
  ASSERT_EQ(::chmod(mountPoint.c_str(), 01777), 0);
  const std::string shared = mountPoint + "/.Trash";
  // Created ahead of the move and left with our ownership, so the kit finds a usable folder for us
  // and picks the shared Trash.
  fs::create_directories(shared + "/" + uid + "/files");
  fs::create_directories(shared + "/" + uid + "/info");
  fs::create_directories(mountPoint + "/hers/files");
  fs::create_directories(mountPoint + "/hers/info");
  // In a sticky folder an entry may be renamed by its own owner or by the folder's owner. Owning
  // .Trash is what lets her rename our folder inside it.
  ASSERT_EQ(::chown(shared.c_str(), kMallory, kMallory), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  for (const char* folder : {"/hers", "/hers/files", "/hers/info"})
    ASSERT_EQ(::chown((mountPoint + folder).c_str(), kMallory, kMallory), 0);
  const std::string path = mountPoint + "/secret.txt";
  WriteAll(path, "the plaintext");

  // The child works relative to this descriptor, so after giving up root it needs no access to the
  // folders above the mount.
  int sharedFd = ::open(shared.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(sharedFd, 0);
  const std::string target = mountPoint + "/hers";
  bool swapped = false;
  // The renames: into the home Trash (another device), then into this one.
  FaultInjection::RunBefore(
      SystemCallKind::Rename,
      [&] {
        // She runs as herself, with nothing of ours but the folder she owns.
        pid_t child = ::fork();
        if (child == 0) {
          // Groups go first and the user id last, because after setuid the process may no longer
          // change its groups. The distinct exit codes tell which step failed.
          if (::setgroups(0, nullptr) != 0 || ::setgid(kMallory) != 0 || ::setuid(kMallory) != 0) ::_exit(2);
          if (::renameat(sharedFd, uid.c_str(), sharedFd, (uid + ".old").c_str()) != 0) ::_exit(3);
          ::_exit(::symlinkat(target.c_str(), sharedFd, uid.c_str()) == 0 ? 0 : 4);
        }
        int status = 0;
        // Waiting here holds the move back until the swap is finished, so the rename that follows
        // really meets the link.
        swapped = ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
      },
      1);
  BEntry entry(path.c_str());
  BPath trashedAs;
  status_t status = move_to_trash(&entry, &trashedAs);
  ::close(sharedFd);
  // If the swap did not happen, the checks below would pass without having tested anything.
  ASSERT_TRUE(swapped) << "the other user could not make the swap";
  EXPECT_TRUE(Names(target + "/files").empty()) << "the plaintext reached her folder";
  EXPECT_TRUE(Names(target + "/info").empty());
  // Both outcomes are accepted. A move that went through by the opened folder ends up in it under
  // its new name, uid.old; a refused one leaves the file at its path. Only her folder must stay
  // empty.
  if (status == B_OK) {
    EXPECT_EQ(ReadAll(shared + "/" + uid + ".old/files/secret.txt"), "the plaintext");
  } else {
    EXPECT_EQ(ReadAll(path), "the plaintext");
  }

  // And a link already in place is passed over for our own .Trash-$uid.
  WriteAll(path, "the plaintext");
  // The first move may have taken the file away, hence the rewrite above. This time the link is
  // there before the move starts, so the shared Trash is rejected when it is looked up.
  ASSERT_EQ(move_to_trash(&entry, &trashedAs), B_OK);
  EXPECT_EQ(std::string(trashedAs.Path()), mountPoint + "/.Trash-" + uid + "/files/secret.txt");
  EXPECT_TRUE(Names(target + "/files").empty());
}

// A btrfs subvolume that is not mounted on its own has a device of its own:
// its Trash is at its own top, found by walking up while the device stays.
TEST(BtrfsSubvolumeTest, AFileInASubvolumeGoesToTheSubvolumesTrash) {
  if (::geteuid() != 0) GTEST_SKIP() << "a loop device and a mount need root";
  if (::access("/usr/sbin/mkfs.btrfs", X_OK) != 0 || ::access("/usr/bin/btrfs", X_OK) != 0)
    GTEST_SKIP() << "btrfs-progs is not installed";
  TempHome home;
  const std::string image = home.Path() + "/btrfs.img";
  const std::string mountPoint = home.Path() + "/btrfs";
  fs::create_directory(mountPoint);
  {
    std::ofstream(image).close();
    // 128 << 20 is 128 MiB. Extending the empty file leaves it sparse, so little disk space is
    // used until btrfs writes to it.
    fs::resize_file(image, 128 << 20);
  }
  if (std::system(("/usr/sbin/mkfs.btrfs -q " + image + " >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "mkfs.btrfs failed";
  if (std::system(("mount -o loop " + image + " " + mountPoint + " 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "this machine gives no loop device";
  // Unmounts on every way out, including an ASSERT that returns early. It is declared after home,
  // so it is destroyed first and the image is no longer mounted when home goes.
  struct Unmount {
    std::string at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{mountPoint};
  const std::string subvolume = mountPoint + "/sub";
  ASSERT_EQ(std::system(("/usr/bin/btrfs -q subvolume create " + subvolume + " >/dev/null").c_str()), 0);
  struct stat top, inner;
  ASSERT_EQ(::stat(mountPoint.c_str(), &top), 0);
  ASSERT_EQ(::stat(subvolume.c_str(), &inner), 0);
  // The rest depends on this: with one device number for both, walking up would go on past the
  // subvolume to the mount point.
  ASSERT_NE(top.st_dev, inner.st_dev) << "the subvolume has no device of its own here";

  const std::string uid = std::to_string(::getuid());
  fs::create_directories(subvolume + "/docs");
  WriteAll(subvolume + "/docs/report.txt", "report");
  BEntry entry((subvolume + "/docs/report.txt").c_str());
  BPath trashedAs;
  ASSERT_EQ(move_to_trash(&entry, &trashedAs), B_OK);
  // From docs the walk reaches sub, whose parent has another device number, so the Trash is made
  // in sub and not at the mount point.
  EXPECT_EQ(std::string(trashedAs.Path()), subvolume + "/.Trash-" + uid + "/files/report.txt");
  EXPECT_EQ(ParseInfo(subvolume + "/.Trash-" + uid + "/info/report.txt.trashinfo")["Path"],
            subvolume + "/docs/report.txt");

  // An output over an older file there displaces it into that Trash too.
  WriteAll(subvolume + "/docs/report.txt", "older");
  BDirectory folder((subvolume + "/docs").c_str());
  TemporaryFile output;
  ASSERT_EQ(output.SetTo(&folder, 0600), B_OK);
  ASSERT_EQ(output.File().Write("newer", 5), 5);
  BPath displaced;
  ASSERT_EQ(output.Publish("report.txt", &displaced), B_OK);
  EXPECT_EQ(ReadAll(subvolume + "/docs/report.txt"), "newer");
  EXPECT_EQ(ReadAll(displaced.Path()), "older");
  // Only the folder is compared, because the earlier report.txt is still in this Trash and the
  // displaced file therefore gets a different name.
  EXPECT_EQ(std::string(displaced.Path()).rfind(subvolume + "/.Trash-" + uid + "/files/", 0), 0u);
}

}  // namespace
