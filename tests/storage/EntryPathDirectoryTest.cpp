/*
 * Checks path handling, directory entries and directories against a real folder tree, using the
 * standard filesystem library and plain streams as an independent witness. A test usually lays out
 * files, folders and links under its own home, runs one storage operation, then compares both the
 * returned status and what is left on disk. Paths, entries, references and directories are built
 * from one another along the way, so a normalisation or link-following error in one shows up in
 * the next. Refused operations are checked for leaving the existing files alone.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/storage/BDirectory.h"
#include "platform/storage/BEntry.h"
#include "platform/storage/BFile.h"
#include "platform/storage/BPath.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TempHome.h"

namespace fs = std::filesystem;

namespace {

void WriteAll(const std::string& path, const std::string& content) { std::ofstream(path) << content; }

// gtest builds a new fixture for each test, so names such as "dir" or "folder" can be reused
// without clashing.
class StorageTest : public ::testing::Test {
 protected:
  std::string At(const std::string& relative) const { return home.Path() + "/" + relative; }
  TempHome home;
};

TEST(BPathTest, AppendLeafAndParent) {
  BPath path("/home/ann");
  ASSERT_EQ(path.InitCheck(), B_OK);
  // An empty or null leaf counts as success and leaves the path as it was.
  EXPECT_EQ(path.Append("", false), B_OK);
  EXPECT_STREQ(path.Path(), "/home/ann");
  EXPECT_EQ(path.Append(nullptr), B_OK);
  EXPECT_STREQ(path.Path(), "/home/ann");
  EXPECT_EQ(path.Append("Documents/report v2.txt", false), B_OK);
  EXPECT_STREQ(path.Path(), "/home/ann/Documents/report v2.txt");
  EXPECT_STREQ(path.Leaf(), "report v2.txt");
  // An absolute leaf is refused and must not alter the path: the parent taken next is still that
  // of the report file.
  EXPECT_EQ(path.Append("/etc"), B_BAD_VALUE);
  EXPECT_EQ(path.GetParent(&path), B_OK);  // the path itself becomes its parent
  EXPECT_STREQ(path.Path(), "/home/ann/Documents");

  BPath root("/");
  EXPECT_STREQ(root.Leaf(), "");
  BPath parent;
  // The root has no parent, while a top-level path such as "/etc" has "/" as its parent.
  EXPECT_EQ(root.GetParent(&parent), B_ENTRY_NOT_FOUND);
  BPath top("/etc");
  EXPECT_EQ(top.GetParent(&parent), B_OK);
  EXPECT_STREQ(parent.Path(), "/");

  BPath unset;
  EXPECT_EQ(unset.InitCheck(), B_NO_INIT);
  // An unset path gives a null pointer, not an empty string, so callers must check before using it
  // as text.
  EXPECT_EQ(unset.Path(), nullptr);
  EXPECT_EQ(unset.Append("x"), B_NO_INIT);
  EXPECT_EQ(BPath("").InitCheck(), B_BAD_VALUE);
}

TEST_F(StorageTest, PathsAreNormalisedWhenTheyNeedIt) {
  fs::create_directories(At("real/sub"));
  fs::create_directory_symlink(At("real"), At("link"));
  struct Case {
    std::string given;
    bool normalize;
    std::string expected;
  };
  // Expected values start from the canonical path, because the home folder may itself be reached
  // through a link.
  const std::string real = fs::canonical(At("real")).string();
  // A dot, a double or trailing slash, or a dot-dot triggers normalisation even when the flag is
  // false, and that also resolves links. With the flag true a clean path is resolved too:
  // "link/sub" becomes "real/sub". The last component may be missing, as "missing-leaf" shows.
  const Case cases[] = {
      {At("real/./sub"), false, real + "/sub"},
      {At("real//sub/"), false, real + "/sub"},
      {At("real/sub/../sub"), false, real + "/sub"},
      {At("link/sub"), false, At("link/sub")},  // clean paths are kept as given
      {At("link/sub"), true, real + "/sub"},
      {At("link/missing-leaf"), true, real + "/missing-leaf"},
  };
  for (const Case& c : cases) {
    BPath path(c.given.c_str(), nullptr, c.normalize);
    ASSERT_EQ(path.InitCheck(), B_OK) << c.given;
    EXPECT_EQ(std::string(path.Path()), c.expected) << c.given;
  }
  // Only the leaf may be absent; a missing folder before it makes normalisation fail.
  EXPECT_NE(BPath(At("missing/./x").c_str()).InitCheck(), B_OK);
  // Relative paths resolve against the working directory, which belongs to the whole process. It
  // is set back to "/" below so that later tests do not run from inside this folder.
  ASSERT_EQ(::chdir(At("real").c_str()), 0);
  EXPECT_EQ(std::string(BPath("sub").Path()), real + "/sub");
  ASSERT_EQ(::chdir("/"), 0);
}

TEST_F(StorageTest, EntriesNameLinksUnlessTraversed) {
  fs::create_directory(At("dir"));
  WriteAll(At("dir/target"), "t");
  fs::create_symlink("target", At("dir/link"));
  fs::create_symlink("nowhere", At("dir/dangling"));

  BEntry link(At("dir/link").c_str(), false);
  ASSERT_EQ(link.InitCheck(), B_OK);
  EXPECT_TRUE(link.IsSymLink());
  EXPECT_FALSE(link.IsFile());
  BEntry followed(At("dir/link").c_str(), true);
  EXPECT_TRUE(followed.IsFile());
  char name[B_FILE_NAME_LENGTH];
  ASSERT_EQ(followed.GetName(name), B_OK);
  EXPECT_STREQ(name, "target");

  // With traversal asked for but no target to reach, the entry falls back to naming the link
  // itself instead of failing.
  BEntry dangling(At("dir/dangling").c_str(), true);
  EXPECT_EQ(dangling.InitCheck(), B_OK);
  EXPECT_TRUE(dangling.IsSymLink());

  // An entry may name something that does not exist yet, provided its folder exists; InitCheck
  // therefore says nothing about existence, which is what Exists is for.
  BEntry missing(At("dir/not-yet").c_str());
  EXPECT_EQ(missing.InitCheck(), B_OK);
  EXPECT_FALSE(missing.Exists());
  EXPECT_EQ(BEntry(At("no-dir/x").c_str()).InitCheck(), B_ENTRY_NOT_FOUND);
  entry_ref unset;
  EXPECT_EQ(BEntry(&unset).InitCheck(), B_ENTRY_NOT_FOUND);
}

TEST_F(StorageTest, RefsAndPathsOfEntries) {
  fs::create_directories(At("a/b"));
  fs::create_directory_symlink(At("a"), At("alias"));
  fs::create_symlink("b", At("a/blink"));
  const std::string realA = fs::canonical(At("a")).string();

  entry_ref ref;
  // "alias" resolves to "a" and "./b/.." cancels out, which leaves folder "a" and name "blink".
  // The link "blink" points to "b", yet its own name is kept.
  ASSERT_EQ(get_ref_for_path(At("alias/./b/../blink").c_str(), &ref), B_OK);
  EXPECT_EQ(ref.directory, realA);  // directory part normalised
  EXPECT_EQ(ref.name, "blink");     // final link not followed
  EXPECT_EQ(get_ref_for_path(At("gone/x").c_str(), &ref), B_ENTRY_NOT_FOUND);

  BEntry entry(&ref);
  BPath path(&entry);
  EXPECT_EQ(std::string(path.Path()), realA + "/blink");
  BEntry parent;
  ASSERT_EQ(entry.GetParent(&parent), B_OK);
  entry_ref parentRef;
  ASSERT_EQ(parent.GetRef(&parentRef), B_OK);
  EXPECT_EQ(parentRef.Path(), realA);
  BDirectory parentDirectory;
  EXPECT_EQ(entry.GetParent(&parentDirectory), B_OK);

  BEntry copy(entry);  // copies are independent
  // Unsetting the source after the copy shows that the copy does not lean on it.
  entry.Unset();
  EXPECT_EQ(copy.InitCheck(), B_OK);
  EXPECT_EQ(BEntry("/").GetParent(&parent), B_ENTRY_NOT_FOUND);
}

TEST_F(StorageTest, RenameMoveAndRemove) {
  fs::create_directory(At("from"));
  fs::create_directory(At("to"));
  WriteAll(At("from/file"), "mine");
  WriteAll(At("to/file"), "theirs");

  BEntry entry(At("from/file").c_str());
  BDirectory to(At("to").c_str());
  // A null name keeps the current leaf, so this targets "to/file". Without the replace flag the
  // move is refused, and both files must keep their content.
  EXPECT_EQ(entry.MoveTo(&to, nullptr, false), B_FILE_EXISTS);
  EXPECT_EQ(ReadFile(At("to/file")), "theirs");
  EXPECT_EQ(ReadFile(At("from/file")), "mine");
  EXPECT_EQ(entry.MoveTo(&to, nullptr, true), B_OK);
  EXPECT_EQ(ReadFile(At("to/file")), "mine");
  EXPECT_FALSE(fs::exists(At("from/file")));
  // After a move the entry names the new place, which is why the rename and the second move can go
  // on with the same object.
  BPath moved(&entry);
  EXPECT_EQ(std::string(moved.Path()), fs::canonical(At("to")).string() + "/file");

  EXPECT_EQ(entry.Rename("renamed"), B_OK);
  EXPECT_EQ(ReadFile(At("to/renamed")), "mine");
  // The new name may be a path relative to the target folder: "to/../from/back" lands in "from".
  EXPECT_EQ(entry.MoveTo(&to, "../from/back"), B_OK);
  EXPECT_EQ(ReadFile(At("from/back")), "mine");

  EXPECT_EQ(entry.Remove(), B_OK);
  EXPECT_FALSE(fs::exists(At("from/back")));
  // The entry still names the removed file, so a second removal reports it as not found.
  EXPECT_EQ(entry.Remove(), B_ENTRY_NOT_FOUND);
  BEntry folder(At("from").c_str());
  // This works only because "from/back" was removed above and the folder is now empty.
  EXPECT_EQ(folder.Remove(), B_OK);  // an empty directory
  EXPECT_FALSE(fs::exists(At("from")));
  BDirectory unset;
  WriteAll(At("to/other"), "mine");
  BEntry other(At("to/other").c_str());
  EXPECT_EQ(other.MoveTo(&unset), B_NO_INIT);
  BDirectory missing(At("nowhere").c_str());  // a missing folder that is no Trash
  EXPECT_EQ(other.MoveTo(&missing), B_ENTRY_NOT_FOUND);
  // A failed move must not create the missing target folder as a side effect.
  EXPECT_FALSE(fs::exists(At("nowhere")));
  EXPECT_EQ(ReadFile(At("to/other")), "mine");
}

TEST_F(StorageTest, DirectoryInitCheckIsOkExactlyForDirectories) {
  fs::create_directory(At("folder"));
  WriteAll(At("plain"), "x");
  fs::create_directory_symlink(At("folder"), At("folder-link"));
  struct Case {
    std::string path;
    status_t status;
  };
  // Links to directories are followed, so "folder-link" counts as a directory. An empty path is a
  // bad value, distinct from a path that is not found.
  const Case cases[] = {
      {At("folder"), B_OK},
      {At("folder-link"), B_OK},
      {At("plain"), B_NOT_A_DIRECTORY},
      {At("missing"), B_ENTRY_NOT_FOUND},
      {"", B_BAD_VALUE},
  };
  for (const Case& c : cases) EXPECT_EQ(BDirectory(c.path.c_str()).InitCheck(), c.status) << c.path;
  entry_ref ref(home.Path(), "folder");
  EXPECT_EQ(BDirectory(&ref).InitCheck(), B_OK);
  EXPECT_EQ(BDirectory().InitCheck(), B_NO_INIT);
}

TEST_F(StorageTest, CreateFileCreatesOrEmptiesAndOpensReadWrite) {
  BDirectory directory(home.Path().c_str());
  BFile file;
  ASSERT_EQ(directory.CreateFile("new", &file, false), B_OK);
  EXPECT_TRUE(file.IsReadable() && file.IsWritable());
  EXPECT_EQ(file.Write("abc", 3), 3);
  EXPECT_EQ(directory.CreateFile("new", &file, true), B_FILE_EXISTS);
  // The failed create also changes the state of the object passed in: it no longer stands for the
  // file opened before, so callers must check it again before writing.
  EXPECT_EQ(file.InitCheck(), B_FILE_EXISTS);
  EXPECT_EQ(ReadFile(At("new")), "abc");
  // Without the exclusive flag an existing file is opened and cut to nothing, so "abc" is gone
  // before any write.
  ASSERT_EQ(directory.CreateFile("new", &file, false), B_OK);
  EXPECT_EQ(ReadFile(At("new")), "");

  // An absolute path works on a directory set to nothing.
  BDirectory none;
  ASSERT_EQ(none.CreateFile(At("absolute").c_str(), &file, false), B_OK);
  EXPECT_TRUE(fs::is_regular_file(At("absolute")));
  // A relative name needs a folder to start from, so the unset directory refuses it.
  EXPECT_EQ(none.CreateFile("relative", &file, false), B_NO_INIT);
  fs::create_directory(At("taken"));
  EXPECT_EQ(directory.CreateFile("taken", &file, false), B_IS_A_DIRECTORY);
}

TEST_F(StorageTest, CreateDirectoryMakesAndOpensIt) {
  BDirectory directory(home.Path().c_str());
  BDirectory created;
  // The umask takes bits off a new folder's mode, so it is fixed at 022 for the 0755 check and
  // then restored, since it is process-wide.
  mode_t oldMask = ::umask(022);
  ASSERT_EQ(directory.CreateDirectory("made", &created), B_OK);
  ::umask(oldMask);
  EXPECT_EQ(created.InitCheck(), B_OK);
  EXPECT_EQ(fs::status(At("made")).permissions(), fs::perms(0755));
  EXPECT_EQ(directory.CreateDirectory("made", nullptr), B_FILE_EXISTS);
  EXPECT_EQ(BDirectory().CreateDirectory("x", nullptr), B_NO_INIT);
  BFile inside;
  // Creating a file through the returned object proves that it is open on the new folder.
  EXPECT_EQ(created.CreateFile("f", &inside), B_OK);
  EXPECT_TRUE(fs::exists(At("made/f")));
}

}  // namespace
