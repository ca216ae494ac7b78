// A push button that shows the Return arrow while Enter would press it: the
// focused button, or the default one while the focus is on no button of
// its window. So the hint always says what Enter does (FLTK's own return
// button keeps its arrow wherever the focus goes, and Return is the
// window's to handle here).
#pragma once

#include <FL/Fl_Button.H>

class KeyHintButton : public Fl_Button {
 public:
  KeyHintButton(int x, int y, int w, int h, bool isDefault);

  // Whether Enter presses this button now.
  bool TakesEnter() const;

  int handle(int event) override;

 protected:
  void draw() override;

 private:
  bool fDefault;
};
