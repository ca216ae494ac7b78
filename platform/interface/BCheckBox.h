// A check box: value 1 when ticked, 0 when not. It fits its height to the font.
#pragma once

#include "platform/interface/BControl.h"

class BCheckBox : public BControl {
 public:
  BCheckBox(BRect frame, const char* name, const char* label, BMessage* message,
            uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP, uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
  ~BCheckBox() override;

  void GetPreferredSize(float* width, float* height) override;
};
