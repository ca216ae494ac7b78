// Well-known directories of the user and the system.
#pragma once

#include "platform/support/SupportDefs.h"

class BPath;
class BVolume;

enum directory_which {
  // The Trash "files" folder: the home trash ($XDG_DATA_HOME/Trash/files)
  // when no volume is given or the volume is the home trash's, else that
  // volume's trash ($topdir/.Trash/$uid/files when $topdir/.Trash is a real
  // sticky directory, else $topdir/.Trash-$uid/files).
  B_TRASH_DIRECTORY = 1,
  B_USER_DIRECTORY = 3000,           // $HOME
  B_USER_SETTINGS_DIRECTORY = 3006,  // $XDG_CONFIG_HOME, default ~/.config
};

// Sets path to the directory. With create, missing directories are made with
// mode 0700 (the Trash with its info/ sibling) and the result is an error
// when that fails; without, the path is given whether or not it exists.
// XDG variables holding a relative path are ignored. An unknown `which` is
// B_BAD_VALUE.
[[nodiscard]] status_t find_directory(directory_which which, BPath* path, bool create = false,
                                      BVolume* volume = nullptr);
