/*
 * Sizes a view from its snapshot by arithmetic alone: both dimensions start as the frame's own,
 * and each kind replaces just those it fixes.
 */
#include "platform/interface/FixedMetrics.h"

#include <algorithm>

#include "platform/interface/ViewSnapshot.h"

namespace fixed_metrics {

void PreferredSize(const ViewSnapshot& shot, float* width, float* height) {
  float w = shot.frame.Width(), h = shot.frame.Height();
  const float line = kAscent + kDescent;
  switch (shot.kind) {
    case ViewSnapshot::Kind::kButton:
      // Eight bytes is the shortest label past the minimum: 8 * 7 + 24 = 80, while seven give 73
      // and become 75.
      w = std::max(kButtonMinWidth, StringWidth(shot.label) + 2 * kButtonPadding);
      h = kButtonHeight;
      break;
    case ViewSnapshot::Kind::kTextEntry:
      h = line + kTextControlExtra;
      break;
    case ViewSnapshot::Kind::kCheckBox:
      h = line + kCheckBoxExtra;
      break;
    case ViewSnapshot::Kind::kStatusBar:
      h = line + kStatusBarGap + shot.barHeight;
      break;
    default:
      break;
  }
  if (width) *width = w;
  if (height) *height = h;
}

}  // namespace fixed_metrics
