// Times a program from launch until its window whose title starts with a given one is mapped
// on the X server in $DISPLAY, then kills it.
//   map-watch TITLE TIMEOUT_SECONDS COMMAND [ARG...]
// Prints "map_ms=<milliseconds>" (or "map_ms=nan" on a timeout or an early
// exit) and exits 0 only when the window was seen.
//
// It listens on the root window for children being created and mapped
// before it starts the program, so no map goes unseen and there is no
// polling interval in the figure. A window mapped before its title is set
// is caught when the title arrives.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// A title that starts with the given one: the window adds the file's name.
bool TitleMatches(const std::string& title, const char* actual) {
  return std::string(actual).rfind(title, 0) == 0;
}

bool HasTitle(Display* display, Window window, const std::string& title) {
  bool found = false;
  // The EWMH name first (UTF-8), then the classic WM_NAME.
  Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* value = nullptr;
  if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &items, &after,
                         &value) == Success &&
      value) {
    found = TitleMatches(title, reinterpret_cast<char*>(value));
    XFree(value);
  }
  char* name = nullptr;
  if (!found && XFetchName(display, window, &name) && name) {
    found = TitleMatches(title, name);
    XFree(name);
  }
  return found;
}

// A window that went away between the event and our query is no error here.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s TITLE TIMEOUT_SECONDS COMMAND [ARG...]\n", argv[0]);
    return 2;
  }
  const std::string title = argv[1];
  const double timeout = std::atof(argv[2]);

  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "map-watch: cannot open display %s\n", std::getenv("DISPLAY") ?: "(unset)");
    return 2;
  }
  XSetErrorHandler(IgnoreErrors);
  Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);

  const Clock::time_point started = Clock::now();
  pid_t child = fork();
  if (child < 0) return 2;
  if (child == 0) {
    close(ConnectionNumber(display));
    execvp(argv[3], argv + 3);
    _exit(127);
  }

  std::set<Window> mappedWithoutTitle;
  double mappedMs = -1;
  const Clock::time_point deadline =
      started + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout));
  while (mappedMs < 0) {
    while (mappedMs < 0 && XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      const Clock::time_point now = Clock::now();
      Window window = None;
      if (event.type == CreateNotify) {
        // To hear about a title set after the map.
        XSelectInput(display, event.xcreatewindow.window, PropertyChangeMask);
      } else if (event.type == MapNotify) {
        window = event.xmap.window;
        if (!HasTitle(display, window, title)) {
          mappedWithoutTitle.insert(window);
          window = None;
        }
      } else if (event.type == PropertyNotify && mappedWithoutTitle.count(event.xproperty.window) &&
                 HasTitle(display, event.xproperty.window, title)) {
        window = event.xproperty.window;
      }
      if (window != None) mappedMs = std::chrono::duration<double, std::milli>(now - started).count();
    }
    if (mappedMs >= 0) break;
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) {
      child = -1;
      break;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    // Wake for X events at once; check on the child at least every 50 ms.
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left < 50 ? left : 50));
  }

  // SIGKILL: the tools take SIGTERM as a quit request, which waits for the
  // open passphrase window to be answered.
  if (child > 0) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  XCloseDisplay(display);
  if (mappedMs < 0) {
    std::printf("map_ms=nan\n");
    return 1;
  }
  std::printf("map_ms=%.2f\n", mappedMs);
  return 0;
}
