// Deterministic metrics for the window systems that draw nothing (scripted
// and "none"), so layouts come out the same on every machine:
//   - a string is 7 px wide per byte, whatever the font;
//   - every font has ascent 10, descent 3, leading 0 (line height 13);
//   - a text control is 6 px taller than a line (19), a check box 4 px (17);
//     both keep the width they were given;
//   - a status bar is a line, 2 px and its bar high (31 with the usual 16);
//   - a button is 24 px high and as wide as its label plus 12 px on each
//     side, but at least 75 px ("Okay" and "Cancel" are both 75 x 24).
#pragma once

#include <string_view>

#include "platform/interface/BFont.h"

struct ViewSnapshot;

namespace fixed_metrics {

constexpr float kWidthPerByte = 7;
constexpr float kAscent = 10;
constexpr float kDescent = 3;
constexpr float kTextControlExtra = 6;
constexpr float kCheckBoxExtra = 4;
constexpr float kStatusBarGap = 2;
constexpr float kButtonPadding = 12;
constexpr float kButtonMinWidth = 75;
constexpr float kButtonHeight = 24;

inline float StringWidth(std::string_view text) { return kWidthPerByte * static_cast<float>(text.size()); }
inline font_height FontHeight() { return {kAscent, kDescent, 0}; }
void PreferredSize(const ViewSnapshot& shot, float* width, float* height);

}  // namespace fixed_metrics
