// The narrow door between the tools and the GTK window system module.
//
// GTK is not linked into the tools: it lives in a module of its own
// (vaultpair-gtk.so) that GtkWindowSystem loads with dlopen when a display
// answers, so a machine without GTK still runs the tools and the terminal
// dialog. The tools export no symbols (see tools/ToolExports.map), so the two
// sides never look up each other's functions: the module exports one C entry,
// and from there every call in either direction is a virtual call on the
// classes below, with plain data as arguments. The module calls no function
// of the kits; it reads the snapshots as data only.
//
// Threads. The module runs GTK on a thread of its own. Toolkit's and
// NativeWindow's methods may be called from any thread; the blocking ones
// return once the GTK thread has done the work. WindowHost's methods are
// called on the GTK thread and must never take a window's lock (see the
// threading contract of WindowSystem.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/interface/ViewSnapshot.h"

namespace gtk_module {

// Bumped whenever anything in this header changes shape.
constexpr int kAbiVersion = 2;

// The tool side of one window, for the input GTK collects. View numbers are
// indices into the window's latest snapshot.
class WindowHost {
 public:
  virtual void RequestClose() = 0;  // the close box, Escape
  virtual void Click(int view) = 0;
  virtual void SetValue(int view, int32_t value) = 0;
  // Edits of an entry's text, in bytes.
  virtual void InsertText(int view, size_t offset, std::string_view bytes) = 0;
  virtual void EraseText(int view, size_t offset, size_t count) = 0;
  // The byte length of each character of an entry's text, read under the
  // entry's lock: what a masked entry needs to keep its cursor right
  // without ever holding the text.
  virtual std::vector<uint8_t> CharacterLengths(int view) = 0;
  // Enter with the focus on view (-1 for none): the host clicks what the
  // kit's rule says and returns the view the focus moves to, or -1.
  virtual int Enter(int focused) = 0;
  // The keyboard focus moved to view in GTK (Tab, a click).
  virtual void FocusChanged(int view) = 0;

 protected:
  ~WindowHost() = default;
};

// A window on the screen; deleting it takes it down (from any thread).
class NativeWindow {
 public:
  virtual ~NativeWindow() = default;
  // Shows what changed since the last snapshot.
  virtual void Update(const WindowSnapshot& snapshot) = 0;
  // Puts the window on the screen (once), with what it holds by now.
  virtual void Present() = 0;
};

// The tool side of an alert, asked by the thread that waits for its answer.
class AlertHost {
 public:
  // Whether the process was told to quit: the alert then closes as its last
  // button would, so that a logout is not held up by an alert nobody answers.
  virtual bool QuitRequested() = 0;

 protected:
  ~AlertHost() = default;
};

struct AlertContent {
  std::string title;  // empty: the program's name
  std::string text;
  std::vector<std::string> buttons;
  alert_type type = B_INFO_ALERT;
};

struct Icon {
  int side = 0;
  std::vector<uint8_t> rgba;  // side * side pixels, 4 bytes each
};

struct StartOptions {
  std::string programName;  // "encrypt": the title of alerts without one
  std::string appId;        // "vaultpair-encrypt": Wayland app id, X class
  std::vector<Icon> icons;  // the program's icon in several sizes
};

class Toolkit {
 public:
  virtual ~Toolkit() = default;
  // "x11" or "wayland": where the display was opened.
  virtual std::string Backend() const = 0;
  // Builds the window from the snapshot; it stays hidden until Present().
  virtual std::unique_ptr<NativeWindow> OpenWindow(const WindowSnapshot& snapshot, WindowHost& host) = 0;
  // Shows an alert and blocks until a button is chosen; a closed alert, and
  // one closed because host says the process quits, is its last button.
  virtual int RunAlert(const AlertContent& alert, AlertHost& host) = 0;
  // Pixels of the theme's font scaled to the kit's size (12 is the kit's
  // plain font): a line's ascent and descent, a text's width.
  virtual float TextWidth(float size, std::string_view text) = 0;
  virtual void FontExtent(float size, float* ascent, float* descent) = 0;
};

}  // namespace gtk_module

// The module's one export. Starts GTK on its own thread and returns the
// toolkit, or null when the versions differ, GTK is already in use in this
// process, or no display answers. The toolkit lives until the process ends.
extern "C" {
using GtkModuleStart = gtk_module::Toolkit* (*)(int abiVersion, size_t snapshotSize,
                                                const gtk_module::StartOptions* options);
}
#define GTK_MODULE_START_SYMBOL "vaultpair_gtk_module_start"
