// How much larger than the kit's 96-dpi pixels the desktop wants its windows:
// from the X resource Xft.dpi (what desktops set for high-density screens),
// multiplied by GDK_SCALE, or by QT_SCALE_FACTOR when GDK_SCALE is not set.
// Plain logic over the texts the caller reads; 1 when none says otherwise.
#pragma once

#include <optional>
#include <string_view>

// The value of Xft.dpi in the resource manager's text (XResourceManagerString).
std::optional<double> XftDpi(std::string_view resources);

// xftDpi: as above, or nullopt; gdkScale, qtScale: the variables' texts, or null.
// Unreadable or unreasonable values (not within 0.5..8 as a factor) are ignored.
double DesktopScale(std::optional<double> xftDpi, const char* gdkScale, const char* qtScale);
