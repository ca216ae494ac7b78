#include "platform/interface/fltk/FltkAlert.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/interface/fltk/DialogIdentity.h"
#include "platform/interface/fltk/FallbackText.h"
#include "platform/interface/fltk/FltkText.h"
#include "platform/interface/fltk/FltkToolkit.h"
#include "platform/interface/fltk/FltkUiThread.h"
#include "platform/interface/fltk/KeyHintButton.h"

namespace {

// In kit pixels; multiplied by the desktop's scale.
constexpr int kMargin = 12;
constexpr double kQuitSignalLook = 0.03;  // seconds between looks for a quit signal
constexpr int kTextWidth = 320;           // the text wraps at this width
constexpr int kButtonGap = 10;
constexpr int kButtonPadding = 24;
constexpr int kButtonMinWidth = 76;
constexpr int kIconSide = 32;

// The kind of the alert as a simple drawn sign: a blue disc with an "i" for
// information, a yellow triangle with a "!" for a warning, a red octagon with
// a "!" for a stop; an idea gets the information sign, an empty alert none.
class AlertIcon : public Fl_Widget {
 public:
  AlertIcon(int x, int y, int side, alert_type type) : Fl_Widget(x, y, side, side), fType(type) {}
  void draw() override {
    const int cx = x() + w() / 2, cy = y() + h() / 2, r = w() / 2;
    const char* mark = "!";
    Fl_Color markColor = FL_WHITE;
    switch (fType) {
      case B_WARNING_ALERT:
        fl_color(fl_rgb_color(240, 190, 30));
        fl_polygon(cx, y(), x() + w() - 1, y() + h() - 1, x(), y() + h() - 1);
        fl_color(fl_rgb_color(120, 90, 0));
        fl_loop(cx, y(), x() + w() - 1, y() + h() - 1, x(), y() + h() - 1);
        markColor = FL_BLACK;
        break;
      case B_STOP_ALERT: {
        const int d = w() * 3 / 10;  // the octagon's corner cut
        fl_color(fl_rgb_color(200, 40, 40));
        fl_begin_polygon();
        fl_vertex(x() + d, y());
        fl_vertex(x() + w() - d, y());
        fl_vertex(x() + w(), y() + d);
        fl_vertex(x() + w(), y() + h() - d);
        fl_vertex(x() + w() - d, y() + h());
        fl_vertex(x() + d, y() + h());
        fl_vertex(x(), y() + h() - d);
        fl_vertex(x(), y() + d);
        fl_end_polygon();
        break;
      }
      case B_EMPTY_ALERT:
        return;
      default:
        fl_color(fl_rgb_color(50, 110, 200));
        fl_pie(x(), y(), w(), h(), 0, 360);
        mark = "i";
        break;
    }
    fl_color(markColor);
    fl_font(FL_HELVETICA_BOLD, std::max(8, r * 5 / 4));
    const int markWidth = static_cast<int>(fl_width(mark));
    const int baseline =
        fType == B_WARNING_ALERT ? y() + h() - h() / 8 : cy + (fl_height() - fl_descent()) / 2 - 1;
    fl_draw(mark, cx - markWidth / 2, baseline);
  }

