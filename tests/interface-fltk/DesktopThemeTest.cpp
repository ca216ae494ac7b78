// Where the desktop's dark theme is read from.
#include "platform/interface/fltk/DesktopTheme.h"

#include <gtest/gtest.h>

namespace {

// Either key is enough to ask for dark: the preference as "true" or "1", or a theme name such as
// "Arc-Dark", despite its capital and the spaces around the equals sign. The preference under
// [Other] does not count.
TEST(DesktopThemeTest, GtkSettingsAndThemeNames) {
  struct Case {
    const char* ini;
    bool dark;
  } cases[] = {
      {"[Settings]\ngtk-application-prefer-dark-theme=true\n", true},
      {"[Settings]\ngtk-application-prefer-dark-theme=1\n", true},
      {"[Settings]\ngtk-application-prefer-dark-theme=0\n", false},
      {"[Settings]\ngtk-application-prefer-dark-theme=false\ngtk-theme-name=Adwaita\n", false},
      {"[Settings]\ngtk-theme-name=Adwaita-dark\n", true},
      {"[Settings]\ngtk-theme-name = Arc-Dark\n", true},
      {"# a comment\n[Settings]\ngtk-font-name=Cantarell 11\n", false},
      {"[Other]\ngtk-application-prefer-dark-theme=true\n", false},
      {"not a key file at all", false},
      {"", false},
  };
  for (const Case& c : cases) {
    // The cases share one expectation, so a failure is told apart by its settings text.
    SCOPED_TRACE(c.ini);
    EXPECT_EQ(GtkSettingsAskForDark(c.ini), c.dark);
  }
  EXPECT_TRUE(ThemeNameIsDark("Adwaita:dark"));
  EXPECT_TRUE(ThemeNameIsDark("HighContrast-dark"));
  EXPECT_FALSE(ThemeNameIsDark("Adwaita"));
  // Containing "dark" is not enough; a plain substring search would fail here.
  EXPECT_FALSE(ThemeNameIsDark("darkness"));
}

}  // namespace
