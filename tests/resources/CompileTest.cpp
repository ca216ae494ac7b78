// Turning definitions and pictures into resources, and the blob layout.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "platform/app/BMessage.h"
#include "platform/resources/IconPicture.h"
#include "platform/resources/ResourceBlob.h"
#include "platform/resources/ResourceDefinition.h"
#include "tests/resources/Helpers.h"

using resources_test::Bytes;

namespace {

// Parses one definition; fails the test with the compiler's message if it does not parse.
std::vector<ResourceBlob::Entry> Compile(const std::string& text) {
  // This is an EXPECT because gtest's ASSERT macros return without a value, which a function
  // returning a vector cannot do. After a failed parse the caller still gets a list, and a failed
  // Parse leaves that list empty, so callers that index the result check its size first.
  ResourceDefinition definition;
  EXPECT_EQ(definition.Parse(text, "test.rdef", FIXTURE_DIR), B_OK) << definition.Error();
  return definition.Entries();
}

// Gives the data of a lone entry. For another count it returns text such as "<0 entries>", so the
// caller's comparison fails with a readable message instead of indexing an empty list.
std::string CompileOne(const std::string& text) {
  std::vector<ResourceBlob::Entry> entries = Compile(text);
  return entries.size() == 1 ? entries[0].data : "<" + std::to_string(entries.size()) + " entries>";
}

// Each row holds only the content part of a definition; the loop puts the same type, id and name
// in front. Expected values that contain zero bytes are built with an explicit length, because a
// plain literal would end at the first one: std::string("abc\0", 4) keeps the terminating zero
// that the string form adds to its data.
TEST(ResourceDefinition, ContentFormsGiveTheirExactBytes) {
  // Numbers come out with the low byte first, so 0x01020304 gives 4, 3, 2, 1. The bytes form
  // ignores letter case and allows gaps between pairs, and with no digits it gives empty data. An
  // icon of edge 4 yields 4 * 4 = 16 bytes, one per pixel, while an rgba image of edge 2 yields 2
  // * 2 * 4 = 16, four per pixel.
  const struct {
    const char* line;
    std::string bytes;
  } cases[] = {
      {R"(string "abc")", std::string("abc\0", 4)},
      {R"(string "")", std::string(1, '\0')},
      {R"(string "q\"b\\t\tn\nh\x00\xfF")", std::string("q\"b\\t\tn\nh\0\xff\0", 12)},
      {R"(string "a # not a comment")", std::string("a # not a comment\0", 18)},
      {"uint32 0", Bytes({0, 0, 0, 0})},
      {"uint32 1", Bytes({1, 0, 0, 0})},
      {"uint32 0x01020304", Bytes({4, 3, 2, 1})},
      {"uint32 4294967295", Bytes({0xff, 0xff, 0xff, 0xff})},
      {"bytes", ""},
      {"bytes 00ff 10 ABcd", Bytes({0, 0xff, 0x10, 0xab, 0xcd})},
      {"icon 4 \"tiny.pic\"",
       Bytes({255, 255, 255, 255, 255, 0, 31, 255, 255, 31, 0, 255, 255, 255, 255, 255})},
      {"rgba 2 \"tiny.png\"", Bytes({255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 40})},
  };
  for (const auto& c : cases) {
    // The whole byte string is compared, so a surplus or lacking final zero fails as well. The
    // row's text is printed because the expected bytes alone would not tell which form broke.
    EXPECT_EQ(CompileOne(std::string("resource TEST 1 \"n\" ") + c.line), c.bytes) << c.line;
  }
}

