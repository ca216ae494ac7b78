#include "platform/storage/TemporaryFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "platform/storage/BDirectory.h"
#include "platform/storage/BPath.h"
#include "platform/storage/FaultInjection.h"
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
    FaultInjection::FailNext(SystemCallKind::Open, EOPNOTSUPP, 1);  // after the folder's dup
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
  // The renames: the one that finds the name taken, then the exchange.
  FaultInjection::FailNext(SystemCallKind::Rename, EINVAL, 1);
  BPath displaced;
  ASSERT_EQ(output.Publish("doc", &displaced), B_OK);
  EXPECT_EQ(FaultInjection::Pending(), 0);
  EXPECT_EQ(ReadAll(In("doc")), "newer");
  EXPECT_EQ(ReadAll(displaced.Path()), "older");
  EXPECT_EQ(ParseInfo(TrashInfo() + "/doc.trashinfo")["Path"], In("doc"));
  EXPECT_EQ(Names(Folder()), (std::set<std::string>{"doc"}));

  // And when the new file then cannot take the name, the older one comes back.
  TemporaryFile failing;
  Write(&failing, "newest");
  FaultInjection::FailNext(SystemCallKind::Rename, EINVAL, 1);
  FaultInjection::FailNext(SystemCallKind::Rename, EIO, 3);  // after the move into the Trash
  EXPECT_EQ(failing.Publish("doc", &displaced), B_IO_ERROR);
  EXPECT_EQ(FaultInjection::Pending(), 0);
  EXPECT_EQ(ReadAll(In("doc")), "newer");
  EXPECT_EQ(Names(Folder()), (std::set<std::string>{"doc"}));
  EXPECT_EQ(Names(TrashInfo()), (std::set<std::string>{"doc.trashinfo"}));
  EXPECT_EQ(Names(TrashFiles()), (std::set<std::string>{"doc"}));
}

// What a Trash that cannot take the displaced file looks like, made in turn.
class BlockedTrashTest : public TemporaryFileTest {};

TEST_F(BlockedTrashTest, NothingChangesWhenTheOlderFileCannotGoToTheTrash) {
  WriteAll(In("doc"), "precious");
  // Root writes where a mode allows nothing: there the folder is made immutable.
  auto setImmutable = [](const std::string& path, bool on) {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int flags = 0;
    bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0) ::close(fd);
    return done;
  };
  auto readOnly = [&](const std::string& path) {
    return ::geteuid() == 0 ? setImmutable(path, true) : ::chmod(path.c_str(), 0500) == 0;
  };
  auto writable = [&](const std::string& path) {
    if (::geteuid() == 0) setImmutable(path, false);
    ::chmod(path.c_str(), 0700);
  };
  const std::string trashRoot = home.DataHome() + "/Trash";
  struct Block {
    const char* what;
    std::function<bool()> make;  // false: cannot be made here
    std::function<void()> undo;
  };
  const Block blocks[] = {
      {"a file where the Trash should be",
       [&] {
         fs::create_directories(home.DataHome());
         WriteAll(trashRoot, "not a folder");
         return true;
       },
       [&] { fs::remove(trashRoot); }},
      {"a read-only info folder",
       [&] {
         fs::create_directories(TrashInfo());
         fs::create_directories(TrashFiles());
         return readOnly(TrashInfo());
       },
       [&] { writable(TrashInfo()); }},
      {"a read-only files folder",
       [&] {
         fs::create_directories(TrashInfo());
         fs::create_directories(TrashFiles());
         return readOnly(TrashFiles());
       },
       [&] { writable(TrashFiles()); }},
  };
  for (const Block& block : blocks) {
    SCOPED_TRACE(block.what);
    if (!block.make()) {
      block.undo();
      ADD_FAILURE() << "cannot make " << block.what << ": " << std::strerror(errno);
      continue;
    }
    {
      TemporaryFile output;
      Write(&output, "garbage from a wrong passphrase");
      BPath displaced;
      EXPECT_NE(output.Publish("doc", &displaced), B_OK);
      EXPECT_FALSE(output.IsPublished());
      EXPECT_EQ(displaced.InitCheck(), B_NO_INIT);
      EXPECT_EQ(ReadAll(In("doc")), "precious");
      EXPECT_EQ(Names(Folder()), (std::set<std::string>{"doc"}));
    }
    EXPECT_EQ(Names(Folder()), (std::set<std::string>{"doc"}));
    EXPECT_TRUE(Names(TrashFiles()).empty());
    EXPECT_TRUE(Names(TrashInfo()).empty());
    block.undo();
  }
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

TEST_F(TemporaryFileTest, WithoutUnnamedFilesOnlyOwnStaleTemporariesAreCleaned) {
  const time_t twoDaysAgo = ::time(nullptr) - 2 * 86400;
  auto age = [&](const std::string& name) {
    struct timespec times[2] = {{twoDaysAgo, 0}, {twoDaysAgo, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, In(name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << name;
  };
  WriteAll(In(".vaultpair-stale"), "killed run");
  age(".vaultpair-stale");
  WriteAll(In(".vaultpair-fresh"), "a run now writing");
  WriteAll(In(".other-stale"), "not ours");
  age(".other-stale");
  fs::create_directory(In(".vaultpair-folder"));
  age(".vaultpair-folder");
  fs::create_symlink(In(".vaultpair-stale"), In(".vaultpair-link"));
  age(".vaultpair-link");
  std::set<std::string> kept = {".vaultpair-fresh", ".other-stale", ".vaultpair-folder", ".vaultpair-link"};
  if (::geteuid() == 0) {
    WriteAll(In(".vaultpair-theirs"), "another user's");
    ASSERT_EQ(::chown(In(".vaultpair-theirs").c_str(), 4321, 4321), 0);
    age(".vaultpair-theirs");
    kept.insert(".vaultpair-theirs");
  }

  TemporaryFile output;
  FaultInjection::FailNext(SystemCallKind::Open, EOPNOTSUPP, 1);
  Write(&output, "result", 0640);
  EXPECT_FALSE(Names(Folder()).count(".vaultpair-stale"));
  ASSERT_EQ(output.Publish("result", nullptr), B_OK);
  EXPECT_EQ(ModeOf(In("result")), 0640u);
  kept.insert("result");
  EXPECT_EQ(Names(Folder()), kept);

  // Where unnamed files work, nothing is cleaned: nothing of ours can be stale.
  WriteAll(In(".vaultpair-stale"), "killed run");
  age(".vaultpair-stale");
  TemporaryFile unnamed;
  Write(&unnamed, "x");
  EXPECT_TRUE(Names(Folder()).count(".vaultpair-stale"));
}

TEST_F(TemporaryFileTest, AFailingFolderFlushIsReportedAfterPublishing) {
  TemporaryFile output;
  Write(&output, "x");
  FaultInjection::FailNext(SystemCallKind::Fsync, EIO);
  EXPECT_EQ(output.Publish("doc", nullptr), B_IO_ERROR);
  EXPECT_TRUE(output.IsPublished());
  EXPECT_EQ(ReadAll(In("doc")), "x");
}

}  // namespace
