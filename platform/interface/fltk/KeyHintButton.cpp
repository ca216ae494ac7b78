#include "platform/interface/fltk/KeyHintButton.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

KeyHintButton::KeyHintButton(int x, int y, int w, int h, bool isDefault)
    : Fl_Button(x, y, w, h), fDefault(isDefault) {
  // Return is the window's (it does what the window's rule says wherever the focus is).
  shortcut(0);
}

bool KeyHintButton::TakesEnter() const {
  Fl_Widget* focus = Fl::focus();
  if (focus == this) return true;
  // A check box is a button to FLTK, not to Enter, which presses the default there.
  const bool onButton =
      focus != nullptr && focus->window() == window() && dynamic_cast<KeyHintButton*>(focus) != nullptr;
  return fDefault && !onButton;
}

int KeyHintButton::handle(int event) {
  // The arrow moves with the focus: every button of the window may change.
  if ((event == FL_FOCUS || event == FL_UNFOCUS) && window()) window()->redraw();
  return Fl_Button::handle(event);
}

void KeyHintButton::draw() {
  draw_box(value() ? (down_box() ? down_box() : fl_down(box())) : box(),
           value() ? selection_color() : color());
  if (!TakesEnter()) {
    draw_label();
  } else {
    // As FLTK's return button lays it out: the arrow in a square at the right.
    int side = h();
    if (w() / 3 < side) side = w() / 3;
    const Fl_Color arrow = active_r() ? labelcolor() : fl_inactive(labelcolor());
    fl_draw_symbol("@returnarrow", x() + w() - side - 4, y(), side, h(), arrow);
    draw_label(x(), y(), w() - side + 4, h());
  }
  if (Fl::focus() == this) draw_focus();
}
