// vaultpair-action: the one command every file-manager action runs. It turns
// what the file manager hands over (paths, URIs, a selection variable) into
// one run of the tool over the whole selection: one window asks once for all
// the files, and each output goes next to its file. The file names go to the
// tool as arguments, so no shell sees them.
//
// Exit status: the tool's (0 done, 1 a file failed, 3 cancelled, 4 a
// passphrase judged wrong, 128+N a signal); 2 on a usage error.
#include "packaging/action/ActionRequest.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "platform/support/Translation.h"
#include "tools/common/JobResult.h"  // the tools' exit statuses only: nothing of the job is linked

#ifndef VAULTPAIR_TOOLS_FROM_ACTION
#error "VAULTPAIR_TOOLS_FROM_ACTION: the tools' folder relative to this program's folder"
#endif

extern char** environ;

namespace {

constexpr const char* kProgram = "vaultpair-action";
constexpr const char* kUsage = "encrypt|decrypt [--selection-env VAR] [--] FILE...";

// One line on standard error, after the program's name.
void Complain(const std::string& line) { std::cerr << kProgram << ": " << line << "\n"; }

void PrintHelp() {
  std::cout << Format(_("Usage: %s %s"), kProgram, kUsage)
            << "\n"
            // TRANSLATORS: keep the lines under 80 columns; FILE, VAR and the options stay as they are.
            << _("Runs encrypt or decrypt once on all the files a file manager hands over\n"
                 "(paths or file:// URIs), each output next to its file. With --selection-env\n"
                 "the files are read from the variable VAR, one path a line. decrypt is given\n"
                 "only the files named .cs1 or .cs2.\n")
            << "\n"
            << _("The exit status is the tool's; 2 for a usage error.") << "\n";
}

// Runs the tool once on the whole selection through its application door,
// which puts each output next to its file and asks once for all of them, and
// waits for it: its exit status, or 128+N for a signal.
int RunTool(const std::string& tool, const std::vector<std::string>& files) {
  std::vector<std::string> storage{tool, "--"};
  storage.insert(storage.end(), files.begin(), files.end());
  std::vector<char*> argv;
  for (auto& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int failure = posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv.data(), environ);
  if (failure != 0) {
    Complain(Format(_("cannot start %s: %s"), tool.c_str(), std::strerror(failure)));
    return kExitFailed;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      Complain(Format(_("cannot wait for %s: %s"), tool.c_str(), std::strerror(errno)));
      return kExitFailed;
    }
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int main(int argc, char** argv) {
  UseUserLocale();
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    PrintHelp();
    return kExitDone;
  }
  std::error_code failure;
  const std::string workingFolder = std::filesystem::current_path(failure).string();
  if (failure) {
    Complain(Format(_("cannot read the working folder: %s"), failure.message().c_str()));
    return kExitFailed;
  }
  std::string error;
  const auto request = ActionRequest::Parse(
      args, workingFolder,
      [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        return value ? std::optional<std::string>(value) : std::nullopt;
      },
      error);
  if (!request) {
    Complain(error);
    std::cerr << Format(_("Usage: %s %s"), kProgram, kUsage) << "\n"
              << Format(_("Try '%s --help'."), kProgram) << "\n";
    return kExitUsage;
  }
  for (const auto& file : request->skipped)
    Complain(Format(_("skipped %s: not a .cs1 or .cs2 container"), file.c_str()));
  // Nothing selected (or a folder that is not local): nothing to do.
  if (request->files.empty()) return kExitDone;

  // Found next to this program, so an installed tree can be moved as a whole.
  const auto self = std::filesystem::read_symlink("/proc/self/exe", failure);
  if (failure) {
    Complain(Format(_("cannot find the folder of this program: %s"), failure.message().c_str()));
    return kExitFailed;
  }
  const std::string tool =
      (self.parent_path() / VAULTPAIR_TOOLS_FROM_ACTION / request->tool).lexically_normal().string();

  return RunTool(tool, request->files);
}
