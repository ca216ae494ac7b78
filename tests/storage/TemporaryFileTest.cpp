#include "platform/storage/TemporaryFile.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "platform/storage/BDirectory.h"
#include "platform/storage/BPath.h"
#include "platform/storage/FaultInjection.h"
#include "platform/storage/FolderSweeps.h"
#include "tests/storage/TrashFiles.h"
#include "tests/support/TempHome.h"

namespace fs = std::filesystem;
using namespace trash_files;

namespace {

class TemporaryFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FaultInjection::Reset();
    fs::create_directory(Folder());
    folder.SetTo(Folder().c_str());
    ASSERT_EQ(folder.InitCheck(), B_OK);
  }
  void TearDown() override { FaultInjection::Reset(); }

  std::string Folder() const { return home.Path() + "/out"; }
  std::string In(const std::string& name) const { return Folder() + "/" + name; }
  std::string TrashFiles() const { return home.DataHome() + "/Trash/files"; }
  std::string TrashInfo() const { return home.DataHome() + "/Trash/info"; }

  // A new output holding content, not yet published.
  void Write(TemporaryFile* output, const std::string& content, mode_t mode = 0600) {
    ASSERT_EQ(output->SetTo(&folder, mode), B_OK);
    ASSERT_EQ(output->File().Write(content.data(), content.size()), static_cast<ssize_t>(content.size()));
    ASSERT_EQ(output->File().Sync(), B_OK);
  }

  static mode_t ModeOf(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }

  TempHome home;
  BDirectory folder;
};

TEST_F(TemporaryFileTest, HasNoNameUntilPublishedAndTakesExactlyItsMode) {
  const mode_t savedMask = ::umask(0077);
  for (mode_t mode : {0600, 0640, 0644, 0666}) {
    const std::string name = "out-" + std::to_string(mode);
    {
      const size_t before = Names(Folder()).size();
      TemporaryFile output;
      Write(&output, "data", mode);
      EXPECT_EQ(Names(Folder()).size(), before);  // written without a name
      BPath displaced("/x");
      ASSERT_EQ(output.Publish(name.c_str(), &displaced), B_OK);
      EXPECT_TRUE(output.IsPublished());
      EXPECT_EQ(displaced.InitCheck(), B_NO_INIT);  // nothing was there
    }
    EXPECT_EQ(ReadAll(In(name)), "data");
    EXPECT_EQ(ModeOf(In(name)), mode);  // neither narrowed by the umask nor widened
  }
  ::umask(savedMask);
  EXPECT_EQ(Names(Folder()).size(), 4u);  // no hidden names left
  EXPECT_FALSE(fs::exists(home.DataHome() + "/Trash"));
}

TEST_F(TemporaryFileTest, LeavesNothingWhenNotPublished) {
  {
    TemporaryFile output;
    Write(&output, "half");
    EXPECT_TRUE(Names(Folder()).empty());
  }
  {
    // Without unnamed files: a hidden name while written, gone afterwards.
    FaultInjection::NoUnnamedFiles();
    TemporaryFile output;
    Write(&output, "half");
    EXPECT_EQ(FaultInjection::Pending(), 0);
    std::set<std::string> names = Names(Folder());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names.begin()->rfind(".vaultpair-", 0), 0u);
  }
  EXPECT_TRUE(Names(Folder()).empty());
}

TEST_F(TemporaryFileTest, PublishingOverAFileSendsTheOlderOneToTheTrash) {
  WriteAll(In("doc"), "the good plaintext");
  ASSERT_EQ(::chmod(In("doc").c_str(), 0640), 0);
  TemporaryFile output;
  Write(&output, "new output");
  BPath displaced;
  ASSERT_EQ(output.Publish("doc", &displaced), B_OK);
  EXPECT_EQ(ReadAll(In("doc")), "new output");
  EXPECT_EQ(std::string(displaced.Path()), TrashFiles() + "/doc");
  EXPECT_EQ(ReadAll(TrashFiles() + "/doc"), "the good plaintext");
  EXPECT_EQ(ModeOf(TrashFiles() + "/doc"), 0640u);
  // Restorable to the name it had, not the hidden one it waited under.
  EXPECT_EQ(ParseInfo(TrashInfo() + "/doc.trashinfo")["Path"], In("doc"));
  EXPECT_EQ(Names(Folder()), (std::set<std::string>{"doc"}));
  EXPECT_EQ(Names(TrashInfo()), (std::set<std::string>{"doc.trashinfo"}));

  // A second time: the first displaced file stays in the Trash as well.
  TemporaryFile again;
  Write(&again, "newest");
  ASSERT_EQ(again.Publish("doc", &displaced), B_OK);
  EXPECT_EQ(std::string(displaced.Path()), TrashFiles() + "/doc.2");
  EXPECT_EQ(ReadAll(TrashFiles() + "/doc.2"), "new output");
  EXPECT_EQ(ReadAll(TrashFiles() + "/doc"), "the good plaintext");
}

