/*
 * Holds a control's label, value and enabled state, and asks for a redraw when the program changes
 * them.
 */
#include "platform/interface/BControl.h"

#include "platform/app/BMessage.h"

BControl::BControl(BRect frame, const char* name, const char* label, BMessage* message, uint32 resizingMode,
                   uint32 flags)
    : BView(frame, name, resizingMode, flags), BInvoker(message), fLabel(label ? label : "") {}

BControl::~BControl() = default;

void BControl::SetLabel(const char* label) {
  fLabel = label ? label : "";
  Invalidate();
}

void BControl::SetValue(int32 value) {
  fValue = value;
  Invalidate();
}

// No Invalidate() here: it reads window state that belongs to the holder of the window lock.
void BControl::SetValueFromUser(int32 value) { fValue = value; }

void BControl::SetEnabled(bool enabled) {
  fEnabled = enabled;
  Invalidate();
}
