#include "tools/common/RunJob.h"

#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "passphrase/PassphraseRequest.h"
#include "passphrase/PasswordWindow.h"
#include "platform/app/QuitSignal.h"
#include "platform/interface/BAlert.h"
#include "platform/interface/WindowSystem.h"
#include "platform/storage/BDirectory.h"
#include "platform/storage/BEntry.h"
#include "platform/storage/FolderSweeps.h"
#include "platform/support/Errors.h"
#include "platform/support/Translation.h"
#include "progress/JobProgress.h"
#include "progress/ProgressText.h"
#include "progress/ProgressWindow.h"
#include "settings/PrefsClass.h"
#include "tools/common/FileJob.h"
#include "tools/common/FolderArchive.h"
#include "tools/common/JobAlerts.h"
#include "tools/common/PassphraseSource.h"
#include "tools/common/PausePoint.h"
#include "tools/common/SelectionShare.h"
#include "tools/common/SelectionSummary.h"
#include "tools/common/StandardErrorLine.h"

namespace {

constexpr const char* kSettingsFile = "VaultPair";
// Above the entry when the window asks again.
constexpr const char* kWrongPassphraseText = N_("The passphrase seems to be wrong.");
// After it: where the same passphrase again leads.
constexpr const char* kSameAgainText = N_("The same one again would most likely give only random bytes.");

std::string AskingAgainText(const std::string& why) { return why + " " + _(kSameAgainText); }

// The Trash decision of this run: the remembered box, or what the run was told.
class TrashDecision {
 public:
  // The settings file is opened only when this run follows the box.
  TrashDecision(const JobKind& kind, TrashChoice choice) : fKind(kind), fChoice(choice) {
    if (fChoice != TrashChoice::kRemembered) return;
    fSettings.emplace("", kSettingsFile);
    fSettings->ReadBool(fKind.settingsKey, &fBox, false);
  }
  // What the window's box starts as.
  bool Preset() const {
    return fChoice == TrashChoice::kTrash || (fChoice == TrashChoice::kRemembered && fBox);
  }
  // Whether the input goes, given the box as the user left it.
  bool Wanted(bool box) const {
    return fChoice == TrashChoice::kRemembered ? box : fChoice == TrashChoice::kTrash;
  }
  // Stores the box again, only when this run follows it.
  void Remember(bool box) {
    if (fSettings) fSettings->WriteBool(fKind.settingsKey, box);
  }

 private:
  const JobKind& fKind;
  TrashChoice fChoice;
  std::optional<PrefsClass> fSettings;
  bool fBox = false;
};

// A failure's alert was shown: a quit signal that closed it ends the run as
// stopped by that signal (nothing was written either way).
JobResult FailedAfterAlert() {
  return quit_signal_received() != 0 ? JobResult::kInterrupted : JobResult::kFailed;
}

JobResult Ended(const JobKind& kind, const JobItem& item, const Failure& failure) {
  if (failure.IsStop()) return quit_signal_received() != 0 ? JobResult::kInterrupted : JobResult::kCancelled;
  ShowAlert(FailureText(kind, item.file.name, failure), B_STOP_ALERT);
  if (quit_signal_received() != 0) return JobResult::kInterrupted;  // the signal closed the alert
  return failure.IsWrongPassphrase() ? JobResult::kWrongPassphrase : JobResult::kFailed;
}

// The answer that says nobody gave a passphrase: a quit signal, nobody to ask
// (no display and no terminal: the job was not done, and the line on standard
// error says why), or the user said no.
JobResult NoPassphrase() {
  if (quit_signal_received() != 0) return JobResult::kInterrupted;
  return CurrentWindowSystem().Name() == "none" ? JobResult::kFailed : JobResult::kCancelled;
}

// The passphrase a run was given instead of asking for it (--passphrase-fd,
// --passphrase-file): read once, for all of its files, in locked memory.
class GivenPassphrase {
 public:
  // False, after its line on standard error, when the source gives none.
  bool Read(const PassphraseSource& source) {
    PassphraseReading reading = ReadPassphrase(source, &fPassphrase);
    // A quit signal ended the wait: the status says so.
    if (quit_signal_received() != 0) return false;
    for (const std::string& warning : reading.warnings) ReportOnStandardError(warning);
    if (!reading.problem.empty())
      ReportOnStandardError(Format(_("%s. Nothing was changed."), reading.problem.c_str()));
    return reading.problem.empty();
  }
  // The answer the window would give, the box as preset.
  PassphraseAnswer Answer(bool trash) const { return {fPassphrase.Copy(), trash}; }

