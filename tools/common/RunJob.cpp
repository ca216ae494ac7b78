#include "tools/common/RunJob.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <fstream>
#include <new>
#include <optional>
#include <string>

#include "cipher/CipherSaber.h"
#include "cipher/Rc4State.h"
#include "passphrase/JobProgress.h"
#include "passphrase/PasswordWindow.h"
#include "passphrase/ProgressWindow.h"
#include "platform/app/QuitSignal.h"
#include "platform/interface/BAlert.h"
#include "platform/interface/WindowSystem.h"
#include "platform/storage/BDirectory.h"
#include "platform/storage/BEntry.h"
#include "platform/storage/BFile.h"
#include "platform/storage/BNodeInfo.h"
#include "platform/storage/BPath.h"
#include "platform/storage/Mime.h"
#include "platform/storage/MoveToTrash.h"
#include "platform/storage/StorageDefs.h"
#include "platform/storage/TemporaryFile.h"
#include "platform/support/Errors.h"
#include "platform/support/SecretBuffer.h"
#include "settings/PrefsClass.h"
#include "tools/common/CipherStream.h"
#include "tools/common/Passphrase.h"
#include "tools/common/PausePoint.h"
#include "tools/common/RandomLooking.h"
#include "tools/common/StandardErrorLine.h"

namespace {

constexpr const char* kSettingsFile = "VaultPair";
constexpr const char* kContainerType = "application/x-CipherSaber-1";
constexpr const char* kTooShort =
    "it is not a CipherSaber-1 file: it is shorter than the 10-byte IV every container starts with";
// The read and write bits of user, group and other; the umask still applies.
constexpr mode_t kReadWriteBits = 0666;

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// Every alert of the job. Each also leaves its line on standard error for
// whoever reads it there.
void ShowAlert(const std::string& text, alert_type type) {
  PauseAt("alert");
  ReportOnStandardError(text);
  // The alert frees itself when Go() returns.
  (new BAlert("", text.c_str(), "Okay", nullptr, nullptr, B_WIDTH_AS_USUAL, type))->Go();
}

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

// The file a name stands for (through links), as far as the job needs to know
// it again: the same node, neither grown, shrunk nor written since.
struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec modified = {};

  static Identity Of(const struct stat& st) { return {st.st_dev, st.st_ino, st.st_size, st.st_mtim}; }
  bool SameNode(const Identity& other) const { return device == other.device && inode == other.inode; }
  bool Unchanged(const Identity& other) const {
    return SameNode(other) && size == other.size && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec;
  }
};

std::optional<Identity> IdentityOfPath(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return Identity::Of(st);
}

// The output is never the input, also through links: replacing it would
// destroy the only copy.
[[nodiscard]] std::optional<Failure> OutputIsInput(const entry_ref& dir, const std::string& outputName,
                                                   const Identity& input) {
  std::optional<Identity> output = IdentityOfPath(dir.Path() + "/" + outputName);
  if (!output || !output->SameNode(input)) return std::nullopt;
  return Failure{"its output " + Quoted(outputName) + " is the same file (a link), which would be destroyed",
                 B_OK};
}

// The key material of one job. It lives on pages of its own, locked out of
// swap and left out of core dumps, and is wiped as soon as the output is
// written or the job stops, before anything is shown to the user.
struct CipherKey {
  uint8 iv[kIvLength + 1] = {};
  uint8 key[kKeyBufferSize] = {};
  Rc4State rc4;

  void Wipe() {
    SecureWipe(iv, sizeof iv);
    SecureWipe(key, sizeof key);
    rc4.Wipe();
  }
};

class KeyPages {
 public:
  KeyPages() : fMemory(sizeof(CipherKey)), fKey(new (fMemory.Data()) CipherKey()) {}
  ~KeyPages() {
    fKey->Wipe();
    fKey->~CipherKey();
  }
  KeyPages(const KeyPages&) = delete;
  KeyPages& operator=(const KeyPages&) = delete;

  CipherKey* operator->() { return fKey; }

 private:
  SecretBuffer fMemory;
  CipherKey* fKey;
};

// The output's name for the input's entry (a link's output is named after the link).
[[nodiscard]] std::optional<Failure> OutputNameFor(const JobKind& kind, const entry_ref& file,
                                                   std::string* outputName) {
  BEntry entry(&file, false);
  BPath path(&entry);
  if (path.InitCheck() != B_OK) return Failure{"its name cannot be read", path.InitCheck()};
  *outputName = kind.outputName(path.Leaf());
  if (outputName->size() >= static_cast<size_t>(B_FILE_NAME_LENGTH))
    return Failure{"the output name " + Quoted(*outputName) + " is too long", B_NAME_TOO_LONG};
  return std::nullopt;
}

