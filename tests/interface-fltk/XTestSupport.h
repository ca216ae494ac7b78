// What the FLTK tests share: one private X server for the test process (each
// CTest case is a process of its own), the close request a window manager
// sends, and a hang guard for calls that block until the user answers.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>

#include "tests/support/XvfbServer.h"

// The server, started before the first test with $DISPLAY pointing at it,
// and stopped when the process ends.
XvfbServer& TestDisplay();
// Runs after the last test, while the server still answers: take down what
// is connected to it, so nothing sees its display vanish.
void AtTestDisplayEnd(std::function<void()> hook);

// Makes the FLTK window system on the test display the process's window
// system (once); taken down again after the last test.
void UseFltkWindowSystem();

// Sends the window WM_PROTOCOLS/WM_DELETE_WINDOW, as a window manager does
// when the user clicks the close box.
bool SendDeleteWindow(const std::string& display, const std::string& window);

// Waits for a blocking call running on another thread. A call that never
// returns would hang the test run: after a generous time, end the process.
template <typename T>
T AwaitOrDie(std::future<T>& future, const char* what) {
  if (future.wait_for(std::chrono::seconds(90)) != std::future_status::ready) {
    std::fprintf(stderr, "%s did not return; giving up\n", what);
    std::fflush(stderr);
    std::_Exit(1);
  }
  return future.get();
}
