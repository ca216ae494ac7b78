// Runs every script of tests/tools/command-line/ as one test named after it,
// each in a fresh temporary home.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/CommandLineScript.h"
#include "tests/tools/ToolFixture.h"

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> Scripts() {
  std::vector<fs::path> scripts;
  // Without an error code, a missing script folder throws here instead of leaving an empty list of
  // tests.
  for (const auto& entry : fs::directory_iterator(COMMAND_LINE_SCRIPTS))
    if (entry.path().extension() == ".txt") scripts.push_back(entry.path());
  std::sort(scripts.begin(), scripts.end());
  return scripts;
}

class CommandLineScriptTest : public ToolFixture, public ::testing::WithParamInterface<fs::path> {};

TEST_P(CommandLineScriptTest, Holds) {
  const fs::path script = GetParam();
  CommandLineScript::Folders folders{home_, work_, config_, data_, TrashFiles()};
  // The callback places each failure at the script's own file and line. It does not end the test,
  // so one run can show several failed checks; the value of Run below adds only unreadable or
  // malformed scripts.
  CommandLineScript run(
      script, folders, {{"encrypt", ENCRYPT_TOOL}, {"decrypt", DECRYPT_TOOL}},
      [&](int line, const std::string& what) { ADD_FAILURE_AT(script.c_str(), line) << what; });
  EXPECT_TRUE(run.Run());
}

INSTANTIATE_TEST_SUITE_P(Scripts, CommandLineScriptTest, ::testing::ValuesIn(Scripts()),
                         [](const ::testing::TestParamInfo<fs::path>& info) {
                           // GoogleTest wants unique names of letters, digits and underscores:
                           // wrong-key.txt becomes wrong_key, so script names must differ in more
                           // than punctuation.
                           std::string name = info.param.stem();
                           std::replace_if(
                               name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                           return name;
                         });

}  // namespace
