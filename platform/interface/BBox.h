// A box that groups views and draws a border around them.
#pragma once

#include "platform/interface/BView.h"

class BBox : public BView {
 public:
  BBox(BRect frame, const char* name = nullptr, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
       uint32 flags = B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE_JUMP, border_style border = B_FANCY_BORDER);
  ~BBox() override;

  border_style Border() const { return fBorder; }

 private:
  border_style fBorder;
};
