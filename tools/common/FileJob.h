// The job on one file, as its steps: open the input, make the key, name the
// output, create it, encipher into it, judge what came out, seal it, publish
// it under its name, and finally move the input to the Trash.
//
// The output is written to a new unnamed file in its folder, flushed to disk
// and given its name only once complete. On any failure nothing of it stays,
// an existing output and the input stay as they were, and the failure says
// what went wrong and why; the caller shows it.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "platform/storage/BDirectory.h"
#include "platform/storage/BFile.h"
#include "platform/storage/BPath.h"
#include "platform/storage/TemporaryFile.h"
#include "platform/support/SecretBuffer.h"
#include "tools/common/Failure.h"
#include "tools/common/JobKind.h"
#include "tools/common/JobRequest.h"

struct CipherKey;
class JobProgress;

// The file a name stands for (through links), as far as the job needs to know
// it again: the same node, neither grown, shrunk nor written since.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec modified = {};

  bool SameNode(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
  bool Unchanged(const FileIdentity& other) const;
};

class FileJob {
 public:
  // selection: the progress of a run over several files, which this job adds
  // its bytes to and stops with; its window belongs to the run. Null: the
  // job has its own, and its own window.
  FileJob(const JobKind& kind, const JobItem& item, JobProgress* selection = nullptr);
  ~FileJob();
  FileJob(const FileJob&) = delete;
  FileJob& operator=(const FileJob&) = delete;

  // The checks that need no passphrase, made before anyone is asked so that
  // nobody types one for nothing. The steps make them again on what they
  // open: the file may change meanwhile.
  [[nodiscard]] std::optional<Failure> CheckBeforeAsking() const;

  // Every step up to a complete output under its name. Takes over the
  // passphrase copy and releases it, blanked, once the key is made; whatever
  // the ending, the key material is wiped when it returns.
  [[nodiscard]] std::optional<Failure> Transform(char* passphrase);

  // The last step, once the output is in place: moves the input to the Trash
  // when wanted and it is safe to. Returns the warnings to show, one sentence
  // each: why the input stayed, or that the passphrase looks wrong.
  [[nodiscard]] std::vector<std::string> Trash(bool wanted);

  const std::string& OutputName() const { return fOutputName; }
  // The name of an older file the output displaced into the Trash, or empty.
  const std::string& Displaced() const { return fDisplaced; }

 private:
  // The steps, in order.
  [[nodiscard]] std::optional<Failure> Open();
  [[nodiscard]] std::optional<Failure> MakeKey(const char* passphrase);
  [[nodiscard]] std::optional<Failure> NameOutput();
  [[nodiscard]] std::optional<Failure> CreateOutput();
  [[nodiscard]] std::optional<Failure> Encipher();
  void Judge();
  [[nodiscard]] std::optional<Failure> Seal();
  [[nodiscard]] std::optional<Failure> Publish();

  std::string Done() const;

  const JobKind& fKind;
  const JobItem& fItem;
  JobProgress* fSelection;
  BFile fInput;
  FileIdentity fInputIdentity;
  SecretBuffer fKeyPages;  // holds fKey: locked, left out of core dumps
  CipherKey* fKey;
  std::string fOutputName;
  std::string fDisplaced;
  BDirectory fFolder;
  TemporaryFile fOutput;
  // The first deciphered bytes pass for random ones and carry no type the
  // system knows: what a wrong passphrase gives.
  bool fLooksRandom = false;
  // The output has its name, but the folder could not be flushed: why, or B_OK.
  status_t fUnflushed = B_OK;
};
