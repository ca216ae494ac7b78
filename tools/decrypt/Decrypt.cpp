/*
 * Holds the table that makes the shared job code a decrypt tool, and the entry points that pass it
 * to RunJob. A message first becomes a request and then takes the same path as one.
 */
#include "tools/decrypt/Decrypt.h"

#include <utility>

#include "passphrase/PasswordTexts.h"
#include "platform/support/Translation.h"
#include "tools/common/JobKind.h"
#include "tools/common/OutputNames.h"
#include "tools/common/RefsRequest.h"
#include "tools/common/RunJob.h"
#include "tools/common/SelectionTexts.h"
#include "tools/decrypt/LaunchHelp.h"

// Designated initializers must keep the order in which JobKind declares its fields. The N_ texts
// stay in English here, and selectionTexts has to be the decrypt set to match them.
const JobKind kDecryptJob = {
    .failedFormat = N_("Could not decrypt %s: %s"),
    .doneFormat = N_("%s was decrypted into %s"),
    .progressTitle = N_("Decrypting %s"),
    .directoryAlert = N_("Only files can be decrypted!"),
    .settingsKey = "DeTrashOriginal",
    .ivSource = IvSource::kTakenFromContainer,
    .outputName = DecryptedName,
    .outputType = OutputType::kDeterminedBySystem,
    .passwordTexts = kDecryptPasswordTexts,
    .selectionTexts = kDecryptSelectionTexts,
    .signature = "application/x-vnd.veltrix-decrypt",
    .launchHelp = DecryptLaunchHelp,
};

JobResult Decrypt(entry_ref dir, entry_ref file) {
  return RunJob(kDecryptJob, std::move(dir), std::move(file));
}

JobResult Decrypt(const JobRequest& request) { return RunJob(kDecryptJob, request); }

// The inner call picks the one-argument overload, so a message's files run as one request.
JobResult Decrypt(entry_ref dir, BMessage* message) {
  // With nothing selected there are no items, and the job touches nothing.
  return Decrypt(AllIntoFolder(dir, message));
}
