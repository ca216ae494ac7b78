// The scripted window system (VAULTPAIR_WINDOW_SYSTEM=scripted): the verbs
// become the lines of its script, run when the tool starts at Finish(), and
// what is read is checked in its log afterwards.
#include <fstream>
#include <sstream>

#include "tests/behaviours/FrontEndDriver.h"

namespace fs = std::filesystem;

namespace {

class ScriptedDriver : public FrontEndDriver {
 public:
  std::string CannotDo(Verb verb) const override {
    if (verb == Verb::kEscape) return "the scripted window system has no Escape key";
    if (verb == Verb::kQuitSignal || verb == Verb::kExpectAlert)
      return "the scripted window system answers an alert as soon as it is shown";
    return "";
  }

  bool Start(const std::string& tool, const std::vector<std::string>& files, const fs::path& work) override {
    run_ = std::make_unique<ToolRun>(std::vector<std::string>{tool});
    for (const std::string& file : files) run_->argv.push_back((work / file).string());
    decrypt_ = tool == DECRYPT_TOOL;
    script_ = work.parent_path() / "script";
    log_ = work.parent_path() / "script-log";
    return true;
  }

  bool Do(Verb verb, const std::string& text) override {
    switch (verb) {
      case Verb::kType:
        // The driver follows the focus itself: the window cannot be asked.
        lines_.push_back("type-in " + std::string(inRepeat_ ? "fRepeatControl" : "fPasswordControl") + " " +
                         text);
        return true;
      case Verb::kEnter:
        lines_.push_back("enter");
        inRepeat_ = !decrypt_ && !inRepeat_;
        return true;
      case Verb::kCancel:
        lines_.push_back("click cancel");
        return true;
      default:
        return false;
    }
  }

  Seen Expect(Verb verb, const std::string& text) override {
    if (verb == Verb::kExpectTitle) {
      logged_.push_back("window " + text);
    } else if (verb == Verb::kExpectNames) {
      lines_.push_back("expect-text file " + text);
      logged_.push_back("expect-text file " + text);
    } else if (verb == Verb::kExpectWarning) {
      // Decrypt asks again in a new window, on its message line; encrypt's
      // mismatch is said under the entries.
      if (decrypt_) lines_.push_back("next-window");
      const std::string view = decrypt_ ? "message" : "note";
      lines_.push_back("expect-text " + view + " " + text);
      logged_.push_back("expect-text " + view + " " + text);
    } else {
      return Seen::kNo;
    }
    return Seen::kYes;  // checked at Finish
  }

  ToolResult Finish(std::vector<std::string>* problems) override {
    std::ofstream script(script_);
    for (const std::string& line : lines_) script << line << "\n";
    script.close();
    run_->env = {{"VAULTPAIR_WINDOW_SYSTEM", "scripted"},
                 {"VAULTPAIR_SCRIPT", script_.string()},
                 {"VAULTPAIR_SCRIPT_LOG", log_.string()}};
    run_->timeout = std::chrono::seconds(120);
    const ToolResult result = RunTool(*run_);
    std::ifstream in(log_);
    std::vector<std::string> log;
    for (std::string line; std::getline(in, line);) log.push_back(line);
    // A warning line is read whole: the expected text is its start.
    for (const std::string& wanted : logged_) {
      bool found = false;
      for (const std::string& line : log) found = found || line.rfind(wanted, 0) == 0;
      if (!found) problems->push_back("the scripted log has no line '" + wanted + "'");
    }
    return result;
  }

 private:
  std::unique_ptr<ToolRun> run_;
  bool decrypt_ = false;
  bool inRepeat_ = false;
  fs::path script_, log_;
  std::vector<std::string> lines_;
  std::vector<std::string> logged_;
};

}  // namespace

std::unique_ptr<FrontEndDriver> MakeScriptedDriver() { return std::make_unique<ScriptedDriver>(); }
