// The texts of the progress window, as plain functions of the job's counts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A byte count for people: "512 bytes", "1.5 KiB", "12.0 MiB", "3.25 GiB".
std::string FormatBytes(uint64_t bytes);
// "1.2 GiB of 4.0 GiB"; "1.2 GiB" alone when the total is unknown (0).
std::string FormatProgress(uint64_t done, uint64_t total);
// "85.3 MiB/s" for bytes done in seconds; empty while too early to tell.
std::string FormatRate(uint64_t bytes, double seconds);
// Where a selection has got: "10 of 12 done: report.txt", the files ended
// and the one begun last (while the last two run, ten are done).
std::string FormatSelectionStep(size_t finished, size_t count, const std::string& name);
// The window's title: "Encrypting report.txt" for one file, "Encrypting 12
// files" for several; the verb alone without a name.
std::string FormatProgressTitle(const std::string& verb, const std::vector<std::string>& files);