TEST_F(TemporaryFileTest, WithoutTheExchangeTheOlderFileStillGoesToTheTrash) {
  WriteAll(In("doc"), "older");
  TemporaryFile output;
  Write(&output, "newer");
  // The first rename is the exchange; without it the new file replaces the
  // older one, which is already linked into the Trash.
  FaultInjection::FailNext(SystemCallKind::Rename, EINVAL);
  BPath displaced;
  ASSERT_EQ(output.Publish("doc", &displaced), B_OK);
  EXPECT_EQ(FaultInjection::Pending(), 0);
  EXPECT_EQ(ReadAll(In("doc")), "newer");
  EXPECT_EQ(ReadAll(displaced.Path()), "older");
  EXPECT_EQ(ParseInfo(TrashInfo() + "/doc.trashinfo")["Path"], In("doc"));
  EXPECT_EQ(Names(Folder()), (std::set<std::string>{"doc"}));

  // And when the new file then cannot take the name either, the Trash gives
  // its second name back: everything as it was.
  TemporaryFile failing;
  Write(&failing, "newest");
  FaultInjection::FailNext(SystemCallKind::Rename, EINVAL);
  FaultInjection::FailNext(SystemCallKind::Rename, EIO, 1);
  EXPECT_EQ(failing.Publish("doc", &displaced), B_IO_ERROR);
  EXPECT_EQ(FaultInjection::Pending(), 0);
  EXPECT_EQ(ReadAll(In("doc")), "newer");
  EXPECT_EQ(Names(Folder()), (std::set<std::string>{"doc"}));
  EXPECT_EQ(Names(TrashInfo()), (std::set<std::string>{"doc.trashinfo"}));
  EXPECT_EQ(Names(TrashFiles()), (std::set<std::string>{"doc"}));
}

TEST_F(TemporaryFileTest, WithoutHardLinksTheOlderFileIsMovedToTheTrashFirst) {
  WriteAll(In("doc"), "older");
  TemporaryFile output;
  Write(&output, "newer");
  // The links: the new file's tagged hidden name, then the older file's
  // second name in the Trash, which this file system refuses.
  FaultInjection::FailNext(SystemCallKind::Link, EPERM, 2);
  BPath displaced;
  ASSERT_EQ(output.Publish("doc", &displaced), B_OK);
  EXPECT_EQ(ReadAll(In("doc")), "newer");
  EXPECT_EQ(ReadAll(TrashFiles() + "/doc"), "older");
  EXPECT_EQ(ParseInfo(TrashInfo() + "/doc.trashinfo")["Path"], In("doc"));
  EXPECT_EQ(Names(Folder()), (std::set<std::string>{"doc"}));
}

TEST_F(TemporaryFileTest, RefusesAFolderOfTheNameAndBadNames) {
  fs::create_directory(In("taken"));
  TemporaryFile output;
  Write(&output, "x");
  BPath displaced;
  EXPECT_EQ(output.Publish("taken", &displaced), B_IS_A_DIRECTORY);
  for (const char* name : {"", ".", "..", "a/b", static_cast<const char*>(nullptr)})
    EXPECT_EQ(output.Publish(name, &displaced), B_BAD_VALUE) << (name ? name : "null");
  EXPECT_TRUE(fs::is_empty(In("taken")));
  ASSERT_EQ(output.Publish("free", nullptr), B_OK);
  EXPECT_EQ(output.Publish("again", nullptr), B_BAD_VALUE);  // published once only
  TemporaryFile unset;
  EXPECT_EQ(unset.Publish("x", nullptr), B_NO_INIT);
  BDirectory none;
  EXPECT_EQ(unset.SetTo(&none, 0600), B_NO_INIT);
  EXPECT_EQ(Names(Folder()), (std::set<std::string>{"taken", "free"}));
}

// A hidden name tagged with an inode: the file's own, or another one.
std::string Tagged(const std::string& random, unsigned long long inode) {
  char tag[32];
  std::snprintf(tag, sizeof tag, "-%llx", inode);
  return ".vaultpair-" + random + tag;
}

