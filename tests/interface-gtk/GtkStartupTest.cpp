// How the GTK window takes the focus its launcher hands over.
//
// On X the launcher's startup id (DESKTOP_STARTUP_ID) goes on the window as
// _NET_STARTUP_ID, its time as the user time a window manager's focus
// stealing prevention compares, and once the window is up the startup
// notification's "remove" message goes to the root window, which ends the
// launcher's busy cursor: all read here from a real X server. On Wayland the
// token (XDG_ACTIVATION_TOKEN) is for the compositor's xdg-activation, which
// weston's headless back-end does not offer; what is proved there is that the
// module takes both tokens out of the environment, so that no child of the
// process reuses them.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/interface/frontend/FrontEnd.h"
#include "tests/interface-gtk/LsanOptions.h"
#include "tests/support/AccessibilityBus.h"
#include "tests/support/TempHome.h"
#include "tests/support/WestonServer.h"
#include "tests/support/XvfbServer.h"
#include "tests/tools/RunTool.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace fs = std::filesystem;

namespace {

// The startup notification messages sent to the root window. Each message
// is split into ClientMessages of 20 bytes: the first of type
// _NET_STARTUP_INFO_BEGIN, the rest _NET_STARTUP_INFO, ending at a zero byte.
class StartupMessages {
 public:
  explicit StartupMessages(const std::string& display) : fDisplay(XOpenDisplay(display.c_str())) {
    if (!fDisplay) return;
    fBegin = XInternAtom(fDisplay, "_NET_STARTUP_INFO_BEGIN", False);
    fMore = XInternAtom(fDisplay, "_NET_STARTUP_INFO", False);
    // Such messages go to clients that listen for the root's property changes.
    XSelectInput(fDisplay, DefaultRootWindow(fDisplay), PropertyChangeMask);
    XSync(fDisplay, False);
  }
  ~StartupMessages() {
    if (fDisplay) XCloseDisplay(fDisplay);
  }
  bool IsOpen() const { return fDisplay != nullptr; }

  // Every message the server has passed on so far: a round trip ensures that
  // whatever other clients sent before it (a client that has ended, among
  // them) is in the queue.
  std::vector<std::string> Received() {
    XSync(fDisplay, False);
    while (XPending(fDisplay) > 0) {
      XEvent event;
      XNextEvent(fDisplay, &event);
      if (event.type != ClientMessage || event.xclient.format != 8) continue;
      const Window sender = event.xclient.window;
      if (event.xclient.message_type == fBegin) {
        fPartial[sender].clear();
      } else if (event.xclient.message_type != fMore || fPartial.count(sender) == 0) {
        continue;
      }
      const size_t length = strnlen(event.xclient.data.b, sizeof event.xclient.data.b);
      fPartial[sender].append(event.xclient.data.b, length);
      if (length < sizeof event.xclient.data.b) {
        fMessages.push_back(fPartial[sender]);
        fPartial.erase(sender);
      }
    }
    return fMessages;
  }

  // A text property of a window, as UTF-8; empty when it has none.
  std::string TextProperty(const std::string& window, const char* name) {
    return Property(window, name, XInternAtom(fDisplay, "UTF8_STRING", False), 8);
  }

  // A CARDINAL property's first value; -1 when it has none.
  long Cardinal(const std::string& window, const char* name) {
    const std::string bytes = Property(window, name, XA_CARDINAL, 32);
    if (bytes.size() < sizeof(long)) return -1;
    long value = 0;
    std::memcpy(&value, bytes.data(), sizeof value);  // Xlib hands 32-bit items over as longs
    return value;
  }

 private:
  std::string Property(const std::string& window, const char* name, Atom type, int format) {
    Atom actualType = 0;
    int actualFormat = 0;
    unsigned long items = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    const Window id = std::stoul(window);
    if (XGetWindowProperty(fDisplay, id, XInternAtom(fDisplay, name, False), 0, 1024, False, type,
                           &actualType, &actualFormat, &items, &left, &data) != Success)
      return "";
    std::string value;
    if (data && actualType == type && actualFormat == format)
      value.assign(reinterpret_cast<char*>(data), format == 8 ? items : items * sizeof(long));
    if (data) XFree(data);
    return value;
  }

  Display* fDisplay;
  Atom fBegin = 0;
  Atom fMore = 0;
  std::map<Window, std::string> fPartial;
  std::vector<std::string> fMessages;
};

bool HasState(const std::string& dumpLine, const std::string& state) {
  std::vector<std::string> fields;
  std::istringstream parts(dumpLine);
  for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
  return fields.size() > 2 && ("," + fields[2] + ",").find("," + state + ",") != std::string::npos;
}

// The first line of the driver's dump with this role.
std::string LineWithRole(const std::string& dump, const std::string& role) {
  std::istringstream lines(dump);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(role + "\t", 0) == 0) return line;
  return "";
}