TEST(ResourceDefinition, HeaderFieldsCommentsAndJoinedLines) {
  // The adjacent literals form one text of eight physical lines. A comment and a blank line give
  // no entry, and the two backslashes join three lines into one definition, which leaves four
  // entries. The joined definition ends in "\r\n" to show that the carriage return does not reach
  // the data.
  std::vector<ResourceBlob::Entry> entries = Compile(
      "# a comment line\n"
      "\n"
      "resource MIMS -2147483648 \"BEOS:APP_SIG\" string \"x\"   # trailing comment\n"
      "resource MIMS 2147483647 \"\" \\\n"
      "    string \\\n"
      "    \"joined\"\r\n"
      "resource a:-~ 0x10 \"n\\x41\\\"\" uint32 7\n"
      "resource MIMS 0 \"\" uint32 0\n");  // a second empty name is no clash
  // An ASSERT, since the checks below index the list and must not run on a shorter one.
  ASSERT_EQ(entries.size(), 4u);
  // The type's first character lands in the highest byte: M, I, M, S are 0x4D, 0x49, 0x4D, 0x53.
  // The third entry does the same with punctuation, where a, :, - and ~ give 0x613A2D7E.
  EXPECT_EQ(entries[0].type, 0x4D494D53u);
  // This id and the next one are the two ends of the signed 32-bit range, so both must parse
  // without overflowing. One step further, 2147483648, is refused in the table of mistakes below.
  EXPECT_EQ(entries[0].id, INT32_MIN);
  EXPECT_EQ(entries[0].name, "BEOS:APP_SIG");
  EXPECT_EQ(entries[1].id, INT32_MAX);
  EXPECT_EQ(entries[1].name, "");
  EXPECT_EQ(entries[1].data, std::string("joined\0", 7));
  EXPECT_EQ(entries[2].type, 0x613A2D7Eu);
  EXPECT_EQ(entries[2].id, 16);
  // Names understand the same escapes as string contents: \x41 becomes A and \" a plain quote, so
  // neither ends the name early.
  EXPECT_EQ(entries[2].name, "nA\"");
}

TEST(ResourceDefinition, VersionRecordsAreTwoFixedLayouts) {
  // The longest texts that fit. The fields are 64 and 256 bytes wide and keep one byte for the
  // terminating zero, so 63 and 255 characters are the limits; one more of either is an error in
  // the table of mistakes.
  std::string longest63(63, 's'), longest255(255, 'l');
  std::string data = CompileOne("resource APPV 1 \"v\" version 1 2 3 4 0xffffffff \"" + longest63 + "\" \"" +
                                longest255 + "\"");
  // One record is five 4-byte numbers, a 64-byte short text and a 256-byte long text: 20 + 64 +
  // 256 = 340 bytes. Two records follow each other, hence 680, even when the definition gives just
  // one.
  ASSERT_EQ(data.size(), 680u);
  EXPECT_EQ(data.substr(0, 20),
            Bytes({1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 0xff, 0xff, 0xff, 0xff}));
  EXPECT_EQ(data.substr(20, 64), longest63 + '\0');
  // The long text starts at 20 + 64 = 84 and fills the record up to 340, where the second one
  // begins.
  EXPECT_EQ(data.substr(84, 256), longest255 + '\0');
  EXPECT_EQ(data.substr(340), std::string(340, '\0')) << "the left-out system record is all zero";

  // Now both records are given. The first is nearly all zero, so that a value of the second record
  // written to the wrong place would show up in it.
  data = CompileOne("resource APPV 1 \"v\" version 1 0 0 0 0 \"\" \"\" 5 6 7 8 9 \"s\" \"l\"");
  ASSERT_EQ(data.size(), 680u);
  EXPECT_EQ(data.substr(0, 340), Bytes({1}) + std::string(339, '\0'));
  EXPECT_EQ(data.substr(340, 20), Bytes({5, 0, 0, 0, 6, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0, 9, 0, 0, 0}));
  // Offsets in the second record are those of the first plus 340: the short text is at 340 + 20 =
  // 360 and the long one at 360 + 64 = 424.
  EXPECT_EQ(data.substr(360, 2), std::string("s\0", 2));
  EXPECT_EQ(data.substr(424, 2), std::string("l\0", 2));
}

