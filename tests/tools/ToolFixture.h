// A fixture for running the real tool files: a fresh home with its own
// settings and Trash folders for every test, the scripted window system to
// answer the passphrase window and the alerts, and its log to check what the
// user was shown.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/TempHome.h"
#include "tests/tools/RunTool.h"

struct ToolOutcome {
  ToolResult run;
  std::vector<std::string> log;  // the scripted window system's lines

  std::vector<std::string> Alerts() const;  // the texts of the alerts shown
  int Windows() const;                      // passphrase windows opened (not progress windows)
  bool Logged(const std::string& line) const;
  std::string Describe() const;  // for failure messages
};

class ToolFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs a tool file as a program with the given arguments.
  ToolOutcome RunProgram(const std::string& tool, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& script);
  // Runs a tool file as an add-on through the host: the folder and the selection.
  ToolOutcome RunAddon(const std::string& tool, const std::string& folder,
                       const std::vector<std::string>& selection, const std::vector<std::string>& script);

  // Answers for the passphrase window.
  static std::vector<std::string> Answer(const std::string& passphrase, bool toggleTrash = false);

  static void WriteFile(const std::filesystem::path& path, const std::string& content);
  static std::string ReadFile(const std::filesystem::path& path);
  static std::string MimeType(const std::filesystem::path& path);  // user.mime_type, or ""
  // The entries of a folder, by name, sorted.
  static std::vector<std::string> Entries(const std::filesystem::path& folder);

  // Where the scripted window system of the next run logs, and a wait (a
  // hang guard of a minute) until that log holds a line.
  std::filesystem::path NextLog() const { return root_ / ("log-" + std::to_string(runs_ + 1)); }
  static bool WaitForLogLine(const std::filesystem::path& log, const std::string& line);

  std::filesystem::path TrashFiles() const { return data_ / "Trash" / "files"; }
  std::filesystem::path TrashInfo() const { return data_ / "Trash" / "info"; }

  std::unique_ptr<TempHome> tempHome_;
  std::filesystem::path root_;  // everything the test makes: the home itself
  std::filesystem::path home_;
  std::filesystem::path config_;
  std::filesystem::path data_;
  std::filesystem::path work_;                   // the folder the files under test live in
  std::map<std::string, std::string> extraEnv_;  // added to each run
  std::string input_;                            // each run's standard input
  std::chrono::seconds timeout_{300};            // a hang guard per run
  std::function<void(pid_t)> onStart_;           // given each run's process id

 private:
  ToolOutcome Run(std::vector<std::string> argv, const std::vector<std::string>& script);
  int runs_ = 0;
};
