// Text in scripts FLTK's own font lacks, on a real X server: each run goes to
// a face that has its characters, what no face has is escaped, and the
// pixels drawn are the fallback face's glyphs, not the boxes FLTK draws.
#include "platform/interface/fltk/FallbackText.h"

#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Image_Surface.H>
#include <FL/fl_draw.H>
#include <fontconfig/fontconfig.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "XTestSupport.h"
#include "platform/interface/fltk/BidiText.h"
#include "platform/interface/fltk/FltkUiThread.h"

namespace {

// Cuts, measures, wraps and draws strings in several scripts, and compares the results with
// answers obtained without FallbackText. For the choice of face, CodePoints takes a run apart and
// FaceHas asks fontconfig about each character. For the drawing, Pixels renders into an offscreen
// image, once through FallbackText and again through plain FLTK calls, and the bytes are compared.
// The fixture starts the window system first and then holds the FLTK lock through the whole test
// body, since the tests use fonts and drawing directly.
constexpr const char* kJapanese = "\xE5\xA0\xB1\xE5\x91\x8A\xE6\x9B\xB8";     // 報告書
constexpr const char* kRussian = "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82";  // Отчёт
constexpr const char* kChinese = "\xE6\x8A\xA5\xE5\x91\x8A";                  // 报告
constexpr const char* kPrivate = "\xF4\x8F\xBF\xBD";                          // U+10FFFD, private use
constexpr char32_t kPrivateCode = 0x10FFFD;
constexpr int kSize = 16;

// Decodes UTF-8, which must be well formed, as the lead byte alone decides how many bytes a
// character takes. For E5 A0 B1 the lead byte gives length 3 and the bits 5; adding six bits from
// each following byte gives 0x160, then U+5831.
std::vector<char32_t> CodePoints(const std::string& text) {
  std::vector<char32_t> codes;
  for (size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The shift leaves just the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
    // 0x07 for four.
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i)
      code = (code << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    codes.push_back(code);
    at += length;
  }
  return codes;
}

// Whether the face fontconfig gives for an FLTK font name (style letter and
// family) has the character, as Xft opens that face.
bool FaceHas(const char* fltkName, char32_t code) {
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(fltkName + 1));
  FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_MEDIUM);
  // Both substitutions have to come before FcFontMatch: they bring in the configured aliases and
  // the default values that the match works with.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* face = FcFontMatch(nullptr, pattern, &result);
  FcCharSet* chars = nullptr;
  // The character set still belongs to the face, so it is asked before the face is destroyed. No
  // face, or one without a character set, counts as not having the character.
  const bool has = face && FcPatternGetCharSet(face, FC_CHARSET, 0, &chars) == FcResultMatch &&
                   FcCharSetHasChar(chars, code);
  if (face) FcPatternDestroy(face);
  FcPatternDestroy(pattern);
  return has;
}

// Lists the installed faces whose character set includes this one character. Unlike FaceHas it
// starts from no family, so it answers for the whole machine.
bool AnyFaceHas(char32_t code) {
  FcPattern* pattern = FcPatternCreate();
  FcCharSet* chars = FcCharSetCreate();
  FcCharSetAddChar(chars, code);
  FcPatternAddCharSet(pattern, FC_CHARSET, chars);
  // The family is requested just to have a property to list; only the number of faces matters.
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* faces = FcFontList(nullptr, pattern, objects);
  const bool any = faces && faces->nfont > 0;
  if (faces) FcFontSetDestroy(faces);
  FcObjectSetDestroy(objects);
  FcCharSetDestroy(chars);
  FcPatternDestroy(pattern);
  return any;
}

class FallbackTextTest : public testing::Test {
 protected:
  void SetUp() override {
    // FLTK's loop and display as the module has them, without the module:
    // these parts are this test's own copy.
    static std::unique_ptr<FltkUiThread> ui;
    if (!ui) {
      ui = FltkUiThread::Start();
      ASSERT_NE(ui, nullptr) << "no X display at " << TestDisplay().Display();
      AtTestDisplayEnd([] { ui.reset(); });
    }
    Fl::lock();
  }
  void TearDown() override { Fl::unlock(); }

