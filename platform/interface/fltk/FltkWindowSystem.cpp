#include "platform/interface/fltk/FltkWindowSystem.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>

#include "platform/interface/BAlert.h"
#include "platform/interface/BButton.h"
#include "platform/interface/BCheckBox.h"
#include "platform/interface/BStatusBar.h"
#include "platform/interface/BTextControl.h"
#include "platform/interface/WindowSystemFactories.h"
#include "platform/interface/fltk/FltkAlert.h"
#include "platform/interface/fltk/FltkUiThread.h"
#include "platform/interface/fltk/FltkWindowPeer.h"

namespace {

constexpr int kButtonPadding = 24;    // pixels around a button's label
constexpr int kButtonMinWidth = 76;   // pixels: short labels still make a button one can hit
constexpr int kButtonFrame = 10;      // pixels of frame and air above and below a button's text
constexpr int kCheckBoxFrame = 4;     // pixels of air above and below a check box
constexpr int kCheckMarkSpace = 12;   // pixels around the check mark, left of the label
constexpr int kTextControlFrame = 8;
constexpr int kStatusBarGap = 2;      // pixels between a status bar's text and its bar  // the field's sunken frame and a pixel of air each side

int PixelSize(float size) { return std::max(1, static_cast<int>(std::lround(size))); }

// Measurements need FLTK's lock (the loop draws with the same font state) but
// change no widget, so no Fl::awake() follows.
struct Measure {
  explicit Measure(float size) {
    Fl::lock();
    fl_font(FL_HELVETICA, PixelSize(size));
  }
  ~Measure() { Fl::unlock(); }
  Measure(const Measure&) = delete;
  Measure& operator=(const Measure&) = delete;
  float Width(std::string_view text) const { return static_cast<float>(fl_width(text.data(), static_cast<int>(text.size()))); }
  int Height() const { return fl_height(); }
};

}  // namespace

FltkWindowSystem::FltkWindowSystem(std::unique_ptr<FltkUiThread> ui) : fUi(std::move(ui)) {}

FltkWindowSystem::~FltkWindowSystem() = default;

std::unique_ptr<WindowPeer> FltkWindowSystem::CreatePeer(BWindow* window) {
  return std::make_unique<FltkWindowPeer>(window, *fUi);
}

float FltkWindowSystem::StringWidth(const BFont& font, std::string_view text) {
  return Measure(font.Size()).Width(text);
}

font_height FltkWindowSystem::FontHeight(const BFont& font) {
  Measure measure(font.Size());
  font_height height;
  height.descent = static_cast<float>(fl_descent());
  height.ascent = static_cast<float>(fl_height()) - height.descent;
  height.leading = 0;
  return height;
}

void FltkWindowSystem::GetPreferredSize(const BView* view, float* width, float* height) {
  const BRect frame = view->Frame();
  float w = frame.Width();
  float h = frame.Height();
  Measure measure(be_plain_font->Size());
  if (auto* button = dynamic_cast<const BButton*>(view)) {
    const int labelWidth = static_cast<int>(std::ceil(measure.Width(button->Label())));
    w = static_cast<float>(std::max(kButtonMinWidth, labelWidth + kButtonPadding) - 1);
    h = static_cast<float>(measure.Height() + kButtonFrame - 1);
  } else if (auto* check = dynamic_cast<const BCheckBox*>(view)) {
    const int labelWidth = static_cast<int>(std::ceil(measure.Width(check->Label())));
    const int markSize = PixelSize(be_plain_font->Size());
    w = static_cast<float>(markSize + kCheckMarkSpace + labelWidth - 1);
    h = static_cast<float>(std::max(measure.Height(), markSize + 2) + kCheckBoxFrame - 1);
  } else if (dynamic_cast<const BTextControl*>(view)) {
    h = static_cast<float>(measure.Height() + kTextControlFrame - 1);
  } else if (auto* bar = dynamic_cast<const BStatusBar*>(view)) {
    // A line of text, a gap, and a bar no thinner than the font is high.
    const int barHeight = std::max(static_cast<int>(std::lround(bar->BarHeight())), measure.Height());
    h = static_cast<float>(measure.Height() + kStatusBarGap + barHeight - 1);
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
  return RunFltkAlert(*fUi, content);
}

std::unique_ptr<WindowSystem> CreateFltkWindowSystem() {
  auto ui = FltkUiThread::Start();
  if (!ui) return nullptr;
  return std::make_unique<FltkWindowSystem>(std::move(ui));
}
