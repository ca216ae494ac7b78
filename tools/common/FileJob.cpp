#include "tools/common/FileJob.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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
#include "platform/support/Translation.h"
#include "progress/JobProgress.h"
#include "progress/ProgressWindow.h"
#include "tools/common/ArchivePath.h"
#include "tools/common/BufferedInput.h"
#include "tools/common/CipherStream.h"
#include "tools/common/ContentJudgement.h"
#include "tools/common/FolderArchive.h"
#include "tools/common/JobAlerts.h"
#include "tools/common/KeyChoice.h"
#include "tools/common/OutputNames.h"
#include "tools/common/PausePoint.h"
#include "tools/common/RandomLooking.h"
#include "tools/common/RestoredFolder.h"
#include "tools/common/SelectionShare.h"

// The key material of one job. It lives on pages of its own, locked out of
// swap and left out of core dumps, and is wiped as soon as the output is
// written or the job stops, before anything is shown to the user.
struct CipherKey {
  uint8 iv[kIvLength + 1] = {};
  uint8 key[kKeyBufferSize] = {};
  Rc4State rc4;
  KeyTrialMemory trial = {};  // the keys tried on a container's start

  void Wipe() {
    SecureWipe(iv, sizeof iv);
    SecureWipe(key, sizeof key);
    rc4.Wipe();
    SecureWipe(trial.key, sizeof trial.key);
    trial.rc4.Wipe();
  }
};

