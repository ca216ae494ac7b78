// The resources of the two tools, row by row: from the blobs compiled out of
// tools/*/*.rdef, and from the built tool files when the build has them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/app/BMessage.h"
#include "platform/resources/BResources.h"
#include "platform/resources/ColorMap.h"
#include "tests/resources/Helpers.h"

namespace {

// One expected resource. The name is only a pointer, so the string behind it must outlive the row;
// rows with a computed name keep that string in a local variable.
struct Row {
  const char* type;
  int32 id;
  const char* name;
};

// Packs four characters with the first in the top byte, so "ICON" gives 0x49434F4E. The step
// through uint8 keeps a character above 0x7F from being sign-extended over the bytes before it.
// The argument must have four readable bytes.
type_code Code(const char* four) {
  return uint32(uint8(four[0])) << 24 | uint32(uint8(four[1])) << 16 | uint32(uint8(four[2])) << 8 |
         uint32(uint8(four[3]));
}

struct Tool {
  std::string tool;  // "encrypt" or "decrypt"
  std::string path;  // a blob or a built tool file
};

// googletest finds this by argument-dependent lookup and uses it to show the parameter in failure
// messages.
void PrintTo(const Tool& tool, std::ostream* out) { *out << tool.tool << " from " << tool.path; }

// Blobs come first, then built files. A list without entries adds nothing, so a build without tool
// files still tests the blobs.
std::vector<Tool> ToolSources() {
  std::vector<Tool> tools;
  for (const auto& [tool, path] : resources_test::NamedPaths(TOOL_BLOBS)) tools.push_back({tool, path});
  for (const auto& [tool, path] : resources_test::NamedPaths(TOOL_FILES)) tools.push_back({tool, path});
  return tools;
}

// Looks the row up by id and again by name and wants the same address both times, which shows that
// both keys lead to one resource. A missing row gives an empty string after its failure, so the
// caller's comparison fails too and the test goes on to the next row.
std::string Content(const BResources& resources, const Row& row) {
  size_t size = 0;
  const void* data = resources.LoadResource(Code(row.type), row.id, &size);
  EXPECT_NE(data, nullptr) << row.type << " " << row.id << " is missing";
  // The expectation above does not stop the function, and a string cannot be built from a null
  // pointer.
  if (data == nullptr) return {};
  EXPECT_EQ(resources.LoadResource(Code(row.type), row.name, nullptr), data)
      << row.type << " " << row.id << " is not named \"" << row.name << "\"";
  return std::string(static_cast<const char*>(data), size);
}

class ToolResources : public testing::TestWithParam<Tool> {};

TEST_P(ToolResources, HoldExactlyTheRowsOfTheTable) {
  const Tool& tool = GetParam();
  const bool decrypt = tool.tool == "decrypt";
  BResources resources(tool.path.c_str());
  ASSERT_EQ(resources.InitCheck(), B_OK) << tool.path;

  const std::string signature = "application/x-vnd.veltrix-" + tool.tool;
  EXPECT_EQ(Content(resources, {"MIMS", 1, "BEOS:APP_SIG"}), signature + '\0');
  // The text before the tool name has 26 characters, either tool name has 7, and the stored zero
  // byte makes 34.
  EXPECT_EQ(signature.size() + 1, 34u);
  // The explicit length of 35 keeps the closing zero byte, which a plain C string conversion would
  // drop.
  EXPECT_EQ(Content(resources, {"MIMS", 2, "BEOS:TYPE"}),
            std::string("application/x-vnd.Be-elfexecutable\0", 35));

  // The supported types, as a flattened message with command 0 and one string
  // field: decrypt reads both editions of the container.
  const std::string fileTypes = Content(resources, {"MSGG", 1, "BEOS:FILE_TYPES"});
  // The odd starting command makes the check for 0 below prove that Unflatten replaced it.
  BMessage message(12345);
  ASSERT_EQ(message.Unflatten(fileTypes.data(), static_cast<ssize_t>(fileTypes.size())), B_OK);
  EXPECT_EQ(message.what, 0u);
  EXPECT_EQ(message.CountNames(), 1);
  type_code fieldType = 0;
  int32 count = 0;
  ASSERT_EQ(message.GetInfo("types", &fieldType, &count), B_OK);
  EXPECT_EQ(fieldType, B_STRING_TYPE);
  const std::vector<std::string> expectedTypes =
      decrypt ? std::vector<std::string>{"application/x-CipherSaber-1", "application/x-CipherSaber-2"}
              : std::vector<std::string>{"application/octet-stream"};
  // Fatal on a mismatch, because the loop uses count to index expectedTypes.
  ASSERT_EQ(count, static_cast<int32>(expectedTypes.size()));
  for (int32 k = 0; k < count; ++k) {
    const char* supported = nullptr;
    ASSERT_EQ(message.FindString("types", k, &supported), B_OK);
    EXPECT_EQ(supported, expectedTypes[static_cast<size_t>(k)]);
  }

  EXPECT_EQ(Content(resources, {"APPF", 1, "BEOS:APP_FLAGS"}), resources_test::Bytes({1, 0, 0, 0}));
  const std::string version = Content(resources, {"APPV", 1, "BEOS:APP_VERSION"});
  std::string expectedVersion(680, '\0');
  expectedVersion[0] = 1;  // 1.0.0, variety 0, internal 0, no descriptions; system record zero
  EXPECT_EQ(version, expectedVersion);

  // One byte per pixel: 32 x 32 gives 1024 and 16 x 16 gives 256.
  EXPECT_EQ(Content(resources, {"ICON", 101, "BEOS:L:STD_ICON"}).size(), 1024u);
  EXPECT_EQ(Content(resources, {"MICN", 101, "BEOS:M:STD_ICON"}).size(), 256u);
  if (decrypt) {
    // The document icons take ids 0 and 1 for editions 1 and 2, and must equal the tool's own
    // icons byte for byte.
    for (int32 edition : {1, 2}) {
      const std::string type = "application/x-ciphersaber-" + std::to_string(edition);
      const std::string largeName = "BEOS:L:" + type, miniName = "BEOS:M:" + type;
      const Row documentLarge{"ICON", edition - 1, largeName.c_str()};
      const Row documentMini{"MICN", edition - 1, miniName.c_str()};
      EXPECT_EQ(Content(resources, documentLarge), Content(resources, {"ICON", 101, "BEOS:L:STD_ICON"}));
      EXPECT_EQ(Content(resources, documentMini), Content(resources, {"MICN", 101, "BEOS:M:STD_ICON"}));
    }
  } else {
    EXPECT_FALSE(resources.HasResource(Code("ICON"), 0));
    EXPECT_FALSE(resources.HasResource(Code("MICN"), 0));
  }
  // The window icon: the tool's own desktop picture at each size, as RGBA.
  for (int32 side : {16, 24, 32, 48, 64}) {
    const std::string name = "VAULTPAIR:WINDOW_ICON:" + std::to_string(side);
    // Four bytes per pixel, so side 16 needs 1024 bytes and side 64 needs 16384.
    EXPECT_EQ(Content(resources, {"RGBA", side, name.c_str()}).size(), static_cast<size_t>(side * side * 4));
  }
  // Twelve rows are common: seven for signature, type, file types, flags, version and two icons,
  // and five window icons. Decrypt adds two document icons in two sizes, which gives 16.
  EXPECT_EQ(resources.CountResources(), decrypt ? 16 : 12) << "no resources beyond the table";
}

TEST_P(ToolResources, IconsHaveTheirTransparency) {
  BResources resources(GetParam().path.c_str());
  ASSERT_EQ(resources.InitCheck(), B_OK);
  // Ids 0 and 1 are the document icons of decrypt; a tool without the large icon of an id skips
  // its mini icon as well.
  for (int32 id : {101, 0, 1}) {
    if (!resources.HasResource(Code("ICON"), id)) continue;
    size_t size = 0;
    const auto* large = static_cast<const uint8*>(resources.LoadResource(Code("ICON"), id, &size));
    ASSERT_EQ(size, 1024u);
    for (size_t i = 0; i < size; ++i) {
      ASSERT_NE(large[i], kTransparentColorIndex)
          << "large icon " << id << " pixel " << i % 32 << "," << i / 32;
    }
    const auto* mini = static_cast<const uint8*>(resources.LoadResource(Code("MICN"), id, &size));
    ASSERT_EQ(size, 256u);
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        // The transparent frame is one pixel wide at the top, left and right but two at the
        // bottom, so the opaque part covers x 1 to 14 and y 1 to 13.
        const bool frame = y == 0 || y >= 14 || x == 0 || x == 15;
        EXPECT_EQ(mini[y * 16 + x] == kTransparentColorIndex, frame)
            << "mini icon " << id << " pixel " << x << "," << y;
      }
    }
  }
}