TEST(ResourceDefinition, MessagesAreFlattenedWithTheirStringFields) {
  // After the command the words are taken in pairs of field name and value, here three pairs. The
  // name "types" comes back after another field, which must add a second value to the existing
  // field as a repeated AddString does.
  std::string data =
      CompileOne("resource MSGG 1 \"m\" message 0x41424344 types \"a/b\" \"two words\" \"x\" types \"c/d\"");
  // The expected bytes come from the same AddString calls in the same order, so the test pins the
  // definition to BMessage's own flattening and does not spell out that format here.
  BMessage expected(0x41424344);
  expected.AddString("types", "a/b");
  expected.AddString("two words", "x");
  expected.AddString("types", "c/d");
  const std::vector<char> flat = expected.Flatten();
  EXPECT_EQ(data, std::string(flat.begin(), flat.end()));

  // A command with no pairs behind it is still a complete message and must match a flattened
  // BMessage without fields.
  BMessage empty(0);
  const std::vector<char> emptyFlat = empty.Flatten();
  EXPECT_EQ(CompileOne("resource MSGG 2 \"m\" message 0"), std::string(emptyFlat.begin(), emptyFlat.end()));
}

TEST(ResourceDefinition, MistakesAreReportedWithTheirLine) {
  const struct {
    // Owned strings rather than pointers, because two rows build their text by concatenation and a
    // pointer into such a temporary would dangle once the table is set up.
    std::string text;
    int line;
    const char* says;
  } cases[] = {
      {"resourc MIMS 1 \"n\" string \"x\"", 1, "start with 'resource'"},
      {"\"resource\" MIMS 1 \"n\" string \"x\"", 1, "expected 'resource'"},
      {"resource MIM 1 \"n\" string \"x\"", 1, "four characters"},
      {"resource MIMSS 1 \"n\" string \"x\"", 1, "four characters"},
      {"resource MIMS 1x \"n\" string \"x\"", 1, "not a number"},
      {"resource MIMS 2147483648 \"n\" string \"x\"", 1, "out of range"},
      {"resource MIMS 1 name string \"x\"", 1, "name in double quotes"},
      {"resource MIMS 1", 1, "missing name"},
      {"resource MIMS 1 \"n\" string \"x", 1, "unterminated string"},
      {"resource MIMS 1 \"n\" string \"x\\q\"", 1, "unknown escape"},
      {"resource MIMS 1 \"n\" string \"\\x4\"", 1, "two hex digits"},
      {"resource MIMS 1 \"n\\x00\" string \"x\"", 1, "zero byte"},
      {"resource MIMS 1 \"n\" text \"x\"", 1, "unknown content form 'text'"},
      {"resource RGBA 1 \"n\" rgba 3 \"tiny.png\"", 1, "is 2x2, expected 3x3"},
      {"resource RGBA 1 \"n\" rgba 4 \"tiny.pic\"", 1, "cannot be read"},
      {"resource MIMS 1 \"n\" string", 1, "missing string"},
      {"resource MIMS 1 \"n\" string x", 1, "in double quotes"},
      {"resource MIMS 1 \"n\" string \"a\" \"b\"", 1, "at the end of the line"},
      {"resource APPF 1 \"n\" uint32 -1", 1, "out of range"},
      {"resource APPF 1 \"n\" uint32 4294967296", 1, "out of range"},
      {"resource APPF 1 \"n\" uint32 0x", 1, "not a number"},
      {"resource APPF 1 \"n\" uint32", 1, "missing value"},
      {"resource APPV 1 \"n\" version 1 0 0 0 \"\" \"\"", 1, "expected internal version"},
      {"resource APPV 1 \"n\" version 1 0 0 0 0 \"" + std::string(64, 's') + "\" \"\"", 1, "longer than 63"},
      {"resource APPV 1 \"n\" version 1 0 0 0 0 \"\" \"" + std::string(256, 'l') + "\"", 1,
       "longer than 255"},
      {"resource APPV 1 \"n\" version 1 0 0 0 0 \"\" \"\" 1", 1, "missing middle version"},
      {"resource MSGG 1 \"n\" message", 1, "missing message command"},
      {"resource MSGG 1 \"n\" message 0 types", 1, "missing field value"},
      {"resource MSGG 1 \"n\" message 0 \"\" \"x\"", 1, "field name must not be empty"},
      {"resource RAWT 1 \"n\" bytes abc", 1, "in pairs"},
      {"resource RAWT 1 \"n\" bytes zz", 1, "not hex digits"},
      {"resource ICON 1 \"n\" icon 4 \"missing.pic\"", 1, "cannot be read"},
      {"resource ICON 1 \"n\" icon 16 \"tiny.pic\"", 1, "is 4x4, expected 16x16"},
      {"resource ICON 1 \"n\" icon 4 \"module.rdef\"", 1, "picture"},
      {"resource ICON 1 \"n\" icon 0 \"tiny.pic\"", 1, "out of range"},
      {"resource A 1 \"n\" uint32 1\nresource MIMS 1 \"n\" uint32 1", 1, "four characters"},
      {"resource MIMS 1 \"a\" uint32 1\n\nresource MIMS 1 \"b\" uint32 1", 3, "id 1 is already defined"},
      {"resource MIMS 1 \"a\" uint32 1\nresource MIMS 2 \"a\" uint32 1", 2, "named \"a\" is already defined"},
      {"resource MIMS 1 \"a\" \\\n uint32 \\\n 1\nresource X 1 \"b\" uint32 1", 4, "four characters"},
  };
  // The rows share the status B_BAD_DATA, even where a picture file cannot be read, so the tests
  // tell mistakes apart by the message: its position prefix and a fragment of its wording.
  for (const auto& c : cases) {
    ResourceDefinition definition;
    EXPECT_EQ(definition.Parse(c.text, "bad.rdef", FIXTURE_DIR), B_BAD_DATA) << c.text;
    const std::string prefix = "bad.rdef:" + std::to_string(c.line) + ": ";
    EXPECT_EQ(definition.Error().rfind(prefix, 0), 0u) << c.text << "\n  gave: " << definition.Error();
    EXPECT_NE(definition.Error().find(c.says), std::string::npos)
        << c.text << "\n  gave: " << definition.Error();
    // A failed parse hands out nothing, not even the valid definitions that came before the
    // mistake, as in the rows where a second resource clashes with a good first one.
    EXPECT_TRUE(definition.Entries().empty());
  }
  // Same id under another type is no clash.
  EXPECT_EQ(Compile("resource MIMS 1 \"a\" uint32 1\nresource MICN 1 \"a\" uint32 1").size(), 2u);
}

