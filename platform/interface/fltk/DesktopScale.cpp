#include "platform/interface/fltk/DesktopScale.h"

#include <cstdlib>
#include <string>

namespace {

constexpr double kSmallest = 0.5;
constexpr double kLargest = 8;

std::optional<double> Factor(const char* text) {
  if (text == nullptr || *text == '\0') return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  while (end && (*end == ' ' || *end == '\t')) ++end;
  if (end == text || (end && *end != '\0') || !(value >= kSmallest && value <= kLargest)) return std::nullopt;
  return value;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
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
    const std::string value(Trim(line.substr(colon + 1)));
    char* stop = nullptr;
    const double dpi = std::strtod(value.c_str(), &stop);
    if (stop != value.c_str() && *stop == '\0' && dpi > 0) found = dpi;  // the last one counts, as for xrdb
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
