// How the GTK window takes the focus its launcher hands over.
//
// On X the launcher's startup id (DESKTOP_STARTUP_ID) goes on the window as
// _NET_STARTUP_ID, its time as the user time a window manager's focus
// stealing prevention compares, and once the window is up the startup
// notification's "remove" message goes to the root window, which ends the
// launcher's busy cursor: all read here from a real X server. On Wayland the
// token (XDG_ACTIVATION_TOKEN) is for the compositor's xdg-activation: on
// sway's headless back-end a window that would open without the focus takes
// it with a token sway handed out. Under weston, which has no xdg-activation,
// what is proved is that the module takes both tokens out of the
// environment, so that no child of the process reuses them.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <signal.h>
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
#include "tests/support/ChildEnvironment.h"
#include "tests/support/SwayServer.h"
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

// A launcher's launch context: the id it would have announced for the launch.
struct LauncherContext {
  GAppLaunchContext parent;
};
struct LauncherContextClass {
  GAppLaunchContextClass parent;
};
constexpr const char* kLauncherId = "vaultpair-launcher-7_TIME4321";

GType LauncherContextType() {
  static GType type = 0;
  if (type != 0) return type;
  static const GTypeInfo info = {
      sizeof(LauncherContextClass),
      nullptr,
      nullptr,
      [](gpointer klass, gpointer) {
        G_APP_LAUNCH_CONTEXT_CLASS(klass)->get_startup_notify_id = [](GAppLaunchContext*, GAppInfo*, GList*) {
          return g_strdup(kLauncherId);
        };
      },
      nullptr,
      nullptr,
      sizeof(LauncherContext),
      0,
      nullptr,
      nullptr};
  type = g_type_register_static(G_TYPE_APP_LAUNCH_CONTEXT, "VaultPairLauncherContext", &info, GTypeFlags(0));
  return type;
}

// The installed desktop entry, opened by a launcher as a file manager or a
// dock opens it: GIO asks the launcher for a startup id only for an entry
// that says StartupNotify=true, and hands it to the tool, which puts it on
// its window and ends the launch once the window is up.
TEST(GtkStartupTest, OnXTheDesktopEntryLetsTheLauncherHandOverItsId) {
  TempHome home(TempHome::CreateXdgDirectories::Yes);
  const fs::path work = fs::path(home.Path()) / "work";
  const fs::path prefix = fs::path(home.Path()) / "prefix";
  fs::create_directories(work);
  std::ofstream(work / "note.txt") << "tea\n";
  std::string installLog;
  ASSERT_EQ(
      RunWithEnvironment({VAULTPAIR_CMAKE, "--install", VAULTPAIR_BUILD_DIR, "--prefix", prefix.string()}, {},
                         &installLog, 120),
      0)
      << installLog;
  XvfbServer x;
  ASSERT_TRUE(x.IsRunning());
  AccessibilityBus bus;
  ASSERT_TRUE(bus.IsRunning());
  StartupMessages messages(x.Display());
  ASSERT_TRUE(messages.IsOpen());

  std::map<std::string, std::string> env = bus.Environment();
  env["DISPLAY"] = x.Display();
  env["WAYLAND_DISPLAY"] = "";
  env["VAULTPAIR_WINDOW_SYSTEM"] = "gtk";
  env["GSETTINGS_BACKEND"] = "memory";
  env["LSAN_OPTIONS"] = LsanOptions();
  env["DESKTOP_STARTUP_ID"] = "";
  env["XDG_ACTIVATION_TOKEN"] = "";
  GAppLaunchContext* context = G_APP_LAUNCH_CONTEXT(g_object_new(LauncherContextType(), nullptr));
  for (const auto& [name, value] : env) {
    if (value.empty())
      g_app_launch_context_unsetenv(context, name.c_str());
    else
      g_app_launch_context_setenv(context, name.c_str(), value.c_str());
  }
  const std::string entry = (prefix / "share/applications/vaultpair-encrypt.desktop").string();
  GDesktopAppInfo* app = g_desktop_app_info_new_from_filename(entry.c_str());
  ASSERT_NE(app, nullptr) << entry;
  gchar* uri = g_filename_to_uri((work / "note.txt").c_str(), nullptr, nullptr);
  GList* uris = g_list_append(nullptr, uri);
  GPid pid = 0;
  GError* error = nullptr;
  const bool launched = g_desktop_app_info_launch_uris_as_manager(
      app, uris, context, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
      [](GDesktopAppInfo*, GPid started, gpointer data) { *static_cast<GPid*>(data) = started; }, &pid,
      &error);
  g_list_free_full(uris, g_free);
  g_object_unref(app);
  g_object_unref(context);
  ASSERT_TRUE(launched) << (error ? error->message : "");
  ASSERT_GT(pid, 0);

  const std::string title = "Passphrase Entry - note.txt";
  std::string dump;
  EXPECT_EQ(bus.Drive({"dump", title}, env, &dump), 0);
  const std::string window = x.FindWindow(title);
  const std::string startupId = window.empty() ? "" : messages.TextProperty(window, "_NET_STARTUP_ID");
  EXPECT_EQ(bus.Drive({"press", title, "Cancel"}, env), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << "status " << status;

  ASSERT_FALSE(window.empty());
  EXPECT_EQ(startupId, kLauncherId);
  const std::vector<std::string> sent = messages.Received();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), std::string("remove: ID=\"") + kLauncherId + "\""), 1);
  EXPECT_TRUE(HasState(LineWithRole(dump, "dialog"), "active")) << dump;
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

