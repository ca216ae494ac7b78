/*
 * Runs PrefsClass on real files in a temporary home and checks both what its readers return and
 * the raw extended attributes behind them. Each value lives in an attribute named "user." plus its
 * key, with a type code, while the file's own contents stay empty. Damaged values are planted with
 * raw_xattr::Set and failing system calls are armed through FaultInjection, which the fixture
 * resets after each test. Where no usable file can be had, the store must fall back to defaults:
 * ExpectDefaultsMode tries its calls, and Snapshot shows that the disk did not change. The last
 * test lets two processes write to one file at the same time.
 */
#include "settings/PrefsClass.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/storage/BPath.h"
#include "platform/storage/FaultInjection.h"
#include "platform/support/TypeConstants.h"
#include "tests/storage/RawXattr.h"
#include "tests/support/TempHome.h"

namespace fs = std::filesystem;

namespace {

// The memory of a value in host byte order, used to build expected raw attributes. An array is
// taken by reference and keeps its size, so float[2] gives 8 bytes and not those of a pointer.
// Suits only flat types without pointers or padding.
template <typename T>
std::string Bytes(const T& value) {
  return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

class PrefsClassTest : public ::testing::Test {
 protected:
  // Armed faults are static state that outlives the fixture, so one left unused would strike in a
  // later test.
  void TearDown() override { FaultInjection::Reset(); }
  std::string SettingsFile() const { return home.ConfigHome() + "/VaultPair"; }
  // Reads past PrefsClass, straight from the file. A missing attribute becomes a marker text, so
  // the comparison fails with a readable message.
  std::string Raw(const char* key) const {
    return raw_xattr::Get(SettingsFile(), std::string("user.") + key).value_or("<missing>");
  }
  // googletest builds a new fixture for each test, so no test sees the settings of another.
  TempHome home;
};

TEST_F(PrefsClassTest, FirstUseCreatesAnEmptyFileInTheSettingsDirectory) {
  PrefsClass prefs("", "VaultPair");
  EXPECT_FALSE(prefs.UsingDefaults());
  // With no subdirectory named, this is false even though the settings folder and file were only
  // just made.
  EXPECT_FALSE(prefs.FirstTime());
  ASSERT_TRUE(fs::is_regular_file(SettingsFile()));
  EXPECT_EQ(fs::file_size(SettingsFile()), 0u);
  EXPECT_EQ(fs::status(home.ConfigHome()).permissions(), fs::perms(0700));
  // Nothing but the settings folder and the file appear in the home.
  std::set<std::string> created;
  // Comparing the full listing also catches a stray temporary or lock file.
  for (const auto& entry : fs::recursive_directory_iterator(home.Path())) created.insert(entry.path());
  EXPECT_EQ(created, (std::set<std::string>{home.ConfigHome(), SettingsFile()}));
  bool flag = true;
  // A failed read still stores the default: flag goes from true to false although the status is an
  // error.
  EXPECT_EQ(prefs.ReadBool("DeTrashOriginal", &flag, false), B_NAME_NOT_FOUND);
  EXPECT_FALSE(flag);

  BEntry entry = prefs.Entry();
  BPath entryPath(&entry);
  EXPECT_EQ(std::string(entryPath.Path()), SettingsFile());
  BFile handle = prefs.File();
  EXPECT_EQ(handle.InitCheck(), B_OK);
  EXPECT_TRUE(handle.IsWritable());
}

TEST_F(PrefsClassTest, BoolWrittenByOneStoreIsReadByTheNext) {
  {
    // The scope ends the writer before the reader opens, so the value can only come from the file.
    PrefsClass writer("", "VaultPair");
    writer.WriteBool("EnTrashOriginal", true);
  }
  EXPECT_EQ(Raw("EnTrashOriginal"), raw_xattr::Typed(B_BOOL_TYPE, "\x01"));
  PrefsClass reader("", "VaultPair");
  bool flag = false;
  EXPECT_EQ(reader.ReadBool("EnTrashOriginal", &flag, false), B_OK);
  EXPECT_TRUE(flag);
  // Any non-zero byte is true.
  ASSERT_TRUE(raw_xattr::Set(SettingsFile(), "user.Other", raw_xattr::Typed(B_BOOL_TYPE, "\x7f")));
  flag = false;
  EXPECT_EQ(reader.ReadBool("Other", &flag, false), B_OK);
  EXPECT_TRUE(flag);
  reader.WriteBool("Other", false);
  // The default is the opposite of the stored value, so a false result cannot be the default.
  EXPECT_EQ(reader.ReadBool("Other", &flag, true), B_OK);
  EXPECT_FALSE(flag);
}

TEST_F(PrefsClassTest, NamedSubdirectoryIsCreatedOnFirstUse) {
  PrefsClass first("VaultPairData", "prefs");
  EXPECT_TRUE(first.FirstTime());
  EXPECT_FALSE(first.UsingDefaults());
  EXPECT_TRUE(fs::is_regular_file(home.ConfigHome() + "/VaultPairData/prefs"));
  // The second store finds the folder made by the first, and that alone turns FirstTime to false.
  PrefsClass second("VaultPairData", "prefs");
  EXPECT_FALSE(second.FirstTime());
  EXPECT_FALSE(second.UsingDefaults());
}

TEST_F(PrefsClassTest, ThreeNamesGiveAFileTwoFoldersDown) {
  PrefsClass first("app", "profiles", "main");
  EXPECT_TRUE(first.FirstTime());
  EXPECT_FALSE(first.UsingDefaults());
  EXPECT_TRUE(fs::is_regular_file(home.ConfigHome() + "/app/profiles/main"));
  // Written through one store and read through another, which shows that both resolve the three
  // names to the same file.
  first.WriteInt32("k", 5);
  PrefsClass second("app", "profiles", "main");
  EXPECT_FALSE(second.FirstTime());
  int32 value = 0;
  EXPECT_EQ(second.ReadInt32("k", &value, 0), B_OK);
  EXPECT_EQ(value, 5);
  BEntry entry = second.Entry();
  BPath entryPath(&entry);
  EXPECT_EQ(std::string(entryPath.Path()), home.ConfigHome() + "/app/profiles/main");
}

// Each case writes, reads back and then compares the raw attribute. The raw form is needed because
// a writer and a reader that share one mistake would still agree with each other, while files from
// another build would no longer be readable.
TEST_F(PrefsClassTest, EveryAccessorReadsBackWhatItWroteInItsLayout) {
  PrefsClass prefs("", "VaultPair");
  BMessage message(MakeTypeCode("TEST"));
  message.AddString("name", "value");
  message.AddInt32("count", 3);
  const std::vector<char> flatBytes = message.Flatten();
  const std::string flat(flatBytes.begin(), flatBytes.end());
  // The leading zero and the 0xFF byte would expose any treatment of raw data as text.
  const char data[] = {0, 1, 2, 3, '\xff'};
  const float point[2] = {1.5f, -2.0f};
  const float rect[4] = {1, 2, 30.5f, 40};

  // The functions refer to the locals above, so the table must not outlive this test. A fatal
  // assertion inside one leaves only that function, not the test.
  struct Case {
    const char* key;
    std::function<void()> write;
    std::function<void()> readBack;  // asserts B_OK and the value
    std::string raw;
  };
  const Case cases[] = {
      {"bool", [&] { prefs.WriteBool("bool", true); },
       [&] {
         bool v = false;
         EXPECT_EQ(prefs.ReadBool("bool", &v, false), B_OK);
         EXPECT_TRUE(v);
       },
       raw_xattr::Typed(B_BOOL_TYPE, "\x01")},
      {"int32", [&] { prefs.WriteInt32("int32", -7); },
       [&] {
         // The variables start at a value other than the written one, so a read that stores
         // nothing fails. The number -7 is 0xFFFFFFF9 and lies on disk low byte first, as f9 ff ff
         // ff.
         int32 v = 0;
         EXPECT_EQ(prefs.ReadInt32("int32", &v, 0), B_OK);
         EXPECT_EQ(v, -7);
       },
       raw_xattr::Typed(B_INT32_TYPE, "\xf9\xff\xff\xff")},
      {"int64", [&] { prefs.WriteInt64("int64", int64(1) << 40); },
       [&] {
         // Bit 40 is out of reach for 32 bits, so a value cut to int32 anywhere on the way would
         // come back as 0.
         int64 v = 0;
         EXPECT_EQ(prefs.ReadInt64("int64", &v, 0), B_OK);
         EXPECT_EQ(v, int64(1) << 40);
       },
       raw_xattr::Typed(B_INT64_TYPE, Bytes(int64(1) << 40))},
      {"float", [&] { prefs.WriteFloat("float", 1.5f); },
       [&] {
         // 1.5f is 0x3FC00000, stored as 00 00 c0 3f. The expected string needs its explicit
         // length because it begins with zero bytes.
         float v = 0;
         EXPECT_EQ(prefs.ReadFloat("float", &v, 0), B_OK);
         EXPECT_EQ(v, 1.5f);
       },
       raw_xattr::Typed(B_FLOAT_TYPE, std::string("\x00\x00\xc0\x3f", 4))},
      {"point", [&] { prefs.WritePoint("point", BPoint(1.5f, -2.0f)); },
       [&] {
         BPoint v;
         EXPECT_EQ(prefs.ReadPoint("point", &v, BPoint()), B_OK);
         EXPECT_EQ(v, BPoint(1.5f, -2.0f));
       },
       raw_xattr::Typed(B_POINT_TYPE, Bytes(point))},
      {"rect", [&] { prefs.WriteRect("rect", BRect(1, 2, 30.5f, 40)); },
       [&] {
         BRect v;
         EXPECT_EQ(prefs.ReadRect("rect", &v, BRect()), B_OK);
         EXPECT_EQ(v, BRect(1, 2, 30.5f, 40));
       },
       raw_xattr::Typed(B_RECT_TYPE, Bytes(rect))},
      {"color",
       [&] {
         prefs.WriteRGBColor("color", rgb_color{1, 2, 3, 4});
       },
       [&] {
         rgb_color v{};
         EXPECT_EQ(prefs.ReadRGBColor("color", &v, rgb_color{}), B_OK);
         EXPECT_EQ(v, (rgb_color{1, 2, 3, 4}));
         // The form without a default must give the same result when the value exists.
         rgb_color w{};
         EXPECT_EQ(prefs.ReadRGBColor("color", &w), B_OK);
         EXPECT_EQ(w, (rgb_color{1, 2, 3, 4}));
       },
       raw_xattr::Typed(B_RGB_COLOR_TYPE, "\x01\x02\x03\x04")},
      {"data", [&] { prefs.WriteData("data", const_cast<char*>(data), sizeof data); },
       [&] {
         char v[sizeof data] = {};
         EXPECT_EQ(prefs.ReadData("data", v, sizeof v), B_OK);
         EXPECT_EQ(std::string(v, sizeof v), std::string(data, sizeof data));
       },
       raw_xattr::Typed(B_RAW_TYPE, std::string(data, sizeof data))},
      {"string",
       [&] {
         // The literal is split because a hex escape takes in every hex digit that follows, and
         // the letter e would become part of \x9F. The text has 7 bytes, and 8 are stored with the
         // closing zero.
         prefs.WriteString("string",
                           "gr\xC3\xBC\xC3\x9F"
                           "e");
       },
       [&] {
         BString v;
         EXPECT_EQ(prefs.ReadString("string", v, "x"), B_OK);
         EXPECT_EQ(v,
                   "gr\xC3\xBC\xC3\x9F"
                   "e");
         char buffer[16];
         EXPECT_EQ(prefs.ReadString("string", buffer, sizeof buffer, "x"), B_OK);
         EXPECT_STREQ(buffer,
                      "gr\xC3\xBC\xC3\x9F"
                      "e");
         // This form is given no buffer size, so the caller must provide enough room; 8 of the 16
         // bytes are used here.
         char unsized[16];
         EXPECT_EQ(prefs.ReadString("string", unsized, "x"), B_OK);
         EXPECT_STREQ(unsized,
                      "gr\xC3\xBC\xC3\x9F"
                      "e");
       },
       raw_xattr::Typed(B_STRING_TYPE, std::string("gr\xC3\xBC\xC3\x9F"
                                                   "e\0",
                                                   8))},
      {"message", [&] { prefs.WriteMessage("message", &message); },
       [&] {
         BMessage* v = nullptr;
         ASSERT_EQ(prefs.ReadMessage("message", &v), B_OK);
         // The caller owns the message that ReadMessage returns. The raw value has the general raw
         // type, not a message type of its own.
         std::unique_ptr<BMessage> owned(v);
         ASSERT_NE(v, nullptr);
         EXPECT_EQ(*v, message);
       },
       raw_xattr::Typed(B_RAW_TYPE, flat)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    c.write();
    c.readBack();
    EXPECT_EQ(Raw(c.key), c.raw);
    // Opening a second store on the same file while the first is still in use must not disturb the
    // cases that follow.
    PrefsClass fresh("", "VaultPair");  // the value is in the file, not in the object
    bool dummy = false;
    (void)fresh.ReadBool("none", &dummy, false);
  }
  // A shorter string replaces a longer one completely.
  prefs.WriteString("string", "s");
  // Two bytes in all: nothing of the older 8-byte value may remain behind the new end.
  EXPECT_EQ(Raw("string"), raw_xattr::Typed(B_STRING_TYPE, std::string("s\0", 2)));
  EXPECT_EQ(fs::file_size(SettingsFile()), 0u);
}

TEST_F(PrefsClassTest, StringEdgeCases) {
  PrefsClass prefs("", "VaultPair");
  prefs.WriteString("empty", "");
  // An empty string is stored as a single zero byte, which keeps it apart from a missing key: it
  // reads with B_OK and the default is not used.
  EXPECT_EQ(Raw("empty"), raw_xattr::Typed(B_STRING_TYPE, std::string("\0", 1)));
  BString text = "untouched";
  EXPECT_EQ(prefs.ReadString("empty", text, "default"), B_OK);
  EXPECT_EQ(text, "");

  EXPECT_EQ(prefs.ReadString("missing", text, nullptr), B_NAME_NOT_FOUND);
  EXPECT_EQ(text, "");
  EXPECT_EQ(prefs.ReadString("missing", text, "fallback"), B_NAME_NOT_FOUND);
  EXPECT_EQ(text, "fallback");
  char buffer[8] = "xxxxxxx";
  // A null default counts as an empty string, so the buffer's old text must be gone.
  EXPECT_EQ(prefs.ReadString("missing", buffer, sizeof buffer, nullptr), B_NAME_NOT_FOUND);
  EXPECT_STREQ(buffer, "");

  // A stored string longer than the buffer reads as missing; the default is cut to fit.
  prefs.WriteString("long", "0123456789");
  // The stored text needs 11 bytes and the buffer has 8. The default is cut to 7 characters and a
  // zero byte, which gives "a defau".
  EXPECT_EQ(prefs.ReadString("long", buffer, sizeof buffer, "a default too long"), B_NAME_NOT_FOUND);
  EXPECT_STREQ(buffer, "a defau");
  // Ten characters and the zero byte fit exactly here, while the 10-byte buffer below is one short
  // and gets its default.
  char exact[11];
  EXPECT_EQ(prefs.ReadString("long", exact, sizeof exact, nullptr), B_OK);
  EXPECT_STREQ(exact, "0123456789");
  char oneShort[10];
  EXPECT_EQ(prefs.ReadString("long", oneShort, sizeof oneShort, "d"), B_NAME_NOT_FOUND);
  EXPECT_STREQ(oneShort, "d");

  // The BString form ends at the first zero byte of the stored value.
  ASSERT_TRUE(raw_xattr::Set(SettingsFile(), "user.inner",
                             raw_xattr::Typed(B_STRING_TYPE, std::string("ab\0cd\0", 6))));
  EXPECT_EQ(prefs.ReadString("inner", text, nullptr), B_OK);
  EXPECT_EQ(text, "ab");
  // Not null-terminated on disk: the read still gives a terminated string.
  ASSERT_TRUE(raw_xattr::Set(SettingsFile(), "user.bare", raw_xattr::Typed(B_STRING_TYPE, "abc")));
  // The buffer is not initialised, so the zero byte after "abc" has to come from the read itself.
  char bare[8];
  EXPECT_EQ(prefs.ReadString("bare", bare, sizeof bare, nullptr), B_OK);
  EXPECT_STREQ(bare, "abc");
}

// Plants each bad value under the same key and expects the status of a missing one. The reader
// functions check the fallback value themselves, and the loop checks only the status they return.
TEST_F(PrefsClassTest, CorruptOrMismatchedValuesReadAsMissing) {
  PrefsClass prefs("", "VaultPair");
  BMessage message;
  message.AddString("k", "v");
  std::vector<char> flat = message.Flatten();
  const std::string flattened(flat.begin(), flat.end());

  struct Case {
    const char* what;
    std::string stored;  // raw xattr value of "user.key"
    std::function<status_t()> read;
  };
  // Starts at the opposite of the default, so a variable left untouched would be noticed.
  auto readBool = [&] {
    bool v = true;
    status_t s = prefs.ReadBool("key", &v, false);
    EXPECT_FALSE(v);
    return s;
  };
  auto readInt32 = [&] {
    int32 v = 0;
    status_t s = prefs.ReadInt32("key", &v, 77);
    EXPECT_EQ(v, 77);
    return s;
  };
  auto readInt64 = [&] {
    int64 v = 0;
    status_t s = prefs.ReadInt64("key", &v, -5);
    EXPECT_EQ(v, -5);
    return s;
  };
  auto readRect = [&] {
    BRect v;
    status_t s = prefs.ReadRect("key", &v, BRect(9, 9, 9, 9));
    EXPECT_EQ(v, BRect(9, 9, 9, 9));
    return s;
  };
  // Builds a reader for a given length. The length is captured by value because the parameter is
  // gone by the time the returned function runs. ReadData takes no default, so there is only a
  // status to check.
  auto readData = [&](int32 length) {
    return [&, length] {
      char v[16];
      return prefs.ReadData("key", v, length);
    };
  };
  auto readString = [&] {
    BString v;
    status_t s = prefs.ReadString("key", v, "default");
    EXPECT_EQ(v, "default");
    return s;
  };
  auto readMessage = [&] {
    // Starts non-null, so the null afterwards proves that a failed read clears the caller's
    // pointer.
    BMessage* v = reinterpret_cast<BMessage*>(0x1);
    status_t s = prefs.ReadMessage("key", &v);
    EXPECT_EQ(v, nullptr);
    delete v;
    return s;
  };
  // The cases vary the type code, the length and the content. Lengths must match exactly: five
  // stored bytes fail for a request of six and also for one of four. A message must fill its
  // value, so one byte less or more is refused, and a sound message under the string type is
  // refused as well.
  const Case cases[] = {
      {"4-byte LONG read as int64", raw_xattr::Typed(B_INT32_TYPE, "\1\0\0\0"), readInt64},
      {"3-byte LONG", raw_xattr::Typed(B_INT32_TYPE, "\1\0\0"), readInt32},
      {"2-byte BOOL", raw_xattr::Typed(B_BOOL_TYPE, "\1\1"), readBool},
      {"empty BOOL", raw_xattr::Typed(B_BOOL_TYPE, ""), readBool},
      {"FLOT read as int32", raw_xattr::Typed(B_FLOAT_TYPE, "\0\0\x80\x3f"), readInt32},
      {"no type code at all", "\1", readBool},
      {"20-byte RECT", raw_xattr::Typed(B_RECT_TYPE, std::string(20, '\1')), readRect},
      {"data shorter than asked", raw_xattr::Typed(B_RAW_TYPE, "abcde"), readData(6)},
      {"data longer than asked", raw_xattr::Typed(B_RAW_TYPE, "abcde"), readData(4)},
      {"LONG read as string", raw_xattr::Typed(B_INT32_TYPE, "\1\0\0\0"), readString},
      {"garbage message", raw_xattr::Typed(B_RAW_TYPE, "this is no message"), readMessage},
      {"empty message value", raw_xattr::Typed(B_RAW_TYPE, ""), readMessage},
      {"truncated message", raw_xattr::Typed(B_RAW_TYPE, flattened.substr(0, flattened.size() - 1)),
       readMessage},
      {"message with a byte too many", raw_xattr::Typed(B_RAW_TYPE, flattened + "x"), readMessage},
      {"message stored as string", raw_xattr::Typed(B_STRING_TYPE, flattened), readMessage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(raw_xattr::Set(SettingsFile(), "user.key", c.stored));
    EXPECT_EQ(c.read(), B_NAME_NOT_FOUND);
  }
  // Without a default, a failed read leaves a colour as it was.
  ASSERT_TRUE(raw_xattr::Set(SettingsFile(), "user.key", raw_xattr::Typed(B_RGB_COLOR_TYPE, "\1\2\3\4\5")));
  // The stored colour has five bytes where four are wanted. Reading without a default must leave
  // all four 9s in place, not a partly copied colour.
  rgb_color color{9, 9, 9, 9};
  EXPECT_EQ(prefs.ReadRGBColor("key", &color), B_NAME_NOT_FOUND);
  EXPECT_EQ(color, (rgb_color{9, 9, 9, 9}));
}

TEST_F(PrefsClassTest, MessagesComeBackAsNewObjects) {
  PrefsClass prefs("", "VaultPair");
  BMessage* read = reinterpret_cast<BMessage*>(0x1);
  EXPECT_EQ(prefs.ReadMessage("window", &read), B_NAME_NOT_FOUND);
  EXPECT_EQ(read, nullptr);
  BMessage empty;
  // A message without fields is still a stored value, so it reads with B_OK where the missing key
  // above did not.
  prefs.WriteMessage("window", &empty);
  ASSERT_EQ(prefs.ReadMessage("window", &read), B_OK);
  std::unique_ptr<BMessage> owned(read);
  EXPECT_TRUE(read->IsEmpty());
  BMessage nested(7);
  BMessage inner(8);
  inner.AddRect("frame", BRect(0, 0, 250, 100));
  nested.AddMessage("inner", &inner);
  prefs.WriteMessage("window", &nested);
  // The pointer is overwritten while owned still holds the first message. The reset below frees
  // that one and takes the new one, which works only because each read returns a separate object.
  ASSERT_EQ(prefs.ReadMessage("window", &read), B_OK);
  owned.reset(read);
  EXPECT_EQ(*read, nested);
}

// A font is kept as "_pSize" and "_pCode" plus its name. Each part falls back to the default font
// by itself, but the status is B_OK only if both were found: with only the size stored, the result
// is 14.5 with the default code and B_NAME_NOT_FOUND.
TEST_F(PrefsClassTest, FontsUseTwoAttributesAndFallBackPartByPart) {
  PrefsClass prefs("", "VaultPair");
  const BFont defaultFont(10.0f, 0x00010002);
  const BFont stored(14.5f, 0x00030004);
  struct Case {
    const char* what;
    bool storeSize;
    bool storeCode;
    float size;
    uint32 code;
    status_t status;
  };
  const Case cases[] = {
      {"nothing stored", false, false, 10.0f, 0x00010002, B_NAME_NOT_FOUND},
      {"only the size", true, false, 14.5f, 0x00010002, B_NAME_NOT_FOUND},
      {"only the code", false, true, 10.0f, 0x00030004, B_NAME_NOT_FOUND},
      {"both", true, true, 14.5f, 0x00030004, B_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    prefs.WriteFont("Label", stored);  // both parts, replacing the last case's
    if (!c.storeSize) {
      ASSERT_EQ(prefs.RemoveAttr("_pSizeLabel"), B_OK);
    }
    if (!c.storeCode) {
      ASSERT_EQ(prefs.RemoveAttr("_pCodeLabel"), B_OK);
    }
    // Size and code differ from both the stored and the default font, so a part that was never set
    // shows up.
    BFont font(99.0f, 0xFFFF);
    EXPECT_EQ(prefs.ReadFont("Label", &font, defaultFont), c.status);
    EXPECT_EQ(font.Size(), c.size);
    EXPECT_EQ(font.FamilyAndStyle(), c.code);
  }
  // These two checks need the case with both parts to be the last in the table; after any other
  // case, one attribute would be gone.
  EXPECT_EQ(Raw("_pSizeLabel"), raw_xattr::Typed(B_FLOAT_TYPE, Bytes(14.5f)));
  EXPECT_EQ(Raw("_pCodeLabel"), raw_xattr::Typed(B_INT32_TYPE, Bytes(int32(0x00030004))));
}

TEST_F(PrefsClassTest, ClearEmptiesTheFileAndKeepsTheStoreUsable) {
  PrefsClass prefs("", "VaultPair");
  prefs.WriteBool("DeTrashOriginal", true);
  prefs.WriteString("name", "x");
  // Clear must remove the attributes, since a file that is empty anyway would look cleared by its
  // size alone.
  prefs.Clear();
  bool flag = true;
  EXPECT_EQ(prefs.ReadBool("DeTrashOriginal", &flag, false), B_NAME_NOT_FOUND);
  EXPECT_FALSE(flag);
  ASSERT_TRUE(fs::is_regular_file(SettingsFile()));
  EXPECT_EQ(fs::file_size(SettingsFile()), 0u);
  EXPECT_TRUE(raw_xattr::Names(SettingsFile()).empty());
  EXPECT_FALSE(prefs.UsingDefaults());
  prefs.WriteBool("EnTrashOriginal", true);
  // A second store must see what the first wrote after Clear. If the first were still attached to
  // a file that no longer has this name, its own reads would work but this one would fail.
  PrefsClass other("", "VaultPair");
  EXPECT_EQ(other.ReadBool("EnTrashOriginal", &flag, false), B_OK);
  EXPECT_TRUE(flag);
}

// The write methods return nothing, so a failure shows only in a later read.
TEST_F(PrefsClassTest, FailedWritesReportNothingAndLeaveNoValue) {
  PrefsClass prefs("", "VaultPair");
  FaultInjection::FailNext(SystemCallKind::SetXattr, ENOSPC);
  prefs.WriteBool("DeTrashOriginal", true);
  bool flag = true;
  EXPECT_EQ(prefs.ReadBool("DeTrashOriginal", &flag, false), B_NAME_NOT_FOUND);
  // The fault is armed for reading, so the write goes through, the first read fails and takes up
  // the fault, and the second finds the value that was there all along.
  FaultInjection::FailNext(SystemCallKind::GetXattr, EIO);
  prefs.WriteBool("DeTrashOriginal", true);
  EXPECT_EQ(prefs.ReadBool("DeTrashOriginal", &flag, false), B_NAME_NOT_FOUND);
  EXPECT_EQ(prefs.ReadBool("DeTrashOriginal", &flag, false), B_OK);
}

// Everything under a folder: names, kinds, sizes, attributes.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // Links are handled first because the directory and size queries below follow them, and the
    // size of a dangling link's target cannot be read.
    if (entry.is_symlink()) {
      entries[entry.path()] = "link to " + fs::read_symlink(entry.path()).string();
      continue;
    }
    // A FIFO has no file size to ask for, so it must not reach the description below.
    if (entry.is_fifo()) {
      entries[entry.path()] = "fifo";
      continue;
    }
    std::string description = entry.is_directory() ? "dir" : "file " + std::to_string(entry.file_size());
    // Attributes belong in the picture because a preference written by mistake would leave name
    // and size unchanged.
    for (const std::string& name : raw_xattr::Names(entry.path()))
      description += " " + name + "=" + raw_xattr::Get(entry.path(), name).value_or("?");
    entries[entry.path()] = description;
  }
  return entries;
}

// Checks a store that has no file behind it: reads fail but still hand out their defaults, and
// writes and Clear are accepted without effect. The caller has to check the disk afterwards, since
// the writes report nothing.
void ExpectDefaultsMode(PrefsClass& prefs) {
  EXPECT_TRUE(prefs.UsingDefaults());
  bool flag = false;
  EXPECT_EQ(prefs.ReadBool("DeTrashOriginal", &flag, true), B_NAME_NOT_FOUND);
  EXPECT_TRUE(flag);
  int32 number = 0;
  EXPECT_EQ(prefs.ReadInt32("n", &number, 3), B_NAME_NOT_FOUND);
  EXPECT_EQ(number, 3);
  BString text;
  EXPECT_EQ(prefs.ReadString("s", text, "d"), B_NAME_NOT_FOUND);
  EXPECT_EQ(text, "d");
  BMessage* message = nullptr;
  EXPECT_EQ(prefs.ReadMessage("m", &message), B_NAME_NOT_FOUND);
  EXPECT_EQ(message, nullptr);
  BFont font;
  // Neither part of the font is stored, so the default's size of 20 must come through.
  EXPECT_EQ(prefs.ReadFont("f", &font, BFont(20, 5)), B_NAME_NOT_FOUND);
  EXPECT_EQ(font.Size(), 20);
  char data[2];
  EXPECT_EQ(prefs.ReadData("d", data, 2), B_NAME_NOT_FOUND);
  EXPECT_NE(prefs.File().InitCheck(), B_OK);

  BMessage some(1);
  prefs.WriteBool("DeTrashOriginal", true);
  prefs.WriteInt32("n", 1);
  prefs.WriteString("s", "x");
  prefs.WriteMessage("m", &some);
  prefs.WriteFont("f", BFont(1, 1));
  prefs.WriteData("d", data, 2);
  prefs.Clear();
  // Neither the writes nor Clear may bring the store out of defaults mode.
  EXPECT_TRUE(prefs.UsingDefaults());
}

// FirstTime is expected to be true where a folder on the way to the file cannot exist because a
// file is in its place. It is false where the folder is there and only the last name is unusable.
TEST_F(PrefsClassTest, UnusableSettingsFileGivesDefaultsAndWritesNothing) {
  struct Case {
    const char* what;
    const char* subdirectory;
    std::function<void()> prepare;
    bool firstTime;
  };
  // Both paths lie inside the home, so the snapshots also cover the files that a store might reach
  // by mistake.
  const std::string configFile = home.Path() + "/config-is-a-file";
  const std::string elsewhere = home.Path() + "/elsewhere";
  const Case cases[] = {
      {"a directory named VaultPair", "", [&] { fs::create_directories(home.ConfigHome() + "/VaultPair"); },
       false},
      {"the settings folder is a file", "",
       [&] {
         std::ofstream(configFile) << "";
         ::setenv("XDG_CONFIG_HOME", configFile.c_str(), 1);
       },
       true},
      {"the settings folder lies under a file", "",
       [&] {
         std::ofstream(configFile) << "";
         ::setenv("XDG_CONFIG_HOME", (configFile + "/config").c_str(), 1);
       },
       true},
      {"a link to another file", "",
       [&] {
         // A store that followed the link would put its attributes on the other file. The
         // attribute planted here also shows whether Clear reached it.
         fs::create_directories(home.ConfigHome());
         std::ofstream(elsewhere) << "someone's file";
         ASSERT_TRUE(raw_xattr::Set(elsewhere, "user.kept", "as it was"));
         fs::create_symlink(elsewhere, SettingsFile());
       },
       false},
      {"a dangling link", "",
       [&] {
         // Following this link while creating the file would make "not-there", which the second
         // snapshot would list as a new entry.
         fs::create_directories(home.ConfigHome());
         fs::create_symlink(home.Path() + "/not-there", SettingsFile());
       },
       false},
      {"a FIFO named VaultPair", "",
       [&] {
         // Opening a FIFO can block until another process opens the other end, so a store that
         // does not guard against it could hang here.
         fs::create_directories(home.ConfigHome());
         ASSERT_EQ(::mkfifo(SettingsFile().c_str(), 0600), 0);
       },
       false},
      {"the subdirectory is a file", "Sub",
       [&] {
         fs::create_directories(home.ConfigHome());
         std::ofstream(home.ConfigHome() + "/Sub") << "";
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Undoes the previous case, including the environment variable that two of them redirect.
    // Removing a link leaves its target alone, so the target is deleted separately.
    fs::remove_all(home.ConfigHome());
    fs::remove(configFile);
    fs::remove(elsewhere);
    ::setenv("XDG_CONFIG_HOME", home.ConfigHome().c_str(), 1);
    c.prepare();
    // Taken after the preparation, so only changes made by the store count. The scope below ends
    // the store before the second snapshot, which therefore also covers its destructor.
    const auto before = Snapshot(home.Path());
    {
      PrefsClass prefs(c.subdirectory, "VaultPair");
      EXPECT_EQ(prefs.FirstTime(), c.firstTime);
      ExpectDefaultsMode(prefs);
    }
    EXPECT_EQ(Snapshot(home.Path()), before);
  }
}

TEST_F(PrefsClassTest, ReadOnlySettingsFolderGivesDefaults) {
  fs::create_directories(home.ConfigHome());
  // Remembers which of the two ways was used, since only a mounted file system has to be taken
  // down again.
  bool mounted = false;
  if (::geteuid() == 0) {
    // Root ignores permissions; a read-only file system stops it all the same.
    mounted = ::mount("tmpfs", home.ConfigHome().c_str(), "tmpfs", MS_RDONLY, "size=1m") == 0;
    if (!mounted) GTEST_SKIP() << "cannot mount a read-only tmpfs: " << std::strerror(errno);
  } else {
    ::chmod(home.ConfigHome().c_str(), 0500);
  }
  {
    PrefsClass prefs("", "VaultPair");
    // The folder existed beforehand, so this is not a first use even though no file can be made in
    // it.
    EXPECT_FALSE(prefs.FirstTime());
    ExpectDefaultsMode(prefs);
  }
  EXPECT_FALSE(fs::exists(SettingsFile()));
  // Comes after the store has closed and the file check is done. MNT_DETACH takes the mount out of
  // the tree even if something still uses it.
  if (mounted) ::umount2(home.ConfigHome().c_str(), MNT_DETACH);
}

// Each process writes only its own key, so neither may lose a value or find the file unusable
// while the other is opening and writing it.
TEST_F(PrefsClassTest, TwoProcessesWritingTheirOwnKeysAtOnce) {
  // An even number of rounds, so the last one has the odd index 299 and writes false; the checks
  // at the end rely on that.
  constexpr int kRounds = 300;
  // Counts failures instead of using expectations, because a failure recorded in a forked child
  // would never reach the parent's test results.
  auto writer = [&](const char* key) {
    int failures = 0;
    for (int i = 0; i < kRounds; ++i) {
      // A new store each round, as each tool run makes one.
      PrefsClass prefs("", "VaultPair");
      if (prefs.UsingDefaults()) ++failures;
      prefs.WriteBool(key, i % 2 == 0);
      bool flag = false;
      // Reads back at once, while the other process may be writing its key to the same file.
      if (prefs.ReadBool(key, &flag, false) != B_OK || flag != (i % 2 == 0)) ++failures;
    }
    return failures;
  };
  pid_t children[2];
  const char* keys[2] = {"EnTrashOriginal", "DeTrashOriginal"};
  for (int i = 0; i < 2; ++i) {
    children[i] = ::fork();
    ASSERT_GE(children[i], 0);
    // Leaves without destructors or exit handlers, so the child neither tears down the shared home
    // nor runs the remaining tests. The count is reduced to 0 or 1 because an exit status keeps
    // only eight bits, and 256 failures would look like none.
    if (children[i] == 0) ::_exit(writer(keys[i]) == 0 ? 0 : 1);
  }
  for (pid_t child : children) {
    int status = 0;
    // Both children must have ended before the final state of the file is checked.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  PrefsClass prefs("", "VaultPair");
  for (const char* key : keys) {
    // Start value and default are both true, so only a stored false can pass.
    bool flag = true;
    EXPECT_EQ(prefs.ReadBool(key, &flag, true), B_OK) << key;
    EXPECT_FALSE(flag) << key;  // the last round wrote false
    // Built with a count because the literal "\0" would convert to an empty string.
    EXPECT_EQ(Raw(key), raw_xattr::Typed(B_BOOL_TYPE, std::string(1, '\0'))) << key;
  }
  // Exactly the two keys may remain, with no helper attribute left over from the simultaneous
  // writes.
  EXPECT_EQ(raw_xattr::Names(SettingsFile()),
            (std::set<std::string>{"user.DeTrashOriginal", "user.EnTrashOriginal"}));
  EXPECT_EQ(fs::file_size(SettingsFile()), 0u);
}

}  // namespace
