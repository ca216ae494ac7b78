// The asking of a run, the same for one file and for a selection: ask (or
// take the given passphrase), run a round of the files' jobs with the
// answer, and ask again for the files the round judged wrong, with a line
// that says so. The same passphrase a second time is questioned by an alert
// first, and only "Decrypt Anyway" there writes with it. A run that cannot
// ask again (a given passphrase, --batch) has one round.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "passphrase/PassphraseRequest.h"
#include "platform/support/SecretBuffer.h"
#include "tools/common/FileJob.h"
#include "tools/common/GivenPassphrase.h"
#include "tools/common/JobOptions.h"
#include "tools/common/JobResult.h"
#include "tools/common/RejectedPassphrases.h"

class PassphraseRounds {
 public:
  // What a round leaves: the run's end, or the files to ask again for.
  struct RoundEnd {
    std::optional<JobResult> ended = {};  // the run ends here, so
    std::vector<std::string> wrong = {};  // judged wrong: asked for again when someone can be
    std::string why = {};  // above the entry when they are: "The passphrase seems to be wrong."
  };
  // One round: the passphrase (wiped when the round returns), the box as
  // the answer left it, and what to do with a start that looks wrong.
  using Round = std::function<RoundEnd(SecretBuffer passphrase, bool box, DoubtfulStart doubtful)>;

  // given: the run's passphrase instead of the window's, or null.
  PassphraseRounds(const JobOptions& options, const GivenPassphrase* given, PassphraseRequest request);

  // Whether a wrong passphrase can be asked for again.
  bool CanAskAgain() const;

  // Asks and runs rounds until no file is left to ask again for (kDone), or
  // the run ends: a question unanswered or declined, or what a round says.
  JobResult Run(const Round& round);

  // Whether any question was answered, and the box as the last answer left it.
  bool Answered() const { return fAnswered; }
  bool LastBox() const { return fLastBox; }

 private:
  const JobOptions& fOptions;
  const GivenPassphrase* const fGiven;
  PassphraseRequest fRequest;
  RejectedPassphrases fRejected;
  bool fAnswered = false;
  bool fLastBox;
};