TEST_F(TemporaryFileTest, LeftoversOfKilledRunsAreRemovedOnlyWhenProvablyTheirs) {
  auto inodeOf = [](const std::string& path) {
    struct stat st;
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return static_cast<unsigned long long>(st.st_ino);
  };
  auto writeTagged = [&](const std::string& random, const std::string& content, bool ownInode) {
    WriteAll(In("made"), content);
    const unsigned long long inode = inodeOf(In("made"));
    const std::string name = Tagged(random, ownInode ? inode : inode + 1);
    fs::rename(In("made"), In(name));
    return name;
  };
  // What a killed run left, and what must become of it.
  const std::string own = writeTagged("AAAAAAAAAA", "a killed run's output", true);
  const std::string live = writeTagged("BBBBBBBBBB", "a live run's output", true);
  const std::string displaced = writeTagged("CCCCCCCCCC", "displaced, also in the Trash", false);
  fs::create_directories(home.Path() + "/elsewhere");
  fs::create_hard_link(In(displaced), home.Path() + "/elsewhere/second-name");
  const std::string onlyCopy = writeTagged("DDDDDDDDDD", "a user's only copy", false);
  WriteAll(In(".vaultpair-untagged"), "an older version's hidden file");
  WriteAll(In(".vaultpair-empty"), "");
  WriteAll(In(".other"), "not ours");
  fs::create_symlink(In(own), In(".vaultpair-link"));
  // Folders, as a restore leaves them: its own (tagged with its inode, with
  // a read-only folder and a link out inside), a live one, an empty one
  // before its tag, and one that is not provably ours.
  auto makeFolder = [&](const std::string& random, bool ownInode) {
    fs::create_directories(In("made/ro"));
    WriteAll(In("made/ro/file"), "restored");
    fs::create_symlink(home.Path() + "/elsewhere", In("made/out"));
    fs::permissions(In("made/ro"), static_cast<fs::perms>(0555));
    const unsigned long long inode = inodeOf(In("made"));
    const std::string name = Tagged(random, ownInode ? inode : inode + 1);
    fs::rename(In("made"), In(name));
    return name;
  };
  const std::string ownFolder = makeFolder("FFFFFFFFFF", true);
  const std::string liveFolder = makeFolder("GGGGGGGGGG", true);
  const std::string unknownFolder = makeFolder("HHHHHHHHHH", false);
  fs::create_directory(In(".vaultpair-folder"));
  std::set<std::string> kept = {live, ".other", ".vaultpair-link", liveFolder};
  if (::geteuid() == 0) {
    const std::string theirs = writeTagged("EEEEEEEEEE", "another user's", true);
    ASSERT_EQ(::chown(In(theirs).c_str(), 4321, 4321), 0);
    kept.insert(theirs);
  }
  // A live run holds its file locked.
  int liveFd = ::open(In(live).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(liveFd, 0);
  ASSERT_EQ(::flock(liveFd, LOCK_EX), 0);
  int liveFolderFd = ::open(In(liveFolder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(liveFolderFd, 0);
  ASSERT_EQ(::flock(liveFolderFd, LOCK_EX), 0);

  // Both ways of making the file clean up first: unnamed, and hidden.
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "hidden");
    TemporaryFile output;
    FaultInjection::NoUnnamedFiles(!unnamed);
    Write(&output, "result", 0640);
    std::set<std::string> names = Names(Folder());
    for (const std::string& name :
         {own, displaced, onlyCopy, std::string(".vaultpair-untagged"), std::string(".vaultpair-empty"),
          ownFolder, unknownFolder, std::string(".vaultpair-folder")})
      EXPECT_FALSE(names.count(name)) << name << " is still in the folder";
    for (const std::string& name : kept) EXPECT_TRUE(names.count(name)) << name << " was taken away";
    ASSERT_EQ(output.Publish(unnamed ? "one" : "two", nullptr), B_OK);
    EXPECT_EQ(ModeOf(In(unnamed ? "one" : "two")), 0640u);
    kept.insert(unnamed ? "one" : "two");
  }
  ::close(liveFd);
  ::close(liveFolderFd);
  // What may be a user's file or folder went to the Trash, intact and listed;
  // the removed folder's link out took nothing with it.
  EXPECT_EQ(Names(TrashFiles()), (std::set<std::string>{onlyCopy, ".vaultpair-untagged", unknownFolder}));
  EXPECT_EQ(ReadAll(TrashFiles() + "/" + unknownFolder + "/ro/file"), "restored");
  fs::permissions(TrashFiles() + "/" + unknownFolder + "/ro", fs::perms::owner_all);
  fs::permissions(In(liveFolder + "/ro"), fs::perms::owner_all);
  EXPECT_TRUE(fs::exists(home.Path() + "/elsewhere/second-name"));
  EXPECT_EQ(ReadAll(TrashFiles() + "/" + onlyCopy), "a user's only copy");
  EXPECT_EQ(ParseInfo(TrashInfo() + "/" + onlyCopy + ".trashinfo")["Path"], In(onlyCopy));
  EXPECT_EQ(ReadAll(home.Path() + "/elsewhere/second-name"), "displaced, also in the Trash");
}

TEST_F(TemporaryFileTest, ARunSweepsEachFolderOnceForAllItsFiles) {
  const std::string other = home.Path() + "/other";
  fs::create_directory(other);
  BDirectory otherFolder(other.c_str());
  ASSERT_EQ(otherFolder.InitCheck(), B_OK);
  FolderSweeps sweeps;
  auto make = [&](BDirectory* where, const char* name) {
    TemporaryFile output;
    ASSERT_EQ(output.SetTo(where, 0600, &sweeps), B_OK);
    ASSERT_EQ(output.Publish(name, nullptr), B_OK);
  };
  WriteAll(In(".vaultpair-empty"), "");
  make(&folder, "first");
  EXPECT_FALSE(fs::exists(In(".vaultpair-empty")));
  // Made after the run's first look, as only a live run could: not its business.
  WriteAll(In(".vaultpair-later"), "");
  make(&folder, "second");
  EXPECT_TRUE(fs::exists(In(".vaultpair-later")));
  // Another folder is looked at on its own; the same one, reached again, is not.
  WriteAll(other + "/.vaultpair-empty", "");
  make(&otherFolder, "third");
  EXPECT_FALSE(fs::exists(other + "/.vaultpair-empty"));
  BDirectory again(Folder().c_str());
  make(&again, "fourth");
  EXPECT_TRUE(fs::exists(In(".vaultpair-later")));
  // Without a run's record every file looks, as before.
  TemporaryFile alone;
  ASSERT_EQ(alone.SetTo(&folder, 0600), B_OK);
  EXPECT_FALSE(fs::exists(In(".vaultpair-later")));
}

TEST_F(TemporaryFileTest, AFailingFolderFlushIsReportedAfterPublishing) {
  TemporaryFile output;
  Write(&output, "x");
  FaultInjection::FailNext(SystemCallKind::Fsync, EIO);
  EXPECT_EQ(output.Publish("doc", nullptr), B_IO_ERROR);
  EXPECT_TRUE(output.IsPublished());
  EXPECT_EQ(ReadAll(In("doc")), "x");
}

// A 0640 file of group "finance" written into a setgid folder of group
// "staff": the output must not become readable by staff.
TEST_F(TemporaryFileTest, TheOutputKeepsItsInputsGroupOrDropsTheGroupBits) {
  if (::geteuid() != 0) GTEST_SKIP() << "groups of other users need root to set up";
  constexpr gid_t kStaff = 4100, kFinance = 4200;
  constexpr uid_t kUser = 4300;
  const std::string setgid = home.Path() + "/shared";
  fs::create_directory(setgid);
  ASSERT_EQ(::chown(home.Path().c_str(), 0, 0), 0);
  ASSERT_EQ(::chmod(home.Path().c_str(), 0755), 0);
  ASSERT_EQ(::chown(setgid.c_str(), kUser, kStaff), 0);
  ASSERT_EQ(::chmod(setgid.c_str(), 02770), 0);

  // Made by a user in both groups (here: root, who may give any group), the
  // output takes the input's group; by one outside finance, it keeps staff
  // but loses the group bits.
  struct Case {
    const char* who;
    bool asUser;
    gid_t group;
    mode_t mode;
  };
  for (const Case& c : {Case{"a member", false, kFinance, 0640}, Case{"not a member", true, kStaff, 0600}}) {
    SCOPED_TRACE(c.who);
    const std::string name = std::string("out-") + (c.asUser ? "user" : "root");
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (c.asUser) {
        const gid_t groups[] = {kStaff};
        if (::setgroups(1, groups) != 0 || ::setgid(kStaff) != 0 || ::setuid(kUser) != 0) ::_exit(2);
      }
      BDirectory shared(setgid.c_str());
      TemporaryFile output;
      if (output.SetTo(&shared, 0640) != B_OK || output.KeepGroup(kFinance) != B_OK) ::_exit(3);
      ::_exit(output.Publish(name.c_str(), nullptr) == B_OK ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    struct stat st;
    ASSERT_EQ(::stat((setgid + "/" + name).c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, c.group);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
  }
}

}  // namespace
