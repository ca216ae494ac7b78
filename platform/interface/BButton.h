// A push button; a click posts its message to its target. The window's
// default button is also clicked by Enter.
#pragma once

#include "platform/interface/BControl.h"

class BButton : public BControl {
 public:
  BButton(BRect frame, const char* name, const char* label, BMessage* message,
          uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP, uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
  ~BButton() override;

  void MakeDefault(bool isDefault);
  bool IsDefault() const;
  // What a click does: posts the message to the target. Safe from any thread.
  void Click();

  void GetPreferredSize(float* width, float* height) override;
};