  // The pixels of what draw() paints in black on white, 200 x 40.
  static std::vector<unsigned char> Pixels(const std::function<void()>& draw) {
    Fl_Image_Surface surface(200, 40);
    surface.set_current();
    fl_color(FL_WHITE);
    fl_rectf(0, 0, 200, 40);
    fl_color(FL_BLACK);
    draw();
    Fl_RGB_Image* image = surface.image();
    // Drawing and measuring go back to the display before the surface is destroyed at the end of
    // this function.
    Fl_Display_Device::display_device()->set_current();
    const auto* data = reinterpret_cast<const unsigned char*>(image->data()[0]);
    // The bytes are copied because the image is deleted next. With three bytes a pixel, 200 x 40
    // pixels make 24000 bytes.
    std::vector<unsigned char> pixels(data, data + image->w() * image->h() * image->d());
    delete image;
    return pixels;
  }
  // White is 255 and black 0, so a value under 128 means real ink; the palest edges of smoothed
  // glyphs alone do not count.
  static bool Inked(const std::vector<unsigned char>& pixels) {
    for (unsigned char value : pixels)
      if (value < 128) return true;
    return false;
  }
};

TEST_F(FallbackTextTest, EveryRunIsInAFaceThatHasItsCharacters) {
  for (const std::string& text : {std::string(kJapanese) + ".txt", std::string(kRussian) + " " + kChinese,
                                  std::string("plain.txt"), std::string("caf\xC3\xA9 ") + kJapanese + "-1"}) {
    SCOPED_TRACE(text);
    std::string joined;
    for (const FallbackText::Run& run : FallbackText::Split(text, FL_HELVETICA)) {
      joined += run.text;
      // The face is looked up by the run's font number, so the check does not take Split's word
      // for what the face contains.
      const char* name = Fl::get_font(run.font);
      for (char32_t code : CodePoints(run.text)) {
        EXPECT_TRUE(FaceHas(name, code)) << "U+" << std::hex << static_cast<unsigned>(code) << " in " << name;
      }
    }
    EXPECT_EQ(joined, text) << "every character is drawn, in order";
  }
  // The file name's ASCII stays in FLTK's own font, CJK does not.
  const auto runs = FallbackText::Split(std::string(kJapanese) + ".txt", FL_HELVETICA);
  // Stops here on another count, as both runs are indexed below.
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_NE(runs[0].font, FL_HELVETICA);
  EXPECT_EQ(runs[1].font, FL_HELVETICA);
  EXPECT_EQ(runs[1].text, ".txt");
}

TEST_F(FallbackTextTest, ACharacterNoFaceHasIsEscapedVisibly) {
  // The escape is expected only where no installed face has the character, so the test depends on
  // the machine's fonts.
  if (AnyFaceHas(kPrivateCode)) GTEST_SKIP() << "an installed font has U+10FFFD";
  std::string joined;
  for (const FallbackText::Run& run : FallbackText::Split(std::string("a") + kPrivate + "b", FL_HELVETICA)) {
    EXPECT_EQ(run.font, FL_HELVETICA);
    joined += run.text;
  }
  EXPECT_EQ(joined, "a[U+10FFFD]b");
  // Drawn, it is the escape in FLTK's font.
  const auto drawn = Pixels([] { FallbackText::Draw(kPrivate, 4, 28, FL_HELVETICA, kSize); });
  const auto escape = Pixels([] {
    fl_font(FL_HELVETICA, kSize);
    fl_draw("[U+10FFFD]", 4, 28);
  });
  // Two blank images would also be equal, so ink is checked before the comparison.
  EXPECT_TRUE(Inked(drawn));
  EXPECT_EQ(drawn, escape);
}

