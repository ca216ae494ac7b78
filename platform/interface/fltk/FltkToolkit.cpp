#include "platform/interface/fltk/FltkToolkit.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "platform/interface/fltk/DesktopScale.h"
#include "platform/interface/fltk/DesktopTheme.h"
#include "platform/interface/fltk/FallbackText.h"
#include "platform/interface/fltk/FltkAlert.h"
#include "platform/interface/fltk/FltkDialogWindow.h"
#include "platform/interface/fltk/FltkPalette.h"
#include "platform/interface/fltk/FltkUiThread.h"

namespace {

constexpr float kKitFontSize = 12;    // the kit's plain font
constexpr int kButtonPadding = 24;    // pixels around a button's label
constexpr int kButtonMinWidth = 76;   // pixels: short labels still make a button one can hit
constexpr int kButtonFrame = 10;      // pixels of frame and air above and below a button's text
constexpr int kCheckBoxFrame = 4;     // pixels of air above and below a check box
constexpr int kCheckMarkSpace = 12;   // pixels around the check mark, left of the label
constexpr int kTextControlFrame = 8;  // the field's sunken frame and a pixel of air each side
constexpr int kStatusBarGap = 2;      // pixels between a status bar's text and its bar

std::atomic<double> gScale{1};
// Set once, before the toolkit is handed out.
std::string gProgramName;
std::string gWindowClass;
std::vector<frontend::Icon> gIcons;
bool gInsideAnotherProgram = false;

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

// Whether the process is the program's own file: not so when a file
// manager (or the add-on host) loaded the tool. Unknown counts as its own.
bool InsideAnotherProgram(const std::string& programName) {
  char path[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return false;
  const std::string_view exe(path, static_cast<size_t>(length));
  return exe.substr(exe.rfind('/') + 1) != programName;
}

class Toolkit final : public frontend::Toolkit {
 public:
  explicit Toolkit(std::unique_ptr<FltkUiThread> ui) : fUi(std::move(ui)) {}

  std::string Backend() const override { return "x11"; }

  std::unique_ptr<frontend::NativeWindow> OpenWindow(const WindowSnapshot& snapshot,
                                                     frontend::WindowHost& host) override {
    return std::make_unique<FltkDialogWindow>(*fUi, snapshot, host);
  }

  int RunAlert(const frontend::AlertContent& alert, frontend::AlertHost& host) override {
    FltkAlertContent content;
    content.title = alert.title;
    content.text = alert.text;
    content.buttons = alert.buttons;
    content.fontSize = PixelSize(kKitFontSize);
    content.scale = Scale();
    content.type = alert.type;
    return RunFltkAlert(*fUi, content, [&host] { return host.QuitRequested(); });
  }

  float TextWidth(float size, std::string_view text) override { return Measure(size).Width(text) / Scale(); }

  void FontExtent(float size, float* ascent, float* descent) override {
    Measure measure(size);
    const float d = static_cast<float>(fl_descent()) / Scale();
    if (descent) *descent = d;
    if (ascent) *ascent = static_cast<float>(fl_height()) / Scale() - d;
  }

  // Buttons: the label plus padding, at least 75 wide (kit units), as high as
  // the font plus room for the frame. Check boxes: the mark plus the label
  // wide, the font plus 4 pixels high. Text entries keep their width and are
  // the font plus 8 pixels high; status bars a line, a gap and the bar.
  frontend::Size PreferredSize(const ViewSnapshot& shot) override {
    float w = shot.frame.Width();
    float h = shot.frame.Height();
    Measure measure(kKitFontSize);
    switch (shot.kind) {
      case ViewSnapshot::Kind::kButton: {
        const int labelWidth = static_cast<int>(std::ceil(measure.Width(shot.label)));
        w = KitSize(
            static_cast<float>(std::max(Scaled(kButtonMinWidth), labelWidth + Scaled(kButtonPadding))));
        h = KitSize(static_cast<float>(measure.Height() + Scaled(kButtonFrame)));
        break;
      }
      case ViewSnapshot::Kind::kCheckBox: {
        const int labelWidth = static_cast<int>(std::ceil(measure.Width(shot.label)));
        const int markSize = PixelSize(kKitFontSize);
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
        const int barHeight =
            std::max(Scaled(static_cast<int>(std::lround(shot.barHeight))), measure.Height());
        h = KitSize(static_cast<float>(measure.Height() + Scaled(kStatusBarGap) + barHeight));
        break;
      }
      default:
        break;
    }
    return {w, h};
  }

 private:
  std::unique_ptr<FltkUiThread> fUi;
};

std::mutex gStartLock;
// Taken down when the process ends: the loop stops and its thread is joined
// before the rest of the module goes.
std::unique_ptr<Toolkit> gToolkit;

}  // namespace

double FltkDesktopScale() { return gScale.load(std::memory_order_relaxed); }

int FltkFontSize() { return PixelSize(kKitFontSize); }

std::string FltkProgramName() { return gProgramName; }

std::string FltkWindowClass() { return gWindowClass; }

const std::vector<frontend::Icon>& FltkProgramIcon() { return gIcons; }

bool FltkInsideAnotherProgram() { return gInsideAnotherProgram; }

frontend::Toolkit* StartFltkToolkit(int abiVersion, size_t snapshotSize,
                                    const frontend::StartOptions* options) {
  if (abiVersion != frontend::kAbiVersion || snapshotSize != sizeof(ViewSnapshot) || !options) return nullptr;
  std::lock_guard lock(gStartLock);
  if (gToolkit) return gToolkit.get();
  auto ui = FltkUiThread::Start();
  if (!ui) return nullptr;  // no X display answers
  gProgramName = options->programName;
  gWindowClass = options->appId;
  gIcons = options->icons;
  gInsideAnotherProgram = InsideAnotherProgram(options->programName);
  std::optional<double> dpi;
  ui->Run([&dpi] {
    if (const char* resources = XResourceManagerString(fl_display)) dpi = XftDpi(resources);
    FltkPalette::Use(DesktopPrefersDark());
  });
  gScale = DesktopScale(dpi, std::getenv("GDK_SCALE"), std::getenv("QT_SCALE_FACTOR"));
  gToolkit = std::make_unique<Toolkit>(std::move(ui));
  return gToolkit.get();
}
