// Orca, Debian's screen reader, for a test: started on the test's own D-Bus
// session and accessibility bus (the environment given), with a home of its
// own whose settings turn speech and braille off. Orca then asks no speech
// server, and its debug log still holds every line it would speak
// ("SPEECH OUTPUT: '...'"). The constructor waits until Orca listens; the
// destructor stops it. See tests/support/orca-launch.py for how it is run.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

class OrcaScreenReader {
 public:
  // folder: an empty folder for Orca's home and log, removed by the caller.
  OrcaScreenReader(const std::map<std::string, std::string>& environment, const std::string& folder);
  ~OrcaScreenReader();
  OrcaScreenReader(const OrcaScreenReader&) = delete;
  OrcaScreenReader& operator=(const OrcaScreenReader&) = delete;

  bool IsRunning() const { return fReady; }
  const std::string& LogPath() const { return fLog; }

  // Everything Orca said so far, one utterance each.
  std::vector<std::string> Spoken() const;
  // Waits until an utterance at index *next or later holds text, and moves
  // *next past it; false when none did before the hang guard (60 s) or
  // Orca's end.
  bool WaitToSpeak(const std::string& text, size_t* next) const;

 private:
  pid_t fPid = -1;
  std::string fLog;
  bool fReady = false;
};
