#include "tools/common/RunJob.h"

#include <cerrno>
#include <memory>
#include <optional>
#include <string>

#include "cipher/CipherSaber.h"
#include "cipher/Rc4State.h"
#include "passphrase/JobProgress.h"
#include "passphrase/PasswordWindow.h"
#include "platform/interface/BAlert.h"
#include "platform/storage/BDirectory.h"
#include "platform/storage/BEntry.h"
#include "platform/storage/BFile.h"
#include "platform/storage/BNodeInfo.h"
#include "platform/storage/BPath.h"
#include "platform/storage/BVolume.h"
#include "platform/storage/FindDirectory.h"
#include "platform/storage/Mime.h"
#include "platform/storage/StorageDefs.h"
#include "platform/support/Errors.h"
#include "platform/support/SecretBuffer.h"
#include "settings/PrefsClass.h"
#include "tools/common/CipherStream.h"
#include "tools/common/Passphrase.h"

namespace {

constexpr const char* kSettingsFile = "VaultPair";
constexpr const char* kContainerType = "application/x-CipherSaber-1";
// Hidden while it is being written; the rest of the name is random.
constexpr const char* kTemporaryPrefix = ".vaultpair-";
constexpr const char* kTooShort =
    "it is not a CipherSaber-1 file: it is shorter than the 10-byte IV every container starts with";
// As for any new file, less the umask.
constexpr mode_t kNewFileMode = 0666;

void ShowAlert(const std::string& text, alert_type type) {
  // The alert frees itself when Go() returns.
  (new BAlert("", text.c_str(), "Okay", nullptr, nullptr, B_WIDTH_AS_USUAL, type))->Go();
}

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// What went wrong, worded for the user; the system's reason is added.
struct Failure {
  std::string what;
  status_t status = B_ERROR;
};

std::string FailureText(const JobKind& kind, const std::string& inputName, const Failure& failure) {
  std::string text = std::string("Could not ") + kind.verb + " " + Quoted(inputName) + ": " + failure.what;
  if (failure.status != B_OK) text += " (" + StatusText(failure.status) + ")";
  return text + ". Nothing was changed.";
}

// The key material of one job: kept out of swap where the system allows, and
// wiped whatever way the job ends.
struct CipherKey {
  uint8 iv[kIvLength + 1] = {};
  uint8 key[kKeyBufferSize] = {};
  Rc4State rc4;
  bool locked = LockInMemory(this, sizeof *this);
  CipherKey() = default;
  CipherKey(const CipherKey&) = delete;
  CipherKey& operator=(const CipherKey&) = delete;
  ~CipherKey() {
    SecureWipe(iv, sizeof iv);
    SecureWipe(key, sizeof key);
    rc4.Wipe();
    if (locked) UnlockFromMemory(this, sizeof *this);
  }
};

// The output while it is written: removed again unless it was published.
struct TemporaryOutput {
  BFile file;
  BEntry entry;
  bool published = false;
  ~TemporaryOutput() {
    file.Unset();
    if (!published && entry.InitCheck() == B_OK) entry.Remove();
  }
};

// The steps between a given passphrase and a complete output. Each returns
// the failure that stopped it, or nothing.
class Transformation {
 public:
  Transformation(const JobKind& kind, const entry_ref& dir, const entry_ref& file)
      : fKind(kind), fDir(dir), fFile(file) {}

  // Takes over the passphrase copy and releases it, blanked, once the key is built.
  std::optional<Failure> Run(char* passphrase);

  const std::string& OutputName() const { return fOutputName; }

 private:
  std::optional<Failure> OpenInput();
  std::optional<Failure> MakeKeyFrom(char* passphrase);
  std::optional<Failure> ChooseOutputName();
  std::optional<Failure> WriteOutput();
  mode_t OutputMode() const;

