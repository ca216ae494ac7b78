// A private D-Bus session with the accessibility bus running on it, for
// tests that read and drive windows through AT-SPI as a screen reader does.
//
// The constructor starts dbus-daemon for a session of its own and the
// accessibility bus launcher on it, and waits until the launcher owns its
// name (org.a11y.Bus). Environment() is what a child needs to join: GTK's
// bridge and pyatspi find the accessibility bus through the session. The
// destructor stops both. The test's own environment is left alone.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

class AccessibilityBus {
 public:
  AccessibilityBus();
  ~AccessibilityBus();
  AccessibilityBus(const AccessibilityBus&) = delete;
  AccessibilityBus& operator=(const AccessibilityBus&) = delete;

  bool IsRunning() const { return fReady; }
  const std::string& SessionAddress() const { return fAddress; }
  // DBUS_SESSION_BUS_ADDRESS, and the switches that keep the bridge on.
  std::map<std::string, std::string> Environment() const;

  // Runs the AT-SPI driver (tests/support/atspi-driver.py) with these
  // arguments and extra environment; its exit status, its standard output in
  // *output. A hang guard kills it after timeoutSeconds.
  int Drive(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
            std::string* output = nullptr, int timeoutSeconds = 60) const;

 private:
  pid_t fDaemon = -1;
  pid_t fLauncher = -1;
  std::string fAddress;
  std::string fRuntimeDir;  // the launcher's, for its socket
  bool fReady = false;
};

// Runs argv with environment set on top of this process's; its exit status
// (-1 when it could not run or was killed), standard output in *output.
int RunWithEnvironment(const std::vector<std::string>& argv,
                       const std::map<std::string, std::string>& environment, std::string* output = nullptr,
                       int timeoutSeconds = 60);
