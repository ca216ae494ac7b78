/*
 * Checks how the arguments of a file manager's action or script become a request: a tool, the
 * files to work on and those skipped. The tests go through the fixture's Parse(), which clears the
 * last error, answers environment lookups from a map and calls ActionRequest::Parse(). An empty
 * result means misuse, with the reason left in the fixture's error string; a request without files
 * is still a success. Items are paths or file URIs, and a selection variable, where one is named,
 * comes before them if its lines hold up against the real folder made in SetUp().
 */
#include "packaging/action/ActionRequest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace fs = std::filesystem;

namespace {

// A real folder with awkward names, since the fallbacks look at what exists.
class ActionRequestTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp() writes the final name over the X's, so the pattern has to be a writable array;
    // root takes its copy only afterwards.
    char pattern[] = "/tmp/vaultpair-action-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    fs::create_directory(root + "/window folder");
    // Both "new\nline.txt" and "new" are created on purpose: when the longer name is split at its
    // line break, the first half still names a real file.
    for (const char* name :
         {"plain.txt", "with space.txt", "quote's \"both\".txt", "-leading-dash", "new\nline.txt", "new"})
      std::ofstream(root + "/window folder/" + name) << "x";
    fs::create_symlink(root + "/window folder/plain.txt", root + "/window folder/link");
  }
  void TearDown() override { fs::remove_all(root); }

  // The lookup returns nothing for a variable missing from the map, so the real environment cannot
  // influence a test. Clearing the error keeps a message of an earlier case from satisfying a
  // later check.
  std::optional<ActionRequest> Parse(const std::vector<std::string>& args, const std::string& cwd,
                                     const std::map<std::string, std::string>& environment = {}) {
    error.clear();
    return ActionRequest::Parse(
        args, cwd,
        [&](const std::string& name) -> std::optional<std::string> {
          auto found = environment.find(name);
          return found == environment.end() ? std::nullopt : std::optional(found->second);
        },
        error);
  }

  std::string root;
  std::string error;
};

TEST_F(ActionRequestTest, PathsOrUrisWithTheFolderOlderActionFilesPass) {
  const std::string folder = root + "/window folder";
  struct Case {
    std::vector<std::string> items;
    std::vector<std::string> files;
  } cases[] = {
      {{folder + "/plain.txt"}, {folder + "/plain.txt"}},
      {{"file://" + root + "/window%20folder/with%20space.txt"}, {folder + "/with space.txt"}},
      {{"file://" + root + "/window%20folder/quote's%20%22both%22.txt"}, {folder + "/quote's \"both\".txt"}},
      {{"file://" + root + "/window%20folder/new%0Aline.txt"}, {folder + "/new\nline.txt"}},
      // A relative item is taken from the working folder and never read as an option.
      {{"-leading-dash"}, {"/elsewhere/-leading-dash"}},
      {{folder + "/plain.txt", folder + "/link"}, {folder + "/plain.txt", folder + "/link"}},
  };
  for (const auto& c : cases) {
    // The --folder value is accepted but is not the base for relative items: "-leading-dash"
    // exists in that folder, yet the result lies under the working folder "/elsewhere". The "--"
    // keeps its dash from being read as an option.
    std::vector<std::string> args{"encrypt", "--folder", folder, "--"};
    args.insert(args.end(), c.items.begin(), c.items.end());
    auto request = Parse(args, "/elsewhere");
    ASSERT_TRUE(request) << error;
    EXPECT_EQ(request->tool, "encrypt");
    EXPECT_EQ(request->files, c.files);
  }
}

