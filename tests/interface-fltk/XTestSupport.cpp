#include "XTestSupport.h"

#include <gtest/gtest.h>

#include "platform/interface/frontend/ModuleWindowSystem.h"

#include <cstdlib>
#include <memory>
#include <vector>

// Last: Xlib defines macros (None, Status) that clash with other headers.
#include <X11/Xlib.h>

namespace {

std::unique_ptr<XvfbServer> gServer;
std::vector<std::function<void()>> gEndHooks;

class XEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    gServer = std::make_unique<XvfbServer>(1024, 768);
    ASSERT_TRUE(gServer->IsRunning()) << "Xvfb did not start";
    setenv("DISPLAY", gServer->Display().c_str(), 1);
  }
  void TearDown() override {
    for (auto hook = gEndHooks.rbegin(); hook != gEndHooks.rend(); ++hook) (*hook)();
    gEndHooks.clear();
    // The server stays until the process ends: the FLTK module's loop,
    // which lives as long, is stopped first and never sees it go.
  }
};

// Registered during static initialization, before RUN_ALL_TESTS; Google Test owns and deletes the
// object.
[[maybe_unused]] testing::Environment* const gEnvironment =
    testing::AddGlobalTestEnvironment(new XEnvironment);

}  // namespace

// Valid only between the environment's SetUp and TearDown; outside them gServer is null.
XvfbServer& TestDisplay() { return *gServer; }

void AtTestDisplayEnd(std::function<void()> hook) { gEndHooks.push_back(std::move(hook)); }

void UseFltkWindowSystem() {
  static bool installed = false;
  if (installed) return;
  auto system = ModuleWindowSystem::Create("fltk", "vaultpair-fltk.so", "FLTK");
  ASSERT_NE(system, nullptr) << "no X display at " << TestDisplay().Display();
  installed = true;
  SetWindowSystem(std::move(system));
  AtTestDisplayEnd([] { SetWindowSystem(nullptr); });
}

bool SendDeleteWindow(const std::string& display, const std::string& window) {
  Display* connection = XOpenDisplay(display.c_str());
  if (!connection) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = std::stoul(window);
  event.xclient.message_type = XInternAtom(connection, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(connection, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the X server delivers the event to the client that created the
  // window.
  const Status sent = XSendEvent(connection, event.xclient.window, False, NoEventMask, &event);
  XFlush(connection);
  XCloseDisplay(connection);
  return sent != 0;
}

// LeakSanitizer: fontconfig (behind FLTK's Xft fonts) keeps its caches until
// the process ends and never frees them; that is not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
