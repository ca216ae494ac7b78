// Fitting text into a width, for any measure of width (a window system's
// font, or the terminal's cells). Plain logic: UTF-8 sequences are never split.
#pragma once

#include <functional>
#include <string>
#include <string_view>

using TextMeasure = std::function<float(std::string_view)>;

// The text itself when it fits in maxWidth; otherwise its start and its end
// joined by an ellipsis ("…"), keeping as much of both as fits. The end is
// kept as long as the start or one character longer, so a file's extension
// stays visible.
std::string ElideMiddle(std::string_view text, float maxWidth, const TextMeasure& measure);

// The text with a line break inserted inside every word (a run without spaces
// or line breaks) wider than maxWidth, so that a text wrapped at spaces never
// grows wider than maxWidth. Other text is left as it is.
std::string BreakLongWords(std::string_view text, float maxWidth, const TextMeasure& measure);
