// The masked entry's tracking of characters it never sees in full: byte
// offsets for the model's edits must land on character boundaries.
#include "platform/interface/fltk/MaskedText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Applies the tracking's edits to a string, as the model would.
struct Model {
  MaskedText tracking;
  std::string text;
  void Type(std::string_view bytes) {
    text.insert(tracking.CursorByteOffset(), bytes);
    tracking.InsertAtCursor(bytes);
  }
  void Backspace() {
    const MaskedText::Erasure e = tracking.EraseBeforeCursor();
    text.erase(e.offset, e.count);
  }
  void Delete() {
    const MaskedText::Erasure e = tracking.EraseAfterCursor();
    text.erase(e.offset, e.count);
  }
};

TEST(MaskedTextTest, BackspaceErasesWholeCharacters) {
  Model m;
  m.Type("p\xC3\xA4\xE2\x82\xAC\xF0\x9F\x94\x91!");  // p ä € 🔑 !
  EXPECT_EQ(m.tracking.CharacterCount(), 5u);
  EXPECT_EQ(m.tracking.ByteLength(), m.text.size());
  const std::vector<std::string> after = {"p\xC3\xA4\xE2\x82\xAC\xF0\x9F\x94\x91", "p\xC3\xA4\xE2\x82\xAC",
                                          "p\xC3\xA4", "p", ""};
  for (const std::string& expected : after) {
    m.Backspace();
    EXPECT_EQ(m.text, expected);
    EXPECT_EQ(m.tracking.ByteLength(), expected.size());
  }
  m.Backspace();  // nothing left: nothing to erase
  EXPECT_EQ(m.text, "");
  EXPECT_EQ(m.tracking.CharacterCount(), 0u);
}

TEST(MaskedTextTest, EditsInTheMiddleFollowTheCursor) {
  Model m;
  m.Type(
      "a\xC3\xA4"
      "c");
  m.tracking.MoveLeft();
  m.tracking.MoveLeft();  // between a and ä
  m.Type("\xE2\x82\xAC");
  EXPECT_EQ(m.text,
            "a\xE2\x82\xAC\xC3\xA4"
            "c");
  m.Delete();  // the ä
  EXPECT_EQ(m.text,
            "a\xE2\x82\xAC"
            "c");
  m.tracking.MoveHome();
  m.Backspace();  // nothing before the cursor
  m.Delete();
  EXPECT_EQ(m.text,
            "\xE2\x82\xAC"
            "c");
  m.tracking.MoveEnd();
  m.Delete();  // nothing after the cursor
  m.tracking.MoveRight();
  EXPECT_EQ(m.tracking.Cursor(), 2u);
  m.Type("!");
  EXPECT_EQ(m.text,
            "\xE2\x82\xAC"
            "c!");
}

TEST(MaskedTextTest, BrokenBytesCountAsOneCharacterEach) {
  Model m;
  m.Type("\xC3");  // a lone lead byte typed on its own, then its continuation
  m.Type("\xA4");
  EXPECT_EQ(m.tracking.CharacterCount(), 2u);
  m.Backspace();
  EXPECT_EQ(m.text, "\xC3");
  m.Backspace();
  EXPECT_EQ(m.text, "");
}

TEST(MaskedTextTest, ResetTakesTheModelsTextWithTheCursorAtTheEnd) {
  MaskedText tracking;
  tracking.Reset("\xC3\xA4\xC3\xB6x");
  EXPECT_EQ(tracking.CharacterCount(), 3u);
  EXPECT_EQ(tracking.Cursor(), 3u);
  EXPECT_EQ(tracking.CursorByteOffset(), 5u);
  tracking.Reset("");
  EXPECT_EQ(tracking.CharacterCount(), 0u);
  EXPECT_EQ(tracking.CursorByteOffset(), 0u);
}

TEST(MaskedTextTest, ControlCharactersAreDroppedFromTypedAndPastedText) {
  struct Case {
    std::string in;
    std::vector<std::string> runs;
  };
  const std::vector<Case> cases = {
      {"secret", {"secret"}},         {"", {}},
      {"\r\n\t\x1B\x7F", {}},         {"two\nlines\n", {"two", "lines"}},
      {"  spaced  ", {"  spaced  "}}, {"\xC3\xA4\tb", {"\xC3\xA4", "b"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> runs;
    MaskedText::ForEachAcceptedRun(c.in, [&](std::string_view run) { runs.emplace_back(run); });
    EXPECT_EQ(runs, c.runs) << "input of " << c.in.size() << " bytes";
  }
}

}  // namespace
