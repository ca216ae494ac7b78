/*
 * A check box that takes its height from the window system at construction and can report its
 * preferred size later.
 */
#include "platform/interface/BCheckBox.h"

#include "platform/interface/ViewSnapshot.h"
#include "platform/interface/WindowSystem.h"

BCheckBox::BCheckBox(BRect frame, const char* name, const char* label, BMessage* message, uint32 resizingMode,
                     uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags) {
  // Fit the height to the font now; the width stays the caller's.
  float width = frame.Width(), height = frame.Height();
  // The measured width is discarded below; only the height is applied.
  CurrentWindowSystem().GetPreferredSize(TakeViewSnapshot(*this), &width, &height);
  ResizeTo(frame.Width(), height);
}

BCheckBox::~BCheckBox() = default;

// Reports the size without resizing; either pointer may be null.
void BCheckBox::GetPreferredSize(float* width, float* height) {
  float w = Frame().Width(), h = Frame().Height();
  CurrentWindowSystem().GetPreferredSize(TakeViewSnapshot(*this), &w, &h);
  if (width) *width = w;
  if (height) *height = h;
}