TEST(ResourceDefinition, FileInputsAreListedForRebuilds) {
  // Inputs() names the definition file first and then the pictures it uses. The paths are compared
  // as text: a picture path is the folder, a slash and the words from the definition, with the
  // ".." parts left in place.
  ResourceDefinition definition;
  ASSERT_EQ(definition.ParseFile(std::string(FIXTURE_DIR) + "/program.rdef"), B_OK) << definition.Error();
  const std::vector<std::string> inputs = definition.Inputs();
  ASSERT_EQ(inputs.size(), 3u);
  EXPECT_EQ(inputs[0], std::string(FIXTURE_DIR) + "/program.rdef");
  EXPECT_EQ(inputs[1], std::string(FIXTURE_DIR) + "/../../../tools/icons/app-32.pic");
  EXPECT_EQ(inputs[2], std::string(FIXTURE_DIR) + "/tiny.pic");

  // The same object is used again after a success. A definition file that cannot be read has its
  // own status, not B_BAD_DATA, and its message carries the path without a line number.
  EXPECT_EQ(definition.ParseFile(std::string(FIXTURE_DIR) + "/absent.rdef"), B_ENTRY_NOT_FOUND);
  EXPECT_NE(definition.Error().find("absent.rdef: cannot be read"), std::string::npos);
}

