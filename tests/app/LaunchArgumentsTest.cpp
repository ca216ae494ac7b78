// Turning a launch's arguments into entry references.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

#include "platform/app/LaunchArguments.h"
#include "platform/app/LaunchHelpText.h"
#include "platform/app/ProcessLaunch.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a real folder tree, because the parser consults the file system to resolve links
// in a path's folder part.
class LaunchArgumentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/launch-test-XXXXXX";
    // mkdtemp() replaces the X's in place, so templ holds the real name afterwards.
    ASSERT_NE(::mkdtemp(templ), nullptr);
    // Refs come back with their folder part resolved, and /tmp may itself be a link on some
    // systems, so the root has to be canonical for comparisons to hold.
    root = fs::canonical(templ).string();
    fs::create_directories(root + "/docs/sub");
    fs::create_directories(root + "/other");
    // This link leads to an existing folder, while the next one points at a target that is never
    // created. Together they separate following a link from naming it.
    fs::create_symlink(root + "/other", root + "/docs/linkdir");
    fs::create_symlink(root + "/other/target", root + "/docs/link");
  }
  void TearDown() override { fs::remove_all(root); }
  std::string root;
};

TEST_F(LaunchArgumentsTest, PathsAndUrisBecomeRefsInOrder) {
  // Passed to the parser explicitly, so relative arguments resolve against this folder whatever
  // the process's own working directory is.
  const std::string cwd = root + "/docs";
  // Each argument pairs with the folder and name it must give. "./sub/../sub//notes" collapses to
  // "notes" in docs/sub, and "." becomes the entry "docs" in its parent. Escapes are decoded once,
  // so "a%25b" gives "a%b". The scheme and "localhost" match in either case, missing folders are
  // no obstacle, and the root, having no parent, is named ".".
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
  // All cases go through one call, so the index comparison below also proves that refs keep the
  // arguments' order.
  std::vector<std::string> arguments;
  for (const auto& c : cases) arguments.push_back(c.argument);
  LaunchRequest request = ParseLaunchArguments(arguments, cwd);
  EXPECT_EQ(request.action, LaunchRequest::Action::kRun);
  EXPECT_TRUE(request.problems.empty());
  // Fatal on mismatch, since the loop indexes refs by the number of cases.
  ASSERT_EQ(request.refs.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(request.refs[i].directory, cases[i].expected.directory) << cases[i].argument;
    EXPECT_EQ(request.refs[i].name, cases[i].expected.name) << cases[i].argument;
  }
}

TEST_F(LaunchArgumentsTest, ForeignOrMalformedUrisAreReportedAndSkipped) {
  // Besides foreign schemes and hosts, these cover escapes that are cut short or not hexadecimal,
  // and a fragment. An encoded zero byte would end a C path early, and an encoded slash would
  // change which part is the folder.
  for (const char* bad :
       {"http://example.org/file", "file://otherhost/etc/passwd", "file:///bad%2", "file:///x%zz",
        "file:///nul%00byte", "sftp://host/x", "file:///a%2Fb", "file:///a#b", "file://example.org/x"}) {
    EXPECT_EQ(PathFromArgument(bad), std::nullopt) << bad;
  }
  // A foreign address is not a usage error: the action stays kRun, the other argument still
  // becomes a ref, and the skipped one is quoted in problems.
  LaunchRequest request = ParseLaunchArguments({"http://example.org/x", "kept"}, root);
  EXPECT_EQ(request.action, LaunchRequest::Action::kRun);
  ASSERT_EQ(request.refs.size(), 1u);
  EXPECT_EQ(request.refs[0].name, "kept");
  ASSERT_EQ(request.problems.size(), 1u);
  EXPECT_NE(request.problems[0].find("http://example.org/x"), std::string::npos);
  // Something that merely contains a colon is a file name.
  EXPECT_EQ(PathFromArgument("notes:2024.txt"), "notes:2024.txt");
  // "dir/a" cannot be a scheme, as it contains a slash, so "://" further on does not make this a
  // URI.
  EXPECT_EQ(PathFromArgument("dir/a://b"), "dir/a://b");
}

