// What the add-on door hands the job: every file of the file manager's
// selection, each output into the folder of its window. (The application
// door's request, with each file's own folder, is RequestForRefs in
// ApplicationDoor.h.)
#pragma once

#include "platform/app/BMessage.h"
#include "platform/storage/entry_ref.h"
#include "tools/common/JobRequest.h"

// A null message or one without "refs" gives no items.
JobRequest AllIntoFolder(const entry_ref& dir, const BMessage* message);