TEST(GtkStartupTest, OnXTheWindowCarriesTheLaunchersIdAndEndsItsStartup) {
  TempHome home(TempHome::CreateXdgDirectories::Yes);
  const fs::path work = fs::path(home.Path()) / "work";
  fs::create_directories(work);
  std::ofstream(work / "note.txt") << "tea\n";
  XvfbServer x;
  ASSERT_TRUE(x.IsRunning());
  AccessibilityBus bus;
  ASSERT_TRUE(bus.IsRunning());
  StartupMessages messages(x.Display());
  ASSERT_TRUE(messages.IsOpen());

  // A launcher's id carries the time of the click that launched it.
  const std::string id = "vaultpair-test-42_TIME1234";
  std::map<std::string, std::string> env = bus.Environment();
  env["DISPLAY"] = x.Display();
  env["WAYLAND_DISPLAY"] = "";
  env["VAULTPAIR_WINDOW_SYSTEM"] = "gtk";
  env["GSETTINGS_BACKEND"] = "memory";
  env["LSAN_OPTIONS"] = LsanOptions();
  env["DESKTOP_STARTUP_ID"] = id;
  env["XDG_ACTIVATION_TOKEN"] = "a-wayland-token";  // meaningless on X: not used there

  const std::string title = "Passphrase Entry - note.txt";
  std::string dump, startupId, removesWhileUp;
  long userTime = -1;
  ToolRun run({ENCRYPT_TOOL, "note.txt"});
  run.env = env;
  run.workingDirectory = work.string();
  run.timeout = std::chrono::seconds(120);
  run.started = [&](pid_t) {
    std::string output;
    EXPECT_EQ(bus.Drive({"dump", title}, env, &output), 0);
    dump = output;
    const std::string window = x.FindWindow(title);
    ASSERT_FALSE(window.empty());
    startupId = messages.TextProperty(window, "_NET_STARTUP_ID");
    userTime = messages.Cardinal(window, "_NET_WM_USER_TIME");
    EXPECT_EQ(bus.Drive({"press", title, "Cancel"}, env), 0);
  };
  const ToolResult result = RunTool(run);
  EXPECT_EQ(result.exitCode, 3) << result.err;

  EXPECT_EQ(startupId, id);
  EXPECT_EQ(userTime, 1234);
  // The launcher learns that its launch is complete, once.
  const std::vector<std::string> sent = messages.Received();
  std::string all;
  for (const std::string& message : sent) all += message + "\n";
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "remove: ID=\"" + id + "\""), 1) << all;
  // The window has the focus: it is active, its first entry focused.
  EXPECT_TRUE(HasState(LineWithRole(dump, "dialog"), "active")) << dump;
  EXPECT_TRUE(HasState(LineWithRole(dump, "password text"), "focused")) << dump;
}

// What is wrong once the module has started in this process with both
// tokens set (empty: nothing). Run in a child of its own, which ends with
// _exit: GTK cannot be shut down, and would see its compositor go away.
std::string StartModuleWithTokens() {
  ::setenv("NO_AT_BRIDGE", "1", 1);  // no accessibility bus here
  ::setenv("GSETTINGS_BACKEND", "memory", 1);
  ::setenv("XDG_ACTIVATION_TOKEN", "a-wayland-token", 1);
  ::setenv("DESKTOP_STARTUP_ID", "an-x-id", 1);
  void* module = dlopen(GTK_MODULE_PATH, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!module) return std::string("cannot load the module: ") + dlerror();
  auto start = reinterpret_cast<FrontEndStart>(dlsym(module, FRONTEND_START_SYMBOL));
  if (!start) return "the module has no entry";
  frontend::StartOptions options;
  options.programName = "encrypt";
  options.appId = "vaultpair-encrypt";
  frontend::Toolkit* toolkit = start(frontend::kAbiVersion, sizeof(ViewSnapshot), &options);
  if (!toolkit) return "GTK did not start";
  std::string problems;
  if (toolkit->Backend() != "wayland") problems += "the display is " + toolkit->Backend() + "; ";
  for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"})
    if (std::getenv(name)) problems += std::string(name) + " is still set; ";
  // A child started now has neither.
  std::string childEnvironment;
  if (RunWithEnvironment({"/usr/bin/env"}, {}, &childEnvironment) != 0) return problems + "env did not run";
  for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"})
    if (childEnvironment.find(name) != std::string::npos)
      problems += std::string(name) + " reached a child; ";
  return problems;
}

// The module itself, loaded as a tool loads it, on a compositor with no X
// server.
TEST(GtkStartupTest, TheModuleTakesTheLaunchTokensOutOfTheEnvironment) {
  WestonServer wayland;
  ASSERT_TRUE(wayland.IsRunning());
  int report[2];
  ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(report[0]);
    for (const auto& [name, value] : wayland.Environment()) {
      if (value.empty())
        ::unsetenv(name.c_str());
      else
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    const std::string problems = StartModuleWithTokens();
    const bool written =
        ::write(report[1], problems.data(), problems.size()) == static_cast<ssize_t>(problems.size());
    ::_exit(written ? 0 : 1);
  }
  ::close(report[1]);
  std::string problems;
  char buffer[512];
  for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) != 0;) {
    if (n > 0)
      problems.append(buffer, static_cast<size_t>(n));
    else if (errno != EINTR)
      break;
  }
  ::close(report[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(problems, "");
}

}  // namespace
