// Turning a launch's arguments into entry references.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

#include "platform/app/LaunchArguments.h"

namespace {

namespace fs = std::filesystem;

class LaunchArgumentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/launch-test-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    root = fs::canonical(templ).string();
    fs::create_directories(root + "/docs/sub");
    fs::create_directories(root + "/other");
    fs::create_symlink(root + "/other", root + "/docs/linkdir");
    fs::create_symlink(root + "/other/target", root + "/docs/link");
  }
  void TearDown() override { fs::remove_all(root); }
  std::string root;
};

TEST_F(LaunchArgumentsTest, PathsAndUrisBecomeRefsInOrder) {
  const std::string cwd = root + "/docs";
  struct Case {
    std::string argument;
    entry_ref expected;
  } cases[] = {
      {root + "/docs/report.txt", {root + "/docs", "report.txt"}},
      {"report.txt", {cwd, "report.txt"}},
      {"./sub/../sub//notes", {cwd + "/sub", "notes"}},
      {"sub/", {cwd, "sub"}},
      {".", {root, "docs"}},
      {"file://" + root + "/docs/my%20report%2Bv2.txt", {cwd, "my report+v2.txt"}},
      {"file://localhost" + root + "/docs/a%25b", {cwd, "a%b"}},
      {"FILE://" + root + "/docs/upper", {cwd, "upper"}},
      {"file://LOCALHOST" + root + "/docs/loud", {cwd, "loud"}},
      // A final link is named, not followed; a link in the folder part is.
      {"link", {cwd, "link"}},
      {"linkdir/inside", {root + "/other", "inside"}},
      {"missing/dir/file", {cwd + "/missing/dir", "file"}},
      {"/", {"/", "."}},
  };
  std::vector<std::string> arguments;
  for (const auto& c : cases) arguments.push_back(c.argument);
  LaunchRequest request = ParseLaunchArguments(arguments, cwd);
  EXPECT_EQ(request.action, LaunchRequest::Action::kRun);
  EXPECT_TRUE(request.problems.empty());
  ASSERT_EQ(request.refs.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(request.refs[i].directory, cases[i].expected.directory) << cases[i].argument;
    EXPECT_EQ(request.refs[i].name, cases[i].expected.name) << cases[i].argument;
  }
}

TEST_F(LaunchArgumentsTest, ForeignOrMalformedUrisAreReportedAndSkipped) {
  for (const char* bad :
       {"http://example.org/file", "file://otherhost/etc/passwd", "file:///bad%2", "file:///x%zz",
        "file:///nul%00byte", "sftp://host/x", "file:///a%2Fb", "file:///a#b", "file://example.org/x"}) {
    EXPECT_EQ(PathFromArgument(bad), std::nullopt) << bad;
  }
  LaunchRequest request = ParseLaunchArguments({"http://example.org/x", "kept"}, root);
  EXPECT_EQ(request.action, LaunchRequest::Action::kRun);
  ASSERT_EQ(request.refs.size(), 1u);
  EXPECT_EQ(request.refs[0].name, "kept");
  ASSERT_EQ(request.problems.size(), 1u);
  EXPECT_NE(request.problems[0].find("http://example.org/x"), std::string::npos);
  // Something that merely contains a colon is a file name.
  EXPECT_EQ(PathFromArgument("notes:2024.txt"), "notes:2024.txt");
  EXPECT_EQ(PathFromArgument("dir/a://b"), "dir/a://b");
}

TEST_F(LaunchArgumentsTest, OptionsAndTheEndOfOptions) {
  EXPECT_EQ(ParseLaunchArguments({"a", "--help", "b"}, root).action, LaunchRequest::Action::kHelp);
  EXPECT_EQ(ParseLaunchArguments({"--version"}, root).action, LaunchRequest::Action::kVersion);
  LaunchRequest bad = ParseLaunchArguments({"-x"}, root);
  EXPECT_EQ(bad.action, LaunchRequest::Action::kBadUsage);
  EXPECT_EQ(bad.problems, std::vector<std::string>{"unknown option '-x'"});

  LaunchRequest ended = ParseLaunchArguments({"--", "--help", "-"}, root);
  EXPECT_EQ(ended.action, LaunchRequest::Action::kRun);
  ASSERT_EQ(ended.refs.size(), 2u);
  EXPECT_EQ(ended.refs[0], entry_ref(root, "--help"));
  EXPECT_EQ(ended.refs[1], entry_ref(root, "-"));
  EXPECT_TRUE(ParseLaunchArguments({}, root).refs.empty());
}

TEST(ProcessArgumentsTest, ReadsTheRunningProcessesCommandLine) {
  std::vector<std::string> arguments = ReadProcessArguments();
  ASSERT_FALSE(arguments.empty());
  EXPECT_NE(arguments[0].find("app_tests"), std::string::npos);
}

}  // namespace
