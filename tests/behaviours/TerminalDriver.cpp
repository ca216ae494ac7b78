// The terminal dialog, on a pseudo-terminal: keys are bytes typed into it,
// and what is read is looked for in what the tool drew since the last key.
#include <signal.h>

#include "tests/behaviours/FrontEndDriver.h"
#include "tests/support/PseudoTerminal.h"

namespace fs = std::filesystem;

namespace {

class TerminalDriver : public FrontEndDriver {
 public:
  bool Start(const std::string& tool, const std::vector<std::string>& files, const fs::path& work) override {
    std::vector<std::string> argv{tool};
    for (const std::string& file : files) argv.push_back((work / file).string());
    // The display variables are blanked so that the tool sees no desktop, even when the tests are
    // run from one.
    terminal_ = PseudoTerminal::Spawn(argv,
                                      {{"VAULTPAIR_WINDOW_SYSTEM", "terminal"},
                                       {"DISPLAY", ""},
                                       {"WAYLAND_DISPLAY", ""},
                                       {"TERM", "xterm"}},
                                      24, 100);
    return terminal_ != nullptr;
  }

  bool Do(Verb verb, const std::string& text) override {
    switch (verb) {
      // The wait is done once: asked_ stays true after the first success, and later text is
      // written straight away.
      case Verb::kType:
        // Typed before the dialog has the terminal, it would be echoed.
        if (!asked_ && !(asked_ = terminal_->WaitFor("passphrase", mark_))) return false;
        return terminal_->Write(text);
      case Verb::kEnter:
        return Key("\r");
      case Verb::kEscape:
      case Verb::kCancel:
        return Key("\x1b");
      case Verb::kQuitSignal:
        return terminal_->Signal(SIGTERM);
      default:
        return false;
    }
  }

  // The verb is ignored: titles, names, warnings and alerts are all just text on the screen, so
  // nothing is unreadable here.
  Seen Expect(Verb, const std::string& text) override {
    return terminal_->WaitFor(text, mark_) ? Seen::kYes : Seen::kNo;
  }

  ToolResult Finish(std::vector<std::string>*) override {
    ToolResult result;
    const auto status = terminal_->WaitForExit(std::chrono::seconds(60));
    // No status means the tool did not end within 60 seconds; the exit code is then -1.
    result.timedOut = !status;
    result.exitCode = status.value_or(-1);
    // Everything drawn goes in as the error text, which Holds prints when the exit code is wrong.
    result.err = terminal_->Output();
    return result;
  }

 private:
  bool Key(const char* bytes) {
    // The mark is taken before the key is written. Taken afterwards, it could already lie past a
    // quick answer, and Expect() would miss it.
    mark_ = terminal_->Output().size();
    return terminal_->Write(bytes);
  }

  std::unique_ptr<PseudoTerminal> terminal_;
  size_t mark_ = 0;
  bool asked_ = false;
};

}  // namespace

std::unique_ptr<FrontEndDriver> MakeTerminalDriver() { return std::make_unique<TerminalDriver>(); }
