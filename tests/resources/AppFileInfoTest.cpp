// The application facts read through BAppFileInfo, and resources of the wrong shape.
#include <gtest/gtest.h>

#include "platform/app/BMessage.h"
#include "platform/resources/BAppFileInfo.h"
#include "platform/resources/ResourceBlob.h"
#include "platform/support/TypeConstants.h"
#include "tests/resources/Helpers.h"

namespace {

// Reads the resources of the running test program itself, so the expected values have to follow
// the resources it is built with.
TEST(BAppFileInfo, ReadsTheApplicationResources) {
  BResources resources;
  ASSERT_EQ(resources.SetToImage(), B_OK);
  BAppFileInfo info(&resources);
  char signature[B_MIME_TYPE_LENGTH];
  ASSERT_EQ(info.GetSignature(signature), B_OK);
  EXPECT_STREQ(signature, "application/x-vnd.vaultpair-test-program");
  uint32 flags = 0;
  ASSERT_EQ(info.GetAppFlags(&flags), B_OK);
  // The top bit is set, so the value matches only when all 32 bits come through.
  EXPECT_EQ(flags, 0x80000001u);
  version_info version;
  ASSERT_EQ(info.GetVersionInfo(&version, B_APP_VERSION_KIND), B_OK);
  EXPECT_EQ(version.major, 2u);
  EXPECT_EQ(version.internal, 6u);
  EXPECT_STREQ(version.short_info, "short \"quoted\"");
  // Goes into the same struct on purpose: the empty short_info expected below fails if the text of
  // the first read is left standing.
  ASSERT_EQ(info.GetVersionInfo(&version, B_SYSTEM_VERSION_KIND), B_OK);
  EXPECT_EQ(version.major, 7u);
  EXPECT_STREQ(version.short_info, "");
  EXPECT_STREQ(version.long_info, "system");
  BMessage types;
  ASSERT_EQ(info.GetSupportedTypes(&types), B_OK);
  const char* type = nullptr;
  EXPECT_EQ(types.FindString("types", 1, &type), B_OK);
  EXPECT_STREQ(type, "image/png");
  std::vector<uint8> pixels;
  ASSERT_EQ(info.GetIcon(&pixels, B_LARGE_ICON), B_OK);
  // 32 x 32 pixels of one byte each.
  EXPECT_EQ(pixels.size(), 1024u);
  EXPECT_EQ(info.GetIcon(&pixels, B_MINI_ICON), B_NAME_NOT_FOUND);  // the program has MICN 9 only
  EXPECT_EQ(pixels.size(), 1024u) << "a failed read leaves the caller's data alone";
}

// Puts one damaged resource at a time into a blob of its own and runs all five getters on it. The
// getter for that resource must return B_BAD_DATA and the other four B_NAME_NOT_FOUND, so damage
// is told apart from absence.
TEST(BAppFileInfo, RefusesResourcesOfTheWrongShape) {
  const auto blobWith = [](type_code type, int32 id, std::string data) {
    std::string blob;
    // EXPECT, not ASSERT: a fatal assertion returns void and would not compile in a lambda that
    // returns a string.
    EXPECT_EQ(ResourceBlob::Build({{type, id, "", std::move(data)}}, &blob), B_OK);
    return blob;
  };
  // Data with zeros inside is given as std::string with an explicit length, because a plain
  // literal would end at its first zero. The version case has 679 bytes, one less than the 680 of
  // a whole resource.
  const struct {
    const char* what;
    type_code type;
    int32 id;
    std::string data;
  } cases[] = {
      {"signature without its zero", B_MIME_STRING_TYPE, 1, "application/x"},
      {"signature with a zero inside", B_MIME_STRING_TYPE, 1, std::string("app\0x\0", 6)},
      {"signature longer than the buffer", B_MIME_STRING_TYPE, 1, std::string(300, 'a') + '\0'},
      {"empty signature resource", B_MIME_STRING_TYPE, 1, ""},
      {"flags of three bytes", MakeTypeCode("APPF"), 1, "abc"},
      {"version one byte short", MakeTypeCode("APPV"), 1, std::string(679, '\0')},
      {"types that are no message", B_MESSAGE_TYPE, 1, "not a message"},
      {"large icon of the wrong size", MakeTypeCode("ICON"), 101, std::string(1000, '\0')},
  };
  resources_test::TemporaryFolder folder;
  for (const auto& c : cases) {
    resources_test::WriteFile(folder / "blob", blobWith(c.type, c.id, c.data));
    BResources resources((folder / "blob").c_str());
    ASSERT_EQ(resources.InitCheck(), B_OK) << c.what;
    BAppFileInfo info(&resources);
    char signature[B_MIME_TYPE_LENGTH];
    uint32 flags = 0;
    version_info version;
    BMessage types;
    std::vector<uint8> pixels;
    const status_t results[] = {info.GetSignature(signature), info.GetAppFlags(&flags),
                                info.GetVersionInfo(&version, B_APP_VERSION_KIND),
                                info.GetSupportedTypes(&types), info.GetIcon(&pixels, B_LARGE_ICON)};
    int bad = 0;
    for (status_t result : results) {
      EXPECT_TRUE(result == B_BAD_DATA || result == B_NAME_NOT_FOUND) << c.what;
      // Adds 1 for each refusal, so 0 means the damage went unnoticed and 2 or more that a getter
      // blamed an absent resource.
      bad += result == B_BAD_DATA;
    }
    EXPECT_EQ(bad, 1) << c.what << ": exactly the damaged resource is refused as such";
  }
  // Without a BResources behind it a getter has to report B_NO_INIT, not B_NAME_NOT_FOUND.
  BAppFileInfo unset(nullptr);
  uint32 flags = 0;
  EXPECT_EQ(unset.GetAppFlags(&flags), B_NO_INIT);
}

}  // namespace
