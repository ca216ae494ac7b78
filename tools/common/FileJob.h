// The job on one file, as its steps: open the input, make the key, judge the
// deciphered start, name the output, create it, encipher into it, seal it,
// publish it under its name, and finally move the input to the Trash and say
// what moved.
//
// The output is written to a new unnamed file in its folder, flushed to disk
// and given its name only once complete. On any failure nothing of it stays,
// an existing output and the input stay as they were, and the failure says
// what went wrong and why; the caller shows it.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/storage/BDirectory.h"
#include "platform/storage/BFile.h"
#include "platform/storage/BPath.h"
#include "platform/storage/MoveToTrash.h"
#include "platform/storage/TemporaryFile.h"
#include "platform/support/SecretBuffer.h"
#include "tools/common/CipherStream.h"
#include "tools/common/Failure.h"
#include "tools/common/JobKind.h"
#include "tools/common/JobRequest.h"
#include "tools/common/TrashWarning.h"

struct CipherKey;
class BufferedInput;
class FolderArchive;
class RestoredFolder;
class JobProgress;
struct SelectionShare;

// What a decrypt does with a start that looks like a wrong passphrase.
enum class DoubtfulStart {
  kHoldBack,    // write nothing: Transform fails with Failure::WrongPassphrase()
  kWriteAnyway  // the user insists: write it, keep the container and warn
};

class FileJob {
 public:
  // selection: what the jobs of a run over several files share; the
  // progress window belongs to the run. Null: the job has its own progress,
  // and its own window.
  FileJob(const JobKind& kind, const JobItem& item, const JobOptions& options,
          const SelectionShare* selection = nullptr);
  ~FileJob();
  FileJob(const FileJob&) = delete;
  FileJob& operator=(const FileJob&) = delete;

  // The checks that need no passphrase, made before anyone is asked so that
  // nobody types one for nothing. The steps make them again on what they
  // open: the file may change meanwhile.
  [[nodiscard]] std::optional<Failure> CheckBeforeAsking() const;

  // Whether the input's bytes could be a container: not a recognised type,
  // not text, not far from random (ContentJudgement.h). An input that cannot
  // be read passes: the steps then say why.
  bool LooksLikeContainer() const;

  // The name the output will take in its folder; empty when it goes to
  // standard output or cannot be named.
  std::string PlannedOutputName() const;

  // Every step up to a complete output under its name. Takes over the
  // passphrase and releases it, wiped, once the key is made; whatever the
  // ending, the key material is wiped when it returns.
  [[nodiscard]] std::optional<Failure> Transform(SecretBuffer passphrase,
                                                 DoubtfulStart doubtful = DoubtfulStart::kHoldBack);

  // The same steps for a selection that pays for the disk once for many
  // outputs. Write: every step up to a complete output, neither on the disk
  // nor named yet (the input closed, the key wiped). Flush: its bytes and
  // type on the disk. PublishUnflushed: its name, with the folder not yet
  // flushed; the caller flushes Folder() once for all the outputs it named
  // there and says how that went with FolderFlushed, before Trash.
  [[nodiscard]] std::optional<Failure> Write(SecretBuffer passphrase, DoubtfulStart doubtful);
  [[nodiscard]] std::optional<Failure> Flush();
  [[nodiscard]] std::optional<Failure> PublishUnflushed();
  BDirectory& Folder() { return fFolder; }
  void FolderFlushed(status_t status) { fUnflushed = status; }

  // The last step, once the output is in place: moves the input to the Trash
  // when wanted and it is safe to. Returns why it did not, or what else must
  // be said of the input (TrashWarning.h): the caller words it.
  [[nodiscard]] std::vector<TrashWarning> Trash(bool wanted);
  // Whether an older file of the output's name went to the Trash.
  bool DisplacedOlder() const { return !fDisplaced.empty(); }

  const std::string& OutputName() const { return fOutputName; }

 private:
  // The steps, in order.
  [[nodiscard]] std::optional<Failure> Open();
  [[nodiscard]] std::optional<Failure> OpenStandardInput();
  [[nodiscard]] std::optional<Failure> OpenFolder();
  [[nodiscard]] std::optional<Failure> MakeKey(const char* passphrase);
  [[nodiscard]] std::optional<Failure> Judge(DoubtfulStart doubtful);
  [[nodiscard]] std::optional<Failure> NameOutput();
  [[nodiscard]] std::optional<Failure> CreateOutput();
  [[nodiscard]] std::optional<Failure> OpenStandardOutput();
  [[nodiscard]] std::optional<Failure> OpenOutputDevice(int* fd);
  [[nodiscard]] std::optional<Failure> Encipher();
  StreamResult WriteBufferedStart(JobProgress& progress);
  [[nodiscard]] std::optional<Failure> SetType();
  [[nodiscard]] std::optional<Failure> Publish(TemporaryFile::FolderFlush flush);

  [[nodiscard]] std::optional<Failure> CheckOutputFolder() const;
  [[nodiscard]] std::optional<Failure> CheckFolderBeforeAsking() const;
  // Where Encipher writes: the new file, or standard output.
  BFile& OutputFile();
  // The key's make and the judgement of the start, for a container.
  [[nodiscard]] std::optional<Failure> ChooseContainerKey(const char* passphrase);

  const JobKind& fKind;
  const JobItem& fItem;
  // Passes of the key schedule: as asked, or what the input's name implies.
  const int32_t fRounds;
  const bool fReplace;  // an older output is replaced, not displaced
  const SelectionShare* const fSelection;
  BFile fInput;
  // Standard input's start, read ahead, when it is decrypted; else null.
  BufferedInput* fStart = nullptr;
  // A folder's tar, made as the stream reads it; null for a file.
  std::unique_ptr<FolderArchive> fArchive;
  // Decrypt: the container is a folder's (NAME.tar.cs1, its output next to
  // it) and, once its start is deciphered, holds a tar: the folder is
  // restored instead of the tar written.
  const bool fUnpack;
  bool fStartIsTar = false;
  std::unique_ptr<RestoredFolder> fRestored;
  off_t fArchiveSize = 0;
  mode_t fFolderPermissions = 0;
  node_identity fInputIdentity;  // the input as it was read
  gid_t fInputGroup = 0;
  SecretBuffer fKeyPages;  // holds fKey: locked, left out of core dumps
  CipherKey* fKey;
  std::string fOutputName;
  BDirectory fFolder;
  TemporaryFile fOutput;
  BFile fStandardOutput;
  // The deciphered start is plausible plaintext under the key taken.
  bool fStartPlausible = true;
  // When it is not: the other usual rounds under which it is, or 0.
  int32_t fOtherRounds = 0;
  // Written although the start looked like a wrong passphrase.
  bool fLooksRandom = false;
  // Where an older file of the output's name went in the Trash; empty: none.
  std::string fDisplaced;
  // The output has its name, but the folder could not be flushed: why, or B_OK.
  status_t fUnflushed = B_OK;
};
