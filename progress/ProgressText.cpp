#include "progress/ProgressText.h"

#include <cstdio>

#include "platform/support/Translation.h"

namespace {

// Expects at least 1024, since the first division comes before any test. 13107200 becomes 12800,
// then 12.5, and prints as "12.5 MiB".
std::string Scaled(double value) {
  static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  size_t unit = 0;
  value /= 1024;
  // The second condition stops at EiB, so a huge rate cannot index past the table.
  while (value >= 1024 && unit + 1 < sizeof kUnits / sizeof kUnits[0]) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text,
                value < 10    ? "%.2f %s"
                : value < 100 ? "%.1f %s"
                              : "%.0f %s",
                value, kUnits[unit]);
  return text;
}

}  // namespace

std::string FormatBytes(uint64_t bytes) {
  if (bytes < 1024) return Format(P_("%s byte", "%s bytes", bytes), std::to_string(bytes).c_str());
  return Scaled(static_cast<double>(bytes));
}

std::string FormatProgress(uint64_t done, uint64_t total) {
  if (total == 0) return FormatBytes(done);
  // TRANSLATORS: bytes done of the total, e.g. "12.5 MiB of 40.0 MiB".
  return Format(_("%s of %s"), FormatBytes(done).c_str(), FormatBytes(total).c_str());
}

std::string FormatRate(uint64_t bytes, double seconds) {
  // Written as a negation so that NaN is refused too; the division below then has a divisor of at
  // least 0.05.
  if (!(seconds >= 0.05)) return "";  // the first tenth of a second says nothing yet
  const double rate = static_cast<double>(bytes) / seconds;
  if (rate < 1024) return Format(_("%s bytes/s"), std::to_string(static_cast<uint64_t>(rate)).c_str());
  return Scaled(rate) + "/s";
}

std::string FormatSelectionStep(size_t finished, size_t count, const std::string& name) {
  // TRANSLATORS: how many files of a selection are done, and the one begun last, e.g. "2 of 5 done:
  // report.txt".
  return Format(_("%zu of %zu done: %s"), finished, count, name.c_str());
}

std::string FormatProgressTitle(const std::string& verb, const std::vector<std::string>& files) {
  // Stays empty for an empty list and for a single empty name, which both give the verb alone.
  std::string what;
  if (files.size() == 1) what = files.front();
  if (files.size() > 1) what = Format(P_("%zu file", "%zu files", files.size()), files.size());
  if (what.empty()) return verb;
  return verb.empty() ? what : verb + " " + what;
}
