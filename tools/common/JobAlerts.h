// How a job speaks to the user: an alert, which also leaves its line on
// standard error for whoever reads it there.
#pragma once

#include <string>

#include "platform/interface/InterfaceDefs.h"
#include "tools/common/Failure.h"
#include "tools/common/JobKind.h"

// A name as the alerts quote it: "report.txt".
std::string Quoted(const std::string& name);

// Shows the alert (one "Okay" button) and waits for it.
void ShowAlert(const std::string& text, alert_type type);

// "Could not encrypt "report.txt": <what> (<reason>). Nothing was changed."
std::string FailureText(const JobKind& kind, const std::string& inputName, const Failure& failure);
