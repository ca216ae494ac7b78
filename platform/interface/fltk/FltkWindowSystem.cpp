#include "platform/interface/fltk/FltkWindowSystem.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <FL/x.H>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "platform/interface/BAlert.h"
#include "platform/interface/ViewSnapshot.h"
#include "platform/interface/WindowSystemFactories.h"
#include "platform/interface/fltk/DesktopScale.h"
#include "platform/interface/fltk/DesktopTheme.h"
#include "platform/interface/fltk/FallbackText.h"
#include "platform/interface/fltk/FltkAlert.h"
#include "platform/interface/fltk/FltkPalette.h"
#include "platform/interface/fltk/FltkUiThread.h"
#include "platform/interface/fltk/FltkWindowPeer.h"

namespace {

constexpr int kButtonPadding = 24;   // pixels around a button's label
constexpr int kButtonMinWidth = 76;  // pixels: short labels still make a button one can hit
constexpr int kButtonFrame = 10;     // pixels of frame and air above and below a button's text
constexpr int kCheckBoxFrame = 4;    // pixels of air above and below a check box
constexpr int kCheckMarkSpace = 12;  // pixels around the check mark, left of the label
constexpr int kTextControlFrame = 8;
constexpr int kStatusBarGap = 2;  // pixels between a status bar's text and its bar  // the field's sunken
                                  // frame and a pixel of air each side

std::atomic<double> gScale{1};

float Scale() { return static_cast<float>(gScale.load(std::memory_order_relaxed)); }
int PixelSize(float size) { return std::max(1, static_cast<int>(std::lround(size * Scale()))); }
// A count of device pixels, scaled by s, as a kit size (one less than the count).
float KitSize(float pixels) { return pixels / Scale() - 1; }
int Scaled(int pixels) { return static_cast<int>(std::lround(static_cast<float>(pixels) * Scale())); }

// Measurements need FLTK's lock (the loop draws with the same font state) but
// change no widget, so no Fl::awake() follows. They are in device pixels.
struct Measure {
  explicit Measure(float size) {
    Fl::lock();
    fl_font(FL_HELVETICA, PixelSize(size));
  }
  ~Measure() { Fl::unlock(); }
  Measure(const Measure&) = delete;
  Measure& operator=(const Measure&) = delete;
  float Width(std::string_view text) const {
    return static_cast<float>(FallbackText::Width(text, FL_HELVETICA, fl_size()));
  }
  int Height() const { return fl_height(); }
};

}  // namespace

FltkWindowSystem::FltkWindowSystem(std::unique_ptr<FltkUiThread> ui) : fUi(std::move(ui)) {}

FltkWindowSystem::~FltkWindowSystem() = default;

std::unique_ptr<WindowPeer> FltkWindowSystem::CreatePeer(BWindow* window) {
  return std::make_unique<FltkWindowPeer>(window, *fUi);
}

float FltkWindowSystem::StringWidth(const BFont& font, std::string_view text) {
  return Measure(font.Size()).Width(text) / Scale();
}

font_height FltkWindowSystem::FontHeight(const BFont& font) {
  Measure measure(font.Size());
  font_height height;
  height.descent = static_cast<float>(fl_descent()) / Scale();
  height.ascent = static_cast<float>(fl_height()) / Scale() - height.descent;
  height.leading = 0;
  return height;
}

void FltkWindowSystem::GetPreferredSize(const ViewSnapshot& shot, float* width, float* height) {
  float w = shot.frame.Width();
  float h = shot.frame.Height();
  Measure measure(be_plain_font->Size());
  switch (shot.kind) {
    case ViewSnapshot::Kind::kButton: {
      const int labelWidth = static_cast<int>(std::ceil(measure.Width(shot.label.c_str())));
      w = KitSize(static_cast<float>(std::max(Scaled(kButtonMinWidth), labelWidth + Scaled(kButtonPadding))));
      h = KitSize(static_cast<float>(measure.Height() + Scaled(kButtonFrame)));
      break;
    }
    case ViewSnapshot::Kind::kCheckBox: {
      const int labelWidth = static_cast<int>(std::ceil(measure.Width(shot.label.c_str())));
      const int markSize = PixelSize(be_plain_font->Size());
      w = KitSize(static_cast<float>(markSize + Scaled(kCheckMarkSpace) + labelWidth));
      h = KitSize(
          static_cast<float>(std::max(measure.Height(), markSize + Scaled(2)) + Scaled(kCheckBoxFrame)));
      break;
    }
    case ViewSnapshot::Kind::kTextEntry:
      h = KitSize(static_cast<float>(measure.Height() + Scaled(kTextControlFrame)));
      break;
    case ViewSnapshot::Kind::kStatusBar: {
      // A line of text, a gap, and a bar no thinner than the font is high.
      const int barHeight = std::max(Scaled(static_cast<int>(std::lround(shot.barHeight))), measure.Height());
      h = KitSize(static_cast<float>(measure.Height() + Scaled(kStatusBarGap) + barHeight));
      break;
    }
    default:
      break;
  }
  if (width) *width = w;
  if (height) *height = h;
}

int32 FltkWindowSystem::RunAlert(const BAlert& alert) {
  FltkAlertContent content;
  content.title = alert.Title();
  content.text = alert.Text();
  content.buttons = alert.Buttons();
  content.fontSize = PixelSize(be_plain_font->Size());
  content.scale = Scale();
  content.type = alert.Type();
  return RunFltkAlert(*fUi, content);
}

double FltkDesktopScale() { return gScale.load(std::memory_order_relaxed); }

std::string FltkProgramName() {
  // The file this code was linked into: the tool, also when a file manager
  // loaded it as an add-on (the process then is the file manager).
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&FltkProgramName), &info) != 0 && info.dli_fname && *info.dli_fname) {
    const std::string path = info.dli_fname;
    return path.substr(path.rfind('/') + 1);
  }
  return program_invocation_short_name;
}

std::string FltkWindowClass() {
  const std::string name = FltkProgramName();
  return name.rfind("vaultpair", 0) == 0 ? name : "vaultpair-" + name;
}

std::unique_ptr<WindowSystem> CreateFltkWindowSystem() {
  auto ui = FltkUiThread::Start();
  if (!ui) return nullptr;
  std::optional<double> dpi;
  ui->Run([&dpi] {
    if (const char* resources = XResourceManagerString(fl_display)) dpi = XftDpi(resources);
    FltkPalette::Use(DesktopPrefersDark());
  });
  gScale = DesktopScale(dpi, std::getenv("GDK_SCALE"), std::getenv("QT_SCALE_FACTOR"));
  return std::make_unique<FltkWindowSystem>(std::move(ui));
}
