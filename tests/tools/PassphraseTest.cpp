/*
 * Checks that BlankPassphrase overwrites a C string in place, one space per byte, and that both
 * functions accept null.
 */
#include "tools/common/Passphrase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(PassphraseTest, BlankingLeavesOnlySpacesBeforeTheTerminator) {
  for (std::string text :
       {std::string("secret"), std::string("   "), std::string("p\xC3\xA4ss"), std::string(1000, 'x')}) {
    // Zeroed, so the byte after the copied text is its terminator; 1000 bytes leave room for the
    // 'z'.
    char copy[1024] = {};
    std::memcpy(copy, text.data(), text.size());
    copy[text.size() + 1] = 'z';  // beyond the terminator: not ours to touch
    BlankPassphrase(copy);
    EXPECT_EQ(std::string(copy), std::string(text.size(), ' '));
    EXPECT_EQ(copy[text.size()], '\0');
    EXPECT_EQ(copy[text.size() + 1], 'z');
  }
  BlankPassphrase(nullptr);
  ReleasePassphrase(nullptr);
}

}  // namespace
