#include "platform/interface/fltk/DesktopScale.h"

#include <charconv>
#include <string>

namespace {

constexpr double kSmallest = 0.5;
constexpr double kLargest = 8;

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// A whole number with a decimal point whatever the locale says: "1.5" is
// one and a half also where the user writes "1,5" (strtod would stop at the
// point under a German LC_NUMERIC).
std::optional<double> Number(std::string_view text) {
  text = Trim(text);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> Factor(const char* text) {
  if (text == nullptr) return std::nullopt;
  const std::optional<double> value = Number(text);
  if (!value || !(*value >= kSmallest && *value <= kLargest)) return std::nullopt;
  return value;
}

}  // namespace

std::optional<double> XftDpi(std::string_view resources) {
  std::optional<double> found;
  while (!resources.empty()) {
    const size_t end = resources.find('\n');
    std::string_view line = resources.substr(0, end);
    resources = end == std::string_view::npos ? std::string_view() : resources.substr(end + 1);
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || Trim(line.substr(0, colon)) != "Xft.dpi") continue;
    const std::optional<double> dpi = Number(line.substr(colon + 1));
    if (dpi && *dpi > 0) found = dpi;  // the last one counts, as for xrdb
  }
  return found;
}

double DesktopScale(std::optional<double> xftDpi, const char* gdkScale, const char* qtScale) {
  double scale = 1;
  if (xftDpi) {
    const double factor = *xftDpi / 96;
    if (factor >= kSmallest && factor <= kLargest) scale = factor;
  }
  if (auto gdk = Factor(gdkScale)) {
    scale *= *gdk;
  } else if (auto qt = Factor(qtScale)) {
    scale *= *qt;
  }
  return scale;
}
