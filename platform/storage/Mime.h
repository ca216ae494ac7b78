// Determining the file type of files.
#pragma once

#include "platform/support/SupportDefs.h"

// Guesses the MIME type of the file at path from its name and first 4 KiB
// (GIO's content-type guess, fed by the shared-mime-info database) and stores
// it as the file's type (BNodeInfo). A directory gets "inode/directory", and
// with recursive its contents are typed too (links not followed). Without
// force a file that already has a type keeps it. The work is always done
// before the call returns, whatever `synchronous` says. Returns B_OK or why
// it failed (B_ENTRY_NOT_FOUND, B_NOT_SUPPORTED without xattrs, B_BAD_TYPE
// for anything but a file or directory, ...).
status_t update_mime_info(const char* path, int recursive, int synchronous, int force);
