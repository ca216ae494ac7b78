// The desktop's scale from the X resources and the environment.
#include "platform/interface/fltk/DesktopScale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

TEST(DesktopScaleTest, FromResourcesAndVariables) {
  EXPECT_EQ(XftDpi("Xft.dpi:\t192\n"), 192);
  EXPECT_EQ(XftDpi("*customization:\t-color\nXft.antialias:\t1\nXft.dpi:  144 \nXterm*font: x\n"), 144);
  EXPECT_EQ(XftDpi("Xft.dpi:\t96\nXft.dpi:\t120\n"), 120);  // the last one counts
  EXPECT_EQ(XftDpi("Xft.dpix:\t192\n"), std::nullopt);
  EXPECT_EQ(XftDpi("Xft.dpi:\thigh\n"), std::nullopt);
  EXPECT_EQ(XftDpi(""), std::nullopt);

  struct Case {
    std::optional<double> dpi;
    const char* gdk;
    const char* qt;
    double expected;
  } cases[] = {
      {std::nullopt, nullptr, nullptr, 1},
      {96, nullptr, nullptr, 1},
      {192, nullptr, nullptr, 2},
      {std::nullopt, "2", nullptr, 2},
      {std::nullopt, nullptr, "1.5", 1.5},
      {std::nullopt, "2", "3", 2},       // GDK_SCALE first
      {144, "2", nullptr, 3},            // both apply
      {std::nullopt, "", "1.25", 1.25},  // empty is unset
      {std::nullopt, "two", nullptr, 1},
      {std::nullopt, "100", nullptr, 1},  // unreadable, unreasonable
      {9600, nullptr, nullptr, 1},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(DesktopScale(c.dpi, c.gdk, c.qt), c.expected)
        << c.dpi.value_or(0) << " " << (c.gdk ? c.gdk : "-") << " " << (c.qt ? c.qt : "-");
}

// The tools run in the user's locale, whose decimal separator may be a comma:
// the numbers of X resources and scale variables keep their point.
TEST(DesktopScaleTest, NumbersKeepTheirPointInAnyLocale) {
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr)
      << "de_DE.UTF-8 is not generated here; scripts/install-deps test generates it";
  EXPECT_DOUBLE_EQ(DesktopScale(std::nullopt, nullptr, "1.5"), 1.5);
  EXPECT_EQ(XftDpi("Xft.dpi:\t144.5\n"), 144.5);
  std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
