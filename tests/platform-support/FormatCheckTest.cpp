// Which translations may stand in for their English text as a format.
#include "platform/support/FormatCheck.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  const char* original;
  const char* translation;
  bool fits;
  bool mayLeaveOutLast = false;
};

TEST(FormatCheckTest, ATranslationMustReadTheValuesItsTextIsGiven) {
  const Case cases[] = {
      {"Could not encrypt %s: %s", "Verschlüsseln von %s fehlgeschlagen: %s", true},
      {"%zu of %zu files", "%zu von %zu Dateien", true},
      {"%1$s to %2$s", "%2$s ← %1$s", true},  // numbered values may change places
      {"%s to %s", "%2$s ← %1$s", true},
      {"%d bytes", "%x Byte", true},  // read alike
      {"%.1f MiB", "%.1f Mio", true},
      {"100%% done", "zu 100 %% fertig", true},
      {"Okay", "OK", true},
      {"%d%%", "%i %%", true},
      // Unsafe: writes memory, reads a value that is not there, or reads one as
      // another type.
      {"unknown option '%s'", "PLANTED %n%n%s", false},
      {"Okay", "%s", false},
      {"Okay", "%n", false},
      {"%s", "%s %s", false},
      {"%s", "%d", false},
      {"%d", "%ld", false},
      {"%zu files", "%u Dateien", false},
      {"%s: %s", "%2$s", false},     // numbered values cannot skip one
      {"%s: %s", "%1$s %s", false},  // numbered and plain mixed
      {"%s: %s", "%s", false},       // a value left out
      {"%s and %d", "%3$s", false},
      {"%*d", "%d", false},  // the width is read too
      {"%s", "%1$*2$s", false},
      {"Okay", "%", false},
      // A plural's form may leave out the last values (its count), nothing else.
      {"%zu files", "one file", true, true},
      {"%zu of the %zu files", "%zu of one file", true, true},
      {"%zu of the %s", "the %s", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.original) + " -> " + c.translation);
    EXPECT_EQ(FormatFits(c.original, c.translation, c.mayLeaveOutLast), c.fits);
  }
}

}  // namespace
