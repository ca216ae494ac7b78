/*
 * Checks that bytes from a terminal become the right keys, however the reads happen to divide
 * them. Decode passes chunks to one decoder, which holds back an unfinished character or sequence
 * between calls, and then flushes it; a table compares the result with the expected keys. An ESC
 * byte may be the key itself or the start of a sequence, so it stays pending until more bytes or a
 * flush decide, which the last test follows step by step.
 */
#include "platform/interface/terminal/TerminalKeyDecoder.h"

#include <gtest/gtest.h>

namespace {

using Kind = TerminalKey::Kind;

TerminalKey Char(std::string text) { return {Kind::Character, std::move(text)}; }
TerminalKey Named(Kind kind) { return {kind, {}}; }

// Feeds each chunk in turn, then flushes, and returns every key.
std::vector<TerminalKey> Decode(std::vector<std::string> chunks) {
  // One decoder serves all chunks, since what it holds back has to meet the next chunk: E2, 82 and
  // AC fed singly give one character.
  TerminalKeyDecoder decoder;
  std::vector<TerminalKey> keys;
  for (auto& chunk : chunks) {
    for (auto& key : decoder.Feed(chunk)) keys.push_back(key);
  }
  // Without the flush, a final ESC would stay held and the lone Escape case would return no key.
  for (auto& key : decoder.Flush()) keys.push_back(key);
  return keys;
}

struct Case {
  const char* name;
  std::vector<std::string> chunks;
  std::vector<TerminalKey> keys;
};

TEST(TerminalKeyDecoder, DecodesKeysAndSequences) {
  // A byte that breaks off a sequence or character is itself read afresh: after E2 82 the "a"
  // still counts, and a CR inside a CSI sequence is still Enter.
  const Case cases[] = {
      {"printable ASCII and space", {"a b"}, {Char("a"), Char(" "), Char("b")}},
      {"both backspace codes", {"\x7f\x08"}, {Named(Kind::Backspace), Named(Kind::Backspace)}},
      {"tab and shift-tab", {"\t\x1b[Z"}, {Named(Kind::Tab), Named(Kind::BackTab)}},
      {"CR and LF are Enter", {"\r\n"}, {Named(Kind::Enter), Named(Kind::Enter)}},
      {"Ctrl-C and Ctrl-U", {"\x03\x15"}, {Named(Kind::Interrupt), Named(Kind::ClearLine)}},
      {"other control bytes do nothing", {"\x01\x04\x1a\x1c"}, {}},
      {"two-, three- and four-byte UTF-8",
       {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
       {Char("\xc3\xa9"), Char("\xe2\x82\xac"), Char("\xf0\x9f\x98\x80")}},
      {"UTF-8 split across reads", {"\xe2", "\x82", "\xac"}, {Char("\xe2\x82\xac")}},
      {"stray continuation and invalid lead bytes dropped",
       {"\x80"
        "a\xff\xc0"
        "b"},
       {Char("a"), Char("b")}},
      {"overlong forms and surrogates dropped",
       {"\xe0\x80\xaf"
        "a\xed\xa0\x80"
        "b"},
       {Char("a"), Char("b")}},
      {"truncated UTF-8 dropped, next key kept",
       {"\xe2\x82"
        "a"},
       {Char("a")}},
      {"lone ESC becomes Escape on flush", {"\x1b"}, {Named(Kind::Escape)}},
      {"sequence split after ESC is no Escape", {"\x1b", "[Z"}, {Named(Kind::BackTab)}},
      {"arrows and modified keys are ignored", {"\x1b[A\x1b[1;5C\x1b[3~"}, {}},
      {"SS3 keys are ignored", {"\x1bOP\x1bOA"}, {}},
      {"ESC then a letter: Escape and the letter",
       {"\x1b"
        "a"},
       {Named(Kind::Escape), Char("a")}},
      {"two ESCs", {"\x1b\x1b"}, {Named(Kind::Escape), Named(Kind::Escape)}},
      {"CSI broken by a control byte", {"\x1b[1\r"}, {Named(Kind::Enter)}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Decode(c.chunks), c.keys) << c.name;
  }
}

TEST(TerminalKeyDecoder, EscapeIsHeldUntilFlush) {
  TerminalKeyDecoder decoder;
  EXPECT_TRUE(decoder.Feed("x\x1b") == std::vector<TerminalKey>{Char("x")});
  EXPECT_TRUE(decoder.EscapePending());
  EXPECT_EQ(decoder.Flush(), std::vector<TerminalKey>{Named(Kind::Escape)});
  EXPECT_FALSE(decoder.EscapePending());
  // The first flush used up the held ESC, so one press is not reported twice.
  EXPECT_TRUE(decoder.Flush().empty());
}

}  // namespace