TEST(IconPicture, ReadsRowsThroughTheLegend) {
  // The input mixes what the format tolerates: "\r\n" endings, '#' as a legend character and as
  // the start of a comment, blanks behind a row, and an empty line and a comment after the last
  // row.
  IconPicture picture;
  std::string error;
  ASSERT_EQ(
      picture.Parse("size 3 2\r\ncolor # 7\ncolor a 255 # comment\npixels\r\n#a#  \na#a\n\n# end\n", &error),
      B_OK)
      << error;
  EXPECT_EQ(picture.Width(), 3);
  EXPECT_EQ(picture.Height(), 2);
  // Pixels are stored row by row from the top. With # as 7 and a as 255, "#a#" gives 7, 255, 7 and
  // "a#a" gives 255, 7, 255.
  EXPECT_EQ(picture.Pixels(), (std::vector<uint8>{7, 255, 7, 255, 7, 255}));
}

TEST(IconPicture, MistakesAreReportedWithTheirLine) {
  const struct {
    const char* text;
    int line;
    const char* says;
  } cases[] = {
      {"", 1, "no 'pixels' line"},
      {"color a 1\npixels\na\n", 2, "'size' must come before"},
      {"size 2 1\ncolor a 1\n", 2, "no 'pixels' line"},
      {"size 0 1\n", 1, "width and height"},
      {"size 257 1\n", 1, "width and height"},
      {"size 2\n", 1, "expected: size WIDTH HEIGHT"},
      {"size 1 1\ncolor a 256\npixels\na\n", 2, "colour index"},
      {"size 1 1\ncolor ab 1\npixels\na\n", 2, "expected: color"},
      {"size 1 1\ncolor a 1\ncolor a 2\npixels\na\n", 3, "defined twice"},
      {"size 1 1\ncolor a 1 2\npixels\na\n", 2, "expected: color"},
      {"size 1 1\nshade a 1\n", 2, "unknown line 'shade'"},
      {"size 2 2\ncolor a 1\npixels\naa\na\n", 5, "1 pixels wide, expected 2"},
      {"size 2 1\ncolor a 1\npixels\naaa\n", 4, "3 pixels wide"},
      {"size 2 2\ncolor a 1\npixels\naa\n", 4, "1 rows, expected 2"},
      {"size 2 1\ncolor a 1\npixels\nab\n", 4, "column 2: character 'b' is not in the legend"},
      {"size 1 1\ncolor a 1\npixels\na\nb\n", 5, "text after the last pixel row"},
      {"size 1 1\ncolor a 1\npixels\n\xc3\n", 4, "not in the legend"},
  };
  for (const auto& c : cases) {
    IconPicture picture;
    std::string error;
    EXPECT_EQ(picture.Parse(c.text, &error), B_BAD_DATA) << c.text;
    // Unlike ResourceDefinition, the picture parser knows no file name; it returns its message
    // through the pointer and begins it with "line N: ".
    EXPECT_EQ(error.rfind("line " + std::to_string(c.line) + ": ", 0), 0u) << c.text << "\n  gave: " << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.text << "\n  gave: " << error;
    // Rows read before the mistake are not handed out either, so a caller cannot pick up half a
    // picture.
    EXPECT_TRUE(picture.Pixels().empty());
  }
}

// --- the blob layout -------------------------------------------------------

std::vector<ResourceBlob::Entry> SampleEntries() {
  // The entries differ where the layout could go wrong: a negative id with empty name and data,
  // three bytes of data that do not fill a 4-byte unit, and a large block at the end. The second
  // and third share a type, so changing one id makes a duplicate. Tests address records by
  // position, so the order matters.
  return {{0x4D494D53, 1, "BEOS:APP_SIG", std::string("sig\0", 4)},
          {0x52415754, -5, "", ""},
          {0x52415754, 6, "odd", Bytes({1, 2, 3})},
          {0x49434F4E, 101, "icon", std::string(1024, '\x11')}};
}