// The process's umask, read without changing it: umask(2) can only swap it,
// which would race with the window system's threads creating files.
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  return 077;  // unknown: the narrowest
}

// The checks that need no passphrase, made before the window opens so that
// the user does not type one for nothing. The job makes them again on what it
// opens: the file may change meanwhile.
[[nodiscard]] std::optional<Failure> CheckBeforeAsking(const JobKind& kind, const entry_ref& dir,
                                                       const entry_ref& file) {
  struct stat st;
  const std::string path = file.Path();
  if (::stat(path.c_str(), &st) != 0) {
    struct stat link;
    if (::lstat(path.c_str(), &link) == 0) return Failure{"it is a link to a file that does not exist", B_OK};
    return Failure{"it does not exist", StatusFromErrno(errno)};
  }
  if (!S_ISREG(st.st_mode)) return Failure{"it is not a regular file", B_OK};
  if (kind.ivSource == IvSource::kTakenFromContainer && st.st_size < static_cast<off_t>(kIvLength))
    return Failure{kTooShort, B_OK};
  std::string outputName;
  if (std::optional<Failure> failure = OutputNameFor(kind, file, &outputName)) return failure;
  if (is_in_trash(dir.Path().c_str()))
    return Failure{"the folder " + Quoted(dir.Path()) +
                       " is in the Trash; restore the file from the Trash first, or copy it elsewhere",
                   B_OK};
  return OutputIsInput(dir, outputName, Identity::Of(st));
}

// How the steps after the passphrase ended.
enum class Ending { kWritten, kFailed, kStopped };

// The steps between a given passphrase and a complete output.
class Transformation {
 public:
  Transformation(const JobKind& kind, const entry_ref& dir, const entry_ref& file)
      : fKind(kind), fDir(dir), fFile(file) {}

  // Takes over the passphrase copy and releases it, blanked, once the key is
  // built. Whatever the ending, the key material is wiped when it returns.
  [[nodiscard]] Ending Run(char* passphrase);

  const Failure& GetFailure() const { return fFailure; }
  const std::string& OutputName() const { return fOutputName; }
  const Identity& InputIdentity() const { return fInputIdentity; }
  // The first deciphered bytes pass for random ones and carry no type the
  // system knows: what a wrong passphrase gives.
  bool LooksLikeWrongPassphrase() const { return fLooksRandom; }
  // The output has its name, but the folder could not be flushed: why, or B_OK.
  status_t UnflushedStatus() const { return fUnflushed ? fUnflushedStatus : B_OK; }

 private:
  [[nodiscard]] std::optional<Failure> OpenInput();
  [[nodiscard]] std::optional<Failure> MakeKeyFrom(char* passphrase);
  [[nodiscard]] std::optional<Failure> WriteOutput();
  bool Stopped() const { return quit_signal_received() != 0; }

  const JobKind& fKind;
  const entry_ref& fDir;
  const entry_ref& fFile;
  BFile fInput;
  Identity fInputIdentity;
  KeyPages fKey;
  std::string fOutputName;
  Failure fFailure;
  bool fStopped = false;
  bool fLooksRandom = false;
  bool fUnflushed = false;
  status_t fUnflushedStatus = B_OK;
};

Ending Transformation::Run(char* passphrase) {
  std::optional<Failure> failure = OpenInput();
  if (!failure) failure = MakeKeyFrom(passphrase);
  ReleasePassphrase(passphrase);  // whatever happened, the copy goes now
  if (!failure) failure = OutputNameFor(fKind, fFile, &fOutputName);
  if (!failure) failure = WriteOutput();
  fKey->Wipe();
  if (fStopped) return Ending::kStopped;
  if (failure) {
    fFailure = *failure;
    return Ending::kFailed;
  }
  return Ending::kWritten;
}

std::optional<Failure> Transformation::OpenInput() {
  // Read-only: a file we may not change can still be enciphered.
  status_t status = fInput.SetTo(&fFile, B_READ_ONLY);
  if (status != B_OK) return Failure{"it cannot be opened for reading", status};
  // Only regular files, judged by what was opened: a name swapped for a pipe
  // or a device after the first look is caught here.
  struct stat st;
  status = fInput.GetStat(&st);
  if (status != B_OK) return Failure{"it cannot be examined", status};
  if (!S_ISREG(st.st_mode)) return Failure{"it is not a regular file", B_OK};
  fInputIdentity = Identity::Of(st);
  if (fKind.ivSource == IvSource::kTakenFromContainer && st.st_size < static_cast<off_t>(kIvLength))
    return Failure{kTooShort, B_OK};
  return std::nullopt;
}

