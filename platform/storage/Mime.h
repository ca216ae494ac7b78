// Determining the file type of files.
#pragma once

#include <cstddef>

#include "platform/support/SupportDefs.h"

class BFile;

// Guesses the MIME type of the file at path from its name and first 4 KiB
// (GIO's content-type guess, fed by the shared-mime-info database) and stores
// it as the file's type (BNodeInfo). A directory gets "inode/directory", and
// with recursive its contents are typed too (links not followed). Without
// force a file that already has a type keeps it. The work is always done
// before the call returns, whatever `synchronous` says. Returns B_OK or why
// it failed (B_ENTRY_NOT_FOUND, B_NOT_SUPPORTED without xattrs, B_BAD_TYPE
// for anything but a file or directory, ...).
status_t update_mime_info(const char* path, int recursive, int synchronous, int force);

// Types an open file the same way, from its first bytes (read at their
// offsets: the file position does not move) and the name it has or is about
// to have, and writes the type through the descriptor, replacing any type it
// had. For a file that has no name yet, or whose name may since name another
// file. Returns B_OK or why it failed.
status_t update_mime_info(BFile* file, const char* leafName);

// Whether the shared-mime-info database recognises a type in these bytes
// alone, without a file name: a sure match by its magic, not a fallback such
// as application/octet-stream, and no text type (those the database finds in
// bytes alone are a sniff for text or a rule of one or two bytes).
bool has_recognised_content_type(const void* bytes, size_t size);
