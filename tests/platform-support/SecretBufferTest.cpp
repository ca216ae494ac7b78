#include "platform/support/SecretBuffer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

TEST(SecretBuffer, EditsKeepTheTextTerminatedAcrossGrowth) {
  SecretBuffer buffer;
  std::string expected;
  // Past several capacities, so the bytes move to new blocks on the way.
  for (int i = 0; i < 20000; ++i) {
    char c = static_cast<char>('a' + i % 26);
    buffer.Insert(buffer.Size(), std::string_view(&c, 1));
    expected += c;
  }
  buffer.Insert(0, "head-");
  expected.insert(0, "head-");
  buffer.Erase(5, 100);
  expected.erase(5, 100);
  buffer.Erase(buffer.Size() - 1, 1000);  // clamped to what is there
  expected.pop_back();
  EXPECT_EQ(buffer.View(), expected);
  EXPECT_EQ(buffer.Data()[buffer.Size()], '\0');

  buffer.Resize(3);
  EXPECT_EQ(buffer.View(), "hea");
  buffer.Resize(5);
  EXPECT_EQ(std::string(buffer.Data(), 5), std::string("hea\0\0", 5));
}

TEST(SecretBuffer, ClearWipesEveryByteButKeepsTheBlock) {
  SecretBuffer buffer;
  buffer.Assign("correct horse battery staple");
  const char* block = buffer.Data();
  size_t capacity = buffer.Capacity();
  buffer.Clear();
  EXPECT_EQ(buffer.Size(), 0u);
  EXPECT_EQ(buffer.Data(), block);
  for (size_t i = 0; i <= capacity; ++i) ASSERT_EQ(block[i], '\0') << i;
}

TEST(SecretBuffer, EachBlockHasPagesOfItsOwn) {
  // Locks are per page and do not nest: two secrets on one page would
  // unlock each other when either is released.
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  SecretBuffer first, second;
  first.Assign("one");
  second.Assign("two");
  for (const SecretBuffer* buffer : {&first, &second}) {
    auto start = reinterpret_cast<std::uintptr_t>(buffer->Data());
    EXPECT_EQ(start % page, 0u);
    EXPECT_EQ((buffer->Capacity() + 1) % page, 0u);
  }
}

TEST(SecretBuffer, ANewBufferNeverShowsAnEarlierSecret) {
  // Released pages may be taken again: whatever they held must be gone, and
  // growing past one page still gives a block of its own.
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    std::vector<SecretBuffer> buffers(3);
    for (SecretBuffer& buffer : buffers) {
      buffer.Reserve(round % 3 == 2 ? 10000 : 40);
      for (size_t i = 0; i <= buffer.Capacity(); ++i) ASSERT_EQ(buffer.Data()[i], '\0') << i;
      buffer.Assign(std::string(buffer.Capacity(), 'k'));
    }
  }
}

TEST(SecretBuffer, MovingHandsTheBlockOver) {
  SecretBuffer source;
  source.Assign("secret");
  const char* block = source.Data();
  SecretBuffer target(std::move(source));
  EXPECT_EQ(target.Data(), block);
  EXPECT_EQ(target.View(), "secret");
  EXPECT_EQ(source.Size(), 0u);  // NOLINT: the moved-from state is defined
  EXPECT_EQ(source.View(), "");
}

}  // namespace
