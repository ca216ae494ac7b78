#include "tools/common/JobAlerts.h"

#include "platform/interface/BAlert.h"
#include "platform/support/Errors.h"
#include "tools/common/PausePoint.h"
#include "tools/common/StandardErrorLine.h"

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

void ShowAlert(const std::string& text, alert_type type) {
  PauseAt("alert");
  ReportOnStandardError(text);
  // The alert frees itself when Go() returns.
  (new BAlert("", text.c_str(), "Okay", nullptr, nullptr, B_WIDTH_AS_USUAL, type))->Go();
}

int32 ShowLinesAlert(const std::vector<std::string>& lines, alert_type type, const char* button0,
                     const char* button1) {
  PauseAt("alert");
  std::string text;
  for (const std::string& line : lines) {
    ReportOnStandardError(line);
    text += (text.empty() ? "" : "\n") + line;
  }
  return (new BAlert("", text.c_str(), button0, button1, nullptr, B_WIDTH_AS_USUAL, type))->Go();
}

std::string FailureText(const JobKind& kind, const std::string& inputName, const Failure& failure) {
  std::string text = std::string("Could not ") + kind.verb + " " + Quoted(inputName) + ": " + failure.what;
  if (failure.status != B_OK) text += " (" + StatusText(failure.status) + ")";
  return text + ". Nothing was changed.";
}
