// Runs one real dialog on the terminal window system and reports the answer
// on standard output once the dialog is gone. Driven by the tests through a
// pseudo-terminal.
//   terminal_dialog_probe password [--trash] [--file NAME]  the passphrase window,
//                                             naming the file NAME
//   terminal_dialog_probe app-password        the same with an application
//                                             (and its quit signals) around it
//   terminal_dialog_probe alert [BUTTON...]   an alert (default button "Okay")
//   terminal_dialog_probe app-alert [BUTTON...]  the same with an application
//                                             (and its quit signals) around it
// With an application around it, the probe also prints "SIGNAL N" for the
// quit signal it received, if any, before it ends.
//   terminal_dialog_probe progress NAME       a job's progress on NAME that runs
//                                             until it is cancelled
// The window asks once, with the encrypt texts; with PROBE_ASK_TWICE=1 in
// the environment it asks twice, as encrypt does.
// The passphrase is printed in hex, so that the transcript never holds it
// in clear and a test can look for the typed text anywhere in the output.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "passphrase/PasswordTexts.h"
#include "passphrase/PasswordWindow.h"
#include "platform/app/BApplication.h"
#include "platform/app/QuitSignal.h"
#include "platform/interface/BAlert.h"
#include "platform/interface/WindowSystem.h"
#include "platform/interface/choice/WindowSystemChoice.h"
#include "progress/ProgressWindow.h"

namespace {

PassphraseRequest gRequest{std::getenv("PROBE_ASK_TWICE") ? kEncryptPasswordTexts
                                                          : PasswordTexts{kEncryptPasswordTexts.prompt,
                                                                          kEncryptPasswordTexts.trashLabel},
                           {},
                           {},
                           false};

std::string Hex(const char* bytes) {
  std::string hex;
  for (const char* p = bytes; *p; ++p) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(*p));
    hex += digits;
  }
  return hex;
}

int RunPassword(bool trash) {
  SecretBuffer passphrase = CreatePasswordWindow(gRequest, &trash);
  fPasswordWindow->Lock();
  fPasswordWindow->Quit();
  std::printf("RESULT accepted=%d trash=%d hex=%s\n", !passphrase.Empty(), trash ? 1 : 0,
              Hex(passphrase.Data() ? passphrase.Data() : "").c_str());
  return 0;
}

int RunProgress(const char* name) {
  JobProgress progress;
  progress.SetTotal(uint64_t{64} << 30);
  {
    ProgressWindow window("Encrypting", name, progress);
    // Work at a steady pace, as a job does, until the window stops it.
    while (!progress.Cancelled()) {
      progress.Advance(uint64_t{1} << 20);
      snooze(1000);
    }
    progress.Finish();
  }
  std::printf("PROGRESS cancelled\n");
  return 0;
}

int RunAlert(std::vector<const char*> buttons) {
  if (buttons.empty()) buttons.push_back("Okay");
  buttons.resize(3, nullptr);
  auto* alert = new BAlert("", "The file could not be read.", buttons[0], buttons[1], buttons[2],
                           B_WIDTH_AS_USUAL, B_INFO_ALERT);
  int32 chosen = alert->Go();
  std::printf("ALERT %d\n", static_cast<int>(chosen));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  // As the tools do, before any thread, when an application takes them.
  if (mode == "app-password" || mode == "app-alert") HoldQuitSignals();
  UseChosenWindowSystem();
  // As in the tools, the application comes first, the window system later.
  std::unique_ptr<BApplication> application;
  if (mode == "app-password" || mode == "app-alert")
    application = std::make_unique<BApplication>("application/x-vnd.VaultPair-probe");
  // Said once the dialog has gone, as the tools would exit 128 + N then.
  struct SaySignal {
    bool app;
    ~SaySignal() {
      if (app && quit_signal_received() != 0) std::printf("SIGNAL %d\n", quit_signal_received());
    }
  } saySignal{application != nullptr};
  if (CurrentWindowSystem().Name() != "terminal") {
    std::fprintf(stderr, "terminal_dialog_probe: window system is %s, not the terminal\n",
                 std::string(CurrentWindowSystem().Name()).c_str());
    return 2;
  }
  if (mode == "password") {
    bool trash = false;
    for (int i = 2; i < argc; ++i) {
      if (std::strcmp(argv[i], "--trash") == 0) trash = true;
      if (std::strcmp(argv[i], "--file") == 0 && i + 1 < argc) gRequest.files = {argv[++i]};
    }
    return RunPassword(trash);
  }
  if (mode == "progress" && argc > 2) return RunProgress(argv[2]);
  if (mode == "app-password") return RunPassword(false);
  if (mode == "app-alert") return RunAlert(std::vector<const char*>(argv + 2, argv + argc));
  if (mode == "alert") return RunAlert(std::vector<const char*>(argv + 2, argv + argc));
  std::fprintf(stderr,
               "usage: terminal_dialog_probe password [--trash] [--file NAME] | app-password | [app-]alert "
               "[BUTTON...] | "
               "progress NAME\n");
  return 2;
}
