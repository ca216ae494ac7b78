/*
 * Checks how files are opened, read, written, copied and described, down to the flags on the
 * underlying descriptor. Tests prepare a file in a temporary home, open it with a mode, and
 * compare the object's status with what plain streams, stat or fcntl report about the same path.
 * The later part covers special files: opening a FIFO or terminal must return at once, yet leave
 * the descriptor in blocking mode. A small subclass makes the descriptor reachable for these
 * checks.
 */
#include "platform/storage/BFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/storage/BDirectory.h"
#include "platform/storage/BEntry.h"
#include "platform/storage/BVolume.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TempHome.h"

namespace {

void WriteAll(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// Exposes the descriptor to check how it was opened.
class FileWithDescriptor : public BFile {
 public:
  using BFile::BFile;
  int Fd() const { return Descriptor(); }
};

class FileTest : public ::testing::Test {
 protected:
  std::string PathOf(const char* name) const { return home.Path() + "/" + name; }
  TempHome home;
};

TEST_F(FileTest, OpenModesOnExistingAndMissingFiles) {
  struct Case {
    const char* name;
    bool exists;
    uint32 mode;
    status_t status;
    const char* contentAfter;  // null: the file must not exist
  };
  // Erasing alone does not create a missing file, and creating alone does not empty an existing
  // one. The exclusive flag turns an existing file into an error and leaves its "old" content in
  // place.
  const Case cases[] = {
      {"rw-existing", true, B_READ_WRITE, B_OK, "old"},
      {"rw-missing", false, B_READ_WRITE, B_ENTRY_NOT_FOUND, nullptr},
      {"erase-existing", true, B_READ_WRITE | B_ERASE_FILE, B_OK, ""},
      {"erase-missing", false, B_READ_WRITE | B_ERASE_FILE, B_ENTRY_NOT_FOUND, nullptr},
      {"create-missing", false, B_READ_WRITE | B_CREATE_FILE, B_OK, ""},
      {"create-existing", true, B_READ_WRITE | B_CREATE_FILE, B_OK, "old"},
      {"exclusive-existing", true, B_READ_WRITE | B_CREATE_FILE | B_FAIL_IF_EXISTS, B_FILE_EXISTS, "old"},
      {"exclusive-missing", false, B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS, B_OK, ""},
      {"read-only", true, B_READ_ONLY, B_OK, "old"},
  };
  // Pins the numeric value of the combined flags, so renumbering them would fail here even if the
  // named modes still worked together.
  EXPECT_EQ(B_READ_WRITE | B_ERASE_FILE, 0x402u);
  for (const Case& c : cases) {
    const std::string path = PathOf(c.name);
    if (c.exists) WriteAll(path, "old");
    BFile file(path.c_str(), c.mode);
    EXPECT_EQ(file.InitCheck(), c.status) << c.name;
    // A null expectation means the failed open must not have left a new file behind.
    if (c.contentAfter)
      EXPECT_EQ(ReadFile(path), c.contentAfter) << c.name;
    else
      EXPECT_FALSE(std::filesystem::exists(path)) << c.name;
  }
}

TEST_F(FileTest, DirectoriesAndUnsetReferencesDoNotOpen) {
  BFile directory(home.Path().c_str(), B_READ_ONLY);
  EXPECT_EQ(directory.InitCheck(), B_IS_A_DIRECTORY);
  entry_ref unset;
  BFile fromUnset(&unset, B_READ_WRITE);
  EXPECT_EQ(fromUnset.InitCheck(), B_ENTRY_NOT_FOUND);
  // Writing to a file that failed to open returns a negative status, so the result must be tested
  // before it is used as a size.
  EXPECT_LT(fromUnset.Write("x", 1), 0);
  BFile never;
  EXPECT_EQ(never.InitCheck(), B_NO_INIT);
  // The missing initialisation is reported even for a null buffer and a zero size.
  EXPECT_EQ(never.Read(nullptr, 0), B_NO_INIT);
}

TEST_F(FileTest, ReadWritePositionsAndSizes) {
  const std::string path = PathOf("data");
  BFile file(path.c_str(), B_READ_WRITE | B_CREATE_FILE);
  ASSERT_EQ(file.InitCheck(), B_OK);
  // A large buffer, written and read back whole.
  std::vector<char> big(3 * 1024 * 1024 + 17);
  // The values run 3, 10, 17 and so on, cut to a byte, so neighbouring bytes differ and shifted or
  // missing data shows in the comparison. The 17 extra bytes keep the size off a round block
  // boundary.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + 3);
  ASSERT_EQ(file.Write(big.data(), big.size()), static_cast<ssize_t>(big.size()));
  EXPECT_EQ(file.Position(), static_cast<off_t>(big.size()));
  off_t size = 0;
  ASSERT_EQ(file.GetSize(&size), B_OK);
  EXPECT_EQ(size, static_cast<off_t>(big.size()));
  EXPECT_EQ(file.Seek(0, SEEK_SET), 0);
  // The buffer has 100 bytes more than the file holds, so the read has to return a short count at
  // the end of the file instead of an error.
  std::vector<char> back(big.size() + 100);
  EXPECT_EQ(file.Read(back.data(), back.size()), static_cast<ssize_t>(big.size()));  // stops at the end
  back.resize(big.size());
  EXPECT_EQ(back, big);
  // At the end of the file a read gives 0, which is not an error.
  EXPECT_EQ(file.Read(back.data(), 10), 0);

  EXPECT_EQ(file.WriteAt(2, "XY", 2), 2);
  char head[4];
  EXPECT_EQ(file.ReadAt(0, head, 4), 4);
  // The four bytes are compared with an explicit length because the buffer has no terminating
  // zero.
  EXPECT_EQ(std::string(head, 4), std::string({big[0], big[1], 'X', 'Y'}));
  // Shrinking cuts the file from over three megabytes to five bytes, and GetSize has to report the
  // new size at once.
  EXPECT_EQ(file.SetSize(5), B_OK);
  EXPECT_EQ(file.GetSize(&size), B_OK);
  EXPECT_EQ(size, 5);
  EXPECT_EQ(file.Sync(), B_OK);
  // 99 is not a valid seek mode, so the call is refused with a status instead of moving the
  // position.
  EXPECT_EQ(file.Seek(-1, 99), B_BAD_VALUE);
}

TEST_F(FileTest, OpenAtEndAppends) {
  const std::string path = PathOf("log");
  WriteAll(path, "one\n");
  // The position starts after the four existing bytes, so the write adds to the file and does not
  // overwrite "one".
  BFile file(path.c_str(), B_WRITE_ONLY | B_OPEN_AT_END);
  ASSERT_EQ(file.InitCheck(), B_OK);
  EXPECT_EQ(file.Write("two\n", 4), 4);
  EXPECT_EQ(ReadFile(path), "one\ntwo\n");
  EXPECT_FALSE(file.IsReadable());
  EXPECT_TRUE(file.IsWritable());
}

TEST_F(FileTest, CopiesAreSeparateCloseOnExecHandles) {
  const std::string path = PathOf("shared");
  WriteAll(path, "content");
  // Held by pointer so that the original can be closed while the copy is still in use.
  auto original = std::make_unique<FileWithDescriptor>(path.c_str(), B_READ_WRITE);
  ASSERT_EQ(original->InitCheck(), B_OK);
  FileWithDescriptor copy(*original);
  ASSERT_EQ(copy.InitCheck(), B_OK);
  EXPECT_NE(copy.Fd(), original->Fd());
  EXPECT_TRUE(::fcntl(original->Fd(), F_GETFD) & FD_CLOEXEC);
  // The copy is checked on its own because a plain dup does not carry the close-on-exec flag over.
  EXPECT_TRUE(::fcntl(copy.Fd(), F_GETFD) & FD_CLOEXEC);
  original.reset();  // closing one handle leaves the other working
  char buffer[7];
  EXPECT_EQ(copy.ReadAt(0, buffer, 7), 7);
  EXPECT_EQ(std::string(buffer, 7), "content");
  BFile unopened;
  BFile unopenedCopy(unopened);
  // Copying a file that was never opened gives another unopened one, not an error from duplicating
  // a descriptor.
  EXPECT_EQ(unopenedCopy.InitCheck(), B_NO_INIT);
}

TEST_F(FileTest, StatableAnswersForTheNodeAndItsVolume) {
  const std::string path = PathOf("stat");
  WriteAll(path, "12345");
  BFile file(path.c_str(), B_READ_ONLY);
  EXPECT_TRUE(file.IsFile());
  EXPECT_FALSE(file.IsDirectory());
  BVolume volume;
  ASSERT_EQ(file.GetVolume(&volume), B_OK);
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The volume is identified by the device number that stat reports for the path.
  EXPECT_EQ(volume.Device(), st.st_dev);
  BEntry entry(path.c_str());
  BVolume entryVolume;
  ASSERT_EQ(entry.GetVolume(&entryVolume), B_OK);
  // An open file and an entry for the same path must lead to equal volumes.
  EXPECT_TRUE(entryVolume == volume);
  time_t mtime = 0;
  EXPECT_EQ(file.GetModificationTime(&mtime), B_OK);
  EXPECT_EQ(mtime, st.st_mtime);
}

}  // namespace

namespace {

// A FIFO (or a terminal) put where a file was expected opens at once, blocking
// again once open, and the open node says what it is. Were the open to block,
// this test would hang until its timeout.
TEST_F(FileTest, AFifoInPlaceOfTheFileOpensWithoutBlocking) {
  const std::string fifo = PathOf("swapped");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // No reader for a writer: refused at once instead of waiting for one.
  BFile writer(fifo.c_str(), B_WRITE_ONLY);
  // This check has to come before the reader below is opened: with a reader present, a writer
  // could open the FIFO successfully.
  EXPECT_NE(writer.InitCheck(), B_OK);

  FileWithDescriptor reader(fifo.c_str(), B_READ_ONLY);  // no writer: would wait for one
  ASSERT_EQ(reader.InitCheck(), B_OK);
  EXPECT_FALSE(reader.IsFile());
  struct stat st;
  ASSERT_EQ(reader.GetStat(&st), B_OK);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  // The flag that keeps the open from waiting must be cleared afterwards, or later reads could
  // fail with EAGAIN where callers expect them to wait.
  EXPECT_EQ(::fcntl(reader.Fd(), F_GETFL) & O_NONBLOCK, 0);

  // A terminal does not become the process's controlling terminal.
  FileWithDescriptor terminal("/dev/ptmx", B_READ_WRITE);
  // The terminal device may be unavailable where the tests run; its checks are then skipped and
  // the test does not fail.
  if (terminal.InitCheck() == B_OK) {
    EXPECT_FALSE(terminal.IsFile());
    EXPECT_EQ(::fcntl(terminal.Fd(), F_GETFL) & O_NONBLOCK, 0);
  }
  FileWithDescriptor plain(PathOf("plain").c_str(), B_READ_WRITE | B_CREATE_FILE);
  EXPECT_TRUE(plain.IsFile());
  // Ordinary files must end up in blocking mode as well, not just the special ones.
  EXPECT_EQ(::fcntl(plain.Fd(), F_GETFL) & O_NONBLOCK, 0);
}

}  // namespace
