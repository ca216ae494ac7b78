#include "tools/common/JobAlerts.h"

#include "platform/interface/BAlert.h"
#include "platform/interface/WindowSystem.h"
#include "platform/support/Errors.h"
#include "platform/support/Translation.h"
#include "tools/common/PausePoint.h"
#include "tools/common/StandardErrorLine.h"

std::string Quoted(const std::string& name) {
  // TRANSLATORS: a file or folder name as the alerts quote it; use your language's quotation marks.
  return Format(_("\"%s\""), name.c_str());
}

namespace {
// The alert's line on standard error, unless the alert itself stays there.
void Report(const std::string& line) {
  if (!CurrentWindowSystem().AlertsStayOnStandardError()) ReportOnStandardError(line);
}
}  // namespace

void ShowAlert(const std::string& text, alert_type type) {
  PauseAt("alert");
  Report(text);
  // The alert frees itself when Go() returns.
  (new BAlert("", text.c_str(), _("Okay"), nullptr, nullptr, B_WIDTH_AS_USUAL, type))->Go();
}

int32 ShowLinesAlert(const std::vector<std::string>& lines, alert_type type, const char* button0,
                     const char* button1) {
  PauseAt("alert");
  std::string text;
  for (const std::string& line : lines) {
    Report(line);
    text += (text.empty() ? "" : "\n") + line;
  }
  return (new BAlert("", text.c_str(), button0, button1, nullptr, B_WIDTH_AS_USUAL, type))->Go();
}

std::string ReasonOf(const Failure& failure) {
  if (failure.status == B_OK) return failure.what;
  // TRANSLATORS: what failed, then the system's reason, e.g. "reading it failed (No space left on device)".
  return Format(_("%s (%s)"), failure.what.c_str(), StatusText(failure.status).c_str());
}

std::string FailureText(const JobKind& kind, const std::string& inputName, const Failure& failure) {
  const std::string text = Format(_(kind.failedFormat), Quoted(inputName).c_str(), ReasonOf(failure).c_str());
  // TRANSLATORS: ends every failure alert; the sentence before it says what failed.
  return Format(_("%s. Nothing was changed."), text.c_str());
}

std::string TrashWarningText(const JobKind& kind, const std::string& inputName, const std::string& outputName,
                             const TrashWarning& warning) {
  const std::string done = Format(_(kind.doneFormat), Quoted(inputName).c_str(), Quoted(outputName).c_str());
  const std::string input = Quoted(inputName);
  switch (warning.why) {
    case TrashWarning::Why::kCannotExamine:
      // TRANSLATORS: the first %s says what was done ("... was encrypted into ...").
      return Format(_("%s, but %s can no longer be examined (%s). It was left where it is."), done.c_str(),
                    input.c_str(), StatusText(warning.status).c_str());
    case TrashWarning::Why::kChanged:
      return Format(
          _("%s, but %s changed while it was being read, so the output may not match it. It was left "
            "where it is."),
          done.c_str(), input.c_str());
    case TrashWarning::Why::kLooksRandom:
      return Format(
          _("%s, but the result looks like random bytes: the passphrase may be wrong. %s was kept."),
          done.c_str(), input.c_str());
    case TrashWarning::Why::kNotMoved:
      return Format(_("%s, but it could not be moved to the Trash (%s) and is still in its folder."),
                    done.c_str(), StatusText(warning.status).c_str());
  }
  return done;
}

std::string DisplacedText(const std::string& outputName) {
  return Format(_("The older %s was moved to the Trash to make room for the new one; it can be restored "
                  "from there."),
                Quoted(outputName).c_str());
}
