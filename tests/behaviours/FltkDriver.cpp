// The FLTK window on a private Xvfb: keys through XTest (xdotool), windows
// found by their titles. FLTK offers nothing to read a window's text with,
// so the names line and the warnings are not readable here.
#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <future>

#include "tests/behaviours/FrontEndDriver.h"
#include "tests/support/XvfbServer.h"

namespace fs = std::filesystem;

namespace {

const char* const kAnyPassphraseWindow = "Passphrase Entry( - .*)?";

class FltkDriver : public FrontEndDriver {
 public:
  std::string Unavailable() const override { return x_.IsRunning() ? "" : "Xvfb did not start"; }

  bool Start(const std::string& tool, const std::vector<std::string>& files, const fs::path& work) override {
    decrypt_ = tool == DECRYPT_TOOL;
    ToolRun run({tool});
    for (const std::string& file : files) run.argv.push_back((work / file).string());
    run.env = {{"DISPLAY", x_.Display()}, {"WAYLAND_DISPLAY", ""}, {"VAULTPAIR_WINDOW_SYSTEM", "fltk"}};
    const char* lsan = std::getenv("LSAN_OPTIONS");
    run.env["LSAN_OPTIONS"] =
        std::string(lsan ? lsan : "") + (lsan ? ":" : "") + "suppressions=" + LSAN_SUPPRESSIONS;
    run.timeout = std::chrono::seconds(120);
    run.started = [this](pid_t pid) { pid_ = pid; };
    result_ = std::async(std::launch::async, [run] { return RunTool(run); });
    return true;
  }

  bool Do(Verb verb, const std::string& text) override {
    switch (verb) {
      case Verb::kType:
        if (window_.empty() && !FocusPassphraseWindow("")) return false;
        return x_.Xdotool({"type", "--delay", "20", text}) == 0;
      case Verb::kEnter:
        return Key("Return");
      case Verb::kEscape:
      case Verb::kCancel:
        return Key("Escape");
      case Verb::kQuitSignal:
        return pid_ > 0 && ::kill(pid_, SIGTERM) == 0;
      default:
        return false;
    }
  }

  Seen Expect(Verb verb, const std::string& text) override {
    switch (verb) {
      case Verb::kExpectTitle:
        return x_.FindWindow(text).empty() ? Seen::kNo : Seen::kYes;
      case Verb::kExpectAlert:
        // An alert is the one window of the tool that asks nothing.
        return x_.FindWindow(".+").empty() ? Seen::kNo : Seen::kUnreadable;
      case Verb::kExpectWarning:
        // Decrypt asks again in a window of its own: wait for it and give it
        // the keyboard. Encrypt's window stays and takes the keys in order.
        if (decrypt_ && !FocusPassphraseWindow(window_)) return Seen::kNo;
        return Seen::kUnreadable;
      default:
        return Seen::kUnreadable;
    }
  }

  ToolResult Finish(std::vector<std::string>*) override { return result_.get(); }

 private:
  bool FocusPassphraseWindow(const std::string& otherThan) {
    window_ = x_.FindWindow(kAnyPassphraseWindow, 60, otherThan);
    return !window_.empty() && x_.Focus(window_);
  }
  bool Key(const char* key) {
    if (window_.empty() && !FocusPassphraseWindow("")) return false;
    return x_.Xdotool({"key", key}) == 0;
  }

  XvfbServer x_;
  bool decrypt_ = false;
  std::string window_;
  std::atomic<pid_t> pid_{-1};
  std::future<ToolResult> result_;
};

}  // namespace

std::unique_ptr<FrontEndDriver> MakeFltkDriver() { return std::make_unique<FltkDriver>(); }
