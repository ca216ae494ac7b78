// Moving an entry to the freedesktop Trash, and telling what lies in one.
//
// move_to_trash never replaces or deletes anything already in the Trash. The
// entry keeps its name in the Trash's files/ folder when that name is free;
// otherwise it takes the first free one of "stem.2.ext", "stem.3.ext", ...
// (the number goes before the last extension, so "report.txt" becomes
// "report.2.txt" and "notes" becomes "notes.2"; a leading dot is not an
// extension), and after many taken numbers a random "stem.XXXXXXXX.ext". A
// name too long to take ".trashinfo" is shortened (its start and extension
// kept, cut at a character boundary). Each candidate name is claimed by
// linking a complete info/NAME.trashinfo exclusively before the entry moves,
// so concurrent moves of namesakes never collide and no reader ever sees a
// half-written info file.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>

#include "platform/support/SupportDefs.h"

class BEntry;
class BPath;

// Moves the entry (a link itself, never its target) into the Trash of the
// volume that holds it: the home Trash when it is on the home Trash's file
// system, also through another mount of that file system (a bind mount);
// else the volume's .Trash/$uid or .Trash-$uid. files/ and info/ are flushed
// after the move. On failure the entry stays where it was and no info file is
// left. *trashedAs (optional) is where the entry went.
[[nodiscard]] status_t move_to_trash(const BEntry* entry, BPath* trashedAs = nullptr);

// What a name must still stand for, through links, for the file to be the
// one that was read: the same node, its size, and both its modification time
// (which a user can set back) and its change time (which no user can).
struct node_identity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec modified = {};
  struct timespec changed = {};

  static node_identity Of(const struct stat& st);
  bool SameNode(const struct stat& st) const { return st.st_dev == device && st.st_ino == inode; }
  bool Matches(const struct stat& st) const;
};

// The entry named another file than the one expected (or none).
constexpr status_t B_ENTRY_CHANGED = static_cast<status_t>(0x80000200u);

// move_to_trash, but only of the file that was read: the entry, through
// links, must still be `expected`, checked on its folder's descriptor right
// before the move; the moved entry is checked afterwards to be the node that
// was checked. Either way it is not, B_ENTRY_CHANGED, and whatever was moved
// is put back where it was.
[[nodiscard]] status_t move_to_trash(const BEntry* entry, const node_identity& expected,
                                     BPath* trashedAs = nullptr);

// True when path is a Trash files/ folder (the home Trash's or any volume's)
// or lies inside one. The path need not exist; its existing part is resolved.
bool is_in_trash(const char* path);
