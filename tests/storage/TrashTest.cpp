#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "platform/storage/BDirectory.h"
#include "platform/storage/BEntry.h"
#include "platform/storage/BPath.h"
#include "platform/storage/BVolume.h"
#include "platform/storage/FaultInjection.h"
#include "platform/storage/FindDirectory.h"
#include "tests/support/TempHome.h"

namespace fs = std::filesystem;

namespace {

void WriteAll(const std::string& path, const std::string& content) { std::ofstream(path) << content; }

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> Names(const std::string& directory) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& child : fs::directory_iterator(directory, error)) names.insert(child.path().filename());
  return names;
}

// The keys of a .trashinfo file; "" maps to its first line.
std::map<std::string, std::string> ParseInfo(const std::string& path) {
  std::map<std::string, std::string> keys;
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  keys[""] = line;
  while (std::getline(in, line)) {
    size_t equals = line.find('=');
    if (equals != std::string::npos) keys[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return keys;
}

time_t ParseLocalTime(const std::string& text) {
  struct tm local = {};
  const char* end = ::strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S", &local);
  if (!end || *end) return -1;
  local.tm_isdst = -1;
  return ::mktime(&local);
}

class TrashTest : public ::testing::Test {
 protected:
  void SetUp() override { FaultInjection::Reset(); }
  void TearDown() override { FaultInjection::Reset(); }

  std::string At(const std::string& relative) const { return home.Path() + "/" + relative; }
  std::string TrashFiles() const { return home.DataHome() + "/Trash/files"; }
  std::string TrashInfo() const { return home.DataHome() + "/Trash/info"; }

  // Moves path to the home trash as the tools do.
  status_t Trash(const std::string& path, bool clobber = true) {
    BPath trashPath;
    status_t status = find_directory(B_TRASH_DIRECTORY, &trashPath, false, nullptr);
    if (status != B_OK) return status;
    BDirectory trash(trashPath.Path());
    BEntry entry(path.c_str(), false);
    return entry.MoveTo(&trash, nullptr, clobber);
  }

  TempHome home;
};

TEST_F(TrashTest, MovedFilesGetAWellFormedInfoFile) {
  fs::create_directory(At("my docs"));
  struct Case {
    const char* name;
    const char* escaped;
  };
  const Case cases[] = {
      {"report v2.txt", "report%20v2.txt"},
      {"100%.txt", "100%25.txt"},
      {"gr\xC3\xBC\xC3\x9F" "e.txt", "gr%C3%BC%C3%9Fe.txt"},
      {"it's (1)!~*_-.txt", "it's%20(1)!~*_-.txt"},
      {"a+b&c=d;e#f?.txt", "a%2Bb%26c%3Dd%3Be%23f%3F.txt"},
  };
  for (const Case& c : cases) {
    const std::string original = At("my docs/") + c.name;
    WriteAll(original, c.name);
    time_t before = ::time(nullptr);
    ASSERT_EQ(Trash(original), B_OK) << c.name;  // the first one also creates the Trash
    time_t after = ::time(nullptr);

    EXPECT_FALSE(fs::exists(fs::symlink_status(original))) << c.name;
    EXPECT_EQ(ReadAll(TrashFiles() + "/" + c.name), c.name);
    auto info = ParseInfo(TrashInfo() + "/" + c.name + ".trashinfo");
    EXPECT_EQ(info[""], "[Trash Info]");
    EXPECT_EQ(info["Path"], home.Path() + "/my%20docs/" + c.escaped);
    time_t deleted = ParseLocalTime(info["DeletionDate"]);
    EXPECT_GE(deleted, before - 1) << info["DeletionDate"];
    EXPECT_LE(deleted, after + 1) << info["DeletionDate"];
  }
  EXPECT_EQ(Names(TrashInfo()).size(), std::size(cases));  // no temporary files left behind
  EXPECT_EQ(fs::status(home.DataHome() + "/Trash").permissions(), fs::perms(0700));
}

TEST_F(TrashTest, NamesakesFromTwoFoldersAreBothKeptAndRestorable) {
  fs::create_directory(At("first"));
  fs::create_directory(At("second"));
  WriteAll(At("first/dup.txt"), "one");
  WriteAll(At("second/dup.txt"), "two");
  ASSERT_EQ(Trash(At("first/dup.txt")), B_OK);
  ASSERT_EQ(Trash(At("second/dup.txt"), /*clobber=*/false), B_OK);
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
  EXPECT_TRUE(fs::is_symlink(TrashFiles() + "/link"));
  EXPECT_EQ(fs::read_symlink(TrashFiles() + "/link"), "target");
  EXPECT_EQ(ReadAll(At("target")), "kept");
  EXPECT_EQ(ParseInfo(TrashInfo() + "/link.trashinfo")["Path"], At("link"));
}

TEST_F(TrashTest, FailedMoveLeavesTheTrashAsItWas) {
  WriteAll(At("x"), "old");
  ASSERT_EQ(Trash(At("x")), B_OK);
  const std::string oldInfo = ReadAll(TrashInfo() + "/x.trashinfo");

  // Each step of a second move of a namesake fails in turn: writing the
  // info, claiming its name, moving the entry, flushing either folder.
  struct Case {
    SystemCallKind kind;
    int error;
    int skip;
    status_t expected;
  };
  const Case cases[] = {
      {SystemCallKind::Write, ENOSPC, 0, B_DEVICE_FULL}, {SystemCallKind::Fsync, EIO, 0, B_IO_ERROR},
      {SystemCallKind::Link, EIO, 0, B_IO_ERROR},        {SystemCallKind::Rename, EIO, 0, B_IO_ERROR},
      {SystemCallKind::Fsync, EIO, 1, B_IO_ERROR},       {SystemCallKind::Fsync, EIO, 2, B_IO_ERROR},
  };
  WriteAll(At("x"), "new");
  for (const Case& c : cases) {
    FaultInjection::FailNext(c.kind, c.error, c.skip);
    EXPECT_EQ(Trash(At("x")), c.expected) << static_cast<int>(c.kind) << " " << c.skip;
    EXPECT_EQ(FaultInjection::Pending(), 0);
    EXPECT_EQ(ReadAll(At("x")), "new");
    EXPECT_EQ(ReadAll(TrashFiles() + "/x"), "old");
    EXPECT_EQ(ReadAll(TrashInfo() + "/x.trashinfo"), oldInfo);
    EXPECT_EQ(Names(TrashInfo()), (std::set<std::string>{"x.trashinfo"}));
    EXPECT_EQ(Names(TrashFiles()), (std::set<std::string>{"x"}));
  }
}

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

// Needs a second file system: a tmpfs mounted inside the home (root only).
class OtherVolumeTrashTest : public TrashTest {
 protected:
  void SetUp() override {
    TrashTest::SetUp();
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    mountPoint = At("volume");
    fs::create_directory(mountPoint);
    if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=4m,mode=0755") != 0)
      GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
    mounted = true;
  }
  void TearDown() override {
    if (mounted) ::umount2(mountPoint.c_str(), MNT_DETACH);
    TrashTest::TearDown();
  }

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

TEST_F(OtherVolumeTrashTest, HomeTrashRefusesAFileFromAnotherDevice) {
  const std::string path = mountPoint + "/far.txt";
  WriteAll(path, "precious");
  EXPECT_EQ(Trash(path), B_CROSS_DEVICE_LINK);
  EXPECT_EQ(ReadAll(path), "precious");
  EXPECT_TRUE(Names(TrashInfo()).empty());
  EXPECT_TRUE(Names(TrashFiles()).empty());
}

TEST_F(OtherVolumeTrashTest, PlainMovesAcrossDevicesFailWithoutCopying) {
  const std::string path = mountPoint + "/far.txt";
  WriteAll(path, "precious");
  BDirectory homeDirectory(home.Path().c_str());
  BEntry entry(path.c_str());
  EXPECT_EQ(entry.MoveTo(&homeDirectory, nullptr, true), B_CROSS_DEVICE_LINK);
  EXPECT_EQ(ReadAll(path), "precious");
  EXPECT_FALSE(fs::exists(At("far.txt")));
}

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
  EXPECT_EQ(TrashOnOwnVolume(mountPoint + "/kept.txt", &files), B_PERMISSION_DENIED);
  EXPECT_EQ(ReadAll(mountPoint + "/kept.txt"), "k");
  EXPECT_TRUE(Names(mountPoint + "/elsewhere").empty());
  fs::remove(mountPoint + "/.Trash-" + uid);

  // Without the sticky bit the shared folder is not trusted.
  ::chmod((mountPoint + "/.Trash").c_str(), 0777);
  WriteAll(mountPoint + "/three.txt", "3");
  ASSERT_EQ(TrashOnOwnVolume(mountPoint + "/three.txt", &files), B_OK);
  EXPECT_EQ(files, mountPoint + "/.Trash-" + uid + "/files");
}

}  // namespace
