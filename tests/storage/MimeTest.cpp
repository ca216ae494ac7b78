/*
 * Checks how a file's MIME type is guessed, stored and read back. Files made in a temporary home
 * go through update_mime_info or BNodeInfo, and raw_xattr then reads the user.mime_type attribute
 * directly, so a mistake shared by the kit's reader and writer would still show. raw_xattr also
 * plants values that the kit itself did not write.
 */
#include "platform/storage/Mime.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/storage/BNode.h"
#include "platform/storage/BNodeInfo.h"
#include "platform/storage/FaultInjection.h"
#include "tests/storage/RawXattr.h"
#include "tests/support/TempHome.h"

namespace {

class MimeTest : public ::testing::Test {
 protected:
  // The stream is a temporary, closed at the end of its statement, so the content is in the file
  // before the path is returned.
  std::string Make(const char* name, const std::string& content) {
    std::string path = home.Path() + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  TempHome home;
};

TEST_F(MimeTest, TypeIsGuessedFromNameAndContentAndStoredAsPlainText) {
  struct Case {
    const char* name;
    std::string content;
    const char* type;
  };
  // The blob is given an explicit length of 8 because its first byte is zero: taken as a plain C
  // string it would be empty and repeat the case above it.
  const Case cases[] = {
      {"notes.txt", "hello\n", "text/plain"},
      {"jotting-without-extension", "plain words only\nand a second line\n", "text/plain"},
      {"empty-without-extension", "", "application/x-zerosize"},
      {"blob-without-extension", std::string("\x00\x01\x02\xff\xfe\x80\x00\x07", 8),
       "application/octet-stream"},
  };
  for (const Case& c : cases) {
    std::string path = Make(c.name, c.content);
    ASSERT_EQ(update_mime_info(path.c_str(), 0, 1, 1), B_OK) << c.name;
    // Get returns an optional, so a missing attribute fails here too, as does a stored trailing
    // zero.
    EXPECT_EQ(raw_xattr::Get(path, "user.mime_type"), std::string(c.type)) << c.name;
  }
}

TEST_F(MimeTest, ForceDecidesWhetherAnExistingTypeIsKept) {
  std::string path = Make("kept.txt", "text");
  ASSERT_TRUE(raw_xattr::Set(path, "user.mime_type", "application/x-custom"));
  // The last argument decides: with 0 the planted type stays, with 1 it is replaced by the guess
  // from the name and content.
  ASSERT_EQ(update_mime_info(path.c_str(), 0, 1, 0), B_OK);
  EXPECT_EQ(raw_xattr::Get(path, "user.mime_type"), std::string("application/x-custom"));
  ASSERT_EQ(update_mime_info(path.c_str(), 0, 1, 1), B_OK);
  EXPECT_EQ(raw_xattr::Get(path, "user.mime_type"), std::string("text/plain"));
}

TEST_F(MimeTest, FailuresAreReported) {
  EXPECT_EQ(update_mime_info((home.Path() + "/missing").c_str(), 0, 1, 1), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(update_mime_info(nullptr, 0, 1, 1), B_BAD_VALUE);
  std::string path = Make("a.txt", "x");
  // The error is injected into the next setxattr call, the point where the guessed type would be
  // stored.
  FaultInjection::FailNext(SystemCallKind::SetXattr, EOPNOTSUPP);
  EXPECT_EQ(update_mime_info(path.c_str(), 0, 1, 1), B_NOT_SUPPORTED);
  FaultInjection::Reset();
}

TEST_F(MimeTest, NodeInfoReadsAndWritesTheFreedesktopAttribute) {
  std::string path = Make("out.cs1", "ciphertext");
  BNode node(path.c_str());
  BNodeInfo info(&node);
  ASSERT_EQ(info.InitCheck(), B_OK);
  char type[B_MIME_TYPE_LENGTH];
  EXPECT_EQ(info.GetType(type), B_ENTRY_NOT_FOUND);
  ASSERT_EQ(info.SetType("application/x-CipherSaber-1"), B_OK);
  EXPECT_EQ(raw_xattr::Get(path, "user.mime_type"), std::string("application/x-CipherSaber-1"));
  ASSERT_EQ(info.GetType(type), B_OK);
  EXPECT_STREQ(type, "application/x-CipherSaber-1");
  // A type stored by another program with a trailing zero byte reads the same.
  ASSERT_TRUE(raw_xattr::Set(path, "user.mime_type", std::string("text/plain\0", 11)));
  ASSERT_EQ(info.GetType(type), B_OK);
  EXPECT_STREQ(type, "text/plain");
  // A type of 300 characters has to be refused as bad data, not cut to fit the caller's buffer.
  ASSERT_TRUE(raw_xattr::Set(path, "user.mime_type", std::string(300, 'a')));
  EXPECT_EQ(info.GetType(type), B_BAD_DATA);
  // A null type removes the attribute, and Get then returns nullopt.
  EXPECT_EQ(info.SetType(nullptr), B_OK);
  EXPECT_FALSE(raw_xattr::Get(path, "user.mime_type"));
  BNode unopened;
  EXPECT_EQ(BNodeInfo(&unopened).InitCheck(), B_NO_INIT);
}

}  // namespace
