// What a door hands the job: every file of a refs message, each with the
// folder its output goes into.
#pragma once

#include "platform/app/BMessage.h"
#include "platform/storage/entry_ref.h"
#include "tools/common/JobRequest.h"

// The application door: each file's output goes next to it, into the folder
// that holds it (a final link is not followed).
JobRequest EachIntoItsFolder(const BMessage& message);

// The add-on door: every output goes into the file manager's window's folder.
// A null message or one without "refs" gives no items.
JobRequest AllIntoFolder(const entry_ref& dir, const BMessage* message);
