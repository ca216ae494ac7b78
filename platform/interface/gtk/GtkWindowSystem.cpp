#include "platform/interface/gtk/GtkWindowSystem.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "platform/app/BMessage.h"
#include "platform/app/QuitSignal.h"
#include "platform/interface/BAlert.h"
#include "platform/interface/BButton.h"
#include "platform/interface/BCheckBox.h"
#include "platform/interface/BControl.h"
#include "platform/interface/BFont.h"
#include "platform/interface/BStatusBar.h"
#include "platform/interface/BTextControl.h"
#include "platform/interface/BWindow.h"
#include "platform/interface/ViewSnapshot.h"
#include "platform/interface/WindowSystemFactories.h"
#include "platform/interface/gtk/GtkModule.h"
#include "platform/resources/BAppFileInfo.h"
#include "platform/resources/BResources.h"
#include "platform/resources/IconImage.h"
#include "platform/support/TerminalText.h"
#include "platform/support/Translation.h"

namespace {

constexpr float kButtonPadding = 24;   // pixels around a button's label
constexpr float kButtonMinWidth = 76;  // pixels: short labels still make a button one can hit
constexpr float kControlFrame = 12;    // pixels of frame and air above and below a control's text

std::mutex gFailureLock;
std::string gFailure;

void SetFailure(std::string why) {
  std::lock_guard lock(gFailureLock);
  gFailure = std::move(why);
}

// The byte length of the UTF-8 sequence at text[at]; a stray byte counts as one.
uint8_t SequenceLength(std::string_view text, size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : 1;
  if (at + length > text.size()) return 1;
  for (size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
  }
  return static_cast<uint8_t>(length);
}

std::string ToolPath() {
  // The file this code was linked into: the tool, also when a file manager
  // loaded it as an add-on (the process then is the file manager).
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ToolPath), &info) != 0 && info.dli_fname && *info.dli_fname)
    return info.dli_fname;
  return program_invocation_name;
}

std::string ProgramName() {
  const std::string path = ToolPath();
  return path.substr(path.rfind('/') + 1);
}

std::string AppId() {
  const std::string name = ProgramName();
  return name.rfind("vaultpair", 0) == 0 ? name : "vaultpair-" + name;
}

// The program's icon from its own resources (the tool's, also in an add-on).
std::vector<gtk_module::Icon> ProgramIcons() {
  std::vector<gtk_module::Icon> icons;
  BResources resources;
  if (resources.SetToImage() != B_OK) return icons;
  BAppFileInfo info(&resources);
  std::vector<uint8> indices;
  if (info.GetIcon(&indices, B_LARGE_ICON) != B_OK) return icons;
  for (int32 side : {16, 32, 64}) {
    IconImage image;
    if (image.SetTo(indices.data(), B_LARGE_ICON, side) != B_OK) continue;
    icons.push_back({side, image.Rgba()});
  }
  return icons;
}

// A line of the window is one line: a name with a newline or a byte outside
// UTF-8 in it shows escaped, as the other window systems show it.
WindowSnapshot AsShown(WindowSnapshot snapshot) {
  for (ViewSnapshot& view : snapshot.views) {
    if (view.kind == ViewSnapshot::Kind::kLabel) view.text = EscapeForTerminal(view.text);
    if (view.kind != ViewSnapshot::Kind::kStatusBar) continue;
    for (std::string* line : {&view.label, &view.text, &view.trailingText, &view.trailingLabel})
      *line = EscapeForTerminal(*line);
  }
  return snapshot;
}

class GtkWindowPeer final : public WindowPeer, public gtk_module::WindowHost {
 public:
  GtkWindowPeer(BWindow* window, gtk_module::Toolkit& toolkit) : fWindow(window), fToolkit(toolkit) {}
  ~GtkWindowPeer() override { Close(); }

  void Show() override {
    if (fNative) return;
    WindowSnapshot snapshot = TakeSnapshot(*fWindow);
    {
      std::lock_guard lock(fLock);
      fViews.clear();
      for (const ViewSnapshot& view : snapshot.views) fViews.push_back(view.view);
      fLatest = snapshot;
    }
    fNative = fToolkit.OpenWindow(AsShown(snapshot), *this);
  }

