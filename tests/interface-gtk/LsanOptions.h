// The LeakSanitizer options for a tool started by a GTK test, with the
// project's suppressions added. Matters only in sanitizer builds: what GTK
// and the font libraries keep for the life of the process is not ours.
// LSAN_SUPPRESSIONS is the suppressions file, set by the build.
#pragma once

#include <cstdlib>
#include <string>

inline std::string LsanOptions() {
  const char* options = std::getenv("LSAN_OPTIONS");
  std::string value = options ? options : "";
  if (value.find("suppressions=") == std::string::npos)
    value += std::string(value.empty() ? "" : ":") + "suppressions=" + LSAN_SUPPRESSIONS;
  return value;
}
