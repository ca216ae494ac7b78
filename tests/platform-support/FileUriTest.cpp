// File arguments as both doors read them: paths pass as given, file:// URIs
// decode to local paths, and everything else is refused with its reason.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/support/FileUri.h"

namespace {

TEST(FileUriTest, PathsPassAndLocalUrisDecode) {
  struct Case {
    const char* argument;
    const char* path;
  } cases[] = {
      {"report.txt", "report.txt"},
      {"notes:2024.txt", "notes:2024.txt"},  // a colon alone makes no URI
      {"dir/a://b", "dir/a://b"},            // nor does "://" after a slash
      {"file:/x", "file:/x"},                // nor one slash
      {"file:///home/me/my%20report%2Bv2.txt", "/home/me/my report+v2.txt"},
      {"file://localhost/home/me/a%25b", "/home/me/a%b"},
      {"FILE://LocalHost/home/me/new%0Aline", "/home/me/new\nline"},
      {"file:///home/me/caf%C3%A9%2e", "/home/me/caf\xC3\xA9."},
      {"file:////server/share", "//server/share"},
  };
  for (const auto& c : cases) {
    std::string why = "untouched";
    EXPECT_EQ(LocalPathFromArgument(c.argument, &why), std::optional<std::string>(c.path)) << c.argument;
    EXPECT_EQ(why, "untouched") << c.argument;
  }
}

TEST(FileUriTest, EverythingElseIsRefusedWithItsReason) {
  struct Case {
    const char* argument;
    const char* reason;  // a part of *why
  } cases[] = {
      {"", "empty"},
      // The same path on another machine is another file.
      {"file://otherhost/home/me/x.txt", "\"otherhost\" is not this machine"},
      {"file://example.org/etc/passwd", "\"example.org\" is not this machine"},
      {"http://example.org/file", "file"},
      {"sftp://host/x.cs1", "file"},
      {"file:///bad%2", "file:///bad%2"},
      {"file:///x%zz", "file:///x%zz"},
      {"file:///nul%00byte", "file:///nul%00byte"},
      {"file:///a%2Fb", "file:///a%2Fb"},
      {"file:///a#b", "file:///a#b"},
      {"file://host%zz/x", "file://host%zz/x"},
      {"file://loc%61lhost/x", "file://loc%61lhost/x"},  // no escapes in a host name
      {"file://localhost", "file://localhost"},          // no path
      {"file://-bad-/x", "file://-bad-/x"},
      {"file:///x%4", "file:///x%4"},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_EQ(LocalPathFromArgument(c.argument, &why), std::nullopt) << c.argument;
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.argument << ": " << why;
  }
}

}  // namespace
