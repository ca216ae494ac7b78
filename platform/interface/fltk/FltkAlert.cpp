#include "platform/interface/fltk/FltkAlert.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/interface/fltk/FltkUiThread.h"

namespace {

constexpr int kMargin = 12;
constexpr int kTextWidth = 320;   // the text wraps at this width
constexpr int kButtonGap = 10;
constexpr int kButtonPadding = 24;
constexpr int kButtonMinWidth = 76;

// The answer, handed from the loop thread to the waiting caller.
struct AlertAnswer {
  std::mutex lock;
  std::condition_variable answered;
  int32 choice = -1;
};

class AlertWindow : public Fl_Window {
 public:
  AlertWindow(const FltkAlertContent& content, std::shared_ptr<AlertAnswer> answer)
      : Fl_Window(100, 100, 1, 1), fAnswer(std::move(answer)), fLastButton(static_cast<int32>(content.buttons.size()) - 1) {
    end();
    copy_label(content.title.c_str());
    xclass("vaultpair");
    fl_font(FL_HELVETICA, content.fontSize);
    int textW = kTextWidth;
    int textH = 0;
    fl_measure(content.text.c_str(), textW, textH, 0);  // wraps at textW
    textW = std::max(textW, 1);
    // Buttons: label width plus padding, right-aligned, the last rightmost.
    std::vector<int> widths;
    int buttonsW = 0;
    for (const std::string& label : content.buttons) {
      const int labelW = static_cast<int>(fl_width(label.c_str()));
      widths.push_back(std::max(kButtonMinWidth, labelW + kButtonPadding + (&label == &content.buttons.back() ? 20 : 0)));
      buttonsW += widths.back() + kButtonGap;
    }
    const int buttonH = static_cast<int>(fl_height()) + 10;
    const int contentW = std::max(textW, buttonsW - kButtonGap);
    const int W = contentW + 2 * kMargin;
    const int H = kMargin + textH + kMargin + buttonH + kMargin;
    size(W, H);

    auto* text = new Fl_Box(kMargin, kMargin, contentW, textH);
    text->box(FL_NO_BOX);
    text->copy_label(content.text.c_str());
    text->labelfont(FL_HELVETICA);
    text->labelsize(content.fontSize);
    text->labeltype(FL_NORMAL_LABEL);
    text->align(FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
    add(text);
    int x = W - kMargin;
    for (size_t i = content.buttons.size(); i-- > 0;) {
      x -= widths[i];
      const bool last = static_cast<int32>(i) == fLastButton;
      Fl_Button* button = last ? new Fl_Return_Button(x, H - kMargin - buttonH, widths[i], buttonH)
                               : new Fl_Button(x, H - kMargin - buttonH, widths[i], buttonH);
      button->copy_label(content.buttons[i].c_str());
      button->labelfont(FL_HELVETICA);
      button->labelsize(content.fontSize);
      button->callback([](Fl_Widget* widget, void* index) {
        static_cast<AlertWindow*>(widget->window())->Choose(static_cast<int32>(reinterpret_cast<intptr_t>(index)));
      }, reinterpret_cast<void*>(static_cast<intptr_t>(i)));
      add(button);
      if (last) button->take_focus();
      x -= kButtonGap;
    }
    size_range(W, H, W, H);
    set_modal();
    // The close box and Escape.
    callback([](Fl_Widget* window, void*) {
      auto* alert = static_cast<AlertWindow*>(window);
      alert->Choose(alert->fLastButton);
    });
    position((Fl::w() - W) / 2, (Fl::h() - H) / 3);
  }

  void Choose(int32 choice) {
    hide();
    {
      std::lock_guard lock(fAnswer->lock);
      fAnswer->choice = std::max<int32>(choice, 0);
      fAnswer->answered.notify_all();
    }
    Fl::delete_widget(this);
  }

 private:
  std::shared_ptr<AlertAnswer> fAnswer;
  int32 fLastButton;
};

}  // namespace

int32 RunFltkAlert(FltkUiThread& ui, const FltkAlertContent& content) {
  FltkAlertContent shown = content;
  if (shown.buttons.empty()) shown.buttons.push_back("Okay");
  auto answer = std::make_shared<AlertAnswer>();
  ui.Post([shown, answer] { (new AlertWindow(shown, answer))->show(); });
  if (ui.IsUiThread()) {  // nobody else runs the loop meanwhile
    while (answer->choice < 0) Fl::wait();
    return answer->choice;
  }
  std::unique_lock lock(answer->lock);
  answer->answered.wait(lock, [&] { return answer->choice >= 0; });
  return answer->choice;
}