  void Settled() override {
    // On the screen only now, with what its builder set right after Show()
    // (the check box's preset value) already in the widgets.
    if (!fNative) return;
    Refresh();
    fNative->Present();
  }

  void Close() override { fNative.reset(); }

  void ViewChanged(BView*) override { Refresh(); }
  void WindowChanged() override { Refresh(); }

  // From the GTK thread.
  void RequestClose() override { fWindow->PostMessage(B_QUIT_REQUESTED); }

  void Click(int view) override {
    if (BButton* button = Find(view).Button()) button->Click();
  }

  void SetValue(int view, int32_t value) override {
    if (BControl* control = Find(view).Control()) control->SetValueFromUser(value);
  }

  void InsertText(int view, size_t offset, std::string_view bytes) override {
    if (BTextControl* entry = Find(view).Entry()) entry->InsertFromUser(offset, bytes);
  }

  void EraseText(int view, size_t offset, size_t count) override {
    if (BTextControl* entry = Find(view).Entry()) entry->EraseFromUser(offset, count);
  }

  std::vector<uint8_t> CharacterLengths(int view) override {
    std::vector<uint8_t> lengths;
    if (BTextControl* entry = Find(view).Entry()) {
      entry->VisitTextFromUser([&](std::string_view text) {
        for (size_t at = 0; at < text.size(); at += lengths.back())
          lengths.push_back(SequenceLength(text, at));
      });
    }
    return lengths;
  }

  int Enter(int focused) override {
    EnterAction action;
    int target = -1;
    {
      std::lock_guard lock(fLock);
      const int latest = focused >= 0 && focused < static_cast<int>(fViews.size())
                             ? fLatest.IndexOf(fViews[static_cast<size_t>(focused)])
                             : -1;
      action = WhatEnterDoes(fLatest, latest);
      if (action.view >= 0) target = IndexOf(fLatest.views[static_cast<size_t>(action.view)].view);
    }
    if (action.kind == EnterAction::Kind::kClick) {
      Click(target);
      return -1;
    }
    return action.kind == EnterAction::Kind::kMoveFocus ? target : -1;
  }

  void FocusChanged(int view) override {
    const BView* target = nullptr;
    {
      std::lock_guard lock(fLock);
      if (view >= 0 && view < static_cast<int>(fViews.size())) target = fViews[static_cast<size_t>(view)];
    }
    if (target) fWindow->FocusFromUser(target);
  }

 private:
  // With the window locked (the kit calls the peer so).
  void Refresh() {
    if (!fNative) return;
    WindowSnapshot snapshot = TakeSnapshot(*fWindow);
    {
      std::lock_guard lock(fLock);
      fLatest = snapshot;
    }
    fNative->Update(AsShown(snapshot));
  }

  int IndexOf(const BView* view) const {
    const auto found = std::find(fViews.begin(), fViews.end(), view);
    return found == fViews.end() ? -1 : static_cast<int>(found - fViews.begin());
  }

  // The view numbered `view` when the window was shown, as last read.
  ViewSnapshot Find(int view) {
    std::lock_guard lock(fLock);
    if (view < 0 || view >= static_cast<int>(fViews.size())) return {};
    const int latest = fLatest.IndexOf(fViews[static_cast<size_t>(view)]);
    return latest < 0 ? ViewSnapshot{} : fLatest.views[static_cast<size_t>(latest)];
  }

  BWindow* fWindow;
  gtk_module::Toolkit& fToolkit;
  std::unique_ptr<gtk_module::NativeWindow> fNative;
  std::mutex fLock;                  // guards what the GTK thread reads below
  std::vector<const BView*> fViews;  // the views when shown: the module's numbering
  WindowSnapshot fLatest;
};

