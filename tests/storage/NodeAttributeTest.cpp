/*
 * Checks the attribute calls of BNode: write, read, list, remove and their error codes. The kit
 * keeps an attribute under the "user." prefix as a four-byte type code followed by the value. The
 * tests therefore compare both views: what BNode reports, and the bytes that raw_xattr reads or
 * plants. FaultInjection stands in for a file system that has no attributes.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <set>
#include <string>

#include "platform/storage/BFile.h"
#include "platform/storage/BNode.h"
#include "platform/storage/FaultInjection.h"
#include "platform/support/TypeConstants.h"
#include "tests/storage/RawXattr.h"
#include "tests/support/TempHome.h"

namespace {

// Gives each test a fresh file holding "data" and a node already open on it. A failed open in
// SetUp keeps the test body from running.
class NodeAttributeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = home.Path() + "/node";
    std::ofstream(path) << "data";
    ASSERT_EQ(node.SetTo(path.c_str()), B_OK);
  }

  TempHome home;
  std::string path;
  BNode node;
};

TEST_F(NodeAttributeTest, ValueIsStoredAsLittleEndianTypeThenBytes) {
  // Four different bytes, so that a wrong byte order cannot go unnoticed.
  int32 value = 0x01020304;
  ASSERT_EQ(node.WriteAttr("answer", B_INT32_TYPE, 0, &value, 4), 4);
  // 'LONG' = 0x4C4F4E47, little-endian first, then the value's own bytes.
  EXPECT_EQ(raw_xattr::Get(path, "user.answer"), std::string("GNOL\x04\x03\x02\x01", 8));
  attr_info info;
  ASSERT_EQ(node.GetAttrInfo("answer", &info), B_OK);
  EXPECT_EQ(info.type, B_INT32_TYPE);
  // The size leaves out the type code: 8 bytes are stored, 4 are reported.
  EXPECT_EQ(info.size, 4);
  int32 back = 0;
  EXPECT_EQ(node.ReadAttr("answer", B_INT32_TYPE, 0, &back, 4), 4);
  EXPECT_EQ(back, value);
  EXPECT_EQ(node.ReadAttr("answer", B_ANY_TYPE, 0, &back, 4), 4);
  // The file's data stream is untouched.
  std::ifstream in(path);
  std::string content;
  in >> content;
  EXPECT_EQ(content, "data");
}

TEST_F(NodeAttributeTest, ReadsThatCannotGiveTheWholeValueFail) {
  // Planted directly, since WriteAttr would add a type code of its own and could not make the
  // two-byte "short".
  ASSERT_TRUE(raw_xattr::Set(path, "user.long", raw_xattr::Typed(B_RAW_TYPE, "0123456789")));
  ASSERT_TRUE(raw_xattr::Set(path, "user.short", std::string("ab", 2)));
  ASSERT_TRUE(raw_xattr::Set(path, "user.foreign", raw_xattr::Typed(B_FLOAT_TYPE, "abcd")));
  struct Case {
    const char* name;
    type_code type;
    off_t offset;
    size_t length;
    ssize_t result;
  };
  // "long" holds ten bytes. Length 4 at offset 0 would leave six unread and so overflows; at
  // offset 6 it takes exactly "6789"; offset 12 lies past the end and gives 0, not an error.
  const Case cases[] = {
      {"long", B_RAW_TYPE, 0, 10, 10},
      {"long", B_RAW_TYPE, 0, 64, 10},                // a larger buffer is fine
      {"long", B_RAW_TYPE, 0, 4, B_BUFFER_OVERFLOW},  // never a silent cut
      {"long", B_RAW_TYPE, 6, 4, 4},
      {"long", B_RAW_TYPE, 12, 4, 0},
      {"short", B_ANY_TYPE, 0, 4, B_BAD_DATA},  // no room for a type code
      {"foreign", B_INT32_TYPE, 0, 4, B_BAD_TYPE},
      {"missing", B_RAW_TYPE, 0, 4, B_ENTRY_NOT_FOUND},
      {"", B_RAW_TYPE, 0, 4, B_BAD_VALUE},
  };
  for (const Case& c : cases) {
    char buffer[64] = {};
    EXPECT_EQ(node.ReadAttr(c.name, c.type, c.offset, buffer, c.length), c.result)
        << c.name << " at " << c.offset << " length " << c.length;
  }
  // With the "user." prefix 251 characters become 256, one more than the 255 Linux allows for an
  // attribute name.
  std::string tooLong(251, 'k');
  char buffer[4];
  EXPECT_EQ(node.ReadAttr(tooLong.c_str(), B_RAW_TYPE, 0, buffer, 4), B_NAME_TOO_LONG);
  EXPECT_EQ(node.WriteAttr(tooLong.c_str(), B_RAW_TYPE, 0, buffer, 4), B_NAME_TOO_LONG);
}

TEST_F(NodeAttributeTest, WritesReplaceTheValueAndTheType) {
  ASSERT_EQ(node.WriteAttr("key", B_STRING_TYPE, 0, "a longer value", 15), 15);
  // A shorter write at offset 0 replaces the whole value; nothing of the 15 earlier bytes may
  // remain.
  ASSERT_EQ(node.WriteAttr("key", B_INT8_TYPE, 0, "z", 1), 1);
  EXPECT_EQ(raw_xattr::Get(path, "user.key"), raw_xattr::Typed(B_INT8_TYPE, "z"));
  // At an offset the bytes before it stay, missing ones become zeros.
  ASSERT_EQ(node.WriteAttr("key", B_RAW_TYPE, 3, "end", 3), 3);
  // The old value was the single byte "z", so writing at 3 fills bytes 1 and 2 with zeros and
  // gives six bytes in all, now under the new type.
  EXPECT_EQ(raw_xattr::Get(path, "user.key"), raw_xattr::Typed(B_RAW_TYPE, std::string("z\0\0end", 6)));
  // A null buffer is accepted with length 0. The attribute then exists with an empty value, which
  // differs from a missing one.
  ASSERT_EQ(node.WriteAttr("empty", B_RAW_TYPE, 0, nullptr, 0), 0);
  attr_info info;
  ASSERT_EQ(node.GetAttrInfo("empty", &info), B_OK);
  EXPECT_EQ(info.size, 0);
}

TEST_F(NodeAttributeTest, RemoveAndListAttributes) {
  ASSERT_TRUE(raw_xattr::Set(path, "user.mime_type", "text/plain"));
  for (const char* name : {"one", "two", "three"})
    ASSERT_EQ(node.WriteAttr(name, B_BOOL_TYPE, 0, "\1", 1), 1);
  // A set, because the order in which a file system lists attributes is not fixed. Names are
  // listed without the "user." prefix.
  std::set<std::string> listed;
  char name[B_ATTR_NAME_LENGTH];
  while (node.GetNextAttrName(name) == B_OK) listed.insert(name);
  EXPECT_EQ(listed, (std::set<std::string>{"mime_type", "one", "two", "three"}));
  // The loop above ran to the end of the list, so the next call can only succeed after a rewind.
  EXPECT_EQ(node.RewindAttrs(), B_OK);
  EXPECT_EQ(node.GetNextAttrName(name), B_OK);

  EXPECT_EQ(node.RemoveAttr("two"), B_OK);
  EXPECT_EQ(node.RemoveAttr("two"), B_ENTRY_NOT_FOUND);
  attr_info info;
  EXPECT_EQ(node.GetAttrInfo("two", &info), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(raw_xattr::Names(path), (std::set<std::string>{"user.mime_type", "user.one", "user.three"}));
}

TEST_F(NodeAttributeTest, FileSystemWithoutAttributesIsNotSupported) {
  // Such a file system answers every xattr call with EOPNOTSUPP.
  char buffer[4];
  FaultInjection::FailNext(SystemCallKind::SetXattr, EOPNOTSUPP);
  EXPECT_EQ(node.WriteAttr("k", B_RAW_TYPE, 0, "abcd", 4), B_NOT_SUPPORTED);
  FaultInjection::FailNext(SystemCallKind::GetXattr, EOPNOTSUPP);
  EXPECT_EQ(node.ReadAttr("k", B_RAW_TYPE, 0, buffer, 4), B_NOT_SUPPORTED);
  FaultInjection::Reset();
  // ENOTSUP and EOPNOTSUPP are the same number on Linux, so both spellings map to one status.
  EXPECT_EQ(B_NOT_SUPPORTED, B_FROM_POSIX_ERROR(ENOTSUP));
}

TEST_F(NodeAttributeTest, UnopenedNodeRefusesEverything) {
  BNode none;
  char buffer[4];
  attr_info info;
  EXPECT_EQ(none.InitCheck(), B_NO_INIT);
  EXPECT_EQ(none.ReadAttr("k", B_RAW_TYPE, 0, buffer, 4), B_NO_INIT);
  EXPECT_EQ(none.WriteAttr("k", B_RAW_TYPE, 0, buffer, 4), B_NO_INIT);
  EXPECT_EQ(none.GetAttrInfo("k", &info), B_NO_INIT);
  // A failed open keeps its own error, unlike a node that was never given a path.
  BNode missing((home.Path() + "/nothing").c_str());
  EXPECT_EQ(missing.InitCheck(), B_ENTRY_NOT_FOUND);
  // A node copy is its own handle.
  BNode copy(node);
  node.Unset();
  // The copy must go on working after the original has let go of the file.
  EXPECT_EQ(copy.WriteAttr("k", B_RAW_TYPE, 0, "abcd", 4), 4);
}

}  // namespace
