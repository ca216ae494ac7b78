// The texts of the progress window, as plain functions of the job's counts.
#pragma once

#include <cstdint>
#include <string>

// A byte count for people: "512 bytes", "1.5 KiB", "12.0 MiB", "3.25 GiB".
std::string FormatBytes(uint64_t bytes);
// "1.2 GiB of 4.0 GiB"; "1.2 GiB" alone when the total is unknown (0).
std::string FormatProgress(uint64_t done, uint64_t total);
// "85.3 MiB/s" for bytes done in seconds; empty while too early to tell.
std::string FormatRate(uint64_t bytes, double seconds);
