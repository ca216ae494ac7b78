#include "platform/interface/FixedMetrics.h"

#include <algorithm>

#include "platform/interface/BButton.h"
#include "platform/interface/BCheckBox.h"
#include "platform/interface/BStatusBar.h"
#include "platform/interface/BTextControl.h"

namespace fixed_metrics {

void PreferredSize(const BView* view, float* width, float* height) {
  float w = view->Frame().Width(), h = view->Frame().Height();
  const float line = kAscent + kDescent;
  if (auto* button = dynamic_cast<const BButton*>(view)) {
    w = std::max(kButtonMinWidth, StringWidth(button->Label()) + 2 * kButtonPadding);
    h = kButtonHeight;
  } else if (dynamic_cast<const BTextControl*>(view) != nullptr) {
    h = line + kTextControlExtra;
  } else if (dynamic_cast<const BCheckBox*>(view) != nullptr) {
    h = line + kCheckBoxExtra;
  } else if (auto* bar = dynamic_cast<const BStatusBar*>(view)) {
    h = line + kStatusBarGap + bar->BarHeight();
  }
  if (width) *width = w;
  if (height) *height = h;
}

}  // namespace fixed_metrics
