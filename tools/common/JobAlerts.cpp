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

std::string FailureText(const JobKind& kind, const std::string& inputName, const Failure& failure) {
  std::string text = std::string("Could not ") + kind.verb + " " + Quoted(inputName) + ": " + failure.what;
  if (failure.status != B_OK) text += " (" + StatusText(failure.status) + ")";
  return text + ". Nothing was changed.";
}
