/*
 * Keeps the value, limits and texts of a progress bar and asks for a redraw after each change.
 * Values pass through Clamp() before they are stored, so fValue stays within 0 and fMax. The
 * window system supplies the preferred size.
 */
#include "platform/interface/BStatusBar.h"

#include <algorithm>
#include <cmath>

#include "platform/interface/ViewSnapshot.h"
#include "platform/interface/WindowSystem.h"

BStatusBar::BStatusBar(BRect frame, const char* name, const char* label, const char* trailingLabel)
    : BView(frame, name, B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, B_WILL_DRAW),
      fLabel(label ? label : ""),
      fTrailingLabel(trailingLabel ? trailingLabel : "") {}

BStatusBar::~BStatusBar() = default;

float BStatusBar::Clamp(float value) const {
  // NaN compares false with both bounds, so std::clamp would let it through.
  if (std::isnan(value)) return 0;
  return std::clamp(value, 0.0f, fMax);
}

// Adds to the clamped value, so overshoot is forgotten: with a maximum of 100, 90 plus 20 gives
// 100, and a later -20 gives 80.
void BStatusBar::Update(float delta, const char* text, const char* trailingText) {
  SetTo(fValue + delta, text, trailingText);
}

void BStatusBar::SetTo(float value, const char* text, const char* trailingText) {
  fValue = Clamp(value);
  // Null keeps the old text here, whereas SetText(nullptr) empties it.
  if (text) fText = text;
  if (trailingText) fTrailingText = trailingText;
  Invalidate();
}

// The maximum and the bar height survive a reset.
void BStatusBar::Reset(const char* label, const char* trailingLabel) {
  fLabel = label ? label : "";
  fTrailingLabel = trailingLabel ? trailingLabel : "";
  fText.clear();
  fTrailingText.clear();
  fValue = 0;
  Invalidate();
}

void BStatusBar::SetMaxValue(float max) {
  fMax = std::isfinite(max) && max > 0 ? max : 0;
  // Lowering the maximum from 100 to 50 pulls a value of 80 down to 50; raising it again does not
  // bring 80 back.
  fValue = Clamp(fValue);
  Invalidate();
}

void BStatusBar::SetText(const char* text) {
  fText = text ? text : "";
  Invalidate();
}

void BStatusBar::SetTrailingText(const char* text) {
  fTrailingText = text ? text : "";
  Invalidate();
}

void BStatusBar::SetBarHeight(float height) {
  fBarHeight = std::max(1.0f, height);
  Invalidate();
}

void BStatusBar::GetPreferredSize(float* width, float* height) {
  float w = Frame().Width(), h = Frame().Height();
  CurrentWindowSystem().GetPreferredSize(TakeViewSnapshot(*this), &w, &h);
  if (width) *width = w;
  if (height) *height = h;
}