std::string SampleBlob() {
  std::string blob;
  EXPECT_EQ(ResourceBlob::Build(SampleEntries(), &blob), B_OK);
  return blob;
}

// Assembles four bytes from the highest down, so 4, 3, 2, 1 gives 0x01020304. The cast to uint8
// keeps bytes from 0x80 upwards from being sign-extended into the rest of the value. Nothing
// checks the range: at + 3 must lie inside the blob.
uint32 ReadUint32(const std::string& blob, size_t at) {
  uint32 value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8>(blob[at + i]);
  return value;
}

// The inverse of ReadUint32, low byte first. It overwrites in place and never changes the blob's
// length, so the other offsets stay valid.
void WriteUint32(std::string& blob, size_t at, uint32 value) {
  for (int i = 0; i < 4; ++i) blob[at + i] = static_cast<char>(value >> (8 * i));
}

TEST(ResourceBlob, LayoutIsTheDocumentedOne) {
  const std::string blob = SampleBlob();
  EXPECT_EQ(blob.substr(0, 4), "VPRS");
  // The 16-byte header holds the magic, then the format version at 4, the entry count at 8 and the
  // total size at 12. Index records of 24 bytes follow, each with type, id, name offset, name
  // length, data offset and data size at 0, 4, 8, 12, 16 and 20.
  EXPECT_EQ(ReadUint32(blob, 4), 1u);
  EXPECT_EQ(ReadUint32(blob, 8), 4u);
  EXPECT_EQ(ReadUint32(blob, 12), blob.size());
  // First index record, and its name and data where it says.
  EXPECT_EQ(ReadUint32(blob, 16), 0x4D494D53u);
  EXPECT_EQ(ReadUint32(blob, 20), 1u);
  const uint32 nameOffset = ReadUint32(blob, 24), dataOffset = ReadUint32(blob, 32);
  // Names begin right behind the index: 16 + 4 * 24 = 112 for four entries.
  EXPECT_EQ(nameOffset, 16u + 4 * 24);
  // The stored length leaves out the terminating zero, which is present all the same: 12
  // characters here, 13 bytes in the blob.
  EXPECT_EQ(ReadUint32(blob, 28), 12u);
  EXPECT_EQ(blob.substr(nameOffset, 13), std::string("BEOS:APP_SIG\0", 13));
  EXPECT_EQ(dataOffset % 4, 0u);
  EXPECT_EQ(ReadUint32(blob, 36), 4u);
  EXPECT_EQ(blob.substr(dataOffset, 4), std::string("sig\0", 4));
  // The id of the second record, at 16 + 24 + 4 = 44. Negative ids are stored as their two's
  // complement bits.
  EXPECT_EQ(ReadUint32(blob, 16 + 24 + 4), static_cast<uint32>(-5));
}

TEST(ResourceBlob, ParsesWhatItBuilds) {
  const std::string blob = SampleBlob() + std::string(13, '\0');  // padded like a linked section
  std::vector<ResourceBlob::Item> items;
  // The total size in the header tells where the blob ends, so the 13 extra bytes are accepted.
  // The items are views into the blob, which must therefore outlive them.
  ASSERT_EQ(ResourceBlob::Parse(blob.data(), blob.size(), &items), B_OK);
  const std::vector<ResourceBlob::Entry> entries = SampleEntries();
  ASSERT_EQ(items.size(), entries.size());
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].type, entries[i].type);
    EXPECT_EQ(items[i].id, entries[i].id);
    EXPECT_EQ(items[i].name, entries[i].name);
    EXPECT_EQ(items[i].data, entries[i].data);
    // Reads one byte past the view on purpose: the zero behind a name lets it be used as a C
    // string without copying.
    EXPECT_EQ(items[i].name.data()[items[i].name.size()], '\0');
  }

  std::string empty;
  ASSERT_EQ(ResourceBlob::Build({}, &empty), B_OK);
  EXPECT_EQ(empty.size(), ResourceBlob::kHeaderSize);
  // The list still holds the four items from above, so this also shows that Parse replaces its
  // contents and does not append.
  EXPECT_EQ(ResourceBlob::Parse(empty.data(), empty.size(), &items), B_OK);
  EXPECT_TRUE(items.empty());
}