std::optional<Failure> Transformation::MakeKeyFrom(char* passphrase) {
  if (fKind.ivSource == IvSource::kMadeFresh) {
    errno = 0;
    if (!MakeIv(fKey->iv)) return Failure{"no random bytes could be had for its IV", StatusFromErrno(errno)};
  } else {
    ssize_t n = fInput.Read(fKey->iv, kIvLength);  // carries on over short reads
    if (n < 0) return Failure{"reading it failed", static_cast<status_t>(n)};
    if (n != kIvLength) return Failure{kTooShort, B_OK};
    fKey->iv[kIvLength] = 0;
  }
  int32 keyLength = MakeKey(passphrase, fKey->iv, fKey->key);
  if (keyLength == kKeyTooLong)
    return Failure{"the passphrase is too long: it may have at most " +
                       std::to_string(kKeyBufferSize - 1 - kIvLength) + " bytes",
                   B_OK};
  if (keyLength <= 0) return Failure{"the passphrase and the IV give no key", B_OK};
  fKey->rc4.SetKey(fKey->key, keyLength);
  SecureWipe(fKey->key, sizeof fKey->key);
  return std::nullopt;
}

std::optional<Failure> Transformation::WriteOutput() {
  BDirectory folder(&fDir);
  if (folder.InitCheck() != B_OK)
    return Failure{"the folder " + Quoted(fDir.Path()) + " cannot be opened", folder.InitCheck()};

  // Again on what was opened: a link may have been made meanwhile.
  if (std::optional<Failure> failure = OutputIsInput(fDir, fOutputName, fInputIdentity)) return failure;

  // The container is no easier to read than its input, and a plain file no
  // easier than its container: the input's read and write bits, less the umask.
  mode_t inputPermissions = 0600;
  if (fInput.GetPermissions(&inputPermissions) != B_OK) inputPermissions = 0600;
  const mode_t mode = kReadWriteBits & inputPermissions & ~CurrentUmask();

  // A new file under a name no one else uses, so that an existing output is
  // only ever replaced by a complete one, and nothing of a failed run stays.
  TemporaryFile output;
  status_t status = output.SetTo(&folder, mode);
  if (status != B_OK) return Failure{"no new file can be made in the folder " + Quoted(fDir.Path()), status};

  const std::string writing = "writing " + Quoted(fOutputName) + " failed";
  if (fKind.ivSource == IvSource::kMadeFresh) {
    ssize_t n = output.File().Write(fKey->iv, kIvLength);
    if (n < 0) return Failure{writing, static_cast<status_t>(n)};
  }
  JobProgress progress;
  progress.SetTotal(static_cast<uint64_t>(fInputIdentity.size));
  StreamResult stream{StreamEnd::kNotStarted, B_OK};
  {
    // Shown only when the stream runs longer than about half a second.
    ProgressWindow window(fKind.progressVerb, fFile.name.c_str(), progress);
    stream = RunCipherStream(fInput, output.File(), fKey->rc4, progress);
    progress.Finish();
  }
  switch (stream.end) {
    case StreamEnd::kComplete:
      break;
    case StreamEnd::kReadFailed:
      return Failure{"reading it failed", stream.status};
    case StreamEnd::kWriteFailed:
      return Failure{writing, stream.status};
    case StreamEnd::kStopped:
      fStopped = true;
      return Failure{"it was stopped", B_OK};
    case StreamEnd::kNotStarted:
      return Failure{"the system could not start the work", stream.status};
  }
  if (fKind.outputType == OutputType::kDeterminedBySystem) {
    // The first deciphered bytes, read back, tell whether the passphrase was
    // probably wrong. They are plaintext: wiped after.
    SecretBuffer sample(kRandomLookingSample);
    sample.Resize(kRandomLookingSample);
    ssize_t got = output.File().ReadAt(0, sample.Data(), sample.Size());
    if (got > 0) {
      const auto* bytes = reinterpret_cast<const uint8*>(sample.Data());
      const auto size = static_cast<size_t>(got);
      fLooksRandom = LooksRandom(bytes, size) && !has_recognised_content_type(bytes, size);
    }
  }
  status = output.File().Sync();
  if (status != B_OK) return Failure{"saving " + Quoted(fOutputName) + " to disk failed", status};

  if (fKind.outputType == OutputType::kContainerType) {
    BNodeInfo info(&output.File());
    status = info.SetType(kContainerType);
    // A file system without extended attributes keeps no types at all; the
    // ".cs1" name still tells what the file is.
    if (status != B_OK && status != B_NOT_SUPPORTED)
      return Failure{"the type of " + Quoted(fOutputName) + " cannot be set", status};
  } else {
    // The type comes from the final name as well as the content, and goes on
    // the file itself, not on whatever its name may name by then. A type the
    // system cannot record does not undo the output.
    update_mime_info(&output.File(), fOutputName.c_str());
  }

  PauseAt("enciphered");
  if (Stopped()) {
    fStopped = true;
    return Failure{"it was stopped", B_OK};
  }
  // A file already of that name goes to the Trash, restorable, as the new
  // one takes its name.
  BPath displaced;
  status = output.Publish(fOutputName.c_str(), &displaced);
  if (!output.IsPublished()) {
    if (status == B_IS_A_DIRECTORY)
      return Failure{Quoted(fOutputName) + " cannot be put in place: a folder has that name", B_OK};
    return Failure{Quoted(fOutputName) + " cannot be put in place", status};
  }
  // In place, but its name may not be on the disk yet: the input stays.
  fUnflushed = status != B_OK;
  fUnflushedStatus = status;
  return std::nullopt;
}

