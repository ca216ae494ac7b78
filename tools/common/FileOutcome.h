// How one file of a run ended, as the summary tells it.
#pragma once

#include <string>
#include <vector>

struct FileOutcome {
  enum class End {
    kNotStarted,   // the run ended before its turn: untouched
    kDone,         // its output is complete
    kFailed,       // a step failed; nothing of it was changed
    kSkipped,      // a check before asking failed, and the user went on with the others
    kStopped,      // Cancel or a quit signal stopped it while it ran; nothing was changed
    kJudgedWrong,  // decrypt: the passphrase looks wrong for it, so nothing was written
  };
  std::string name;  // the input's leaf name
  End end = End::kNotStarted;
  std::string reason;                 // kFailed, kSkipped: "it does not exist (No such file)"
  std::vector<std::string> warnings;  // whole sentences (TrashWarningText): done, but the input stayed, ...
  std::string displaced;              // kDone: the name of an older file that went to the Trash
};
