// The words of a run over several files that differ between the tools, each
// sentence whole so that a translation can make its words agree. In
// English; translated where they are shown.
#pragma once

#include "platform/support/PluralText.h"
#include "platform/support/Translation.h"

struct SelectionTexts {
  // Before the question: the files the checks refuse, and the others.
  PluralText noneCan;          // "None of the %zu file can be encrypted:"
  PluralText someCannot;       // "%zu of the %zu files cannot be encrypted:", counting those that cannot
  const char* otherOneButton;  // "Encrypt the Other File"
  PluralText othersButton;     // "Encrypt the Other %zu File"
  PluralText othersQuestion;   // "Encrypt the other %zu file, or cancel?"
  // The summary's heading (SelectionSummary.h).
  const char* bothDone;  // "Both files were encrypted."
  PluralText allDone;    // "All %zu file were encrypted."
  PluralText noneDone;   // "None of the %zu file was encrypted."
  PluralText someDone;   // "%zu of %zu files was encrypted.", counting those done
  // Its lines.
  const char* failed;         // "Could not encrypt %s: %s.": the quoted name, why
  const char* judgedWrong;    // "%s was not encrypted: the passphrase seems to be wrong for it. ..."
  const char* notStartedOne;  // "Not encrypted, as the run ended first: %s."
  PluralText notStarted;      // "Not encrypted, as the run ended first (%zu file): %s."
  // What threw out of the run, in its alert, or on standard error when even that failed.
  PluralText stoppedOn;     // "Could not encrypt the %zu file: it stopped on %s."
  const char* stoppedLine;  // "Could not encrypt the files: %s"
};

inline constexpr SelectionTexts kEncryptSelectionTexts{
    .noneCan = NP_("None of the %zu file can be encrypted:", "None of the %zu files can be encrypted:"),
    .someCannot =
        NP_("%zu of the %zu files cannot be encrypted:", "%zu of the %zu files cannot be encrypted:"),
    .otherOneButton = N_("Encrypt the Other File"),
    .othersButton = NP_("Encrypt the Other %zu File", "Encrypt the Other %zu Files"),
    .othersQuestion =
        NP_("Encrypt the other %zu file, or cancel?", "Encrypt the other %zu files, or cancel?"),
    .bothDone = N_("Both files were encrypted."),
    .allDone = NP_("All %zu file were encrypted.", "All %zu files were encrypted."),
    .noneDone = NP_("None of the %zu file was encrypted.", "None of the %zu files was encrypted."),
    .someDone = NP_("%zu of %zu files was encrypted.", "%zu of %zu files were encrypted."),
    .failed = N_("Could not encrypt %s: %s."),
    .judgedWrong = N_("%s was not encrypted: the passphrase seems to be wrong for it. It was left as it is."),
    .notStartedOne = N_("Not encrypted, as the run ended first: %s."),
    .notStarted = NP_("Not encrypted, as the run ended first (%zu file): %s.",
                      "Not encrypted, as the run ended first (%zu files): %s."),
    .stoppedOn = NP_("Could not encrypt the %zu file: it stopped on %s.",
                     "Could not encrypt the %zu files: it stopped on %s."),
    .stoppedLine = N_("Could not encrypt the files: %s"),
};

inline constexpr SelectionTexts kDecryptSelectionTexts{
    .noneCan = NP_("None of the %zu file can be decrypted:", "None of the %zu files can be decrypted:"),
    .someCannot =
        NP_("%zu of the %zu files cannot be decrypted:", "%zu of the %zu files cannot be decrypted:"),
    .otherOneButton = N_("Decrypt the Other File"),
    .othersButton = NP_("Decrypt the Other %zu File", "Decrypt the Other %zu Files"),
    .othersQuestion =
        NP_("Decrypt the other %zu file, or cancel?", "Decrypt the other %zu files, or cancel?"),
    .bothDone = N_("Both files were decrypted."),
    .allDone = NP_("All %zu file were decrypted.", "All %zu files were decrypted."),
    .noneDone = NP_("None of the %zu file was decrypted.", "None of the %zu files was decrypted."),
    .someDone = NP_("%zu of %zu files was decrypted.", "%zu of %zu files were decrypted."),
    .failed = N_("Could not decrypt %s: %s."),
    .judgedWrong = N_("%s was not decrypted: the passphrase seems to be wrong for it. It was left as it is."),
    .notStartedOne = N_("Not decrypted, as the run ended first: %s."),
    .notStarted = NP_("Not decrypted, as the run ended first (%zu file): %s.",
                      "Not decrypted, as the run ended first (%zu files): %s."),
    .stoppedOn = NP_("Could not decrypt the %zu file: it stopped on %s.",
                     "Could not decrypt the %zu files: it stopped on %s."),
    .stoppedLine = N_("Could not decrypt the files: %s"),
};
