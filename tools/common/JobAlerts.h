// How a job speaks to the user: an alert, which also leaves its line on
// standard error for whoever reads it there.
#pragma once

#include <string>
#include <vector>

#include "platform/interface/InterfaceDefs.h"
#include "tools/common/Failure.h"
#include "tools/common/JobKind.h"
#include "tools/common/TrashWarning.h"

// A name as the alerts quote it: "report.txt".
std::string Quoted(const std::string& name);

// Shows the alert (one "Okay" button) and waits for it.
void ShowAlert(const std::string& text, alert_type type);

// Shows an alert of several lines, each of which also goes to standard
// error as a line of its own, with one or two buttons; returns the index of
// the button pressed (0 for the first). The last button is what closing the
// alert means.
int32 ShowLinesAlert(const std::vector<std::string>& lines, alert_type type, const char* button0 = "Okay",
                     const char* button1 = nullptr);

// A failure as the lists say it: "it does not exist (No such file or directory)".
std::string ReasonOf(const Failure& failure);

// "Could not encrypt "report.txt": <what> (<reason>). Nothing was changed."
std::string FailureText(const JobKind& kind, const std::string& inputName, const Failure& failure);

// What a done job says of its input: ""a.txt" was encrypted into "a.txt.cs1",
// but <why it stayed>."
std::string TrashWarningText(const JobKind& kind, const std::string& inputName, const std::string& outputName,
                             const TrashWarning& warning);

// Said after a single file's job when an older file of its output's name
// went to the Trash.
std::string DisplacedText(const std::string& outputName);