TEST_F(FallbackTextTest, CjkIsDrawnWithTheFallbackFaceNotAsBoxes) {
  const auto runs = FallbackText::Split(kJapanese, FL_HELVETICA);
  // All three characters share one face, so the whole string can be drawn again below with a
  // single fl_font call.
  ASSERT_EQ(runs.size(), 1u);
  const Fl_Font fallback = runs[0].font;
  ASSERT_NE(fallback, FL_HELVETICA) << "FLTK's own face has CJK here: nothing to fall back from";
  const auto drawn = Pixels([] { FallbackText::Draw(kJapanese, 4, 28, FL_HELVETICA, kSize); });
  const auto boxes = Pixels([] {
    fl_font(FL_HELVETICA, kSize);
    fl_draw(kJapanese, 4, 28);
  });
  // The reference picture: the same string at the same place, with the face Split chose set by
  // hand. Draw has to match it byte for byte and differ from the picture in FLTK's own font.
  const auto glyphs = Pixels([fallback] {
    fl_font(fallback, kSize);
    fl_draw(kJapanese, 4, 28);
  });
  EXPECT_TRUE(Inked(drawn));
  EXPECT_EQ(drawn, glyphs);
  EXPECT_NE(drawn, boxes);
  // Measured the same way it is drawn.
  fl_font(fallback, kSize);
  // fl_width takes no font and measures in the current one, which is why the fallback face is set
  // just before.
  EXPECT_DOUBLE_EQ(FallbackText::Width(kJapanese, FL_HELVETICA, kSize), fl_width(kJapanese));
}

// FLTK draws characters left to right as given: an Arabic name goes out in
// the order it is seen and in its joined forms, not as the isolated letters
// in the order they were typed.
TEST_F(FallbackTextTest, ArabicIsDrawnJoinedAndRightToLeft) {
  const std::string logical = "\u0633\u0644\u0627\u0645";  // salam
  const auto runs = FallbackText::Split(BidiText::Visual(logical), FL_HELVETICA);
  ASSERT_EQ(runs.size(), 1u);
  const Fl_Font face = runs[0].font;
  const auto drawn = Pixels([&] { FallbackText::Draw(logical, 4, 28, FL_HELVETICA, kSize); });
  const auto seen = Pixels([&] {
    fl_font(face, kSize);
    fl_draw(runs[0].text.c_str(), 4, 28);
  });
  const auto asTyped = Pixels([&] {
    fl_font(face, kSize);
    fl_draw(logical.c_str(), 4, 28);
  });
  EXPECT_TRUE(Inked(drawn));
  EXPECT_EQ(drawn, seen);
  EXPECT_NE(drawn, asTyped);
  fl_font(face, kSize);
  EXPECT_DOUBLE_EQ(FallbackText::Width(logical, FL_HELVETICA, kSize), fl_width(runs[0].text.c_str()));
}

// The cases cover ordinary words, CJK text without spaces, one word wider than the line, and a
// newline together with Cyrillic. The CJK case has 13 characters, about 156 pixels at size 12, for
// a width of 60.
TEST_F(FallbackTextTest, LinesWrapAtSpacesBetweenCjkCharactersAndInsideLongWords) {
  const struct {
    std::string text;
    int width;
  } cases[] = {
      {"The file could not be read because it is gone.", 120},
      {std::string(kJapanese) + kJapanese + kJapanese + kChinese + kChinese, 60},
      {"averyveryveryverylongwordwithnospaces", 50},
      {std::string("first line\nsecond ") + kRussian + " " + kRussian, 70},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto lines = FallbackText::Lines(c.text, FL_HELVETICA, 12, c.width);
    EXPECT_GT(lines.size(), 1u);
    std::string joined;
    for (const std::string& line : lines) {
      EXPECT_LE(FallbackText::Width(line, FL_HELVETICA, 12), c.width) << line;
      EXPECT_FALSE(line.empty());
      joined += line;
    }
    // Nothing is lost but the spaces and newlines lines break at.
    std::string squeezed;
    for (char ch : c.text)
      if (ch != ' ' && ch != '\n') squeezed += ch;
    // Only spaces are dropped here, as a line may keep those between its words. A newline left
    // inside a line would therefore make the comparison fail.
    std::string joinedSqueezed;
    for (char ch : joined)
      if (ch != ' ') joinedSqueezed += ch;
    EXPECT_EQ(joinedSqueezed, squeezed);
  }
  // With a width of 0 the text breaks at newlines alone.
  EXPECT_EQ(FallbackText::Lines("one\ntwo", FL_HELVETICA, 12, 0), (std::vector<std::string>{"one", "two"}));
}

}  // namespace
