// A private Wayland compositor for window tests: weston's headless back-end,
// no X server, on a socket of its own in a private XDG_RUNTIME_DIR (mode
// 0700). The constructor waits until weston says it is ready (the
// systemd-notify protocol over a socket of ours); the destructor stops it and
// removes the folder. It has no seat: no key can be typed there, so windows
// are driven through AT-SPI. Its one output has the given scale (2: every
// surface pixel is two on the screen, as on a high-density display). With
// xwayland, it also serves X clients through Xwayland, as a GNOME session on
// Wayland does (Orca needs an X display for its keyboard map).
#pragma once

#include <sys/types.h>

#include <map>
#include <string>

class WestonServer {
 public:
  explicit WestonServer(int scale = 1, bool xwayland = false);
  ~WestonServer();
  WestonServer(const WestonServer&) = delete;
  WestonServer& operator=(const WestonServer&) = delete;

  bool IsRunning() const { return fReady; }
  // WAYLAND_DISPLAY and XDG_RUNTIME_DIR for a client; DISPLAY Xwayland's,
  // or unset.
  std::map<std::string, std::string> Environment() const;

 private:
  pid_t fPid = -1;
  std::string fRuntimeDir;
  std::string fSocket;
  std::string fDisplay;  // Xwayland's, ":N"
  bool fReady = false;
};