 private:
  SecretBuffer fPassphrase;
};

// A file that does not look like a container is questioned before anyone
// types a passphrase for it: decrypting text gives only noise. Says how the
// run ends when it does not go on.
std::optional<JobResult> QuestionUnlikelyContainer(const JobKind& kind, const JobItem& item,
                                                   const JobOptions& options, const FileJob& job) {
  if (kind.ivSource != IvSource::kTakenFromContainer || options.force || job.LooksLikeContainer())
    return std::nullopt;
  if (options.batch)
    return Ended(kind, item,
                 Failure::Of(_("it does not look like an encrypted file (its bytes are not random)")));
  const std::string text = Format(
      _("%s does not look like an encrypted file: decrypting it would most likely give only random bytes."),
      Quoted(item.file.name).c_str());
  PauseAt("alert");
  ReportOnStandardError(text);
  // The last button is the default one, and closing the alert chooses it.
  auto* alert = new BAlert("", text.c_str(), _("Decrypt Anyway"), _("Cancel"), nullptr, B_WIDTH_AS_USUAL,
                           B_WARNING_ALERT);
  if (alert->Go() == 0 && quit_signal_received() == 0) return std::nullopt;
  if (quit_signal_received() != 0) return JobResult::kInterrupted;
  // Nobody could answer (no display, no terminal): the job was not done.
  return CurrentWindowSystem().Name() == "none" ? JobResult::kFailed : JobResult::kCancelled;
}

// The same passphrase came back after it was judged wrong for `count` files
// (the first named `name`): nothing is written with it unless the user says
// so here. Cancel, the default, ends the run. Says how the run ends when it
// does not go on.
std::optional<JobResult> ConfirmInsisting(const std::string& name, size_t count) {
  const std::string text =
      count == 1
          ? Format(_("This passphrase seems to be wrong for %s: decrypting with it would most likely "
                     "give only random bytes."),
                   Quoted(name).c_str())
          : Format(P_("This passphrase seems to be wrong for %zu file: with it, decrypting would most "
                      "likely give only random bytes.",
                      "This passphrase seems to be wrong for %zu files: with it, decrypting would most "
                      "likely give only random bytes.",
                      count),
                   count);
  if (ShowLinesAlert({text}, B_WARNING_ALERT, _("Decrypt Anyway"), _("Cancel")) == 0 &&
      quit_signal_received() == 0)
    return std::nullopt;
  if (quit_signal_received() != 0) return JobResult::kInterrupted;
  return CurrentWindowSystem().Name() == "none" ? JobResult::kFailed : JobResult::kCancelled;
}

// The passphrases a run has already heard and judged wrong for this file.
class RejectedPassphrases {
 public:
  bool Holds(const SecretBuffer& passphrase) const {
    for (const SecretBuffer& rejected : fRejected)
      if (rejected.View() == passphrase.View()) return true;
    return false;
  }
  void Add(const SecretBuffer& passphrase) {
    SecretBuffer copy = passphrase.Copy();
    fRejected.push_back(std::move(copy));
  }