JobResult StoppedResult() {
  return quit_signal_received() != 0 ? JobResult::kInterrupted : JobResult::kCancelled;
}

JobResult GuardedJob(const JobKind& kind, const entry_ref& dir, const entry_ref& file) {
  // Nothing selected: there is no file to read, create or write.
  if (!file.IsSet()) return JobResult::kFailed;

  BDirectory probe(&file);
  if (probe.InitCheck() == B_OK) {
    ShowAlert(kind.directoryAlert, B_INFO_ALERT);
    return JobResult::kFailed;
  }
  if (std::optional<Failure> failure = CheckBeforeAsking(kind, dir, file)) {
    ShowAlert(FailureText(kind, file.name, *failure), B_STOP_ALERT);
    return JobResult::kFailed;
  }

  PrefsClass settings("", kSettingsFile);
  bool trash = false;
  settings.ReadBool(kind.settingsKey, &trash, false);

  SetPasswordWindowFile(file.name.c_str());
  char* passphrase = CreatePasswordWindow(&trash);
  fPasswordWindow->Lock();
  fPasswordWindow->Quit();
  if (quit_signal_received() != 0) {
    ReleasePassphrase(passphrase);
    return JobResult::kInterrupted;
  }
  // With no display and no terminal nobody could answer: the job was not done,
  // and the line on standard error says why.
  if (passphrase == nullptr)
    return CurrentWindowSystem().Name() == "none" ? JobResult::kFailed : JobResult::kCancelled;
  PauseAt("asked");

  Transformation transformation(kind, dir, file);
  switch (transformation.Run(passphrase)) {
    case Ending::kStopped:
      return StoppedResult();
    case Ending::kFailed:
      ShowAlert(FailureText(kind, file.name, transformation.GetFailure()), B_STOP_ALERT);
      return JobResult::kFailed;
    case Ending::kWritten:
      break;
  }
  PauseAt("published");

  // The output is complete and in place. The job is done; what follows only
  // decides whether the input may go to the Trash, and the choice is
  // remembered either way.
  const std::string done =
      Quoted(file.name) + " was " + kind.pastParticiple + " into " + Quoted(transformation.OutputName());
  bool keepInput = false;
  std::optional<Identity> now = IdentityOfPath(file.Path());
  if (!now || !now->Unchanged(transformation.InputIdentity())) {
    keepInput = true;
    ShowAlert(
        done + ", but " + Quoted(file.name) +
            " changed while it was being read, so the output may not match it. It was left where it is.",
        B_WARNING_ALERT);
  }
  if (transformation.LooksLikeWrongPassphrase()) {
    keepInput = true;
    ShowAlert(done + ", but the result looks like random bytes: the passphrase may be wrong. " +
                  Quoted(file.name) + " was kept.",
              B_WARNING_ALERT);
  }
  if (trash && !keepInput) {
    // The output's name must be on the disk before the input leaves: after a
    // crash there is then always one of the two in the folder.
    status_t status = transformation.UnflushedStatus();
    BEntry input(&file, false);  // a link goes to the Trash itself, not its target
    if (status == B_OK) status = move_to_trash(&input);
    if (status != B_OK)
      ShowAlert(done + ", but it could not be moved to the Trash (" + StatusText(status) +
                    ") and is still in its folder.",
                B_WARNING_ALERT);
  }
  settings.WriteBool(kind.settingsKey, trash);
  return JobResult::kDone;
}

}  // namespace

JobResult RunJob(const JobKind& kind, entry_ref dir, entry_ref file) {
  // Whatever throws (a thread that cannot be started, memory, the random
  // source) ends the job as a failure with its alert, never as an abort. The
  // job's locals, its key material and temporary output among them, are gone
  // by the time the alert shows.
  std::string reason;
  try {
    return GuardedJob(kind, dir, file);
  } catch (const std::exception& error) {
    reason = error.what();
  } catch (...) {
    reason = "an unexpected error";
  }
  try {
    ShowAlert(FailureText(kind, file.name, Failure{"it stopped on " + reason, B_OK}), B_STOP_ALERT);
  } catch (...) {
    ReportOnStandardError(std::string("Could not ") + kind.verb + " " + Quoted(file.name) + ": " + reason);
  }
  return JobResult::kFailed;
}