  const JobKind& fKind;
  const entry_ref& fDir;
  const entry_ref& fFile;
  BFile fInput;
  CipherKey fKey;
  std::string fOutputName;
};

std::optional<Failure> Transformation::Run(char* passphrase) {
  std::optional<Failure> failure = OpenInput();
  if (!failure) failure = MakeKeyFrom(passphrase);
  ReleasePassphrase(passphrase);  // whatever happened, the copy goes now
  if (!failure) failure = ChooseOutputName();
  if (!failure) failure = WriteOutput();
  return failure;
}

std::optional<Failure> Transformation::OpenInput() {
  // Only regular files: opening a pipe would wait for a writer, and a device
  // may never end. A missing file is left for the opening to report.
  BEntry target(&fFile, true);
  if (target.Exists() && !target.IsFile()) return Failure{"it is not a regular file", B_OK};
  // Read-only: a file we may not change can still be enciphered.
  status_t status = fInput.SetTo(&fFile, B_READ_ONLY);
  if (status != B_OK) return Failure{"it cannot be opened for reading", status};
  if (fKind.ivSource == IvSource::kTakenFromContainer) {
    off_t size = 0;
    status = fInput.GetSize(&size);
    if (status != B_OK) return Failure{"its size cannot be read", status};
    if (size < static_cast<off_t>(kIvLength))
      return Failure{kTooShort, B_OK};
  }
  return std::nullopt;
}

std::optional<Failure> Transformation::MakeKeyFrom(char* passphrase) {
  if (fKind.ivSource == IvSource::kMadeFresh) {
    errno = 0;
    if (!MakeIv(fKey.iv)) return Failure{"no random bytes could be had for its IV", StatusFromErrno(errno)};
  } else {
    ssize_t n = fInput.Read(fKey.iv, kIvLength);  // carries on over short reads
    if (n < 0) return Failure{"reading it failed", static_cast<status_t>(n)};
    if (n != kIvLength)
      return Failure{kTooShort, B_OK};
    fKey.iv[kIvLength] = 0;
  }
  int32 keyLength = MakeKey(passphrase, fKey.iv, fKey.key);
  if (keyLength == kKeyTooLong)
    return Failure{"the passphrase is too long: together with the IV the key holds at most " +
                       std::to_string(kKeyBufferSize - 1) + " bytes",
                   B_OK};
  if (keyLength <= 0) return Failure{"the passphrase and the IV give no key", B_OK};
  fKey.rc4.SetKey(fKey.key, keyLength);
  SecureWipe(fKey.key, sizeof fKey.key);
  return std::nullopt;
}

std::optional<Failure> Transformation::ChooseOutputName() {
  // Named after the entry itself: a link's output is named after the link.
  BEntry entry(&fFile, false);
  BPath path(&entry);
  if (path.InitCheck() != B_OK) return Failure{"its name cannot be read", path.InitCheck()};
  fOutputName = fKind.outputName(path.Leaf());
  if (fOutputName.size() >= static_cast<size_t>(B_FILE_NAME_LENGTH))
    return Failure{"the output name " + Quoted(fOutputName) + " is too long", B_NAME_TOO_LONG};
  return std::nullopt;
}

std::optional<Failure> Transformation::WriteOutput() {
  BDirectory folder(&fDir);
  if (folder.InitCheck() != B_OK)
    return Failure{"the folder " + Quoted(fDir.Path()) + " cannot be opened", folder.InitCheck()};

  // A new file under a name no one else uses, so that an existing output is
  // only ever replaced by a complete one, and nothing of a failed run stays.
  TemporaryOutput output;
  status_t status = folder.CreateUniqueFile(kTemporaryPrefix, OutputMode(), &output.file, &output.entry);
  if (status != B_OK) return Failure{"no new file can be made in the folder " + Quoted(fDir.Path()), status};

  const std::string writing = "writing " + Quoted(fOutputName) + " failed";
  if (fKind.ivSource == IvSource::kMadeFresh) {
    ssize_t n = output.file.Write(fKey.iv, kIvLength);
    if (n < 0) return Failure{writing, static_cast<status_t>(n)};
  }
  JobProgress progress;  // nothing watches it yet
  StreamResult stream = RunCipherStream(fInput, output.file, fKey.rc4, progress);
  switch (stream.end) {
    case StreamEnd::kComplete: break;
    case StreamEnd::kReadFailed: return Failure{"reading it failed", stream.status};
    case StreamEnd::kWriteFailed: return Failure{writing, stream.status};
    case StreamEnd::kStopped: return Failure{"it was stopped", B_OK};
    case StreamEnd::kNotStarted: return Failure{"the system could not start the work", stream.status};
  }
  status = output.file.Sync();
  if (status != B_OK) return Failure{"saving " + Quoted(fOutputName) + " to disk failed", status};

  if (fKind.outputType == OutputType::kContainerType) {
    BNodeInfo info(&output.file);
    status = info.SetType(kContainerType);
    // A file system without extended attributes keeps no types at all; the
    // ".cs1" name still tells what the file is.
    if (status != B_OK && status != B_NOT_SUPPORTED)
      return Failure{"the type of " + Quoted(fOutputName) + " cannot be set", status};
  }

  status = output.entry.MoveTo(&folder, fOutputName.c_str(), true);
  if (status != B_OK) return Failure{Quoted(fOutputName) + " cannot be put in place", status};
  output.published = true;

  if (fKind.outputType == OutputType::kDeterminedBySystem) {
    // The type comes from the final name as well as the content. The output
    // is complete by now; a type the system cannot record does not undo it.
    BPath outputPath(&output.entry);
    update_mime_info(outputPath.Path(), 0, 1, 1);
  }
  return std::nullopt;
}

mode_t Transformation::OutputMode() const {
  if (fKind.ivSource == IvSource::kMadeFresh) return kNewFileMode;
  // A plain file is no easier to read than the container it came from.
  mode_t containerPermissions = kNewFileMode;
  if (fInput.GetPermissions(&containerPermissions) != B_OK) containerPermissions = 0600;
  return kNewFileMode & containerPermissions;
}

// Moves the input into the Trash of the volume that holds it.
status_t MoveToTrash(const entry_ref& file) {
  BEntry entry(&file, false);  // a link goes to the Trash itself, not its target
  BVolume volume;
  status_t status = entry.GetVolume(&volume);
  if (status != B_OK) return status;
  // That volume's Trash; the folder is made by the move when it is missing.
  BPath trashPath;
  status = find_directory(B_TRASH_DIRECTORY, &trashPath, false, &volume);
  if (status != B_OK) return status;
  BDirectory trash(trashPath.Path());
  return entry.MoveTo(&trash, nullptr, true);
}

}  // namespace

