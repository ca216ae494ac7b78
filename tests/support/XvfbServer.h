// A private X server for window tests: Xvfb on a free display number (it picks
// one and reports it through -displayfd), no TCP, one screen of the given
// size. The destructor stops it. Also small helpers that run X clients
// (xdotool, import) against it.
#pragma once

#include <string>
#include <vector>

class XvfbServer {
 public:
  XvfbServer(int width = 1024, int height = 768);
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  bool IsRunning() const { return fPid > 0; }
  // ":N", for $DISPLAY.
  const std::string& Display() const { return fDisplay; }

  // Runs argv with $DISPLAY pointing at this server; returns its exit status
  // (-1 when it could not run or was killed). Its standard output goes to
  // *output when given. A program still running after timeoutSeconds is
  // killed: a hang guard, not a measure of speed.
  int Run(const std::vector<std::string>& argv, std::string* output = nullptr, int timeoutSeconds = 60) const;
  // xdotool with these arguments; its output with the trailing newline cut.
  int Xdotool(const std::vector<std::string>& args, std::string* output = nullptr) const;
  // The first visible window whose name matches, waiting for it to appear;
  // an empty string when none did within timeoutSeconds. A window `other
  // than` one already found is the next of that name (the one asking again).
  std::string FindWindow(const std::string& name, int timeoutSeconds = 60,
                         const std::string& otherThan = "") const;
  // Gives the window (an id from FindWindow) the keyboard focus.
  bool Focus(const std::string& window) const;
  // Saves the window ("root" for the whole screen) as an image file (PNG by
  // the name's extension), with ImageMagick's import, or xwd and convert.
  bool Screenshot(const std::string& path, const std::string& window = "root") const;

 private:
  int fPid = -1;
  std::string fDisplay;
};
