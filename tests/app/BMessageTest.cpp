/*
 * Checks that a BMessage keeps named, typed fields and survives being flattened to bytes and read
 * back. Most tests start from SampleMessage(), which covers many field types, a repeated name and
 * a nested message. The round trip compares whole messages, and the remaining tests feed
 * Unflatten() cut, altered, handwritten or too deeply nested input. Refused input must come back
 * as an error code, and a message that held fields before a refused read must be empty afterwards.
 */
#include "platform/app/BMessage.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/support/BPoint.h"
#include "platform/support/BRect.h"

namespace {

BMessage SampleMessage() {
  BMessage message(B_REFS_RECEIVED);
  entry_ref first("/home/ann", "report.txt");
  // A file directly in the root: its path must come out as "/etc", without a doubled slash.
  entry_ref second("/", "etc");
  message.AddRef("refs", &first);
  // Adding under a name already in use appends an item, so "refs" holds two, at indexes 0 and 1.
  message.AddRef("refs", &second);
  message.AddString("types", "application/x-CipherSaber-1");
  message.AddBool("flag", true);
  message.AddInt32("count", -7);
  // Too large for 32 bits, so a value cut to that width anywhere on the way would show. The cast
  // has to come before the shift.
  message.AddInt64("big", int64(1) << 40);
  message.AddFloat("size", 12.5f);
  message.AddPoint("where", BPoint(3, 4));
  message.AddRect("frame", BRect(1, 2, 3, 4));
  BMessage inner(MakeTypeCode("INNR"));
  inner.AddString("text", "nested");
  message.AddMessage("inner", &inner);
  return message;
}

TEST(BMessage, FieldsKeepTypeOrderAndItems) {
  BMessage message = SampleMessage();
  entry_ref ref;
  // Without an index the first item is returned.
  ASSERT_EQ(message.FindRef("refs", &ref), B_OK);
  EXPECT_EQ(ref.Path(), "/home/ann/report.txt");
  ASSERT_EQ(message.FindRef("refs", 1, &ref), B_OK);
  EXPECT_EQ(ref.Path(), "/etc");
  // An index past the end and an unknown name give different errors, so a caller can tell a
  // finished list from an absent field.
  EXPECT_EQ(message.FindRef("refs", 2, &ref), B_BAD_INDEX);
  EXPECT_EQ(message.FindRef("missing", &ref), B_NAME_NOT_FOUND);

  int32 count = 0;
  EXPECT_EQ(message.FindInt32("types", &count), B_BAD_TYPE);
  // A name holds items of one type; adding an integer to the string field is refused.
  EXPECT_EQ(message.AddInt32("types", 1), B_BAD_TYPE);

  type_code type = 0;
  ASSERT_EQ(message.GetInfo("refs", &type, &count), B_OK);
  EXPECT_EQ(type, B_REF_TYPE);
  EXPECT_EQ(count, 2);

  BMessage inner;
  ASSERT_EQ(message.FindMessage("inner", &inner), B_OK);
  EXPECT_EQ(inner.what, MakeTypeCode("INNR"));
  const char* text = nullptr;
  ASSERT_EQ(inner.FindString("text", &text), B_OK);
  EXPECT_STREQ(text, "nested");
}

TEST(BMessage, FlattenAndUnflattenRoundTrip) {
  BMessage message = SampleMessage();
  std::vector<char> flat = message.Flatten();
  ASSERT_EQ(static_cast<ssize_t>(flat.size()), message.FlattenedSize());

  BMessage copy;
  ASSERT_EQ(copy.Unflatten(flat.data(), static_cast<ssize_t>(flat.size())), B_OK);
  EXPECT_EQ(copy, message);
  // Without a length, Unflatten() has nothing but the bytes themselves to tell it where they end,
  // so the buffer must be complete.
  BMessage trusting;
  ASSERT_EQ(trusting.Unflatten(flat.data()), B_OK);
  EXPECT_EQ(trusting, message);

  // One byte too small is enough for Flatten() to refuse.
  std::vector<char> small(flat.size() - 1);
  EXPECT_EQ(message.Flatten(small.data(), static_cast<ssize_t>(small.size())), B_BAD_VALUE);
}

TEST(BMessage, UnflattenRejectsEveryTruncationAndStaysEmpty) {
  std::vector<char> flat = SampleMessage().Flatten();
  for (size_t length = 0; length < flat.size(); ++length) {
    // Starts with a field so that IsEmpty() below proves the old content is gone even though the
    // read failed.
    BMessage message(MakeTypeCode("KEEP"));
    message.AddInt32("old", 1);
    EXPECT_EQ(message.Unflatten(flat.data(), static_cast<ssize_t>(length)), B_BAD_DATA) << length;
    EXPECT_TRUE(message.IsEmpty());
  }
}

TEST(BMessage, UnflattenRejectsCorruptedBytes) {
  // Flipping any single byte either still parses to a message or is refused;
  // under the sanitizers this also shows no read leaves the buffer.
  std::vector<char> flat = SampleMessage().Flatten();
  // Not all flips can be refused: one inside the value of "count", for example, just gives another
  // valid number. The test asks that some are refused and that none crashes.
  int refused = 0;
  for (size_t at = 0; at < flat.size(); ++at) {
    for (int bit = 0; bit < 8; ++bit) {
      std::vector<char> bad = flat;
      bad[at] = static_cast<char>(bad[at] ^ (1 << bit));
      BMessage message;
      if (message.Unflatten(bad.data(), static_cast<ssize_t>(bad.size())) != B_OK) ++refused;
    }
  }
  EXPECT_GT(refused, 0);
}

TEST(BMessage, UnflattenRefusesHostileShapes) {
  struct Case {
    // Printed on failure to identify the case.
    const char* what;
    std::vector<unsigned char> bytes;
  };
  const Case cases[] = {
      {"wrong magic", {'X', 'P', 'M', '1', 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"size mismatch", {'V', 'P', 'M', '1', 17, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"field count with no fields", {'V', 'P', 'M', '1', 16, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}},
      {"huge item count", {'V', 'P', 'M', '1', 33,  0,   0,   0,   0,    0,    0,    0,    1, 0, 0, 0, 1,
                           0,   0,   0,   'a', 'L', 'O', 'N', 'G', 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0}},
      {"bool of two bytes", {'V', 'P', 'M', '1', 35,  0,   0,   0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0,
                             0,   0,   'b', 'L', 'O', 'O', 'B', 1, 0, 0, 0, 2, 0, 0, 0, 1, 1}},
      {"string without its zero", {'V', 'P', 'M', '1', 34,  0,   0,   0,   0, 0, 0, 0, 1, 0, 0, 0, 1,
                                   0,   0,   0,   's', 'R', 'T', 'S', 'C', 1, 0, 0, 0, 1, 0, 0, 0, 'x'}},
  };
  for (const Case& c : cases) {
    BMessage message;
    EXPECT_EQ(message.Unflatten(reinterpret_cast<const char*>(c.bytes.data()),
                                static_cast<ssize_t>(c.bytes.size())),
              B_BAD_DATA)
        << c.what;
  }
}

TEST(BMessage, DeepNestingIsRefusedNotRecursedForever) {
  BMessage message(MakeTypeCode("LEAF"));
  for (int level = 0; level < 100; ++level) {
    BMessage outer(MakeTypeCode("NEST"));
    outer.AddMessage("m", &message);
    // Each pass wraps the previous result, so the end is a leaf inside 100 outer messages.
    message = outer;
  }
  std::vector<char> flat = message.Flatten();
  BMessage copy;
  // Flatten() produced these bytes itself, so depth is the one reason to refuse them. The limit
  // turns input that could exhaust the stack into an ordinary error.
  EXPECT_EQ(copy.Unflatten(flat.data(), static_cast<ssize_t>(flat.size())), B_BAD_DATA);
}

}  // namespace