TEST_F(LaunchArgumentsTest, OptionsAndTheEndOfOptions) {
  // The option is recognised between two files; it need not come first.
  EXPECT_EQ(ParseLaunchArguments({"a", "--help", "b"}, root).action, LaunchRequest::Action::kHelp);
  EXPECT_EQ(ParseLaunchArguments({"--version"}, root).action, LaunchRequest::Action::kVersion);
  LaunchRequest bad = ParseLaunchArguments({"-x"}, root);
  EXPECT_EQ(bad.action, LaunchRequest::Action::kBadUsage);
  EXPECT_EQ(bad.problems, std::vector<std::string>{"unknown option '-x'"});

  // After "--" the text "--help" is a file name. "./-" is a path to a file called "-", so standard
  // input stays unset.
  LaunchRequest ended = ParseLaunchArguments({"--", "--help", "./-"}, root);
  EXPECT_EQ(ended.action, LaunchRequest::Action::kRun);
  ASSERT_EQ(ended.refs.size(), 2u);
  EXPECT_EQ(ended.refs[0], entry_ref(root, "--help"));
  EXPECT_EQ(ended.refs[1], entry_ref(root, "-"));
  EXPECT_FALSE(ended.standardInput);
  // An empty list is valid; the program's name is not part of what this function expects.
  EXPECT_TRUE(ParseLaunchArguments({}, root).refs.empty());
}

TEST_F(LaunchArgumentsTest, DeclaredOptionsAndStandardInput) {
  // An option with an empty value string is a plain flag, and letter 0 means it has no short form.
  const std::vector<LaunchOption> declared = {
      {.name = "output", .letter = 'o', .value = "FILE", .help = ""},
      {.name = "batch", .letter = 0, .value = "", .help = ""},
      {.name = "rounds", .letter = 0, .value = "N", .help = ""},
  };
  using Options = std::vector<std::pair<std::string, std::string>>;
  // Options are listed under their long name even when given by letter, so "-o out", "-oout" and
  // "--output=out" give the same pair. "--output=" supplies an empty value, which is not the same
  // as a missing one.
  struct Case {
    std::vector<std::string> arguments;
    Options options;
    std::vector<std::string> names;  // the refs' names
    bool standardInput;
  } cases[] = {
      {{"-o", "out", "a"}, {{"output", "out"}}, {"a"}, false},
      {{"--output=out", "a"}, {{"output", "out"}}, {"a"}, false},
      {{"-oout", "--batch", "a"}, {{"output", "out"}, {"batch", ""}}, {"a"}, false},
      // A value is the next argument even when it looks like an option.
      {{"--output", "--batch"}, {{"output", "--batch"}}, {}, false},
      {{"--output="}, {{"output", ""}}, {}, false},
      {{"--rounds", "3", "--rounds=7"}, {{"rounds", "3"}, {"rounds", "7"}}, {}, false},
      {{"-", "--batch"}, {{"batch", ""}}, {}, true},
      // "-" stays standard input after "--", as in cat; "./-" names a file.
      {{"a", "--", "-", "-o"}, {}, {"a", "-o"}, true},
  };
  for (const auto& c : cases) {
    LaunchRequest request = ParseLaunchArguments(c.arguments, root, declared);
    std::string shown = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(request.action, LaunchRequest::Action::kRun) << shown;
    // Repeated options are all kept in command-line order, which the two helpers at the end of
    // this test depend on.
    EXPECT_EQ(request.options, c.options) << shown;
    std::vector<std::string> names;
    for (const auto& ref : request.refs) names.push_back(ref.name);
    EXPECT_EQ(names, c.names) << shown;
    EXPECT_EQ(request.standardInput, c.standardInput) << shown;
  }
  const auto request = ParseLaunchArguments({"--rounds", "3", "--rounds=7", "--batch"}, root, declared);
  // Both values of "rounds" are stored, 3 and then 7. The last one wins, while OptionCount() still
  // reports 2.
  EXPECT_EQ(LastOptionValue(request, "rounds"), "7");
  // An option that was not given yields nullopt, not an empty string.
  EXPECT_EQ(LastOptionValue(request, "output"), std::nullopt);
  EXPECT_EQ(OptionCount(request, "rounds"), 2u);
}

