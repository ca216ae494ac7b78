/*
 * Read fills the buffer that Answer later copies from, so it has to return true before Answer is
 * used.
 */
#include "tools/common/GivenPassphrase.h"

#include <string>

#include "platform/app/QuitSignal.h"
#include "platform/support/Translation.h"
#include "tools/common/StandardErrorLine.h"

bool GivenPassphrase::Read(const PassphraseSource& source) {
  PassphraseReading reading = ReadPassphrase(source, &fPassphrase);
  // A quit signal ended the wait: the status says so.
  if (quit_signal_received() != 0) return false;
  // Warnings are printed even when a problem follows; they alone do not make the result false.
  for (const std::string& warning : reading.warnings) ReportOnStandardError(warning);
  if (!reading.problem.empty())
    ReportOnStandardError(Format(_("%s. Nothing was changed."), reading.problem.c_str()));
  return reading.problem.empty();
}