TEST(ResourceBlob, BuildRefusesClashesAndZeroBytesInNames) {
  // A recognisable starting value shows that a refused Build leaves its output untouched.
  std::string blob = "unchanged";
  // Within one type an id may occur once, and so may a name. A zero byte inside a name is refused
  // too, since it would cut the name short for whoever reads it as a C string.
  EXPECT_EQ(ResourceBlob::Build({{1, 1, "a", ""}, {1, 1, "b", ""}}, &blob), B_BAD_VALUE);
  EXPECT_EQ(ResourceBlob::Build({{1, 1, "a", ""}, {1, 2, "a", ""}}, &blob), B_BAD_VALUE);
  EXPECT_EQ(ResourceBlob::Build({{1, 1, std::string("a\0b", 3), ""}}, &blob), B_BAD_VALUE);
  EXPECT_EQ(blob, "unchanged");
  // The limits of those rules: empty names do not clash with each other, and the same id or name
  // may come back under another type.
  EXPECT_EQ(ResourceBlob::Build({{1, 1, "", ""}, {1, 2, "", ""}, {2, 1, "a", ""}, {1, 3, "a", ""}}, &blob),
            B_OK);
}

TEST(ResourceBlob, RefusesCorruptedBlobs) {
  const std::string good = SampleBlob();
  // Starts of the first three index records: 16, 40 and 64. The rows add the offset of a field
  // within its record.
  const size_t record1 = 16, record2 = 16 + 24, record3 = 16 + 48;
  // Needed for the wrapping row: 0xffffffff - firstData + 1 added to firstData is exactly 2^32,
  // which becomes 0 in 32-bit arithmetic and would slip past a check done on such a sum.
  const uint32 firstData = ReadUint32(good, record1 + 16);
  // Each row damages one field or cuts the blob. Name length 11 puts the expected zero on the G of
  // "BEOS:APP_SIG", and 13 takes the zero into the name. The magic row writes its letters low byte
  // first, so they arrive in reverse order.
  const struct {
    const char* what;
    size_t at;  // where a uint32 is overwritten, or SIZE_MAX to truncate only
    uint32 value;
    size_t keep;  // bytes kept, SIZE_MAX for all
  } cases[] = {
      {"bad magic", 0, 0x56505253, SIZE_MAX},
      {"unknown format version", 4, 2, SIZE_MAX},
      {"count beyond the blob", 8, 1000, SIZE_MAX},
      {"count that would wrap 32-bit sums", 8, 0xffffffff, SIZE_MAX},
      {"total size beyond the bytes", 12, uint32(good.size() + 1), SIZE_MAX},
      {"total size smaller than the header", 12, 8, SIZE_MAX},
      {"total size cuts the last data", 12, uint32(good.size() - 1), SIZE_MAX},
      {"name inside the index", record1 + 8, 20, SIZE_MAX},
      {"name beyond the end", record1 + 8, uint32(good.size()), SIZE_MAX},
      {"name length running off the end", record1 + 12, 0xfffffff0, SIZE_MAX},
      {"name without its zero", record1 + 12, 11, SIZE_MAX},
      {"name holding a zero", record1 + 12, 13, SIZE_MAX},
      {"data inside the header", record1 + 16, 0, SIZE_MAX},
      {"data offset beyond the end", record1 + 16, 0xffffffff, SIZE_MAX},
      {"data size beyond the end", record1 + 20, uint32(good.size()), SIZE_MAX},
      {"data size that wraps", record1 + 20, 0xffffffff - firstData + 1, SIZE_MAX},
      {"duplicate type and id", record3 + 4, static_cast<uint32>(-5), SIZE_MAX},
      {"only the header", SIZE_MAX, 0, 16},
      {"header cut short", SIZE_MAX, 0, 15},
      {"nothing", SIZE_MAX, 0, 0},
  };
  for (const auto& c : cases) {
    std::string blob = good;
    if (c.at != SIZE_MAX) WriteUint32(blob, c.at, c.value);
    if (c.keep != SIZE_MAX) blob.resize(c.keep);
    // A copy of exactly the bytes kept, so that ASan sees any read past them.
    std::vector<char> bytes(blob.begin(), blob.end());
    // Starts with one dummy item, so an empty list afterwards proves that Parse cleared it
    // although it failed.
    std::vector<ResourceBlob::Item> items{ResourceBlob::Item{}};
    EXPECT_EQ(ResourceBlob::Parse(bytes.data(), bytes.size(), &items), B_BAD_DATA) << c.what;
    EXPECT_TRUE(items.empty()) << c.what;
  }
  // Duplicate type and name (second record renamed to the first's name).
  std::string blob = good;
  // Build refuses equal names, so the clash is made afterwards: the second name's length drops
  // from 5 to 4 and its '!' becomes the terminating zero. The name is then well formed, leaving
  // the duplicate as the reason for refusal.
  const std::vector<ResourceBlob::Entry> entries{{1, 1, "same", ""}, {1, 2, "same!", ""}};
  ASSERT_EQ(ResourceBlob::Build(entries, &blob), B_OK);
  WriteUint32(blob, record2 + 12, 4);
  blob[ReadUint32(blob, record2 + 8) + 4] = '\0';
  std::vector<ResourceBlob::Item> items;
  EXPECT_EQ(ResourceBlob::Parse(blob.data(), blob.size(), &items), B_BAD_DATA);
}