TEST_F(LaunchArgumentsTest, MisusedOptionsAreUsageErrors) {
  const std::vector<LaunchOption> declared = {
      {.name = "output", .letter = 'o', .value = "FILE", .help = ""},
      {.name = "batch", .letter = 0, .value = "", .help = ""},
  };
  // Messages use the long name even when "-o" was typed. "--out" is not accepted as short for
  // "--output", and "-b" is unknown because "batch" was declared without a letter.
  struct Case {
    std::vector<std::string> arguments;
    std::string problem;
  } cases[] = {
      {{"a", "-o"}, "option '--output' needs a value (FILE)"},
      {{"--output"}, "option '--output' needs a value (FILE)"},
      {{"--batch=yes"}, "option '--batch' takes no value"},
      {{"-", "a", "-"}, "'-' (standard input) given twice"},
      {{"--out", "x"}, "unknown option '--out'"},
      {{"-b"}, "unknown option '-b'"},
  };
  for (const auto& c : cases) {
    LaunchRequest request = ParseLaunchArguments(c.arguments, root, declared);
    EXPECT_EQ(request.action, LaunchRequest::Action::kBadUsage) << c.problem;
    // Compares the whole list, so a misuse must be reported exactly once with nothing added.
    EXPECT_EQ(request.problems, std::vector<std::string>{c.problem});
  }
}

TEST(ProcessArgumentsTest, ReadsTheRunningProcessesCommandLine) {
  std::vector<std::string> arguments = ReadProcessArguments();
  ASSERT_FALSE(arguments.empty());
  // Ties the test to a binary whose name contains "app_tests"; renaming the target means changing
  // this string.
  EXPECT_NE(arguments[0].find("app_tests"), std::string::npos);
}

// --help fits the width it is given: option descriptions wrap in their
// column; prose that runs over carries into its next line; a term's text
// keeps under its column; an example is only broken. What fits stays as is.
TEST(LaunchHelpTest, FitsTheColumnsItIsGiven) {
  LaunchHelp help;
  help.usage = "FILE";
  // At 41 columns the first line breaks after "long", at 40 characters. The leftover "for the
  // line." then takes in the following source line rather than standing alone.
  help.text =
      "Writes FILE next to itself, far too long for the line.\n"
      "The rest follows.\n";
  // Holds two layouts that wrap differently: "0" is a term whose text continues in its own column,
  // and the "cmd" line is an example that must not merge with the line after it.
  help.epilogue =
      "Status:\n"
      "  0    done: the output is complete and on disk\n"
      "       for good\n"
      "  cmd --a-long-option value /some/path\n"
      "  next line\n";
  // Only "output" is declared; the formatter adds the --help and --version rows itself.
  help.options = {{.name = "output", .letter = 'o', .value = "FILE", .help = "write the output to FILE"}};
  // Descriptions start after 21 characters, which leaves 20. "write the output to" takes 19, so
  // "FILE" moves to the next line under the same column.
  EXPECT_EQ(FormatLaunchHelp(help, "tool", 41),
            "Usage: tool FILE\n"
            "Writes FILE next to itself, far too long\n"
            "for the line. The rest follows.\n"
            "\n"
            "Options:\n"
            "  -o, --output FILE  write the output to\n"
            "                     FILE\n"
            "      --help         show this help and\n"
            "                     exit\n"
            "      --version      show the version and\n"
            "                     exit\n"
            "\n"
            "Status:\n"
            "  0    done: the output is complete and\n"
            "       on disk for good\n"
            "  cmd --a-long-option value /some/path\n"
            "  next line\n");
  // Too narrow for two columns: each description goes below its option,
  // and no line runs over; the example's next line stays its own.
  const std::string narrow = FormatLaunchHelp(help, "tool", 30);
  // With 30 columns just 9 would be left beside the option, so the description moves below it,
  // indented by 8. "write the output to" then ends at 27, and adding " FILE" would reach 32.
  EXPECT_NE(narrow.find("  -o, --output FILE\n        write the output to\n        FILE\n"),
            std::string::npos)
      << narrow;
  EXPECT_NE(narrow.find("\n  next line\n"), std::string::npos) << narrow;
  // Walks the text line by line; end is assigned in the condition, and end - start is the line's
  // length without its newline.
  for (size_t start = 0, end; (end = narrow.find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_LE(end - start, 30u) << narrow.substr(start, end - start);
  // Wide enough, nothing moves.
  EXPECT_EQ(FormatLaunchHelp(help, "tool", 200).substr(0, 90),
            "Usage: tool FILE\n"
            "Writes FILE next to itself, far too long for the line.\n"
            "The rest follows.\n");
}

}  // namespace