 private:
  std::vector<SecretBuffer> fRejected;
};

// Asks (or takes the given passphrase), and runs the file's job with the
// answer. When the deciphered start looks like a wrong passphrase nothing is
// written and the window asks again with a line that says so; the same
// passphrase a second time is questioned by an alert, and only "Decrypt
// Anyway" there writes the output (the container is kept). A run that cannot
// ask again fails instead.
JobResult AskAndTransform(const JobKind& kind, const JobItem& item, const JobOptions& options,
                          const GivenPassphrase* given) {
  TrashDecision trash(kind, options.trash);
  PassphraseRequest request{kind.passwordTexts, {item.file.name}, {}, trash.Preset(), kMaxPassphraseLength};
  RejectedPassphrases rejected;
  for (;;) {
    PassphraseAnswer answer = given != nullptr ? given->Answer(request.trash) : AskPassphrase(request);
    if (answer.passphrase.Empty() || quit_signal_received() != 0) {
      return NoPassphrase();
    }
    PauseAt("asked");
    const bool repeated = !options.force && rejected.Holds(answer.passphrase);
    if (repeated) {
      if (std::optional<JobResult> ended = ConfirmInsisting(item.file.name, 1)) {
        return *ended;
      }
    }
    const bool insists = options.force || repeated;
    const bool canAskAgain = given == nullptr && !options.batch;
    if (!insists && canAskAgain) rejected.Add(answer.passphrase);
    FileJob job(kind, item, options);
    std::optional<Failure> failure = job.Transform(
        std::move(answer.passphrase), insists ? DoubtfulStart::kWriteAnyway : DoubtfulStart::kHoldBack);
    if (failure && failure->IsWrongPassphrase() && canAskAgain) {
      request.message = AskingAgainText(_(kWrongPassphraseText));
      request.trash = answer.trash;
      continue;
    }
    if (failure) return Ended(kind, item, *failure);
    PauseAt("published");
    // What needs saying, in one alert as a selection's summary has it: each
    // warning, and where an older file the user did not name went.
    std::vector<std::string> told = job.Trash(trash.Wanted(answer.trash));
    const alert_type type = told.empty() ? B_INFO_ALERT : B_WARNING_ALERT;
    if (job.DisplacedOlder()) told.push_back(job.DisplacedText());
    if (!told.empty()) ShowLinesAlert(told, type, _("Okay"));
    trash.Remember(answer.trash);
    return JobResult::kDone;
  }
}

JobResult RunFile(const JobKind& kind, const JobItem& item, const JobOptions& options,
                  const GivenPassphrase* given) {
  // Nothing selected: there is no file to read, create or write.
  if (!item.file.IsSet()) return JobResult::kFailed;
  // A folder is encrypted as a tar of itself; only files are decrypted.
  if (kind.ivSource == IvSource::kTakenFromContainer && !item.standardInput &&
      BDirectory(&item.file).InitCheck() == B_OK) {
    ShowAlert(_(kind.directoryAlert), B_INFO_ALERT);
    return FailedAfterAlert();
  }
  const FileJob job(kind, item, options);
  if (std::optional<Failure> failure = job.CheckBeforeAsking()) return Ended(kind, item, *failure);
  if (std::optional<JobResult> ended = QuestionUnlikelyContainer(kind, item, options, job)) return *ended;
  return AskAndTransform(kind, item, options, given);
}

// Whatever throws (a thread that cannot be started, memory, the random
// source) ends the job as a failure with its alert, never as an abort. The
// job's locals, its key material and temporary output among them, are gone
// by the time the alert shows.
JobResult GuardedRunFile(const JobKind& kind, const JobItem& item, const JobOptions& options,
                         const GivenPassphrase* given) {
  std::string reason;
  try {
    return RunFile(kind, item, options, given);
  } catch (const std::exception& error) {
    reason = error.what();
  } catch (...) {
    reason = _("an unexpected error");
  }
  try {
    ShowAlert(FailureText(kind, item.file.name, Failure::Of(Format(_("it stopped on %s"), reason.c_str()))),
              B_STOP_ALERT);
  } catch (...) {
    ReportOnStandardError(Format(_(kind.failedFormat), Quoted(item.file.name).c_str(), reason.c_str()));
  }
  return FailedAfterAlert();
}

// The reason of a failure as the lists say it: "it does not exist (No such
// file or directory)".
std::string ReasonOf(const Failure& failure) {
  return failure.status == B_OK
             ? failure.what
             : Format(_("%s (%s)"), failure.what.c_str(), StatusText(failure.status).c_str());
}

// The checks that need no passphrase, for one file of a selection: why it
// cannot be handled, or nothing. A file that does not look like a container
// is one of them, unless the run was told to go ahead anyway.
std::optional<Failure> CheckSelected(const JobKind& kind, const JobItem& item, const JobOptions& options) {
  if (kind.ivSource == IvSource::kTakenFromContainer && BDirectory(&item.file).InitCheck() == B_OK)
    return Failure::Of(_("it is a folder; only files can be decrypted"));
  const FileJob job(kind, item, options);
  if (std::optional<Failure> failure = job.CheckBeforeAsking()) return failure;
  if (kind.ivSource == IvSource::kTakenFromContainer && !options.force && !job.LooksLikeContainer())
    return Failure::Of(_("it does not look like an encrypted file (its bytes are not random)"));
  return std::nullopt;
}

// The outputs the files of a selection will write, by folder and name: a
// second file whose output an earlier one takes is refused, so that no job
// displaces or replaces what another job of the same run wrote.
class TakenOutputs {
 public:
  std::optional<Failure> Take(const JobItem& item, const std::string& outputName) {
    struct stat folder;
    if (outputName.empty() || ::stat(item.dir.Path().c_str(), &folder) != 0) return std::nullopt;
    auto [taken, fresh] = fTaken.try_emplace({folder.st_dev, folder.st_ino, outputName}, item.file.name);
    if (fresh) return std::nullopt;
    return Failure::Of(Format(_("its output %s is already the output of %s in this run"),
                              Quoted(outputName).c_str(), Quoted(taken->second).c_str()));
  }

