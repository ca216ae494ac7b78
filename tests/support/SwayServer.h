// A private Wayland compositor that has xdg-activation: sway's headless
// back-end, no X server, no input devices, in a private XDG_RUNTIME_DIR
// (mode 0700), with the given lines of configuration. sway refuses to run
// as root, so under root it runs as the unprivileged user nobody, who owns
// the folder; root's clients connect all the same. The constructor waits
// until sway has read its configuration and runs its exec lines; the
// destructor stops it and removes the folder.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

class SwayServer {
 public:
  explicit SwayServer(const std::vector<std::string>& configuration);
  ~SwayServer();
  SwayServer(const SwayServer&) = delete;
  SwayServer& operator=(const SwayServer&) = delete;

  static bool Installed();
  bool IsRunning() const { return fReady; }
  // WAYLAND_DISPLAY and XDG_RUNTIME_DIR for a client, DISPLAY unset.
  std::map<std::string, std::string> Environment() const;

  struct Window {
    pid_t pid = -1;
    std::string appId;
    std::string title;
    bool focused = false;
  };
  // The windows sway manages now, from its tree (swaymsg -t get_tree).
  std::vector<Window> Windows() const;

  // A new xdg-activation token from sway, as a launcher asks for one;
  // empty when it gave none.
  std::string ActivationToken() const;

 private:
  pid_t fPid = -1;
  std::string fRuntimeDir;
  std::string fSocket;  // its WAYLAND_DISPLAY
  bool fReady = false;
};
