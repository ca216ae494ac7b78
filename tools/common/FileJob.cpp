#include "tools/common/FileJob.h"

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <new>

#include "cipher/CipherSaber.h"
#include "cipher/Rc4State.h"
#include "platform/app/QuitSignal.h"
#include "platform/storage/BEntry.h"
#include "platform/storage/BNodeInfo.h"
#include "platform/storage/Mime.h"
#include "platform/storage/MoveToTrash.h"
#include "platform/storage/StorageDefs.h"
#include "platform/support/Errors.h"
#include "progress/JobProgress.h"
#include "progress/ProgressWindow.h"
#include "tools/common/CipherStream.h"
#include "tools/common/JobAlerts.h"
#include "tools/common/Passphrase.h"
#include "tools/common/PausePoint.h"
#include "tools/common/RandomLooking.h"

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

namespace {

constexpr const char* kContainerType = "application/x-CipherSaber-1";
constexpr const char* kTooShort =
    "it is not a CipherSaber-1 file: it is shorter than the 10-byte IV every container starts with";
// The read and write bits of user, group and other; the umask still applies.
constexpr mode_t kReadWriteBits = 0666;

FileIdentity IdentityOf(const struct stat& st) { return {st.st_dev, st.st_ino, st.st_size, st.st_mtim}; }

// stat(2) (traverse) or lstat(2) of a path, through the storage kit.
status_t StatOf(const std::string& path, bool traverse, struct stat* st) {
  BEntry entry(path.c_str(), traverse);
  if (entry.InitCheck() != B_OK) return entry.InitCheck();
  return entry.GetStat(st);
}

// The output is never the input, also through links: replacing it would
// destroy the only copy.
std::optional<Failure> OutputIsInput(const entry_ref& dir, const std::string& outputName,
                                     const FileIdentity& input) {
  struct stat st;
  if (StatOf(dir.Path() + "/" + outputName, true, &st) != B_OK || !IdentityOf(st).SameNode(input))
    return std::nullopt;
  return Failure::Of("its output " + Quoted(outputName) +
                     " is the same file (a link), which would be destroyed");
}

// The output's name for the input's entry (a link's output is named after the
// link), unless the item names its output.
std::optional<Failure> OutputNameFor(const JobKind& kind, const JobItem& item, std::string* outputName) {
  if (!item.outputName.empty()) {
    *outputName = item.outputName;
  } else {
    BEntry entry(&item.file, false);
    BPath path(&entry);
    if (path.InitCheck() != B_OK) return Failure::Of("its name cannot be read", path.InitCheck());
    *outputName = kind.outputName(path.Leaf());
  }
  if (outputName->size() >= static_cast<size_t>(B_FILE_NAME_LENGTH))
    return Failure::Of("the output name " + Quoted(*outputName) + " is too long", B_NAME_TOO_LONG);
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

bool Stopped() { return quit_signal_received() != 0; }

}  // namespace

bool FileIdentity::Unchanged(const FileIdentity& other) const {
  return SameNode(other) && size == other.size && modified.tv_sec == other.modified.tv_sec &&
         modified.tv_nsec == other.modified.tv_nsec;
}

FileJob::FileJob(const JobKind& kind, const JobItem& item)
    : fKind(kind), fItem(item), fKeyPages(sizeof(CipherKey)), fKey(new (fKeyPages.Data()) CipherKey()) {}

FileJob::~FileJob() {
  fKey->Wipe();
  fKey->~CipherKey();
}

std::optional<Failure> FileJob::CheckBeforeAsking() const {
  struct stat st;
  const std::string path = fItem.file.Path();
  if (status_t status = StatOf(path, true, &st); status != B_OK) {
    struct stat link;
    if (StatOf(path, false, &link) == B_OK && S_ISLNK(link.st_mode))
      return Failure::Of("it is a link to a file that does not exist");
    return Failure::Of(status == B_ENTRY_NOT_FOUND ? "it does not exist" : "it cannot be examined", status);
  }
  if (!S_ISREG(st.st_mode)) return Failure::Of("it is not a regular file");
  if (fKind.ivSource == IvSource::kTakenFromContainer && st.st_size < static_cast<off_t>(kIvLength))
    return Failure::Of(kTooShort);
  std::string outputName;
  if (std::optional<Failure> failure = OutputNameFor(fKind, fItem, &outputName)) return failure;
  struct stat folder;
  if (StatOf(fItem.dir.Path(), true, &folder) != B_OK)
    return Failure::Of("the folder " + Quoted(fItem.dir.Path()) + " for its output does not exist");
  if (!S_ISDIR(folder.st_mode)) return Failure::Of(Quoted(fItem.dir.Path()) + " is not a folder");
  if (is_in_trash(fItem.dir.Path().c_str()))
    return Failure::Of("the folder " + Quoted(fItem.dir.Path()) +
                       " is in the Trash; restore the file from the Trash first, or copy it elsewhere");
  return OutputIsInput(fItem.dir, outputName, IdentityOf(st));
}

std::optional<Failure> FileJob::Transform(char* passphrase) {
  std::optional<Failure> failure = Open();
  if (!failure) failure = MakeKey(passphrase);
  ReleasePassphrase(passphrase);  // whatever happened, the copy goes now
  if (!failure) failure = NameOutput();
  if (!failure) failure = CreateOutput();
  if (!failure) failure = Encipher();
  if (!failure) Judge();
  if (!failure) failure = Seal();
  if (!failure) failure = Publish();
  fKey->Wipe();
  return failure;
}

std::optional<Failure> FileJob::Open() {
  // Read-only: a file we may not change can still be enciphered.
  status_t status = fInput.SetTo(&fItem.file, B_READ_ONLY);
  if (status != B_OK) return Failure::Of("it cannot be opened for reading", status);
  // Only regular files, judged by what was opened: a name swapped for a pipe
  // or a device after the first look is caught here.
  struct stat st;
  status = fInput.GetStat(&st);
  if (status != B_OK) return Failure::Of("it cannot be examined", status);
  if (!S_ISREG(st.st_mode)) return Failure::Of("it is not a regular file");
  fInputIdentity = IdentityOf(st);
  if (fKind.ivSource == IvSource::kTakenFromContainer && st.st_size < static_cast<off_t>(kIvLength))
    return Failure::Of(kTooShort);
  return std::nullopt;
}

std::optional<Failure> FileJob::MakeKey(const char* passphrase) {
  if (fKind.ivSource == IvSource::kMadeFresh) {
    errno = 0;
    if (!MakeIv(fKey->iv))
      return Failure::Of("no random bytes could be had for its IV", StatusFromErrno(errno));
  } else {
    ssize_t n = fInput.Read(fKey->iv, kIvLength);  // carries on over short reads
    if (n < 0) return Failure::Of("reading it failed", static_cast<status_t>(n));
    if (n != kIvLength) return Failure::Of(kTooShort);
    fKey->iv[kIvLength] = 0;
  }
  int32 keyLength = ::MakeKey(passphrase, fKey->iv, fKey->key);
  if (keyLength == kKeyTooLong)
    return Failure::Of("the passphrase is too long: it may have at most " +
                       std::to_string(kKeyBufferSize - 1 - kIvLength) + " bytes");
  if (keyLength <= 0) return Failure::Of("the passphrase and the IV give no key");
  fKey->rc4.SetKey(fKey->key, keyLength);
  SecureWipe(fKey->key, sizeof fKey->key);
  return std::nullopt;
}

std::optional<Failure> FileJob::NameOutput() { return OutputNameFor(fKind, fItem, &fOutputName); }

std::optional<Failure> FileJob::CreateOutput() {
  status_t status = fFolder.SetTo(&fItem.dir);
  if (status != B_OK)
    return Failure::Of("the folder " + Quoted(fItem.dir.Path()) + " cannot be opened", status);

  // Again on what was opened: a link may have been made meanwhile.
  if (std::optional<Failure> failure = OutputIsInput(fItem.dir, fOutputName, fInputIdentity)) return failure;

  // The container is no easier to read than its input, and a plain file no
  // easier than its container: the input's read and write bits, less the umask.
  mode_t inputPermissions = 0600;
  if (fInput.GetPermissions(&inputPermissions) != B_OK) inputPermissions = 0600;
  const mode_t mode = kReadWriteBits & inputPermissions & ~CurrentUmask();

  // A new file under a name no one else uses, so that an existing output is
  // only ever replaced by a complete one, and nothing of a failed run stays.
  status = fOutput.SetTo(&fFolder, mode);
  if (status != B_OK)
    return Failure::Of("no new file can be made in the folder " + Quoted(fItem.dir.Path()), status);
  return std::nullopt;
}

std::optional<Failure> FileJob::Encipher() {
  const std::string writing = "writing " + Quoted(fOutputName) + " failed";
  if (fKind.ivSource == IvSource::kMadeFresh) {
    ssize_t n = fOutput.File().Write(fKey->iv, kIvLength);
    if (n < 0) return Failure::Of(writing, static_cast<status_t>(n));
  }
  JobProgress progress;
  progress.SetTotal(static_cast<uint64_t>(fInputIdentity.size));
  StreamResult stream{StreamEnd::kNotStarted, B_OK};
  {
    // Shown only when the stream runs longer than about half a second.
    ProgressWindow window(fKind.progressVerb, fItem.file.name.c_str(), progress);
    stream = RunCipherStream(fInput, fOutput.File(), fKey->rc4, progress);
    progress.Finish();
  }
  switch (stream.end) {
    case StreamEnd::kComplete:
      return std::nullopt;
    case StreamEnd::kReadFailed:
      return Failure::Of("reading it failed", stream.status);
    case StreamEnd::kWriteFailed:
      return Failure::Of(writing, stream.status);
    case StreamEnd::kStopped:
      return Failure::Stopped();
    case StreamEnd::kNotStarted:
      break;
  }
  return Failure::Of("the system could not start the work", stream.status);
}

void FileJob::Judge() {
  if (fKind.outputType != OutputType::kDeterminedBySystem) return;
  // The first deciphered bytes, read back, tell whether the passphrase was
  // probably wrong. They are plaintext: wiped after.
  SecretBuffer sample(kRandomLookingSample);
  sample.Resize(kRandomLookingSample);
  ssize_t got = fOutput.File().ReadAt(0, sample.Data(), sample.Size());
  if (got <= 0) return;
  const auto* bytes = reinterpret_cast<const uint8*>(sample.Data());
  const auto size = static_cast<size_t>(got);
  fLooksRandom = LooksRandom(bytes, size) && !has_recognised_content_type(bytes, size);
}

std::optional<Failure> FileJob::Seal() {
  status_t status = fOutput.File().Sync();
  if (status != B_OK) return Failure::Of("saving " + Quoted(fOutputName) + " to disk failed", status);

  if (fKind.outputType == OutputType::kContainerType) {
    BNodeInfo info(&fOutput.File());
    status = info.SetType(kContainerType);
    // A file system without extended attributes keeps no types at all; the
    // ".cs1" name still tells what the file is.
    if (status != B_OK && status != B_NOT_SUPPORTED)
      return Failure::Of("the type of " + Quoted(fOutputName) + " cannot be set", status);
  } else {
    // The type comes from the final name as well as the content, and goes on
    // the file itself, not on whatever its name may name by then. A type the
    // system cannot record does not undo the output.
    update_mime_info(&fOutput.File(), fOutputName.c_str());
  }
  return std::nullopt;
}

std::optional<Failure> FileJob::Publish() {
  PauseAt("enciphered");
  if (Stopped()) return Failure::Stopped();
  // A file already of that name goes to the Trash, restorable, as the new
  // one takes its name.
  BPath displaced;
  status_t status = fOutput.Publish(fOutputName.c_str(), &displaced);
  if (!fOutput.IsPublished()) {
    if (status == B_IS_A_DIRECTORY)
      return Failure::Of(Quoted(fOutputName) + " cannot be put in place: a folder has that name");
    return Failure::Of(Quoted(fOutputName) + " cannot be put in place", status);
  }
  // In place, but its name may not be on the disk yet: the input stays.
  fUnflushed = status;
  return std::nullopt;
}

std::string FileJob::Done() const {
  return Quoted(fItem.file.name) + " was " + fKind.pastParticiple + " into " + Quoted(fOutputName);
}

void FileJob::Trash(bool wanted) {
  // The output is complete and in place. The job is done; what follows only
  // decides whether the input may go to the Trash.
  bool keepInput = false;
  struct stat st;
  // A name that names nothing any more counts as changed; a look that fails
  // is reported as what it is.
  status_t status = StatOf(fItem.file.Path(), true, &st);
  if (status != B_OK && status != B_ENTRY_NOT_FOUND) {
    keepInput = true;
    ShowAlert(Done() + ", but " + Quoted(fItem.file.name) + " can no longer be examined (" +
                  StatusText(status) + "). It was left where it is.",
              B_WARNING_ALERT);
  } else if (status != B_OK || !IdentityOf(st).Unchanged(fInputIdentity)) {
    keepInput = true;
    ShowAlert(
        Done() + ", but " + Quoted(fItem.file.name) +
            " changed while it was being read, so the output may not match it. It was left where it is.",
        B_WARNING_ALERT);
  }
  if (fLooksRandom) {
    keepInput = true;
    ShowAlert(Done() + ", but the result looks like random bytes: the passphrase may be wrong. " +
                  Quoted(fItem.file.name) + " was kept.",
              B_WARNING_ALERT);
  }
  if (!wanted || keepInput) return;
  // The output's name must be on the disk before the input leaves: after a
  // crash there is then always one of the two in the folder.
  status = fUnflushed;
  BEntry input(&fItem.file, false);  // a link goes to the Trash itself, not its target
  if (status == B_OK) status = move_to_trash(&input);
  if (status != B_OK)
    ShowAlert(Done() + ", but it could not be moved to the Trash (" + StatusText(status) +
                  ") and is still in its folder.",
              B_WARNING_ALERT);
}