 private:
  alert_type fType;
};

// What the alert is, for its title bar and a task switcher: its kind and the
// tool, as "Warning — Decrypt". The tool's name is the desktop entry's
// ("Decrypt", which the catalogues translate), made from the program's.
std::string AlertTitle(alert_type type) {
  std::string program = FltkProgramName();
  if (!program.empty() && program[0] >= 'a' && program[0] <= 'z')
    program[0] = static_cast<char>(program[0] - 'a' + 'A');
  const std::string tool = _(program.c_str());
  const char* kind = nullptr;
  switch (type) {
    case B_INFO_ALERT:
      kind = _("Note");
      break;
    case B_IDEA_ALERT:
      kind = _("Tip");
      break;
    case B_WARNING_ALERT:
      kind = _("Warning");
      break;
    case B_STOP_ALERT:
      kind = _("Error");
      break;
    case B_EMPTY_ALERT:
      break;
  }
  return kind == nullptr ? tool : std::string(kind) + " \u2014 " + tool;
}

// The answer, handed from the loop thread to the waiting caller.
class AlertWindow;
struct AlertAnswer {
  std::mutex lock;
  std::condition_variable answered;
  int32 choice = -1;
  AlertWindow* window = nullptr;  // loop thread only: the alert while it is shown
};

// Where an alert's parts go, at the content's scale and font size.
struct AlertLayout {
  int margin = 0;
  int iconSide = 0;   // 0: no icon
  int iconSpace = 0;  // the icon and the gap after it
  int textBoxH = 0;
  std::vector<int> buttonWidths;  // in the content's order
  int buttonsW = 0;               // all of them, with the gaps between
  int buttonH = 0;
  int gap = 0;  // between buttons
  int contentW = 0;
  int W = 0;
  int H = 0;
};

AlertLayout LayOut(const FltkAlertContent& content) {
  auto scaled = [&content](int pixels) { return static_cast<int>(std::lround(pixels * content.scale)); };
  AlertLayout layout;
  layout.margin = scaled(kMargin);
  const bool hasIcon = content.type != B_EMPTY_ALERT;
  layout.iconSide = hasIcon ? scaled(kIconSide) : 0;
  layout.iconSpace = hasIcon ? layout.iconSide + layout.margin : 0;
  fl_font(FL_HELVETICA, content.fontSize);
  // Never wider than the screen: the text wraps at the narrower of its own
  // width and what the screen leaves, and overlong words are broken.
  const int screenW = std::max(1, Fl::w() - 2 * layout.margin - layout.iconSpace - scaled(40));
  int textW = std::min(scaled(kTextWidth), screenW);
  // Measured a little narrower than the box draws it (a label keeps 3
  // pixels clear each side), so the lines drawn are never more.
  const int textH = static_cast<int>(
      FallbackText::Lines(content.text, FL_HELVETICA, content.fontSize, std::max(1, textW - 6)).size() *
      static_cast<size_t>(fl_height()));
  textW = std::max(textW, 1);
  layout.textBoxH = std::max(textH, layout.iconSide);
  // Buttons: label width plus padding, right-aligned.
  layout.gap = scaled(kButtonGap);
  int buttonsW = 0;
  for (const std::string& label : content.buttons) {
    const int labelW =
        static_cast<int>(std::ceil(FallbackText::Width(label, FL_HELVETICA, content.fontSize)));
    layout.buttonWidths.push_back(
        std::max(scaled(kButtonMinWidth),
                 labelW + scaled(kButtonPadding) + (&label == &content.buttons.back() ? scaled(20) : 0)));
    buttonsW += layout.buttonWidths.back() + layout.gap;
  }
  layout.buttonH = static_cast<int>(fl_height()) + scaled(10);
  layout.buttonsW = buttonsW - layout.gap;
  layout.contentW = std::max(layout.iconSpace + textW, layout.buttonsW);
  layout.W = layout.contentW + 2 * layout.margin;
  layout.H = layout.margin + layout.textBoxH + layout.margin + layout.buttonH + layout.margin;
  return layout;
}

// The text as an FLTK label, which marks shortcuts with '&' and symbols with '@'.
std::string LabelText(const std::string& text) {
  std::string label;
  for (char c : text) {
    if (c == '&' || c == '@') label += c;
    label += c;
  }
  return label;
}

class AlertWindow : public Fl_Window {
 public:
  AlertWindow(const FltkAlertContent& content, std::shared_ptr<AlertAnswer> answer)
      : Fl_Window(1, 1),
        fAnswer(std::move(answer)),
        fLastButton(static_cast<int32>(content.buttons.size()) - 1) {
    end();
    copy_label(content.title.empty() ? AlertTitle(content.type).c_str() : content.title.c_str());
    const AlertLayout layout = LayOut(content);
    size(layout.W, layout.H);
    if (layout.iconSide > 0) add(new AlertIcon(layout.margin, layout.margin, layout.iconSide, content.type));
    AddText(content, layout);
    AddButtons(content, layout);
    size_range(layout.W, layout.H, layout.W, layout.H);
    set_modal();
    // The close box and Escape.
    callback([](Fl_Widget* window, void*) {
      auto* alert = static_cast<AlertWindow*>(window);
      alert->Choose(alert->fLastButton);
    });
    // No position: the desktop places a dialog (over the window it belongs to).
  }