gtk_module::Toolkit* LoadToolkit() {
  const std::string folder = GtkModuleFolder();
  const std::string path = folder + "/vaultpair-gtk.so";
  // Never unloaded: GTK's thread runs until the process ends.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!module) {
    const char* why = dlerror();
    SetFailure(why ? why : Format(_("cannot load %s"), path.c_str()));
    return nullptr;
  }
  auto start = reinterpret_cast<GtkModuleStart>(dlsym(module, GTK_MODULE_START_SYMBOL));
  if (!start) {
    SetFailure(Format(_("%s is not the GTK module of this program"), path.c_str()));
    return nullptr;
  }
  gtk_module::StartOptions options;
  options.programName = ProgramName();
  options.appId = AppId();
  options.icons = ProgramIcons();
  gtk_module::Toolkit* toolkit = start(gtk_module::kAbiVersion, sizeof(ViewSnapshot), &options);
  if (!toolkit) SetFailure(_("GTK did not start: no display answers, or the module is of another build"));
  return toolkit;
}

}  // namespace

GtkWindowSystem::GtkWindowSystem(gtk_module::Toolkit& toolkit) : fToolkit(toolkit) {}

std::unique_ptr<WindowPeer> GtkWindowSystem::CreatePeer(BWindow* window) {
  return std::make_unique<GtkWindowPeer>(window, fToolkit);
}

float GtkWindowSystem::StringWidth(const BFont& font, std::string_view text) {
  return fToolkit.TextWidth(font.Size(), text);
}

font_height GtkWindowSystem::FontHeight(const BFont& font) {
  font_height height{};
  fToolkit.FontExtent(font.Size(), &height.ascent, &height.descent);
  height.leading = 0;
  return height;
}

void GtkWindowSystem::GetPreferredSize(const BView* view, float* width, float* height) {
  const BRect frame = view->Frame();
  float w = frame.Width();
  float h = frame.Height();
  const font_height font = FontHeight(*be_plain_font);
  const float line = std::ceil(font.ascent + font.descent);
  if (auto* button = dynamic_cast<const BButton*>(view)) {
    w = std::max(kButtonMinWidth, std::ceil(StringWidth(*be_plain_font, button->Label())) + kButtonPadding) -
        1;
    h = line + kControlFrame - 1;
  } else if (auto* check = dynamic_cast<const BCheckBox*>(view)) {
    w = std::ceil(StringWidth(*be_plain_font, check->Label())) + line + kControlFrame - 1;
    h = line + kControlFrame / 2 - 1;
  } else if (dynamic_cast<const BTextControl*>(view)) {
    h = line + kControlFrame - 1;
  } else if (dynamic_cast<const BStatusBar*>(view)) {
    h = 2 * line + kControlFrame / 2 - 1;
  }
  if (width) *width = w;
  if (height) *height = h;
}

int32 GtkWindowSystem::RunAlert(const BAlert& alert) {
  gtk_module::AlertContent content;
  content.title = alert.Title();
  content.text = alert.Text();
  content.buttons = alert.Buttons();
  content.type = alert.Type();
  struct : gtk_module::AlertHost {
    bool QuitRequested() override { return quit_signal_received() != 0; }
  } host;
  return fToolkit.RunAlert(content, host);
}

std::string GtkWindowSystem::Backend() const { return fToolkit.Backend(); }

std::string GtkModuleFolder() {
#if VAULTPAIR_TEST_SEAMS
  // Tests point this at a folder without the module, as on a machine without GTK.
  if (const char* forced = std::getenv("VAULTPAIR_GTK_MODULE_DIR"); forced && *forced) return forced;
#endif
  const std::string tool = ToolPath();
  std::string folder = tool.substr(0, tool.rfind('/') + 1) + VAULTPAIR_GTK_MODULE_FROM_TOOL;
#if VAULTPAIR_TEST_SEAMS
  // A development build runs its tools where they were built.
  if (::access((folder + "/vaultpair-gtk.so").c_str(), R_OK) != 0) folder = VAULTPAIR_GTK_MODULE_BUILD_DIR;
#endif
  return folder;
}

std::string GtkWindowSystemFailure() {
  std::lock_guard lock(gFailureLock);
  return gFailure;
}

std::unique_ptr<WindowSystem> CreateGtkWindowSystem() {
  // One toolkit per process, like GTK itself; window systems made later
  // (tests pick again) share it.
  static std::mutex loadLock;
  static gtk_module::Toolkit* toolkit = nullptr;
  std::lock_guard lock(loadLock);
  if (!toolkit) toolkit = LoadToolkit();
  if (!toolkit) return nullptr;
  SetFailure("");
  return std::make_unique<GtkWindowSystem>(*toolkit);
}
