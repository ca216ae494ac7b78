// The narrow door between the tools and a window toolkit's module.
//
// No GUI toolkit is linked into the tools: each lives in a module of its own
// (vaultpair-gtk.so, vaultpair-qt.so, vaultpair-fltk.so) that
// ModuleWindowSystem loads with dlopen when it is chosen, so a machine without
// the toolkit still runs the tools and the terminal dialog. The tools export
// no symbols (see tools/ToolExports.map), so the two sides never look up each
// other's functions: a module exports one C entry, and from there every call
// in either direction is a virtual call on the classes below, with plain data
// as arguments. A module calls no function of the kits; it reads the
// snapshots as data only.
//
// Threads. A module runs its toolkit on a thread of its own. Toolkit's and
// NativeWindow's methods may be called from any thread; the blocking ones
// return once the toolkit's thread has done the work. WindowHost's methods
// are called on the toolkit's thread and must never take a window's lock (see
// the threading contract of WindowSystem.h).
//
// Sizes are in the kit's pixels, in which the kit's plain font is 12 high.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/interface/ViewSnapshot.h"

namespace frontend {

// Bumped whenever anything in this header changes shape.
constexpr int kAbiVersion = 4;

// The tool side of one window, for the input the toolkit collects. View
// numbers are indices into the window's snapshot when it was opened.
class WindowHost {
 public:
  virtual void RequestClose() = 0;  // the close box, Escape
  virtual void Click(int view) = 0;
  virtual void SetValue(int view, int32_t value) = 0;
  // Edits of an entry's text, in bytes.
  virtual void InsertText(int view, size_t offset, std::string_view bytes) = 0;
  virtual void EraseText(int view, size_t offset, size_t count) = 0;
  // The user moved the cursor: a whole text the kit selected is no longer
  // what typing replaces.
  virtual void DeselectText(int view) = 0;
  // The byte length of each character of an entry's text, read under the
  // entry's lock: what a masked entry needs to keep its cursor right
  // without ever holding the text.
  virtual std::vector<uint8_t> CharacterLengths(int view) = 0;
  // Enter with the focus on view (-1 for none): the host clicks what the
  // kit's rule says and returns the view the focus moves to, or -1.
  virtual int Enter(int focused) = 0;
  // The keyboard focus moved to view in the toolkit (Tab, a click).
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

struct Size {
  float width = 0;
  float height = 0;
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
  // Pixels of the toolkit's font scaled to the kit's size (12 is the kit's
  // plain font): a line's ascent and descent, a text's width.
  virtual float TextWidth(float size, std::string_view text) = 0;
  virtual void FontExtent(float size, float* ascent, float* descent) = 0;
  // The size at which the toolkit draws a control (button, check box, text
  // entry, status bar) of the kit's plain font, given its snapshot; other
  // views keep their frame's size. Measured as BRect::Width() and Height()
  // measure a frame.
  virtual Size PreferredSize(const ViewSnapshot& view) = 0;
};

}  // namespace frontend

// A module's one export. Starts the toolkit on its own thread and returns it,
// or null when the versions differ, the toolkit is already in use in this
// process, or no display answers. The toolkit lives until the process ends.
extern "C" {
using FrontEndStart = frontend::Toolkit* (*)(int abiVersion, size_t snapshotSize,
                                             const frontend::StartOptions* options);
}
#define FRONTEND_START_SYMBOL "vaultpair_frontend_start"