  int handle(int event) override {
    // Enter chooses the button that shows the Return arrow: the focused
    // one, else the default.
    if ((event == FL_KEYBOARD || event == FL_SHORTCUT) &&
        (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter)) {
      for (int i = 0; i < children(); ++i) {
        if (auto* button = dynamic_cast<KeyHintButton*>(child(i)); button && button->TakesEnter()) {
          button->do_callback();
          return 1;
        }
      }
    }
    return Fl_Window::handle(event);
  }

  // On the screen, with the focus on the default button.
  void Appear() {
    ShowAsProgramDialog(this);
    if (fDefault) fDefault->take_focus();
  }

  // A quit signal closes the alert as its last button would.
  void Close() { Choose(fLastButton); }

  void Choose(int32 choice) {
    fAnswer->window = nullptr;
    hide();
    {
      std::lock_guard lock(fAnswer->lock);
      fAnswer->choice = std::max<int32>(choice, 0);
      fAnswer->answered.notify_all();
    }
    Fl::delete_widget(this);
  }

 private:
  void AddText(const FltkAlertContent& content, const AlertLayout& layout) {
    auto* textBox = new Fl_Box(layout.margin + layout.iconSpace, layout.margin,
                               layout.contentW - layout.iconSpace, layout.textBoxH);
    textBox->box(FL_NO_BOX);
    textBox->copy_label(LabelText(content.text).c_str());
    textBox->labelfont(FL_HELVETICA);
    textBox->labelsize(content.fontSize);
    textBox->labeltype(FL_NORMAL_LABEL);
    textBox->align(FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
    add(textBox);
  }

  // The desktop's order, as GNOME has it: the last button, the default
  // that closing the alert means ("Cancel" beside "Decrypt Anyway"), on
  // the left, the one that goes ahead on the right. Added left to right,
  // so that Tab goes as the eye reads.
  void AddButtons(const FltkAlertContent& content, const AlertLayout& layout) {
    std::vector<size_t> order = {content.buttons.size() - 1};
    for (size_t i = 0; i + 1 < content.buttons.size(); ++i) order.push_back(i);
    int x = layout.W - layout.margin - layout.buttonsW;
    for (const size_t i : order) {
      const bool last = static_cast<int32>(i) == fLastButton;
      auto* button = new KeyHintButton(x, layout.H - layout.margin - layout.buttonH, layout.buttonWidths[i],
                                       layout.buttonH, last);
      button->copy_label(content.buttons[i].c_str());
      button->labelfont(FL_HELVETICA);
      button->labelsize(content.fontSize);
      button->callback(
          [](Fl_Widget* widget, void* index) {
            static_cast<AlertWindow*>(widget->window())
                ->Choose(static_cast<int32>(reinterpret_cast<intptr_t>(index)));
          },
          reinterpret_cast<void*>(static_cast<intptr_t>(i)));
      add(button);
      if (last) fDefault = button;
      x += layout.buttonWidths[i] + layout.gap;
    }
  }

  std::shared_ptr<AlertAnswer> fAnswer;
  int32 fLastButton;
  KeyHintButton* fDefault = nullptr;
};

}  // namespace

int32 RunFltkAlert(FltkUiThread& ui, const FltkAlertContent& content,
                   const std::function<bool()>& quitRequested) {
  FltkAlertContent shown = content;
  if (shown.buttons.empty()) shown.buttons.push_back(_("Okay"));
  auto answer = std::make_shared<AlertAnswer>();
  ui.Post([shown, answer] {
    answer->window = new AlertWindow(shown, answer);
    answer->window->Appear();
  });
  auto closeOnQuitSignal = [answer] {
    if (answer->window) answer->window->Close();
  };
  if (ui.IsUiThread()) {  // nobody else runs the loop meanwhile
    while (answer->choice < 0) {
      Fl::wait(kQuitSignalLook);
      if (quitRequested()) closeOnQuitSignal();
    }
    return answer->choice;
  }
  std::unique_lock lock(answer->lock);
  // A quit signal is a record the signal thread sets, also before the alert
  // was up: the wait looks at it now and then.
  bool closing = false;
  while (!answer->answered.wait_for(lock, std::chrono::duration<double>(kQuitSignalLook),
                                    [&] { return answer->choice >= 0; })) {
    if (!closing && quitRequested()) {
      closing = true;
      // Not under the answer's lock: posting takes FLTK's lock, which the
      // loop holds when it takes the answer's.
      lock.unlock();
      ui.Post(closeOnQuitSignal);
      lock.lock();
    }
  }
  return answer->choice;
}