// A tool started in the background, ended by the destructor.
class BackgroundTool {
 public:
  BackgroundTool(std::vector<std::string> argv, const std::map<std::string, std::string>& env,
                 const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> changes(env.begin(), env.end());
    std::vector<std::string> environment = ChildEnvironment(changes);
    std::vector<char*> argp = ExecPointers(argv);
    std::vector<char*> envp = ExecPointers(environment);
    fPid = ::fork();
    if (fPid == 0) {
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      if (::chdir(folder.c_str()) != 0) ::_exit(127);
      ::execve(argp[0], argp.data(), envp.data());
      ::_exit(127);
    }
  }
  ~BackgroundTool() {
    if (fPid <= 0) return;
    ::kill(fPid, SIGTERM);
    int status = 0;
    ::waitpid(fPid, &status, 0);
  }
  BackgroundTool(const BackgroundTool&) = delete;
  BackgroundTool& operator=(const BackgroundTool&) = delete;
  pid_t Pid() const { return fPid; }

 private:
  pid_t fPid = -1;
};

// The tool's window in sway's tree once it is there (a hang guard of 60
// seconds), with its focus at that moment; pid -1 when it never came.
SwayServer::Window WaitForWindow(const SwayServer& sway, pid_t pid, bool focused = false) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  SwayServer::Window last;
  while (std::chrono::steady_clock::now() < deadline) {
    for (const SwayServer::Window& window : sway.Windows()) {
      if (window.pid != pid) continue;
      last = window;
      if (!focused || window.focused) return window;
    }
  }
  return last;
}

// What a launcher on Wayland does: it asks the compositor for a token and
// starts the program with it. The compositor is told to open the tool's
// windows without the focus, so only the token can give it: the second
// window, without one, stays behind the first; the third, with one, takes
// the focus.
TEST(GtkStartupTest, OnWaylandTheLaunchersTokenGivesTheWindowTheFocus) {
  if (!SwayServer::Installed()) GTEST_SKIP() << "sway is not installed";
  TempHome home(TempHome::CreateXdgDirectories::Yes);
  const fs::path work = fs::path(home.Path()) / "work";
  fs::create_directories(work);
  for (const char* name : {"first.txt", "second.txt", "third.txt"}) std::ofstream(work / name) << "tea\n";
  SwayServer sway({"no_focus [app_id=\"vaultpair-encrypt\"]", "focus_on_window_activation focus"});
  ASSERT_TRUE(sway.IsRunning());
  std::map<std::string, std::string> env = sway.Environment();
  env["VAULTPAIR_WINDOW_SYSTEM"] = "gtk";
  env["GSETTINGS_BACKEND"] = "memory";
  env["NO_AT_BRIDGE"] = "1";
  env["LSAN_OPTIONS"] = LsanOptions();
  env["XDG_ACTIVATION_TOKEN"] = "";
  env["DESKTOP_STARTUP_ID"] = "";

  // The one window of the workspace has the focus whatever the rules say.
  BackgroundTool first({ENCRYPT_TOOL, "first.txt"}, env, work.string());
  ASSERT_TRUE(WaitForWindow(sway, first.Pid(), true).focused);
  BackgroundTool second({ENCRYPT_TOOL, "second.txt"}, env, work.string());
  const SwayServer::Window unfocused = WaitForWindow(sway, second.Pid());
  ASSERT_EQ(unfocused.pid, second.Pid()) << "no window for the second run";
  EXPECT_FALSE(unfocused.focused)
      << "a window took the focus without a token: the check below proves nothing";

  const std::string token = sway.ActivationToken();
  ASSERT_FALSE(token.empty());
  env["XDG_ACTIVATION_TOKEN"] = token;
  BackgroundTool third({ENCRYPT_TOOL, "third.txt"}, env, work.string());
  const SwayServer::Window activated = WaitForWindow(sway, third.Pid(), true);
  EXPECT_EQ(activated.title, "Passphrase Entry - third.txt");
  EXPECT_TRUE(activated.focused) << "the window with the launcher's token did not take the focus";
}

}  // namespace
