// A toolkit's window read and driven through AT-SPI, as a screen reader or a
// switch user's tool does (tests/support/atspi-driver.py), under Xvfb or
// under weston's headless back-end. Text goes in through the entries'
// EditableText, buttons are pressed by their action. Qt's Enter is its
// entry's action "activate", so Qt's window needs no key but Escape; GTK's
// Enter is the key, through XTest on X. weston's headless back-end has no
// seat, so no key can be pressed there (and GTK's window, never active
// there, has no focused entry to type into).
#include <signal.h>

#include <stdlib.h>

#include <atomic>
#include <cstdlib>
#include <future>

#include "tests/behaviours/FrontEndDriver.h"
#include "tests/support/AccessibilityBus.h"
#include "tests/support/WestonServer.h"
#include "tests/support/XvfbServer.h"

namespace fs = std::filesystem;

namespace {

const char* const kWindow = "Passphrase Entry";

class AccessibilityDriver : public FrontEndDriver {
 public:
  AccessibilityDriver(std::string toolkit, std::string modulePath, DisplayKind display)
      : toolkit_(std::move(toolkit)), modulePath_(std::move(modulePath)), display_(display) {}

  std::string Unavailable() const override {
    if (modulePath_.empty() || !fs::exists(modulePath_))
      return "the " + Capitalized() + " module is not built";
    return "";
  }
  std::string CannotDo(Verb verb) const override {
    if (display_ != DisplayKind::kWayland) return "";
    if (verb == Verb::kEscape || (verb == Verb::kEnter && !EnterByAction()))
      return "weston's headless back-end has no seat: no key reaches a window";
    if (verb == Verb::kType && toolkit_ != "qt")
      return "weston's headless back-end has no seat: GTK's window is never active, no entry has the focus";
    return "";
  }

  bool Start(const std::string& tool, const std::vector<std::string>& files, const fs::path& work) override {
    std::map<std::string, std::string> display;
    if (display_ == DisplayKind::kX11) {
      x_ = std::make_unique<XvfbServer>();
      if (!x_->IsRunning()) return false;
      display = {{"DISPLAY", x_->Display()}, {"WAYLAND_DISPLAY", ""}};
      // The bus launcher knows the display, as in a desktop session, and
      // puts the bus's address on the root window, where Qt's bridge reads it.
      ::setenv("DISPLAY", x_->Display().c_str(), 1);
    } else {
      wayland_ = std::make_unique<WestonServer>();
      if (!wayland_->IsRunning()) return false;
      display = wayland_->Environment();
    }
    bus_ = std::make_unique<AccessibilityBus>();
    ::unsetenv("DISPLAY");
    if (!bus_->IsRunning()) return false;
    env_ = bus_->Environment();
    // Qt's bridge speaks only while a screen reader is said to run.
    if (toolkit_ == "qt" &&
        RunWithEnvironment({"/usr/bin/gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path",
                            "/org/a11y/bus", "--method", "org.freedesktop.DBus.Properties.Set",
                            "org.a11y.Status", "ScreenReaderEnabled", "<true>"},
                           env_) != 0)
      return false;
    for (const auto& [name, value] : display) env_[name] = value;
    env_["VAULTPAIR_WINDOW_SYSTEM"] = toolkit_;
    env_["GSETTINGS_BACKEND"] = "memory";
    env_["QT_QPA_PLATFORM"] = "";  // picked from the display, as on a desktop
    const char* lsan = std::getenv("LSAN_OPTIONS");
    env_["LSAN_OPTIONS"] =
        std::string(lsan ? lsan : "") + (lsan ? ":" : "") + "suppressions=" + LSAN_SUPPRESSIONS;
    ToolRun run({tool});
    for (const std::string& file : files) run.argv.push_back((work / file).string());
    run.env = env_;
    run.timeout = std::chrono::seconds(120);
    run.started = [this](pid_t pid) { pid_ = pid; };
    result_ = std::async(std::launch::async, [run] { return RunTool(run); });
    return true;
  }

  bool Do(Verb verb, const std::string& text) override {
    switch (verb) {
      case Verb::kType:
        return Drive({"type-focused", kWindow, text});
      case Verb::kEnter:
        return EnterByAction() ? Drive({"activate-focused", kWindow}) : Key("Return");
      case Verb::kEscape:
        return Key("Escape");
      case Verb::kCancel:
        return Drive({"press", kWindow, "Cancel"});
      case Verb::kQuitSignal:
        return pid_ > 0 && ::kill(pid_, SIGTERM) == 0;
      default:
        return false;
    }
  }

  Seen Expect(Verb verb, const std::string& text) override {
    switch (verb) {
      case Verb::kExpectTitle:
        return Drive({"wait-text", text, ""}) ? Seen::kYes : Seen::kNo;
      case Verb::kExpectAlert:
        return Drive({"wait-text", "", text}) ? Seen::kYes : Seen::kNo;
      default:
        return Drive({"wait-text", kWindow, text}) ? Seen::kYes : Seen::kNo;
    }
  }

  ToolResult Finish(std::vector<std::string>*) override { return result_.get(); }

 private:
  bool EnterByAction() const { return toolkit_ == "qt"; }
  std::string Capitalized() const { return toolkit_ == "gtk" ? "GTK" : toolkit_ == "qt" ? "Qt" : toolkit_; }
  bool Drive(const std::vector<std::string>& commands) { return bus_->Drive(commands, env_) == 0; }
  // Once the window has the keyboard: AT-SPI says so.
  bool Key(const char* key) { return Drive({"wait-focused", kWindow}) && x_->Xdotool({"key", key}) == 0; }

  std::string toolkit_, modulePath_;
  DisplayKind display_;
  std::unique_ptr<AccessibilityBus> bus_;
  std::unique_ptr<XvfbServer> x_;
  std::unique_ptr<WestonServer> wayland_;
  std::map<std::string, std::string> env_;
  std::atomic<pid_t> pid_{-1};
  std::future<ToolResult> result_;
};

}  // namespace

std::unique_ptr<FrontEndDriver> MakeAccessibilityDriver(const std::string& toolkit,
                                                        const std::string& modulePath, DisplayKind display) {
  return std::make_unique<AccessibilityDriver>(toolkit, modulePath, display);
}