 private:
  std::map<std::tuple<dev_t, ino_t, std::string>, std::string> fTaken;
};

// One file, one job: a file named twice (a.txt and ./a.txt, a link and its
// file, two hard links) is one item of the run, the first that names it.
std::vector<const JobItem*> DistinctFiles(const std::vector<const JobItem*>& items) {
  std::vector<const JobItem*> distinct;
  std::set<std::pair<dev_t, ino_t>> seen;
  for (const JobItem* item : items) {
    struct stat st;
    BEntry entry(&item->file, true);
    if (!item->standardInput && entry.InitCheck() == B_OK && entry.GetStat(&st) == B_OK &&
        !seen.insert({st.st_dev, st.st_ino}).second)
      continue;
    distinct.push_back(item);
  }
  return distinct;
}

// The CPUs this process may run on: fewer than the machine has under taskset
// or a cgroup's cpuset, which hardware_concurrency() does not see.
unsigned UsableCpus() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return static_cast<unsigned>(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

uint64_t SizeOf(const entry_ref& file) {
  struct stat st;
  BEntry entry(&file, true);
  if (entry.InitCheck() != B_OK || entry.GetStat(&st) != B_OK || st.st_size < 0) return 0;
  // A folder streams as its tar: the progress counts that.
  if (S_ISDIR(st.st_mode)) return static_cast<uint64_t>(FolderArchive::Walk(file.Path()).archiveSize);
  return static_cast<uint64_t>(st.st_size);
}

// One round over files of a selection with one passphrase: the files run at
// once up to the number of cores, each with its own copy of the passphrase
// and its own chunks (fewer and smaller the more run at once); one progress
// over all of them, whose Cancel stops the files in progress and starts no more.
class SelectionRun {
 public:
  SelectionRun(const JobKind& kind, const JobOptions& options, std::vector<const JobItem*> items,
               std::vector<FileOutcome*> outcomes, const SecretBuffer& passphrase, bool trash,
               DoubtfulStart doubtful)
      : fKind(kind),
        fOptions(options),
        fItems(std::move(items)),
        fOutcomes(std::move(outcomes)),
        fPassphrase(passphrase),
        fTrash(trash),
        fDoubtful(doubtful) {
    uint64_t total = 0;
    for (const JobItem* item : fItems) total += SizeOf(item->file);
    fProgress.SetTotal(total);
  }

  // Returns once every file has ended or was left alone.
  void Run() {
    // "Encrypting 12 files"; a round of one file names it.
    const std::string what = fItems.size() == 1 ? fItems.front()->file.name : CountOfFiles(fItems.size());
    ProgressWindow window(Format(_(fKind.progressTitle), what.c_str()), fProgress, [this] {
      std::lock_guard lock(fCaptionLock);
      return fRunning.empty() ? std::string() : FormatSelectionStep(fFinished, fItems.size(), fRunning);
    });
    const size_t wanted = std::min<size_t>(fItems.size(), UsableCpus());
    fShare.jobsAtOnce = wanted;
    std::vector<std::thread> workers;
    for (size_t i = 1; i < wanted; ++i) {
      try {
        workers.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        break;  // no more threads to be had (a process limit): fewer at once
      }
    }
    Work();  // this thread takes its share too
    for (std::thread& worker : workers) worker.join();
    fProgress.Finish();
  }

  bool Cancelled() const { return fProgress.Cancelled(); }

 private:
  bool Stopping() const { return fProgress.Cancelled() || quit_signal_received() != 0; }

  void Work() {
    for (;;) {
      if (Stopping()) return;  // the files not yet begun stay as they are
      const size_t index = fNext.fetch_add(1);
      if (index >= fItems.size()) return;
      {
        std::lock_guard lock(fCaptionLock);
        fRunning = fItems[index]->file.name;
      }
      RunOne(*fItems[index], *fOutcomes[index]);
      std::lock_guard lock(fCaptionLock);
      ++fFinished;
    }
  }

  void RunOne(const JobItem& item, FileOutcome& outcome) {
    outcome.reason.clear();
    try {
      FileJob job(fKind, item, fOptions, &fShare);
      if (std::optional<Failure> failure = job.Transform(fPassphrase.Copy(), fDoubtful)) {
        outcome.end = failure->IsStop()              ? FileOutcome::End::kStopped
                      : failure->IsWrongPassphrase() ? FileOutcome::End::kJudgedWrong
                                                     : FileOutcome::End::kFailed;
        outcome.reason = ReasonOf(*failure);
        return;
      }
      PauseAt("published");
      outcome.end = FileOutcome::End::kDone;
      if (job.DisplacedOlder()) outcome.displaced = job.OutputName();
      outcome.warnings = job.Trash(fTrash);
    } catch (const std::exception& error) {
      if (outcome.end != FileOutcome::End::kDone) outcome.end = FileOutcome::End::kFailed;
      outcome.reason = Format(_("it stopped on %s"), error.what());
    } catch (...) {
      if (outcome.end != FileOutcome::End::kDone) outcome.end = FileOutcome::End::kFailed;
      outcome.reason = Format(_("it stopped on %s"), _("an unexpected error"));
    }
  }

  const JobKind& fKind;
  const JobOptions& fOptions;
  const std::vector<const JobItem*> fItems;
  const std::vector<FileOutcome*> fOutcomes;  // one per item, each written by the thread that runs it
  const SecretBuffer& fPassphrase;            // each job takes a locked copy
  const bool fTrash;
  const DoubtfulStart fDoubtful;
  JobProgress fProgress;
  FolderSweeps fSweeps;  // each output folder cleared of leftovers once
  SelectionShare fShare{fProgress, fSweeps, 1};
  std::atomic<size_t> fNext{0};
  std::mutex fCaptionLock;
  std::string fRunning;  // guarded by fCaptionLock: the file begun last
  size_t fFinished = 0;  // guarded by fCaptionLock: the files ended, whichever way
};

// "The passphrase seems to be wrong for 2 of the 5 files."
std::string WrongForText(size_t wrong, size_t count) {
  if (wrong == count)
    return Format(P_("The passphrase seems to be wrong for all %zu file.",
                     "The passphrase seems to be wrong for all %zu files.", count),
                  count);
  return Format(P_("The passphrase seems to be wrong for %zu of the %zu files.",
                   "The passphrase seems to be wrong for %zu of the %zu files.", wrong),
                wrong, count);
}

JobResult RunSelection(const JobKind& kind, const std::vector<const JobItem*>& items,
                       const JobOptions& options, const GivenPassphrase* given) {
  std::vector<FileOutcome> outcomes(items.size());
  std::vector<const JobItem*> ready;
  std::vector<FileOutcome*> readyOutcomes;
  std::vector<std::string> problems;
  std::vector<std::string> problemLines;  // each as a one-file run says it
  TakenOutputs taken;
  for (size_t i = 0; i < items.size(); ++i) {
    outcomes[i].name = items[i]->file.name;
    std::optional<Failure> problem = CheckSelected(kind, *items[i], options);
    if (!problem) problem = taken.Take(*items[i], FileJob(kind, *items[i], options).PlannedOutputName());
    if (problem) {
      outcomes[i].end = FileOutcome::End::kSkipped;
      outcomes[i].reason = ReasonOf(*problem);
      problems.push_back(
          Format(_("%s: %s."), Quoted(items[i]->file.name).c_str(), outcomes[i].reason.c_str()));
      problemLines.push_back(FailureText(kind, items[i]->file.name, *problem));
    } else {
      ready.push_back(items[i]);
      readyOutcomes.push_back(&outcomes[i]);
    }
  }

  // Every failing file in one alert, before anyone is asked.
  if (!problems.empty()) {
    const size_t count = items.size();
    if (options.batch) {
      // Nobody to choose: the others go on, as cp and tar do, each failure
      // on its line as a one-file run gives it, and the status says that not
      // all were done.
      for (const std::string& line : problemLines) ShowAlert(line, B_STOP_ALERT);
      if (ready.empty()) return JobResult::kFailed;
    } else {
      const bool encrypting = kind.ivSource == IvSource::kMadeFresh;
      const size_t failing = problems.size();
      std::vector<std::string> lines{
          failing == count ? Format(encrypting ? P_("None of the %zu file can be encrypted:",
                                                    "None of the %zu files can be encrypted:", count)
                                               : P_("None of the %zu file can be decrypted:",
                                                    "None of the %zu files can be decrypted:", count),
                                    count)
                           : Format(encrypting ? P_("%zu of the %zu files cannot be encrypted:",
                                                    "%zu of the %zu files cannot be encrypted:", failing)
                                               : P_("%zu of the %zu files cannot be decrypted:",
                                                    "%zu of the %zu files cannot be decrypted:", failing),
                                    failing, count)};
      lines.insert(lines.end(), problems.begin(), problems.end());
      if (ready.empty()) {
        lines.push_back(_("Nothing was changed."));
        ShowLinesAlert(lines, B_STOP_ALERT);
        return JobResult::kFailed;
      }
      const size_t others = ready.size();
      const std::string goOn =
          others == 1
              ? (encrypting ? _("Encrypt the Other File") : _("Decrypt the Other File"))
              : Format(encrypting ? P_("Encrypt the Other %zu File", "Encrypt the Other %zu Files", others)
                                  : P_("Decrypt the Other %zu File", "Decrypt the Other %zu Files", others),
                       others);
      lines.push_back(Format(encrypting ? P_("Encrypt the other %zu file, or cancel?",
                                             "Encrypt the other %zu files, or cancel?", others)
                                        : P_("Decrypt the other %zu file, or cancel?",
                                             "Decrypt the other %zu files, or cancel?", others),
                             others));
      // The last button is what closing the alert, or nobody to answer it, means.
      if (ShowLinesAlert(lines, B_WARNING_ALERT, goOn.c_str(), _("Cancel")) != 0 ||
          quit_signal_received() != 0) {
        if (quit_signal_received() != 0) return JobResult::kInterrupted;
        return CurrentWindowSystem().Name() == "none" ? JobResult::kFailed : JobResult::kCancelled;
      }
    }
  }

  TrashDecision trash(kind, options.trash);
  std::vector<std::string> names;
  for (const JobItem* item : ready) names.push_back(item->file.name);
  PassphraseRequest request{kind.passwordTexts, names, {}, trash.Preset()};
  // Containers judged wrong are asked for again, once more each round, until
  // every one is done or the user gives up on them; the same passphrase a
  // second time is questioned first (ConfirmInsisting).
  const bool canAskAgain = given == nullptr && !options.batch;
  RejectedPassphrases rejected;
  bool anyDone = false;
  bool anyRound = false;
  bool box = request.trash;
  JobResult stopped = JobResult::kDone;
  std::vector<const JobItem*> round = ready;
  std::vector<FileOutcome*> roundOutcomes = readyOutcomes;
  while (!round.empty()) {
    PassphraseAnswer answer = given != nullptr ? given->Answer(request.trash) : AskPassphrase(request);
    if (answer.passphrase.Empty() || quit_signal_received() != 0) {
      stopped = NoPassphrase();
      break;
    }
    PauseAt("asked");
    anyRound = true;
    box = answer.trash;
    const bool repeated = !options.force && rejected.Holds(answer.passphrase);
    if (repeated) {
      if (std::optional<JobResult> ended = ConfirmInsisting(round.front()->file.name, round.size())) {
        stopped = *ended;
        break;
      }
    }
    const bool insists = options.force || repeated;
    if (!insists && canAskAgain) rejected.Add(answer.passphrase);

    SelectionRun run(kind, options, round, roundOutcomes, answer.passphrase, trash.Wanted(answer.trash),
                     insists ? DoubtfulStart::kWriteAnyway : DoubtfulStart::kHoldBack);
    run.Run();
    answer.passphrase = SecretBuffer();  // wiped before the next question
    for (const FileOutcome* outcome : roundOutcomes) anyDone |= outcome->end == FileOutcome::End::kDone;
    if (quit_signal_received() != 0 || run.Cancelled()) {
      stopped = quit_signal_received() != 0 ? JobResult::kInterrupted : JobResult::kCancelled;
      break;
    }

    std::vector<const JobItem*> wrong;
    std::vector<FileOutcome*> wrongOutcomes;
    for (size_t i = 0; i < round.size(); ++i) {
      if (roundOutcomes[i]->end != FileOutcome::End::kJudgedWrong) continue;
      wrong.push_back(round[i]);
      wrongOutcomes.push_back(roundOutcomes[i]);
    }
    if (wrong.empty() || !canAskAgain) break;
    request.files.clear();
    for (const JobItem* item : wrong) request.files.push_back(item->file.name);
    request.message = AskingAgainText(WrongForText(wrong.size(), ready.size()));
    request.trash = answer.trash;
    round = std::move(wrong);
    roundOutcomes = std::move(wrongOutcomes);
  }
  if (anyDone) trash.Remember(box);  // once, for the whole selection
  // Nothing begun (the first question went unanswered): nothing to say.
  if (!anyRound) return stopped;

  // The files skipped at the checks were named before the window; the rest,
  // once, if anything needs saying.
  std::vector<FileOutcome> told;
  for (const FileOutcome& outcome : outcomes)
    if (outcome.end != FileOutcome::End::kSkipped) told.push_back(outcome);
  SelectionSummary summary = SummarizeSelection(told, kind.verb, kind.pastParticiple);
  if (!summary.Empty()) {
    std::vector<std::string> lines{summary.heading};
    lines.insert(lines.end(), summary.lines.begin(), summary.lines.end());
    const bool failed = std::any_of(told.begin(), told.end(), [](const FileOutcome& outcome) {
      return outcome.end == FileOutcome::End::kFailed;
    });
    if (stopped == JobResult::kInterrupted) {
      for (const std::string& line : lines) ReportOnStandardError(line);  // no one waits for an alert
    } else {
      ShowLinesAlert(lines, failed ? B_STOP_ALERT : B_WARNING_ALERT);
    }
  }
  return SelectionResult(outcomes, stopped);
}

JobResult GuardedRunSelection(const JobKind& kind, const std::vector<const JobItem*>& items,
                              const JobOptions& options, const GivenPassphrase* given) {
  std::string reason;
  try {
    return RunSelection(kind, items, options, given);
  } catch (const std::exception& error) {
    reason = error.what();
  } catch (...) {
    reason = _("an unexpected error");
  }
  const bool encrypting = kind.ivSource == IvSource::kMadeFresh;
  const size_t count = items.size();
  try {
    ShowAlert(Format(encrypting ? P_("Could not encrypt the %zu file: it stopped on %s.",
                                     "Could not encrypt the %zu files: it stopped on %s.", count)
                                : P_("Could not decrypt the %zu file: it stopped on %s.",
                                     "Could not decrypt the %zu files: it stopped on %s.", count),
                     count, reason.c_str()),
              B_STOP_ALERT);
  } catch (...) {
    ReportOnStandardError(
        Format(encrypting ? _("Could not encrypt the files: %s") : _("Could not decrypt the files: %s"),
               reason.c_str()));
  }
  return JobResult::kFailed;
}

}  // namespace

JobResult RunJob(const JobKind& kind, const JobRequest& request) {
  // An unset reference (nothing selected) names nothing to read, create or write.
  std::vector<const JobItem*> items;
  for (const JobItem& item : request.items)
    if (item.file.IsSet()) items.push_back(&item);
  items = DistinctFiles(items);
  if (items.empty()) return JobResult::kFailed;
  GivenPassphrase given;
  const bool isGiven = !request.options.passphrase.Asks();
  if (isGiven && !given.Read(request.options.passphrase))
    return quit_signal_received() != 0 ? JobResult::kInterrupted : JobResult::kFailed;
  // One file as it always was; several ask once and run as one selection.
  if (items.size() == 1)
    return GuardedRunFile(kind, *items.front(), request.options, isGiven ? &given : nullptr);
  return GuardedRunSelection(kind, items, request.options, isGiven ? &given : nullptr);
}

JobResult RunJob(const JobKind& kind, entry_ref dir, entry_ref file) {
  JobRequest request;
  request.items.push_back({std::move(dir), std::move(file)});
  return RunJob(kind, request);
}
