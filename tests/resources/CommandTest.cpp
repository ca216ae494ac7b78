// The build-machine commands: rescompile, listres and resicon, run as programs.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstring>

#include "platform/resources/BResources.h"
#include "platform/resources/ColorMap.h"
#include "platform/resources/ResourceBlob.h"
#include "platform/resources/ResourceDefinition.h"
#include "tests/resources/Helpers.h"

using resources_test::ReadFile;
using resources_test::RunCommand;
using resources_test::TemporaryFolder;
using resources_test::WriteFile;

namespace {

// Compares the command's output byte for byte with a blob built in this process from the same
// definition. That shows the command adds and loses nothing; whether the format itself is right is
// not tested here.
TEST(Rescompile, WritesTheBlobAndItsDependencies) {
  TemporaryFolder folder;
  const std::string rdef = std::string(FIXTURE_DIR) + "/program.rdef";
  auto run = RunCommand({RESCOMPILE, "--depfile", folder / "out.d", "-o", folder / "out.rsrc", rdef});
  ASSERT_EQ(run.status, 0) << run.err;
  // A successful run prints nothing on either stream.
  EXPECT_EQ(run.out + run.err, "");

  ResourceDefinition definition;
  ASSERT_EQ(definition.ParseFile(rdef), B_OK);
  std::string expected;
  ASSERT_EQ(ResourceBlob::Build(definition.Entries(), &expected), B_OK);
  EXPECT_EQ(ReadFile(folder / "out.rsrc"), expected);
  // One make rule: the output, then the definition, then the picture files it names. Their paths
  // are the definition's folder plus the name as written, with the \"..\" parts kept, so tidying
  // the paths would break this comparison.
  EXPECT_EQ(ReadFile(folder / "out.d"), folder / "out.rsrc" + ": " + rdef + " " + FIXTURE_DIR +
                                            "/../../../tools/icons/app-32.pic " + FIXTURE_DIR +
                                            "/tiny.pic\n");
}

TEST(Rescompile, ABadDefinitionLeavesTheOldOutputAlone) {
  TemporaryFolder folder;
  WriteFile(folder / "bad.rdef", "resource MIMS 1 \"a\" string \"x\"\nresource MIMS 1 \"b\" string \"y\"\n");
  WriteFile(folder / "out.rsrc", "previous blob");
  auto run = RunCommand({RESCOMPILE, "-o", folder / "out.rsrc", folder / "bad.rdef"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "rescompile: " + folder / "bad.rdef" + ":2: a MIMS resource with id 1 is already defined\n");
  EXPECT_EQ(ReadFile(folder / "out.rsrc"), "previous blob");
  // No temporary file may stay beside the output after a failure.
  EXPECT_FALSE(std::filesystem::exists(folder / "out.rsrc.tmp"));

  run = RunCommand({RESCOMPILE, "-o", folder / "out.rsrc", folder / "absent.rdef"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("absent.rdef: cannot be read"), std::string::npos) << run.err;

  // In order: no arguments, no -o, an unknown option, and a second input. Mistakes on the command
  // line exit with 2, while input that cannot be used exits with 1 as above.
  for (const std::vector<std::string>& usage :
       std::vector<std::vector<std::string>>{{RESCOMPILE},
                                             {RESCOMPILE, folder / "bad.rdef"},
                                             {RESCOMPILE, "-x", "-o", "o", "in"},
                                             {RESCOMPILE, "-o", "o", "in", "extra"}}) {
    run = RunCommand(usage);
    EXPECT_EQ(run.status, 2) << usage.size();
    EXPECT_NE(run.err.find("usage: rescompile"), std::string::npos);
  }
}

// Checks the whole listing for the small module, including the order of its lines, and single
// lines for the larger program blob. It also shows that listres takes both a built module and a
// bare blob from rescompile.
TEST(Listres, ListsTypeIdNameSizeAndReadableContent) {
  auto run = RunCommand({LISTRES, FIXTURE_MODULE});
  EXPECT_EQ(run.status, 0) << run.err;
  // String sizes count the closing zero: the signature has 39 characters and is listed with 40
  // bytes. The icon's 256 bytes are 16 x 16 pixels.
  EXPECT_EQ(run.out,
            "MIMS 1 \"BEOS:APP_SIG\" 40 bytes  \"application/x-vnd.vaultpair-test-module\"\n"
            "RAWT 1 \"module only\" 4 bytes  uint32 4022250974\n"
            "MICN 101 \"BEOS:M:STD_ICON\" 256 bytes\n");

  TemporaryFolder folder;
  ASSERT_EQ(
      RunCommand({RESCOMPILE, "-o", folder / "program.rsrc", std::string(FIXTURE_DIR) + "/program.rdef"})
          .status,
      0);
  run = RunCommand({LISTRES, folder / "program.rsrc"});
  EXPECT_EQ(run.status, 0) << run.err;
  // This is 0x80000001 printed as unsigned; a signed print would give a negative number.
  EXPECT_NE(run.out.find("APPF 1 \"BEOS:APP_FLAGS\" 4 bytes  uint32 2147483649\n"), std::string::npos)
      << run.out;
  // The text has to stay on one line and be unambiguous, so quotes are escaped with a backslash
  // and the tab appears as \\x09.
  EXPECT_NE(run.out.find(
                "APPV 1 \"BEOS:APP_VERSION\" 680 bytes  version 2.3.4 variety 5 internal 6 "
                "\"short \\\"quoted\\\"\" \"tab\\x09here\"; system 7.8.9 variety 1 internal 2 \"system\"\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("MICN 9 \"\" 16 bytes\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("MSGG 1 \"BEOS:FILE_TYPES\" "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(" bytes  message 0x12345678, 2 fields; types \"text/plain\" \"image/png\"\n"),
            std::string::npos)
      << run.out;
  // An empty string still takes one byte, its closing zero.
  EXPECT_NE(run.out.find("CSTR 3 \"empty string\" 1 bytes  \"\"\n"), std::string::npos) << run.out;

  // The tool's own binary serves as a file that can be read but carries no resources, a different
  // error from the absent file below.
  run = RunCommand({LISTRES, LISTRES});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, std::string("listres: ") + LISTRES + ": no resources\n");
  run = RunCommand({LISTRES, folder / "absent"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("No such file"), std::string::npos) << run.err;
}

// A PNG read back as RGBA.
struct Png {
  bool ok = false;
  uint32 width = 0, height = 0;
  std::vector<uint8> rgba;
  // Rows follow each other without padding, four bytes a pixel: in a picture 16 wide, (2, 1)
  // starts at byte (16 + 2) * 4 = 72. The range is not checked, so x and y must be below width and
  // height.
  const uint8* At(uint32 x, uint32 y) const { return &rgba[(size_t(y) * width + x) * 4]; }
};

// Uses libpng's simplified read interface. When the file cannot be opened as a PNG the result has
// ok false and no pixels, so callers must look at ok before they call At.
Png ReadPng(const std::string& path) {
  Png result;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return result;
  // Must come before PNG_IMAGE_SIZE, which works out the buffer size from the format; libpng
  // converts whatever the file holds to RGBA.
  image.format = PNG_FORMAT_RGBA;
  result.rgba.resize(PNG_IMAGE_SIZE(image));
  result.ok = png_image_finish_read(&image, nullptr, result.rgba.data(), 0, nullptr) != 0;
  result.width = image.width;
  result.height = image.height;
  return result;
}

// The PNG shows the picture through the colour map, transparent index as alpha 0.
void ExpectPicture(const Png& png, const uint8* indices, uint32 side) {
  ASSERT_TRUE(png.ok);
  // Only whole multiples can be checked pixel by pixel, since each source pixel then becomes a
  // block of scale x scale equal ones.
  ASSERT_EQ(png.width % side, 0u);
  const uint32 scale = png.width / side;
  for (uint32 y = 0; y < png.height; ++y) {
    for (uint32 x = 0; x < png.width; ++x) {
      // Maps an output pixel back to its source: from 16 to 48 the scale is 3, so x = 47 reads
      // column 15, the last one.
      const uint8 index = indices[(y / scale) * side + x / scale];
      const uint8* pixel = png.At(x, y);
      // Only the alpha counts here, as the colour under a transparent pixel is never seen.
      if (index == kTransparentColorIndex) {
        ASSERT_EQ(pixel[3], 0) << x << "," << y;
        continue;
      }
      const ColorMapEntry& color = kSystemColorMap[index];
      ASSERT_EQ(pixel[3], 255) << x << "," << y;
      ASSERT_EQ(pixel[0], color.red) << x << "," << y;
      ASSERT_EQ(pixel[1], color.green) << x << "," << y;
      ASSERT_EQ(pixel[2], color.blue) << x << "," << y;
    }
  }
}

TEST(Resicon, RendersIconsThroughTheColourMap) {
  TemporaryFolder folder;
  BResources module(FIXTURE_MODULE);
  const auto* mini = static_cast<const uint8*>(module.LoadResource(MakeTypeCode("MICN"), 101, nullptr));
  ASSERT_NE(mini, nullptr);
  // The empty string stands for no size argument, where the picture must keep the icon's own 16
  // pixels; 48 is three times that.
  for (const char* size : {"", "16", "48"}) {
    SCOPED_TRACE(size);
    std::vector<std::string> command{RESICON, FIXTURE_MODULE, "MICN", "101", folder / "mini.png"};
    if (*size != '\0') command.push_back(size);
    auto run = RunCommand(command);
    ASSERT_EQ(run.status, 0) << run.err;
    Png png = ReadPng(folder / "mini.png");
    EXPECT_EQ(png.width, *size == '4' ? 48u : 16u);
    EXPECT_EQ(png.height, png.width);
    ExpectPicture(png, mini, 16);
  }
}

TEST(Resicon, AveragesWhenTheSizeIsNoMultiple) {
  // 32 -> 48: each output pixel covers 2/3 of a source pixel in each
  // direction; an opaque picture stays opaque and the colours stay inside the
  // range of the pixels covered.
  TemporaryFolder folder;
  // The link is resolved here because /proc/self/exe, passed on as it is, would name resicon's own
  // binary once the command opens it.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  BResources program(self.c_str());
  const auto* large = static_cast<const uint8*>(program.LoadResource(MakeTypeCode("ICON"), 101, nullptr));
  ASSERT_NE(large, nullptr);
  auto run = RunCommand({RESICON, self, "ICON", "101", folder / "large.png", "48"});
  ASSERT_EQ(run.status, 0) << run.err;
  Png png = ReadPng(folder / "large.png");
  ASSERT_TRUE(png.ok);
  ASSERT_EQ(png.width, 48u);
  for (uint32 y = 0; y < 48; ++y) {
    for (uint32 x = 0; x < 48; ++x) {
      const uint8* pixel = png.At(x, y);
      ASSERT_EQ(pixel[3], 255) << x << "," << y;
      // Output pixel x covers source columns floor(x*2/3) .. floor((x*2+1)/3).
      int lowRed = 255, highRed = 0;
      // Integer division gives the covered rows and columns: pixel 1 spans 2/3 to 4/3 and so
      // touches 0 and 1, pixel 2 lies within 1, and pixel 47 gives 31 for both ends, the last of
      // 32.
      for (uint32 sy = y * 2 / 3; sy <= (y * 2 + 1) / 3; ++sy) {
        for (uint32 sx = x * 2 / 3; sx <= (x * 2 + 1) / 3; ++sx) {
          lowRed = std::min<int>(lowRed, kSystemColorMap[large[sy * 32 + sx]].red);
          highRed = std::max<int>(highRed, kSystemColorMap[large[sy * 32 + sx]].red);
        }
      }
      // An average cannot leave the range of its parts, so the test holds for any weighting of the
      // covered pixels. Red stands in for the three channels.
      ASSERT_GE(pixel[0], lowRed) << x << "," << y;
      ASSERT_LE(pixel[0], highRed) << x << "," << y;
    }
  }
}

TEST(Resicon, RefusesWhatIsNoIcon) {
  TemporaryFolder folder;
  // Status 1 is for a well-formed command that fails on its files or resources, 2 for arguments
  // refused as such. The MIMS resource exists but its 40 bytes make no square, and \"1o1\" has a
  // letter in the middle, so a parser that stops at the first non-digit would take it for 1.
  const struct {
    std::vector<std::string> arguments;
    int status;
    const char* says;
  } cases[] = {
      {{FIXTURE_MODULE, "MICN", "7", folder / "x.png"}, 1, "has no MICN resource 7"},
      {{FIXTURE_MODULE, "MIMS", "1", folder / "x.png"}, 1, "not a square icon"},
      {{LISTRES, "MICN", "101", folder / "x.png"}, 1, "no resources"},
      {{FIXTURE_MODULE, "MICN", "101", folder.Path() + "/missing/x.png"}, 1, "cannot write"},
      {{FIXTURE_MODULE, "MIC", "101", folder / "x.png"}, 2, "four characters"},
      {{FIXTURE_MODULE, "MICN", "1o1", folder / "x.png"}, 2, "not a number"},
      {{FIXTURE_MODULE, "MICN", "101", folder / "x.png", "0"}, 2, "size"},
      {{FIXTURE_MODULE, "MICN"}, 2, "usage"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> command{RESICON};
    command.insert(command.end(), c.arguments.begin(), c.arguments.end());
    auto run = RunCommand(command);
    EXPECT_EQ(run.status, c.status) << c.says;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    // A refused command must not leave an empty or partial picture behind.
    EXPECT_FALSE(std::filesystem::exists(folder / "x.png")) << c.says;
  }
}

}  // namespace