namespace {

constexpr const char* kContainerType = "application/x-CipherSaber-1";
constexpr const char* kContainer2Type = "application/x-CipherSaber-2";
constexpr const char* kTooShort =
    N_("it is not a CipherSaber-1 file: it is shorter than the 10-byte IV every container starts with");
constexpr int kMaxPassphrase = kKeyBufferSize - 1 - kIvLength;
// The key schedule's passes of the format's first version.
constexpr int32_t kCipherSaber1Rounds = 1;
// The read and write bits of user, group and other; the umask still applies.
constexpr mode_t kReadWriteBits = 0666;

// stat(2) (traverse) or lstat(2) of a path, through the storage kit.
status_t StatOf(const std::string& path, bool traverse, struct stat* st) {
  BEntry entry(path.c_str(), traverse);
  if (entry.InitCheck() != B_OK) return entry.InitCheck();
  return entry.GetStat(st);
}

// A folder to encrypt: it goes into the container as a tar of itself.
bool IsFolderToArchive(const JobKind& kind, const JobItem& item) {
  struct stat st;
  return kind.ivSource == IvSource::kMadeFresh && !item.standardInput &&
         StatOf(item.file.Path(), true, &st) == B_OK && S_ISDIR(st.st_mode);
}

// A folder's container decrypted next to itself: NAME.tar.cs1 may give the
// folder NAME rather than the tar.
bool UnpacksFolder(const JobKind& kind, const JobItem& item, const JobOptions& options) {
  constexpr std::string_view kTar = ".tar";
  const std::string plain = DecryptedName(item.file.name);
  return options.unpack && kind.ivSource == IvSource::kTakenFromContainer && !item.standardInput &&
         !item.standardOutput && item.outputName.empty() && plain.size() > kTar.size() &&
         plain.ends_with(kTar);
}

// The files inside a folder that cannot be read, named before anyone types a
// passphrase: the archive would stop at the first.
std::optional<Failure> UnreadableInside(const std::vector<std::string>& unreadable) {
  if (unreadable.empty()) return std::nullopt;
  std::string names;
  for (const std::string& name : unreadable) names += (names.empty() ? "" : ", ") + Quoted(name);
  return Failure::Of(Format(
      P_("%s inside it cannot be read", "%s inside it cannot be read", unreadable.size()), names.c_str()));
}

// The output is never the input, also through links: replacing it would
// destroy the only copy.
std::optional<Failure> OutputIsInput(const entry_ref& dir, const std::string& outputName,
                                     const node_identity& input) {
  struct stat st;
  if (StatOf(dir.Path() + "/" + outputName, true, &st) != B_OK || !input.SameNode(st)) return std::nullopt;
  return Failure::Of(Format(_("its output %s is the same file (a link), which would be destroyed"),
                            Quoted(outputName).c_str()));
}

// A folder of the output's name cannot be replaced by it: said before anyone
// types a passphrase, not once the output is written.
std::optional<Failure> OutputIsFolder(const entry_ref& dir, const std::string& outputName) {
  struct stat st;
  if (outputName.empty() || StatOf(dir.Path() + "/" + outputName, true, &st) != B_OK || !S_ISDIR(st.st_mode))
    return std::nullopt;
  return Failure::Of(
      Format(_("its output %s would replace a folder of that name"), Quoted(outputName).c_str()));
}

// The output's name for the input's entry (a link's output is named after the
// link), unless the item names its output.
std::optional<Failure> OutputNameFor(const JobKind& kind, const JobItem& item, int32_t rounds,
                                     std::string* outputName, bool folder = false) {
  if (folder) {
    *outputName = DecryptedName(DecryptedName(item.file.name));  // NAME.tar.cs1 gives NAME
  } else if (!item.outputName.empty()) {
    *outputName = item.outputName;
  } else {
    BEntry entry(&item.file, false);
    BPath path(&entry);
    if (path.InitCheck() != B_OK) return Failure::Of(_("its name cannot be read"), path.InitCheck());
    const std::string leaf = path.Leaf();
    *outputName = kind.outputName(IsFolderToArchive(kind, item) ? leaf + ".tar" : leaf, rounds);
  }
  if (outputName->size() >= static_cast<size_t>(B_FILE_NAME_LENGTH))
    return Failure::Of(Format(_("the output name %s is too long"), Quoted(*outputName).c_str()),
                       B_NAME_TOO_LONG);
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

int32_t RoundsFor(const JobKind& kind, const JobItem& item, const JobOptions& options) {
  if (options.rounds > 0) return static_cast<int32_t>(options.rounds);
  return kind.ivSource == IvSource::kTakenFromContainer ? DefaultRounds(item.file.name) : 1;
}

}  // namespace

FileJob::FileJob(const JobKind& kind, const JobItem& item, const JobOptions& options,
                 const SelectionShare* selection)
    : fKind(kind),
      fItem(item),
      fRounds(RoundsFor(kind, item, options)),
      fReplace(options.replace),
      fSelection(selection),
      fUnpack(UnpacksFolder(kind, item, options)),
      fKeyPages(sizeof(CipherKey)),
      fKey(new (fKeyPages.Data()) CipherKey()) {}

FileJob::~FileJob() {
  fInput.Unset();  // a folder's archive, still being written, stops
  fKey->Wipe();
  fKey->~CipherKey();
}

std::optional<Failure> FileJob::CheckBeforeAsking() const {
  if (!fItem.refusal.empty()) return Failure::Of(fItem.refusal);
  if (fItem.standardInput) {
    if (std::optional<Failure> failure = CheckOutputFolder()) return failure;
    return fItem.standardOutput ? std::nullopt : OutputIsFolder(fItem.dir, fItem.outputName);
  }
  struct stat st;
  const std::string path = fItem.file.Path();
  if (status_t status = StatOf(path, true, &st); status != B_OK) {
    struct stat link;
    if (StatOf(path, false, &link) == B_OK && S_ISLNK(link.st_mode))
      return Failure::Of(_("it is a link to a file that does not exist"));
    return Failure::Of(status == B_ENTRY_NOT_FOUND ? _("it does not exist") : _("it cannot be examined"),
                       status);
  }
  if (S_ISDIR(st.st_mode) && fKind.ivSource == IvSource::kMadeFresh) return CheckFolderBeforeAsking();
  if (!S_ISREG(st.st_mode)) return Failure::Of(_("it is not a regular file"));
  if (fKind.ivSource == IvSource::kTakenFromContainer && st.st_size < static_cast<off_t>(kIvLength))
    return Failure::Of(_(kTooShort));
  // Said before anyone types a passphrase for nothing: a file that cannot be
  // read, and (with the folder) one where no file can be made.
  if (BFile probe; probe.SetTo(&fItem.file, B_READ_ONLY) != B_OK)
    return Failure::Of(_("it cannot be opened for reading"), probe.InitCheck());
  if (std::optional<Failure> failure = CheckOutputFolder()) return failure;
  if (fItem.standardOutput) return std::nullopt;
  std::string outputName;
  if (std::optional<Failure> failure = OutputNameFor(fKind, fItem, fRounds, &outputName, fUnpack))
    return failure;
  // An older folder of a restored folder's name goes to the Trash.
  if (std::optional<Failure> failure = fUnpack ? std::nullopt : OutputIsFolder(fItem.dir, outputName))
    return failure;
  return OutputIsInput(fItem.dir, outputName, node_identity::Of(st));
}

std::optional<Failure> FileJob::CheckFolderBeforeAsking() const {
  if (std::optional<Failure> failure = UnreadableInside(FolderArchive::Walk(fItem.file.Path()).unreadable))
    return failure;
  if (std::optional<Failure> failure = CheckOutputFolder()) return failure;
  if (fItem.standardOutput) return std::nullopt;
  std::string outputName;
  if (std::optional<Failure> failure = OutputNameFor(fKind, fItem, fRounds, &outputName)) return failure;
  return OutputIsFolder(fItem.dir, outputName);
}

std::optional<Failure> FileJob::CheckOutputFolder() const {
  if (fItem.standardOutput) return std::nullopt;
  struct stat folder;
  if (StatOf(fItem.dir.Path(), true, &folder) != B_OK)
    return Failure::Of(
        Format(_("the folder %s for its output does not exist"), Quoted(fItem.dir.Path()).c_str()));
  if (!S_ISDIR(folder.st_mode))
    return Failure::Of(Format(_("%s is not a folder"), Quoted(fItem.dir.Path()).c_str()));
  if (::faccessat(AT_FDCWD, fItem.dir.Path().c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return Failure::Of(
        Format(_("no new file can be made in the folder %s"), Quoted(fItem.dir.Path()).c_str()),
        StatusFromErrno(errno));
  if (is_in_trash(fItem.dir.Path().c_str()))
    return Failure::Of(Format(
        _("the folder %s is in the Trash; restore the file from the Trash first, or copy it elsewhere"),
        Quoted(fItem.dir.Path()).c_str()));
  return std::nullopt;
}

std::string FileJob::PlannedOutputName() const {
  std::string name;
  if (fItem.standardOutput || OutputNameFor(fKind, fItem, fRounds, &name, fUnpack)) return "";
  return name;
}

bool FileJob::LooksLikeContainer() const {
  if (fItem.standardInput) return true;  // a pipe can be read only once, by the job
  BFile input(&fItem.file, B_READ_ONLY);
  struct stat st;
  if (input.InitCheck() != B_OK || input.GetStat(&st) != B_OK || !S_ISREG(st.st_mode)) return true;
  // Marked as a container when it was written (by encrypt, or a file manager
  // that knows the type): a short one's random bytes now and then look like
  // text or a known type, and that is no reason to doubt it.
  BNodeInfo info(&input);
  char type[B_MIME_TYPE_LENGTH];
  if (info.GetType(type) == B_OK &&
      (std::strcmp(type, kContainerType) == 0 || std::strcmp(type, kContainer2Type) == 0))
    return true;
  // The file's start is not secret, but it may be the plaintext of a file
  // given by mistake: it is wiped all the same.
  SecretBuffer start(kRandomLookingSample);
  start.Resize(kRandomLookingSample);
  const ssize_t got = input.ReadAt(0, start.Data(), start.Size());
  if (got < 0) return true;
  const auto size = static_cast<size_t>(got);
  return ::LooksLikeContainer(reinterpret_cast<const uint8_t*>(start.Data()), size,
                              static_cast<off_t>(size) < st.st_size, has_recognised_content_type);
}

std::optional<Failure> FileJob::Transform(SecretBuffer passphrase, DoubtfulStart doubtful) {
  std::optional<Failure> failure = Write(std::move(passphrase), doubtful);
  if (!failure) failure = Flush();
  if (!failure) failure = Publish(TemporaryFile::FolderFlush::kNow);
  return failure;
}

std::optional<Failure> FileJob::Write(SecretBuffer passphrase, DoubtfulStart doubtful) {
  std::optional<Failure> failure = Open();
  if (!failure) failure = MakeKey(passphrase.Data());
  passphrase = SecretBuffer();  // whatever happened, the copy goes now
  if (!failure) failure = Judge(doubtful);
  if (!failure) failure = NameOutput();
  if (!failure) failure = CreateOutput();
  if (!failure) failure = Encipher();
  if (!failure) failure = SetType();
  if (!failure) PauseAt("enciphered");
  fKey->Wipe();
  fInput.Unset();  // read to its end; a selection holds many jobs until they are flushed
  return failure;
}

std::optional<Failure> FileJob::PublishUnflushed() { return Publish(TemporaryFile::FolderFlush::kByCaller); }

std::optional<Failure> FileJob::Open() {
  if (fItem.standardInput) return OpenStandardInput();
  if (IsFolderToArchive(fKind, fItem)) return OpenFolder();
  // Read-only: a file we may not change can still be enciphered.
  status_t status = fInput.SetTo(&fItem.file, B_READ_ONLY);
  if (status != B_OK) return Failure::Of(_("it cannot be opened for reading"), status);
  // Only regular files, judged by what was opened: a name swapped for a pipe
  // or a device after the first look is caught here.
  struct stat st;
  status = fInput.GetStat(&st);
  if (status != B_OK) return Failure::Of(_("it cannot be examined"), status);
  if (!S_ISREG(st.st_mode)) return Failure::Of(_("it is not a regular file"));
  fInputIdentity = node_identity::Of(st);
  fInputGroup = st.st_gid;
  if (fKind.ivSource == IvSource::kTakenFromContainer && st.st_size < static_cast<off_t>(kIvLength))
    return Failure::Of(_(kTooShort));
  return std::nullopt;
}

std::optional<Failure> FileJob::MakeKey(const char* passphrase) {
  if (fKind.ivSource == IvSource::kMadeFresh) {
    errno = 0;
    if (!MakeIv(fKey->iv))
      return Failure::Of(_("no random bytes could be had for its IV"), StatusFromErrno(errno));
  } else if (fStart != nullptr) {
    if (fStart->Size() < kIvLength) return Failure::Of(_(kTooShort));
    std::memcpy(fKey->iv, fStart->Data(), kIvLength);
    fKey->iv[kIvLength] = 0;
  } else {
    ssize_t n = fInput.Read(fKey->iv, kIvLength);  // carries on over short reads
    if (n < 0) return Failure::Of(_("reading it failed"), static_cast<status_t>(n));
    if (n != kIvLength) return Failure::Of(_(kTooShort));
    fKey->iv[kIvLength] = 0;
  }
  // The standard key decides the limit: the passphrase and all ten IV bytes.
  int32 keyLength = ::MakeKey(passphrase, fKey->iv, fKey->key);
  if (keyLength == kKeyTooLong)
    return Failure::Of(Format(P_("the passphrase is too long: it may have at most %d byte",
                                 "the passphrase is too long: it may have at most %d bytes", kMaxPassphrase),
                              kMaxPassphrase));
  if (keyLength <= 0) return Failure::Of(_("the passphrase and the IV give no key"));
  if (fKind.ivSource == IvSource::kTakenFromContainer) {
    if (std::optional<Failure> failure = ChooseContainerKey(passphrase)) return failure;
  } else {
    fKey->rc4.SetKey(fKey->key, keyLength, fRounds);
  }
  SecureWipe(fKey->key, sizeof fKey->key);
  return std::nullopt;
}

std::optional<Failure> FileJob::ChooseContainerKey(const char* passphrase) {
  // The start of the ciphertext, deciphered into memory under each key the
  // IV allows: what decides the key, and whether the passphrase looks right,
  // before anything is written. Both copies are wiped after. Standard input's
  // start was read once, ahead, and stays for the stream.
  SecretBuffer cipherStart;
  const uint8_t* cipher = nullptr;
  size_t read = 0;
  bool cutShort = false;
  if (fStart != nullptr) {
    cipher = fStart->Data() + kIvLength;
    read = fStart->Size() - kIvLength;
    cutShort = !fStart->Ended();
  } else {
    const off_t body = fInputIdentity.size - static_cast<off_t>(kIvLength);
    const size_t size = static_cast<size_t>(std::min<off_t>(body, static_cast<off_t>(kRandomLookingSample)));
    cipherStart.Reserve(size);  // its memory even when empty: the trials copy from it
    cipherStart.Resize(size);
    const ssize_t got = fInput.ReadAt(kIvLength, cipherStart.Data(), size);
    if (got < 0) return Failure::Of(_("reading it failed"), static_cast<status_t>(got));
    cipher = reinterpret_cast<const uint8_t*>(cipherStart.Data());
    read = static_cast<size_t>(got);
    cutShort = static_cast<off_t>(read) < body;
  }
  SecretBuffer plainStart(read);
  plainStart.Resize(read);
  uint8_t* plain = reinterpret_cast<uint8_t*>(plainStart.Data());
  const KeyChoice choice = ChooseKey({passphrase, fKey->iv, fRounds, cipher, read, cutShort}, fKey->trial,
                                     plain, has_recognised_content_type);
  fStartPlausible = choice.plausible;
  fStartIsTar = StartsLikeTar(plain, read);
  // Not plausible: perhaps the passphrase is right and the rounds are not,
  // under the other count in use (a misnamed file, a pipe with no name). Only
  // strong evidence names them: a chance match would send the user to write
  // noise under those rounds.
  for (const int32_t other : {kCipherSaber1Rounds, kCipherSaber2Rounds}) {
    if (choice.plausible || other == fRounds) continue;
    if (ChooseKey({passphrase, fKey->iv, other, cipher, read, cutShort}, fKey->trial, plain,
                  has_recognised_content_type)
            .plausible &&
        StronglyPlausible(plain, read, cutShort, has_recognised_content_type)) {
      fOtherRounds = other;
      break;
    }
  }
  const int32 keyLength = ::MakeKey(passphrase, fKey->iv, fKey->key, choice.rule);
  if (keyLength <= 0) return Failure::Of(_("the passphrase and the IV give no key"));
  fKey->rc4.SetKey(fKey->key, keyLength, fRounds);
  SecureWipe(fKey->trial.key, sizeof fKey->trial.key);
  fKey->trial.rc4.Wipe();
  return std::nullopt;
}

std::optional<Failure> FileJob::Judge(DoubtfulStart doubtful) {
  if (fStartPlausible) return std::nullopt;
  if (doubtful == DoubtfulStart::kHoldBack && fOtherRounds == kCipherSaber1Rounds)
    return Failure::Of(_("it opens as CipherSaber-1: use --rounds 1"));
  if (doubtful == DoubtfulStart::kHoldBack && fOtherRounds == kCipherSaber2Rounds)
    return Failure::Of(_("it opens as CipherSaber-2 with 20 rounds: use --rounds 20"));
  if (doubtful == DoubtfulStart::kHoldBack) return Failure::WrongPassphrase();
  // Written as the user insists; the container stays, and a warning says why.
  fLooksRandom = true;
  return std::nullopt;
}

// The folder variant of Open: its tar, read as it is made.
std::optional<Failure> FileJob::OpenFolder() {
  const std::string path = fItem.file.Path();
  struct stat st;
  if (status_t status = StatOf(path, true, &st); status != B_OK)
    return Failure::Of(_("it cannot be examined"), status);
  fInputIdentity = node_identity::Of(st);
  fInputGroup = st.st_gid;
  fFolderPermissions = st.st_mode & 0777;
  FolderArchive::Survey survey = FolderArchive::Walk(path);
  if (std::optional<Failure> failure = UnreadableInside(survey.unreadable)) return failure;
  fArchiveSize = survey.archiveSize;
  fArchive = std::make_unique<FolderArchive>();
  int readEnd = -1;
  status_t status = fArchive->Start(path, &readEnd);
  if (status == B_OK) {
    status = fInput.SetToDescriptor(readEnd, B_READ_ONLY);
    ::close(readEnd);
  }
  if (status != B_OK) return Failure::Of(_("the system could not start the work"), status);
  return std::nullopt;
}

// The pipe variant of Open: any length, read as it comes; its size is known
// only when the shell redirected a file.
std::optional<Failure> FileJob::OpenStandardInput() {
  status_t status = fInput.SetToDescriptor(STDIN_FILENO, B_READ_ONLY);
  if (status != B_OK) return Failure::Of(_("standard input cannot be read"), status);
  struct stat st;
  if (fInput.GetStat(&st) == B_OK && S_ISREG(st.st_mode)) fInputIdentity.size = st.st_size;
  if (fKind.ivSource != IvSource::kTakenFromContainer) return std::nullopt;
  // Its start, judged before anything is written, whichever passphrase is
  // tried; the stream goes on after it.
  BufferedInput& start = BufferedInput::StandardInput(kIvLength + kRandomLookingSample);
  if (status = start.Fill(); status != B_OK) {
    if (Stopped()) return Failure::Stopped();  // a quit signal ended the wait for it
    return Failure::Of(_("reading it failed"), status);
  }
  fStart = &start;
  return std::nullopt;
}

std::optional<Failure> FileJob::NameOutput() {
  if (fItem.standardOutput) {
    if (!fItem.outputDevice.empty())
      fOutputName = fItem.outputDevice;
    else if (fItem.outputDescriptor != STDOUT_FILENO)
      fOutputName = "/dev/fd/" + std::to_string(fItem.outputDescriptor);
    else
      fOutputName = _("standard output");
    return std::nullopt;
  }
  // A folder's container that holds no tar after all gives its NAME.tar.
  if (fUnpack && fStartIsTar) fRestored = std::make_unique<RestoredFolder>();
  return OutputNameFor(fKind, fItem, fRounds, &fOutputName, fRestored != nullptr);
}

// The pipe variant of CreateOutput: the bytes go out as they are enciphered;
// there is nothing to seal or publish.
std::optional<Failure> FileJob::OpenStandardOutput() {
  int fd = fItem.outputDescriptor;
  if (!fItem.outputDevice.empty()) {
    std::optional<Failure> failure = OpenOutputDevice(&fd);
    if (failure) return failure;
  }
  // A container is binary: on a terminal it is noise that can drive it.
  const bool terminal = fKind.outputType == OutputType::kContainerType && ::isatty(fd);
  status_t status = terminal ? B_OK : fStandardOutput.SetToDescriptor(fd, B_WRITE_ONLY);
  if (fd != fItem.outputDescriptor) ::close(fd);
  if (terminal)
    return Failure::Of(Format(_("its output %s is a terminal: send the container to a file or a pipe"),
                              Quoted(fOutputName).c_str()));
  if (status != B_OK) {
    if (fItem.outputDevice.empty() && fd == STDOUT_FILENO)
      return Failure::Of(_("standard output cannot be written"), status);
    return Failure::Of(Format(_("its output %s cannot be opened for writing"), Quoted(fOutputName).c_str()),
                       status);
  }
  return std::nullopt;
}

// A device, FIFO or socket that -o names, opened for writing in place. A FIFO
// without a reader is waited for, as a shell's redirection waits, but a quit
// signal ends the wait.
std::optional<Failure> FileJob::OpenOutputDevice(int* fd) {
  const std::string& path = fItem.outputDevice;
  const std::string cannot = Format(_("its output %s cannot be opened for writing"), Quoted(path).c_str());
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return Failure::Of(cannot, StatusFromErrno(errno));
  if (S_ISSOCK(st.st_mode)) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return Failure::Of(cannot, B_NAME_TOO_LONG);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    *fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (*fd < 0) return Failure::Of(cannot, StatusFromErrno(errno));
    if (::connect(*fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      const status_t status = StatusFromErrno(errno);
      ::close(*fd);
      return Failure::Of(cannot, status);
    }
    return std::nullopt;
  }
  for (;;) {
    // Not through a link put there since the look, and never a file: a
    // regular file written in place would be torn on any failure.
    *fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (*fd >= 0 || errno != ENXIO || !S_ISFIFO(st.st_mode)) break;
    if (Stopped()) return Failure::Stopped();
    ::usleep(20 * 1000);  // a FIFO's writer cannot be told when a reader comes
  }
  if (*fd < 0) return Failure::Of(cannot, StatusFromErrno(errno));
  if (::fstat(*fd, &st) != 0 || !(S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
    ::close(*fd);
    return Failure::Of(cannot, B_BAD_TYPE);
  }
  const int flags = ::fcntl(*fd, F_GETFL);
  if (flags >= 0) ::fcntl(*fd, F_SETFL, flags & ~O_NONBLOCK);
  return std::nullopt;
}

BFile& FileJob::OutputFile() {
  if (fRestored) return fRestored->Stream();
  return fItem.standardOutput ? fStandardOutput : fOutput.File();
}

std::optional<Failure> FileJob::CreateOutput() {
  if (fItem.standardOutput) return OpenStandardOutput();
  status_t status = fFolder.SetTo(&fItem.dir);
  if (status != B_OK)
    return Failure::Of(Format(_("the folder %s cannot be opened"), Quoted(fItem.dir.Path()).c_str()), status);

  // Again on what was opened: a link may have been made meanwhile.
  if (std::optional<Failure> failure = OutputIsInput(fItem.dir, fOutputName, fInputIdentity)) return failure;

  // The container is no easier to read than its input, and a plain file no
  // easier than its container: the input's read and write bits, less the umask.
  mode_t inputPermissions = fArchive ? fFolderPermissions : 0600;
  if (!fArchive && fInput.GetPermissions(&inputPermissions) != B_OK) inputPermissions = 0600;
  const mode_t mode = kReadWriteBits & inputPermissions & ~CurrentUmask();
  if (fRestored) {
    // The folder no easier to enter than its container is to read.
    const mode_t top = 0700 | (inputPermissions & 040 ? 070 : 0) | (inputPermissions & 004 ? 007 : 0);
    status = fRestored->Create(&fFolder, CurrentUmask(), top,
                               fSelection != nullptr ? &fSelection->sweeps : nullptr);
    if (status != B_OK)
      return Failure::Of(
          Format(_("no new folder can be made in the folder %s"), Quoted(fItem.dir.Path()).c_str()), status);
    return std::nullopt;
  }

  // A new file under a name no one else uses, so that an existing output is
  // only ever replaced by a complete one, and nothing of a failed run stays.
  status = fOutput.SetTo(&fFolder, mode, fSelection != nullptr ? &fSelection->sweeps : nullptr);
  // Nor readable by another group than the input's (a setgid folder's).
  if (status == B_OK) status = fOutput.KeepGroup(fInputGroup);
  if (status != B_OK)
    return Failure::Of(
        Format(_("no new file can be made in the folder %s"), Quoted(fItem.dir.Path()).c_str()), status);
  return std::nullopt;
}

std::optional<Failure> FileJob::Encipher() {
  const std::string writing = Format(_("writing %s failed"), Quoted(fOutputName).c_str());
  if (fKind.ivSource == IvSource::kMadeFresh) {
    ssize_t n = OutputFile().Write(fKey->iv, kIvLength);
    if (n < 0) return Failure::Of(writing, static_cast<status_t>(n));
  }
  StreamResult stream{StreamEnd::kNotStarted, B_OK};
  if (fSelection != nullptr) {
    stream = WriteBufferedStart(fSelection->progress);
    if (stream.end == StreamEnd::kComplete)
      stream = RunCipherStream(fInput, OutputFile(), fKey->rc4, fSelection->progress, fSelection->jobsAtOnce);
  } else {
    JobProgress progress;
    progress.SetTotal(static_cast<uint64_t>(fArchive ? fArchiveSize : fInputIdentity.size));
    // Shown only when the stream runs longer than about half a second.
    // The title is whole already, in the user's language: no name to add.
    const std::string title = Format(_(fKind.progressTitle), fItem.file.name.c_str());
    ProgressWindow window(title.c_str(), nullptr, progress);
    stream = WriteBufferedStart(progress);
    if (stream.end == StreamEnd::kComplete)
      stream = RunCipherStream(fInput, OutputFile(), fKey->rc4, progress);
    progress.Finish();
  }
  if (fRestored) {
    const FolderRestore::Result restored = fRestored->Complete();
    if (stream.end == StreamEnd::kComplete && !restored.problem.empty()) return Failure::Of(restored.problem);
    if (stream.end == StreamEnd::kComplete && restored.status != B_OK)
      return Failure::Of(writing, restored.status);
    // The restore stopped at a hostile entry, and the stream found no reader.
    if (stream.end == StreamEnd::kWriteFailed && !restored.problem.empty())
      return Failure::Of(restored.problem);
    if (stream.end == StreamEnd::kWriteFailed && restored.status != B_OK)
      return Failure::Of(writing, restored.status);
  }
  if (fArchive) {
    // Closed first, so that an archive still being written stops.
    fInput.Unset();
    const status_t archived = fArchive->Finish();
    if (archived != B_OK && (stream.end == StreamEnd::kComplete || stream.end == StreamEnd::kReadFailed))
      return Failure::Of(_("reading it failed"), archived);
  }
  switch (stream.end) {
    case StreamEnd::kComplete:
      return std::nullopt;
    case StreamEnd::kReadFailed:
      return Failure::Of(_("reading it failed"), stream.status);
    case StreamEnd::kWriteFailed:
      return Failure::Of(writing, stream.status);
    case StreamEnd::kStopped:
      return Failure::Stopped();
    case StreamEnd::kNotStarted:
      break;
  }
  return Failure::Of(_("the system could not start the work"), stream.status);
}

// Standard input's start, read ahead for the judgement, deciphered and
// written before the stream reads on from the descriptor.
StreamResult FileJob::WriteBufferedStart(JobProgress& progress) {
  if (fStart == nullptr || fStart->Size() <= kIvLength) return {StreamEnd::kComplete, B_OK};
  const size_t size = fStart->Size() - kIvLength;
  SecretBuffer plain(size);
  plain.Assign({reinterpret_cast<const char*>(fStart->Data()) + kIvLength, size});
  fKey->rc4.CryptBytes(reinterpret_cast<uint8_t*>(plain.Data()), size);
  const ssize_t written = OutputFile().Write(plain.Data(), size);
  if (written < 0) return {StreamEnd::kWriteFailed, static_cast<status_t>(written)};
  progress.Advance(size + kIvLength);
  return {StreamEnd::kComplete, B_OK};
}

// The type goes on before the flush, so that it reaches the disk with the bytes.
std::optional<Failure> FileJob::SetType() {
  if (fItem.standardOutput || fRestored) return std::nullopt;
  if (fKind.outputType == OutputType::kContainerType) {
    BNodeInfo info(&fOutput.File());
    const status_t status = info.SetType(fRounds > 1 ? kContainer2Type : kContainerType);
    // A file system without extended attributes keeps no types at all; the
    // ".cs1" name still tells what the file is.
    if (status != B_OK && status != B_NOT_SUPPORTED)
      return Failure::Of(Format(_("the type of %s cannot be set"), Quoted(fOutputName).c_str()), status);
  } else {
    // The type comes from the final name as well as the content, and goes on
    // the file itself, not on whatever its name may name by then. A type the
    // system cannot record does not undo the output.
    update_mime_info(&fOutput.File(), fOutputName.c_str());
  }
  return std::nullopt;
}

std::optional<Failure> FileJob::Flush() {
  if (fItem.standardOutput || fRestored) return std::nullopt;  // a restored folder is flushed as it is made
  const status_t status = fOutput.File().Sync();
  if (status != B_OK)
    return Failure::Of(Format(_("saving %s to disk failed"), Quoted(fOutputName).c_str()), status);
  return std::nullopt;
}

std::optional<Failure> FileJob::Publish(TemporaryFile::FolderFlush flush) {
  if (Stopped()) return Failure::Stopped();
  if (fItem.standardOutput) return std::nullopt;
  // A file already of that name goes to the Trash, restorable, as the new
  // one takes its name; asked to replace it, the new one takes its place.
  BPath displaced;
  // An older entry of a folder's name goes to the Trash even with --replace:
  // a folder is never deleted. A restored folder flushes its own folder.
  status_t status = fRestored  ? fRestored->Publish(fOutputName.c_str(), &displaced)
                    : fReplace ? fOutput.Replace(fOutputName.c_str(), flush)
                               : fOutput.Publish(fOutputName.c_str(), &displaced, flush);
  if (fRestored ? !fRestored->IsPublished() : !fOutput.IsPublished()) {
    if (status == B_IS_A_DIRECTORY)
      return Failure::Of(
          Format(_("%s cannot be put in place: a folder has that name"), Quoted(fOutputName).c_str()));
    return Failure::Of(Format(_("%s cannot be put in place"), Quoted(fOutputName).c_str()), status);
  }
  // In place, but its name may not be on the disk yet: the input stays.
  fUnflushed = status;
  if (displaced.InitCheck() == B_OK && displaced.Path() != nullptr) fDisplaced = displaced.Path();
  return std::nullopt;
}

std::vector<TrashWarning> FileJob::Trash(bool wanted) {
  std::vector<TrashWarning> warnings;
  // A pipe at either end: nothing named to check against, or to move.
  if (fItem.standardInput || fItem.standardOutput) return warnings;
  // The output is complete and in place. The job is done; what follows only
  // decides whether the input may go to the Trash.
  bool keepInput = false;
  struct stat st;
  // A name that names nothing any more counts as changed; a look that fails
  // is reported as what it is.
  status_t status = StatOf(fItem.file.Path(), true, &st);
  if (status != B_OK && status != B_ENTRY_NOT_FOUND) {
    keepInput = true;
    warnings.push_back({TrashWarning::Why::kCannotExamine, status});
  } else if (status != B_OK || !fInputIdentity.Matches(st)) {
    keepInput = true;
    warnings.push_back({TrashWarning::Why::kChanged});
  }
  if (fLooksRandom) {
    keepInput = true;
    warnings.push_back({TrashWarning::Why::kLooksRandom});
  }
  if (wanted && !keepInput) {
    // The output's name must be on the disk before the input leaves: after a
    // crash there is then always one of the two in the folder.
    status = fUnflushed;
    BEntry input(&fItem.file, false);  // a link goes to the Trash itself, not its target
    // Only the file that was read: checked again on its folder right before
    // the move, and what moved checked after (put back when it is another).
    if (status == B_OK) status = move_to_trash(&input, fInputIdentity);
    if (status == B_ENTRY_CHANGED)
      warnings.push_back({TrashWarning::Why::kChanged});
    else if (status != B_OK)
      warnings.push_back({TrashWarning::Why::kNotMoved, status});
  }
  return warnings;
}