// Test names may hold only letters, digits and underscores and must be unique, so the path itself
// cannot serve. An encrypt blob ending in ".rsrc" becomes "encrypt_definition".
std::string SourceName(const testing::TestParamInfo<Tool>& info) {
  const bool blob =
      info.param.path.size() > 5 && info.param.path.substr(info.param.path.size() - 5) == ".rsrc";
  return info.param.tool + (blob ? "_definition" : "_built_file");
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolResources, testing::ValuesIn(ToolSources()), SourceName);

// Pools the icons of all sources by size and compares each with the first of its size, which ties
// the two tools together where the parameterised tests see one source at a time.
TEST(ToolResources, BothToolsShowOnePictureAtEachSize) {
  std::map<std::string, std::vector<std::string>> bySize;
  for (const Tool& tool : ToolSources()) {
    BResources resources(tool.path.c_str());
    ASSERT_EQ(resources.InitCheck(), B_OK) << tool.path;
    for (int32 i = 0; i < resources.CountResources(); ++i) {
      type_code type = 0;
      int32 id = 0;
      resources.GetResourceInfo(i, &type, &id, nullptr, nullptr);
      if (type != Code("ICON") && type != Code("MICN")) continue;
      size_t size = 0;
      const auto* data = static_cast<const char*>(resources.LoadResource(type, id, &size));
      bySize[type == Code("ICON") ? "large" : "mini"].emplace_back(data, size);
    }
  }
  // Without this, an empty set of sources would skip the loop and pass.
  ASSERT_EQ(bySize.size(), 2u);
  for (const auto& [size, pictures] : bySize) {
    // A decrypt source alone brings three pictures per size, for ids 101, 0 and 1, and an encrypt
    // source adds one.
    ASSERT_GE(pictures.size(), 3u) << size;
    for (const std::string& picture : pictures) EXPECT_EQ(picture, pictures[0]) << size;
  }
}

}  // namespace
