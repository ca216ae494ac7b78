/*
 * A push button that adds little state of its own: the window holds which button is the default,
 * and a click is simply the control's Invoke(). Its preferred size comes from the window system.
 */
#include "platform/interface/BButton.h"

#include "platform/interface/BWindow.h"
#include "platform/interface/ViewSnapshot.h"
#include "platform/interface/WindowSystem.h"

BButton::BButton(BRect frame, const char* name, const char* label, BMessage* message, uint32 resizingMode,
                 uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags) {}

BButton::~BButton() = default;

void BButton::MakeDefault(bool isDefault) {
  BWindow* window = Window();
  // Without a window this has no effect and nothing is remembered.
  if (window == nullptr) return;
  if (isDefault) {
    window->SetDefaultButton(this);
  } else if (window->DefaultButton() == this) {
    // Reached only if this button is the default, so another button's role is never cleared.
    window->SetDefaultButton(nullptr);
  }
}

bool BButton::IsDefault() const { return Window() != nullptr && Window()->DefaultButton() == this; }

void BButton::Click() { Invoke(); }

void BButton::GetPreferredSize(float* width, float* height) {
  float w = Frame().Width(), h = Frame().Height();
  CurrentWindowSystem().GetPreferredSize(TakeViewSnapshot(*this), &w, &h);
  if (width) *width = w;
  if (height) *height = h;
}