TEST_F(ActionRequestTest, DecryptSkipsWhatIsNotNamedAsAContainer) {
  const std::string folder = root + "/window folder";
  // The ending decides, in upper or lower case, and something has to stand before it: ".cs1" alone
  // is skipped, and so is "c.cs1.txt". None of the containers exists on disk, so the name is
  // enough. Both lists keep the order of the arguments.
  auto request = Parse({"decrypt", "--", folder + "/a.cs1", folder + "/plain.txt", folder + "/B.CS1",
                        folder + "/.cs1", folder + "/c.cs1.txt", folder + "/d.cs2", folder + "/E.Cs2"},
                       "/");
  ASSERT_TRUE(request) << error;
  EXPECT_EQ(request->files, (std::vector<std::string>{folder + "/a.cs1", folder + "/B.CS1", folder + "/d.cs2",
                                                      folder + "/E.Cs2"}));
  EXPECT_EQ(request->skipped,
            (std::vector<std::string>{folder + "/plain.txt", folder + "/.cs1", folder + "/c.cs1.txt"}));
  // Encrypt takes everything, containers included.
  request = Parse({"encrypt", "--", folder + "/a.cs1", folder + "/plain.txt"}, "/");
  ASSERT_TRUE(request) << error;
  EXPECT_EQ(request->files.size(), 2u);
  EXPECT_TRUE(request->skipped.empty());
}

TEST_F(ActionRequestTest, ScriptSelectionFromEnvironmentWithArgumentsAsFallback) {
  const std::string folder = root + "/window folder";
  const std::string variable = "NAUTILUS_SCRIPT_SELECTED_FILE_PATHS";
  struct Case {
    std::string selection;
    std::vector<std::string> names;
    std::vector<std::string> files;
  } cases[] = {
      {folder + "/with space.txt\n", {"with space.txt"}, {folder + "/with space.txt"}},
      {folder + "/plain.txt\n" + folder + "/-leading-dash\n",
       {"plain.txt", "-leading-dash"},
       {folder + "/plain.txt", folder + "/-leading-dash"}},
      // The newline splits the name into lines that name nothing: the arguments win.
      {folder + "/new\nline.txt\n", {"new\nline.txt"}, {folder + "/new\nline.txt"}},
      // Lines naming nothing and no arguments (a folder that is not local): nothing to do.
      {"/no/such/file\n", {}, {}},
      {"", {}, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"encrypt", "--selection-env", variable, "--"};
    args.insert(args.end(), c.names.begin(), c.names.end());
    // The names are relative to the folder passed as the working folder, so a fallback to the
    // arguments gives the same full paths as a good selection would.
    auto request = Parse(args, folder, {{variable, c.selection}});
    // The last two cases end with no files at all, and that is still a valid request, not an
    // error.
    ASSERT_TRUE(request) << error;
    EXPECT_EQ(request->files, c.files) << c.selection;
  }
}

TEST_F(ActionRequestTest, ScriptSelectionLineThatNamesAnotherFileIsNotTrusted) {
  // "new\nline.txt" splits into ".../new" (which exists!) and "line.txt": the
  // relative second line shows the split, so the exact arguments are used.
  const std::string folder = root + "/window folder";
  auto request = Parse({"encrypt", "--selection-env", "V", "--", "new\nline.txt"}, folder,
                       {{"V", folder + "/new\nline.txt\n"}});
  ASSERT_TRUE(request) << error;
  // Judging the lines one by one by whether they exist would give the file "new" here: a real
  // file, but not the selected one.
  EXPECT_EQ(request->files, std::vector<std::string>{folder + "/new\nline.txt"});
}

TEST_F(ActionRequestTest, MisuseIsReported) {
  // The message is only a part that the error must contain, so the wording around it may change
  // freely.
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{}, "'encrypt' or 'decrypt'"},
      {{"rm", "x"}, "'encrypt' or 'decrypt'"},
      {{"encrypt", "--folder"}, "option '--folder' needs a value (DIR)"},
      {{"encrypt", "--selection-env"}, "option '--selection-env' needs a value (VAR)"},
      {{"encrypt", "--bogus", "x"}, "unknown option '--bogus'"},
      {{"decrypt", "--", "sftp://host/x.cs1"}, "not a local file"},
      {{"decrypt", "--", "file://host%zz/x"}, "not a local file"},
      // The local file of that path would be the wrong one.
      {{"encrypt", "--", "file://otherhost/home/me/x.txt"}, "\"otherhost\" is not this machine"},
  };
  // An item that cannot be used, such as a URI with the broken escape "%zz", fails the whole
  // request instead of being skipped.
  for (const auto& c : cases) {
    EXPECT_FALSE(Parse(c.args, "/"));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

}  // namespace
