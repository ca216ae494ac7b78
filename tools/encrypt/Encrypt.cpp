/*
 * Holds the table that makes the shared job code an encrypt tool, and the entry points that pass
 * it to RunJob, be it for one file, a request or the message of the add-on.
 */
#include "tools/encrypt/Encrypt.h"

#include <utility>

#include "passphrase/PasswordTexts.h"
#include "platform/support/Translation.h"
#include "tools/common/JobKind.h"
#include "tools/common/OutputNames.h"
#include "tools/common/RefsRequest.h"
#include "tools/common/RunJob.h"
#include "tools/common/SelectionTexts.h"
#include "tools/encrypt/LaunchHelp.h"

// The texts are only marked with N_, as the table is filled before main() sets the user's locale.
// launchHelp holds the function and not its result, since EncryptLaunchHelp itself reads this
// table.
const JobKind kEncryptJob = {
    .failedFormat = N_("Could not encrypt %s: %s"),
    .doneFormat = N_("%s was encrypted into %s"),
    .progressTitle = N_("Encrypting %s"),
    .directoryAlert = nullptr,  // a folder is encrypted as a tar of itself
    .settingsKey = "EnTrashOriginal",
    .ivSource = IvSource::kMadeFresh,
    .outputName = EncryptedName,
    .outputType = OutputType::kContainerType,
    .passwordTexts = kEncryptPasswordTexts,
    .selectionTexts = kEncryptSelectionTexts,
    .signature = "application/x-vnd.veltrix-encrypt",
    .launchHelp = EncryptLaunchHelp,
};

JobResult Encrypt(entry_ref dir, entry_ref file) {
  return RunJob(kEncryptJob, std::move(dir), std::move(file));
}

JobResult Encrypt(const JobRequest& request) { return RunJob(kEncryptJob, request); }

// process_refs() enters here.
JobResult Encrypt(entry_ref dir, BMessage* message) {
  // With nothing selected there are no items, and the job touches nothing.
  return Encrypt(AllIntoFolder(dir, message));
}