JobResult RunJob(const JobKind& kind, entry_ref dir, entry_ref file) {
  // Nothing selected: there is no file to read, create or write.
  if (!file.IsSet()) return JobResult::kFailed;

  BDirectory probe(&file);
  if (probe.InitCheck() == B_OK) {
    ShowAlert(kind.directoryAlert, B_INFO_ALERT);
    return JobResult::kFailed;
  }

  PrefsClass settings("", kSettingsFile);
  bool trash = false;
  settings.ReadBool(kind.settingsKey, &trash, false);

  char* passphrase = CreatePasswordWindow(&trash);
  fPasswordWindow->Lock();
  fPasswordWindow->Quit();
  if (passphrase == nullptr) return JobResult::kCancelled;

  Transformation transformation(kind, dir, file);
  if (std::optional<Failure> failure = transformation.Run(passphrase)) {
    ShowAlert(FailureText(kind, file.name, *failure), B_STOP_ALERT);
    return JobResult::kFailed;
  }

  // The output is complete and in place. A Trash that cannot take the input
  // leaves it where it is; the choice is still remembered, since the job
  // itself was done.
  if (trash) {
    // The output's name must be on the disk before the input leaves: after a
    // crash there is then always one of the two in the folder.
    BDirectory outputFolder(&dir);
    status_t status = outputFolder.Sync();
    if (status == B_OK) status = MoveToTrash(file);
    if (status != B_OK)
      ShowAlert(Quoted(file.name) + " was " + kind.pastParticiple + " into " +
                    Quoted(transformation.OutputName()) + ", but it could not be moved to the Trash (" +
                    StatusText(status) + ") and is still in its folder.",
                B_WARNING_ALERT);
  }
  settings.WriteBool(kind.settingsKey, trash);
  return JobResult::kDone;
}
