// The tool files are programs and add-ons at once: built the same way, a probe
// runs both ways with its static constructors, threads and exceptions, and the
// add-on host hands it the folder and the selection as a file manager does.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/TempFolder.h"
#include "tests/tools/RunTool.h"

namespace fs = std::filesystem;

namespace {

// The names in a file's dynamic symbol table that the file defines.
std::set<std::string> DefinedDynamicSymbols(const std::string& file) {
  // The posix format puts the symbol name first on each line, so cutting at the first space turns
  // "process_refs T ..." into "process_refs".
  ToolResult nm = RunTool(ToolRun{{NM_PROGRAM, "-D", "--defined-only", "--format=posix", file}});
  EXPECT_EQ(nm.exitCode, 0) << nm.err;
  std::set<std::string> names;
  std::istringstream lines(nm.out);
  for (std::string line; std::getline(lines, line);) names.insert(line.substr(0, line.find(' ')));
  return names;
}

// Gives each test its own folder, named after the process id and the test, so that tests running
// side by side do not share a report file.
class ToolBinaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = fs::temp_directory_path() / ("tool-binary-" + std::to_string(getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused: a report left by an earlier run would otherwise break the checks
    // that none was written.
    fs::remove_all(work_);
    fs::create_directories(work_ / "folder");
  }
  void TearDown() override { fs::remove_all(work_); }

  // Runs the add-on host from work_, so an argument such as "folder" means work_/folder. The probe
  // writes its report only when the variable set here names a file.
  ToolResult RunHost(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), ADDON_HOST);
    ToolRun run{arguments};
    run.env["VAULTPAIR_PROBE_REPORT"] = (work_ / "report").string();
    run.workingDirectory = work_.string();
    return RunTool(run);
  }

  fs::path work_;
};

TEST_F(ToolBinaryTest, RunsAsAProgramWithTheCppRuntime) {
  ToolResult run = RunTool(ToolRun{{PROBE_TOOL, "one", "two"}});
  // 7 is what the probe's main returns, so it shows that the program ran to its end; a failed
  // start would give 127.
  EXPECT_EQ(run.exitCode, 7) << run.err;
  EXPECT_EQ(run.out, "constructor ran\ncaught thrown on a thread\narguments 2\n");
}

TEST_F(ToolBinaryTest, LoadsAsAnAddonAndGetsTheSelection) {
  // Relative paths are taken against the host's working directory.
  ToolResult run = RunHost({PROBE_TOOL, "folder", "folder/a.txt", work_.string() + "/b"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The report is expected to hold resolved paths, so the comparison uses the canonical form in
  // case the temporary folder is reached through a symbolic link. Neither a.txt nor b is created:
  // a ref can name a missing file.
  std::string folder = fs::canonical(work_).string();
  EXPECT_EQ(ReadFile(work_ / "report"),
            "constructor ran\ncaught thrown on a thread\nthread own\n"
            "dir " +
                folder +
                "/folder\nreserved null\n"
                "ref " +
                folder + "/folder/a.txt\nref " + folder + "/b\n");
}

TEST_F(ToolBinaryTest, NothingSelectedGivesAMessageWithoutRefs) {
  ToolResult run = RunHost({PROBE_TOOL, "folder"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::string report = ReadFile(work_ / "report");
  // The line breaks on both sides make this match a whole line of the report.
  EXPECT_NE(report.find("\nno refs\n"), std::string::npos) << report;
}

// Exit code 2 stands for arguments the host cannot use, 1 for a module it cannot load or that
// lacks the entry. The absent report shows that process_refs did not run in any of these cases.
TEST_F(ToolBinaryTest, HostRefusesWhatItCannotLoadOrUse) {
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::string message;
  };
  const Case cases[] = {
      {{}, 2, "usage:"},
      {{PROBE_TOOL}, 2, "usage:"},
      {{PROBE_TOOL, "/"}, 2, "cannot refer to folder"},
      {{(work_ / "missing").string(), "folder"}, 1, "cannot load"},
      {{ADDON_HOST, "folder"}, 1, "cannot load"},  // a position-independent executable
      {{NO_ENTRY_MODULE, "folder"}, 1, "has no process_refs entry"},
  };
  for (const Case& c : cases) {
    ToolResult run = RunHost(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(work_ / "report"));
  }
}

TEST_F(ToolBinaryTest, ExportsOnlyTheAddonEntry) {
  std::set<std::string> symbols = DefinedDynamicSymbols(PROBE_TOOL);
  // The whole set is compared, so one more exported name fails the test. _IO_stdin_used comes from
  // the C library's startup code, not from the tool's sources.
  EXPECT_EQ(symbols, (std::set<std::string>{"process_refs", "_IO_stdin_used"}));
}

}  // namespace
