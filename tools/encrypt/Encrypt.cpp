#include "tools/encrypt/Encrypt.h"

#include <utility>

#include "passphrase/PasswordTexts.h"
#include "platform/support/Translation.h"
#include "tools/common/JobKind.h"
#include "tools/common/OutputNames.h"
#include "tools/common/RunJob.h"

namespace {

const JobKind kEncryptJob = {
    .failedFormat = N_("Could not encrypt %s: %s"),
    .doneFormat = N_("%s was encrypted into %s"),
    .progressTitle = N_("Encrypting %s"),
    .directoryAlert =
        N_("Only files can be encrypted. To encrypt a folder, compress it into one archive first "
           "(in the file manager: right-click the folder, then Compress...), then encrypt that file."),
    .settingsKey = "EnTrashOriginal",
    .ivSource = IvSource::kMadeFresh,
    .outputName = EncryptedName,
    .outputType = OutputType::kContainerType,
    .passwordTexts = kEncryptPasswordTexts,
};

}  // namespace

JobResult Encrypt(entry_ref dir, entry_ref file) {
  return RunJob(kEncryptJob, std::move(dir), std::move(file));
}

JobResult Encrypt(entry_ref dir, BMessage* message) {
  // With nothing selected the reference stays unset, and the job touches nothing.
  entry_ref file;
  if (message != nullptr) message->FindRef("refs", &file);
  return Encrypt(std::move(dir), std::move(file));
}

JobResult Encrypt(const JobRequest& request) { return RunJob(kEncryptJob, request); }
