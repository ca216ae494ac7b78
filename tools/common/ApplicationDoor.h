// What the application door of both tools does with its launch: the
// command-line options become the run's JobOptions, and the refs message
// becomes its JobRequest.
#pragma once

#include "platform/app/BApplication.h"
#include "platform/app/BMessage.h"
#include "tools/common/JobKind.h"
#include "tools/common/JobOptions.h"
#include "tools/common/JobRequest.h"

// Reads the options of the launch into *options, or refuses the launch (a
// usage error, status 2) when they are wrong. A batch run gets the window
// system that asks nobody, before any window can exist. Call from the
// application's constructor.
void ReadLaunchOptions(BApplication& application, const JobKind& kind, JobOptions* options);

// Every file of the message, each with its own folder for the output, or the
// folder and name that -o gives.
JobRequest RequestForRefs(const BMessage& message, const JobOptions& options);

// The request of a launch whose input is "-": standard input, to standard
// output unless -o names a file.
JobRequest RequestForStandardInput(const JobOptions& options);