TEST(ResourceBlob, EveryTruncationAndRandomDamageIsSafe) {
  const std::string good = SampleBlob();
  std::vector<ResourceBlob::Item> items;
  // Stops one short of the full size. A shorter prefix always falls below the total in the header,
  // or cuts the header itself, so each must be refused.
  for (size_t keep = 0; keep < good.size(); ++keep) {
    std::vector<char> bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(keep));
    EXPECT_EQ(ResourceBlob::Parse(bytes.data(), bytes.size(), &items), B_BAD_DATA) << keep;
  }
  // Damage within the header and index, where every byte matters; whatever
  // the verdict, every view handed out must lie inside the bytes.
  const unsigned seed = resources_test::Seed();
  std::mt19937 random(seed);
  for (int round = 0; round < 20000; ++round) {
    std::vector<char> bytes(good.begin(), good.end());
    const int flips = 1 + static_cast<int>(random() % 4);
    // The XOR value runs from 1 to 255 and never is 0, so a single flip always changes its byte.
    // Two flips on the same byte can cancel out. The range is 16 + 4 * 24 = 112 bytes, header and
    // index.
    for (int f = 0; f < flips; ++f) bytes[random() % (16 + 4 * 24)] ^= static_cast<char>(1 + random() % 255);
    // A refusal is a valid outcome. Some damage, such as a changed id, still leaves a consistent
    // blob, and then the views have to be checked.
    if (ResourceBlob::Parse(bytes.data(), bytes.size(), &items) != B_OK) continue;
    for (const ResourceBlob::Item& item : items) {
      ASSERT_GE(item.data.data(), bytes.data()) << "seed " << seed;
      ASSERT_LE(item.data.data() + item.data.size(), bytes.data() + bytes.size()) << "seed " << seed;
      // One byte stricter than the data check, because the zero behind the name must lie inside
      // the bytes too.
      ASSERT_LE(item.name.data() + item.name.size(), bytes.data() + bytes.size() - 1) << "seed " << seed;
    }
  }
}

}  // namespace
