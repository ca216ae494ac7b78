#include "tools/decrypt/Decrypt.h"

#include <utility>

#include "passphrase/PasswordTexts.h"
#include "tools/common/JobKind.h"
#include "tools/common/OutputNames.h"
#include "tools/common/RefsRequest.h"
#include "tools/common/RunJob.h"

namespace {

const JobKind kDecryptJob = {
    .verb = "decrypt",
    .pastParticiple = "decrypted",
    .progressVerb = "Decrypting",
    .directoryAlert = "Only files can be decrypted!",
    .settingsKey = "DeTrashOriginal",
    .ivSource = IvSource::kTakenFromContainer,
    .outputName = DecryptedName,
    .outputType = OutputType::kDeterminedBySystem,
    .passwordTexts = kDecryptPasswordTexts,
};

}  // namespace

JobResult Decrypt(entry_ref dir, entry_ref file) {
  return RunJob(kDecryptJob, std::move(dir), std::move(file));
}

JobResult Decrypt(const JobRequest& request) { return RunJob(kDecryptJob, request); }

JobResult Decrypt(entry_ref dir, BMessage* message) {
  // With nothing selected there are no items, and the job touches nothing.
  return Decrypt(AllIntoFolder(dir, message));
}
