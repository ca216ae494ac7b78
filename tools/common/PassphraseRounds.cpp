#include "tools/common/PassphraseRounds.h"

#include <utility>

#include "passphrase/PasswordWindow.h"
#include "platform/app/QuitSignal.h"
#include "platform/interface/InterfaceDefs.h"
#include "platform/support/Translation.h"
#include "tools/common/JobAlerts.h"
#include "tools/common/JobEndings.h"
#include "tools/common/PausePoint.h"

namespace {

// After the line that says why the window asks again: where the same
// passphrase again leads.
constexpr const char* kSameAgainText = N_("The same one again would most likely give only random bytes.");

std::string AskingAgainText(const std::string& why) { return why + " " + _(kSameAgainText); }

// The same passphrase came back after it was judged wrong for `count` files
// (the first named `name`): nothing is written with it unless the user says
// so here. Cancel, the default, ends the run. Says how the run ends when it
// does not go on.
std::optional<JobResult> ConfirmInsisting(const std::string& name, size_t count) {
  const std::string text =
      count == 1
          ? Format(_("This passphrase seems to be wrong for %s: decrypting with it would most likely "
                     "give only random bytes."),
                   Quoted(name).c_str())
          : Format(P_("This passphrase seems to be wrong for %zu file: with it, decrypting would most "
                      "likely give only random bytes.",
                      "This passphrase seems to be wrong for %zu files: with it, decrypting would most "
                      "likely give only random bytes.",
                      count),
                   count);
  if (ShowLinesAlert({text}, B_WARNING_ALERT, _("Decrypt Anyway"), _("Cancel")) == 0 &&
      quit_signal_received() == 0)
    return std::nullopt;
  return Declined();
}

}  // namespace

PassphraseRounds::PassphraseRounds(const JobOptions& options, const GivenPassphrase* given,
                                   PassphraseRequest request)
    : fOptions(options), fGiven(given), fRequest(std::move(request)), fLastBox(fRequest.trash) {}

bool PassphraseRounds::CanAskAgain() const { return fGiven == nullptr && !fOptions.batch; }

JobResult PassphraseRounds::Run(const Round& round) {
  for (;;) {
    PassphraseAnswer answer = fGiven != nullptr ? fGiven->Answer(fRequest.trash) : AskPassphrase(fRequest);
    if (answer.passphrase.Empty() || quit_signal_received() != 0) return Declined();
    PauseAt("asked");
    fAnswered = true;
    fLastBox = answer.trash;
    const bool repeated = !fOptions.force && fRejected.Holds(answer.passphrase);
    if (repeated) {
      if (std::optional<JobResult> ended = ConfirmInsisting(fRequest.files.front(), fRequest.files.size()))
        return *ended;
    }
    const bool insists = fOptions.force || repeated;
    if (!insists && CanAskAgain()) fRejected.Add(answer.passphrase);
    RoundEnd end = round(std::move(answer.passphrase), answer.trash,
                         insists ? DoubtfulStart::kWriteAnyway : DoubtfulStart::kHoldBack);
    if (end.ended) return *end.ended;
    if (end.wrong.empty() || !CanAskAgain()) return JobResult::kDone;
    fRequest.files = std::move(end.wrong);
    fRequest.message = AskingAgainText(end.why);
    fRequest.trash = answer.trash;
  }
}
