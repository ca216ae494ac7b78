/*
 * Runs a tool with scripted window answers and gathers what it did. RunProgram and RunAddon just
 * build the argument list; both hand it to Run, which writes the script file, sets the
 * environment, starts the tool and reads its log back into a ToolOutcome. SetUp has to come first,
 * because scripts, logs and the working folder all lie under the temporary home it makes.
 */
#include "tests/tools/ToolFixture.h"

#include <sys/xattr.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

std::vector<std::string> ToolOutcome::Alerts() const {
  std::vector<std::string> texts;
  // "alert " is six characters, so "alert Disk full" yields "Disk full".
  for (const std::string& line : log)
    if (line.rfind("alert ", 0) == 0) texts.push_back(line.substr(6));
  return texts;
}

int ToolOutcome::Windows() const {
  // A prefix match, so a title with a suffix counts too, such as "window Passphrase Entry - 2
  // files".
  return static_cast<int>(std::count_if(log.begin(), log.end(), [](const std::string& line) {
    return line.rfind("window Passphrase Entry", 0) == 0;
  }));
}

bool ToolOutcome::Logged(const std::string& line) const {
  return std::find(log.begin(), log.end(), line) != log.end();
}

std::string ToolOutcome::Describe() const {
  std::string text = "exit " + std::to_string(run.exitCode) + (run.timedOut ? " (timed out)" : "") + "\n";
  text += "stdout: " + run.out + "\nstderr: " + run.err + "\nlog:\n";
  for (const std::string& line : log) text += "  " + line + "\n";
  return text;
}

void ToolFixture::SetUp() {
  tempHome_ = std::make_unique<TempHome>();
  root_ = tempHome_->Path();
  home_ = root_;
  config_ = tempHome_->ConfigHome();
  data_ = tempHome_->DataHome();
  // A folder of its own, so the script and log files in root_ stay out of Entries(work_).
  work_ = root_ / "work";
  fs::create_directories(work_);
}

void ToolFixture::TearDown() { tempHome_.reset(); }

std::vector<std::string> ToolFixture::Answer(const std::string& passphrase, bool toggleTrash) {
  std::vector<std::string> script;
  if (!passphrase.empty()) script.push_back("type " + passphrase);
  // This flips the box rather than setting it, so the result depends on the state the window
  // opened with.
  if (toggleTrash) script.push_back("toggle trash");
  script.push_back("click okay");
  return script;
}

ToolOutcome ToolFixture::RunProgram(const std::string& tool, const std::vector<std::string>& arguments,
                                    const std::vector<std::string>& script) {
  std::vector<std::string> argv{tool};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return Run(argv, script);
}

ToolOutcome ToolFixture::RunAddon(const std::string& tool, const std::string& folder,
                                  const std::vector<std::string>& selection,
                                  const std::vector<std::string>& script) {
  std::vector<std::string> argv{ADDON_HOST, tool, folder};
  argv.insert(argv.end(), selection.begin(), selection.end());
  return Run(argv, script);
}

ToolOutcome ToolFixture::Run(std::vector<std::string> argv, const std::vector<std::string>& script) {
  // Counted up before use: the first run gets script-1 and log-1, the name NextLog() gives
  // beforehand from runs_ + 1.
  int run = ++runs_;
  fs::path scriptPath = root_ / ("script-" + std::to_string(run));
  fs::path logPath = root_ / ("log-" + std::to_string(run));
  std::string scriptText;
  for (const std::string& line : script) scriptText += line + "\n";
  WriteFile(scriptPath, scriptText);

  ToolRun toolRun(std::move(argv));
  // Copied first, so the assignments below win over a test's entry of the same name.
  toolRun.env = extraEnv_;
  toolRun.env["HOME"] = home_.string();
  toolRun.env["XDG_CONFIG_HOME"] = config_.string();
  toolRun.env["XDG_DATA_HOME"] = data_.string();
  toolRun.env["VAULTPAIR_WINDOW_SYSTEM"] = "scripted";
  toolRun.env["VAULTPAIR_SCRIPT"] = scriptPath.string();
  toolRun.env["VAULTPAIR_SCRIPT_LOG"] = logPath.string();
  toolRun.env["DISPLAY"] = "";
  toolRun.workingDirectory = work_.string();
  toolRun.input = input_;
  toolRun.timeout = timeout_;
  toolRun.started = onStart_;

  ToolOutcome outcome;
  outcome.run = RunTool(toolRun);
  // If the tool made no log, the stream fails to open and the outcome's log stays empty.
  std::ifstream log(logPath);
  for (std::string line; std::getline(log, line);) outcome.log.push_back(line);
  return outcome;
}

bool ToolFixture::WaitForLogLine(const fs::path& log, const std::string& line) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  for (;;) {
    // Reopened on each pass to see lines added since; a log not there yet simply gives none.
    std::ifstream in(log);
    for (std::string seen; std::getline(in, seen);)
      if (seen == line) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void ToolFixture::WriteFile(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // A failure returns from this function alone; the caller carries on in a test already marked
  // failed.
  ASSERT_TRUE(out.good()) << path;
}

// Without the leading :: this would call itself.
std::string ToolFixture::ReadFile(const fs::path& path) { return ::ReadFile(path); }

std::string ToolFixture::MimeType(const fs::path& path) {
  char value[256];
  // Reads a link's own attribute, not its target's. The value has no terminator, so n sets the
  // length; one over 256 bytes fails and gives "".
  ssize_t n = lgetxattr(path.c_str(), "user.mime_type", value, sizeof value);
  return n < 0 ? std::string() : std::string(value, static_cast<size_t>(n));
}

std::vector<std::string> ToolFixture::Entries(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // With the error code, a missing folder gives an empty list instead of throwing.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}
