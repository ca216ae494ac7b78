/*
 * Draws, measures and wraps UTF-8 text for FLTK with a face chosen per character. Split is the
 * base: for characters outside ASCII it asks FontFor, which searches a list of fontconfig faces
 * kept per FLTK font and remembers the answer. Width and Draw put a line in visual order and walk
 * Split's runs, Lines wraps by calling Width on growing prefixes, and the label functions at the
 * end build on all of these. The lists and the registered font numbers are process-wide state
 * under gLock, which Split takes.
 */
#include "platform/interface/fltk/FallbackText.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/interface/fltk/BidiText.h"
#include "platform/support/Utf8.h"

namespace FallbackText {
namespace {

// The faces fontconfig offers for one FLTK font, best first, and what was
// chosen from them so far.
struct FaceOrder {
  FcFontSet* faces = nullptr;
  std::unordered_map<char32_t, int> chosen;  // code point: FLTK font, or -1 for none
  ~FaceOrder() {
    if (faces) FcFontSetDestroy(faces);
  }
};

// Guards both maps and gNextFont. Split holds it for its whole run and a std::mutex is not
// recursive, so OrderFor and FontFor rely on it being held and must neither take it nor call
// Split.
std::mutex gLock;
std::unordered_map<Fl_Font, std::unique_ptr<FaceOrder>> gOrders;
std::unordered_map<std::string, Fl_Font> gRegistered;  // FLTK font name: its number
Fl_Font gNextFont = FL_FREE_FONT;

// FLTK's Xft names start with a style letter: ' ' regular, 'B' bold, 'I'
// italic, 'P' both; the rest is the family, matched at medium weight.
FaceOrder& OrderFor(Fl_Font font) {
  // The entry is stored before the name is looked up, so a font without a name keeps an empty
  // FaceOrder and is not looked up again; FontFor then answers with the font itself.
  auto& order = gOrders[font];
  if (order) return *order;
  order = std::make_unique<FaceOrder>();
  const char* name = Fl::get_font(font);
  if (name == nullptr || *name == '\0') return *order;
  const char style = *name;
  // "Bsans" asks for the family "sans" in bold; a name without a style letter is taken whole as
  // the family.
  const bool marked = style == ' ' || style == 'B' || style == 'I' || style == 'P';
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(marked ? name + 1 : name));
  FcPatternAddInteger(pattern, FC_WEIGHT, style == 'B' || style == 'P' ? FC_WEIGHT_BOLD : FC_WEIGHT_MEDIUM);
  FcPatternAddInteger(pattern, FC_SLANT, style == 'I' || style == 'P' ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  // FcFalse turns trimming off, so faces that add no characters to those before them stay in the
  // list too. The set belongs to the FaceOrder, which destroys it.
  order->faces = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
  FcPatternDestroy(pattern);
  // Registered under the same style letter, so a fallback keeps the weight.
  gRegistered[name] = font;
  return *order;
}

bool HasChar(FcPattern* face, char32_t code) {
  FcCharSet* chars = nullptr;
  // The character set still belongs to the face's pattern, so it is not freed here.
  return FcPatternGetCharSet(face, FC_CHARSET, 0, &chars) == FcResultMatch && FcCharSetHasChar(chars, code);
}

// The FLTK font to draw code with: font itself, a fallback, or -1 for none.
int FontFor(Fl_Font font, char32_t code) {
  FaceOrder& order = OrderFor(font);
  // A remembered -1 counts as an answer too, so a character that no face has costs one search of
  // the list, not one per drawing.
  if (auto found = order.chosen.find(code); found != order.chosen.end()) return found->second;
  int chosen = -1;
  if (order.faces == nullptr || order.faces->nfont == 0) {
    chosen = font;  // nothing to go by: FLTK's own
  } else if (HasChar(order.faces->fonts[0], code)) {
    chosen = font;  // the face FLTK's font is matched to
  } else {
    for (int i = 1; i < order.faces->nfont && chosen < 0; ++i) {
      FcPattern* face = order.faces->fonts[i];
      FcChar8* family = nullptr;
      if (!HasChar(face, code) || FcPatternGetString(face, FC_FAMILY, 0, &family) != FcResultMatch) continue;
      const char* base = Fl::get_font(font);
      const char style = base && (*base == 'B' || *base == 'I' || *base == 'P') ? *base : ' ';
      const std::string name = style + std::string(reinterpret_cast<const char*>(family));
      // Characters found in the same family and style share one FLTK number. Without this lookup
      // each new character would use up another, and Split could not join neighbours into one run.
      auto registered = gRegistered.find(name);
      if (registered == gRegistered.end()) {
        Fl::set_font(gNextFont, strdup(name.c_str()));  // FLTK keeps the pointer
        registered = gRegistered.emplace(name, gNextFont).first;
        gNextFont = static_cast<Fl_Font>(gNextFont + 1);
      }
      chosen = registered->second;
    }
  }
  order.chosen.emplace(code, chosen);
  return chosen;
}

// Space, or a place between two characters of scripts written without spaces.
bool WideScript(char32_t code) {
  // Upper bounds are excluded: U+4E2D is inside, U+FB00 is not. The space is left to the caller,
  // Lines.
  return (code >= 0x2E80 && code < 0xD800) || (code >= 0xF900 && code < 0xFB00);
}

}  // namespace

std::vector<Run> Split(std::string_view text, Fl_Font font) {
  std::lock_guard lock(gLock);
  std::vector<Run> runs;
  for (size_t at = 0; at < text.size();) {
    const size_t start = at;
    const char32_t code = NextUtf8CodePoint(text, at);
    // ASCII goes straight to the caller's font and never reaches fontconfig.
    const int chosen = code < 0x80 ? font : FontFor(font, code);
    std::string piece;
    Fl_Font pieceFont = font;
    if (chosen < 0) {
      // The longest code point, "[U+10FFFD]", takes 10 characters and the terminator. An escape is
      // drawn in the caller's own font, so it joins neighbouring text in that font.
      char escaped[16];
      std::snprintf(escaped, sizeof escaped, "[U+%04X]", static_cast<unsigned>(code));
      piece = escaped;
    } else {
      piece.assign(text.substr(start, at - start));
      pieceFont = static_cast<Fl_Font>(chosen);
    }
    if (!runs.empty() && runs.back().font == pieceFont) {
      runs.back().text += piece;
    } else {
      runs.push_back({pieceFont, std::move(piece)});
    }
  }
  return runs;
}

double Width(std::string_view text, Fl_Font font, Fl_Fontsize size) {
  double width = 0;
  for (const Run& run : Split(BidiText::Visual(text), font)) {
    fl_font(run.font, size);
    width += fl_width(run.text.data(), static_cast<int>(run.text.size()));
  }
  // The loop leaves the last run's font selected. Callers such as MeasureLabel read fl_height()
  // after this call and need the label's own font back.
  fl_font(font, size);
  return width;
}

void Draw(std::string_view text, int x, int y, Fl_Font font, Fl_Fontsize size) {
  double at = x;
  for (const Run& run : Split(BidiText::Visual(text), font)) {
    fl_font(run.font, size);
    // Only the drawn position is rounded, not the running sum: after two runs of 10.4 pixels from
    // 0 the third starts at 21, where adding rounded widths would give 20.
    fl_draw(run.text.data(), static_cast<int>(run.text.size()), static_cast<int>(std::lround(at)), y);
    at += fl_width(run.text.data(), static_cast<int>(run.text.size()));
  }
  fl_font(font, size);
}

// There is at least one line, even for empty text, and a newline at the end adds an empty one.
// Callers multiply the number of lines by the line height.
std::vector<std::string> Lines(std::string_view text, Fl_Font font, Fl_Fontsize size, int width) {
  std::vector<std::string> lines;
  size_t begin = 0;
  while (true) {
    const size_t end = std::min(text.find('\n', begin), text.size());
    std::string_view paragraph = text.substr(begin, end - begin);
    if (width <= 0) {
      lines.emplace_back(paragraph);
    } else {
      // Greedy: the longest piece that fits, broken at the last place a
      // line may end, or inside a word longer than a line.
      while (true) {
        size_t lastBreak = 0;  // where the line may end (exclusive)
        size_t resume = 0;     // where the next line then starts
        size_t fitting = 0;    // the longest prefix that fits
        char32_t previous = 0;
        bool overflow = false;
        for (size_t at = 0; at < paragraph.size();) {
          const size_t start = at;
          const char32_t code = NextUtf8CodePoint(paragraph, at);
          // The break is noted before the width is tested, so a space that itself overflows can
          // still end the line. In "ab cd" the space sets lastBreak to 2 and resume to 3: if "ab
          // c" is too wide, the lines are "ab" and "cd". Before a wide character both are equal,
          // as nothing is dropped.
          if (code == ' ') {
            lastBreak = start;
            resume = at;
          } else if (start > 0 && (WideScript(code) || WideScript(previous))) {
            lastBreak = start;
            resume = start;
          }
          previous = code;
          // The whole prefix is measured each time, since reordering, joined letters and font
          // changes mean its width is not a sum over single characters.
          if (Width(paragraph.substr(0, at), font, size) > width) {
            overflow = true;
            break;
          }
          fitting = at;
        }
        if (!overflow) {
          lines.emplace_back(paragraph);
          break;
        }
        // A lastBreak of 0 means no usable break was found: the word is cut after the part that
        // fits, and the next line resumes right there.
        size_t cut = lastBreak > 0 ? lastBreak : std::max<size_t>(fitting, 1);
        if (lastBreak == 0) resume = cut;
        if (cut == 0) cut = resume = std::min<size_t>(1, paragraph.size());
        lines.emplace_back(paragraph.substr(0, cut));
        paragraph = paragraph.substr(resume);
        while (!paragraph.empty() && paragraph.front() == ' ') paragraph.remove_prefix(1);
        // Spaces left over after the last break make no line of their own.
        if (paragraph.empty()) break;
      }
    }
    if (end >= text.size()) break;
    begin = end + 1;
  }
  return lines;
}

namespace {

// FLTK's label marks: "&&" is '&', "@@" is '@', a lone '&' marks a shortcut.
std::string Unmarked(const char* label) {
  // "R&&D @@ &Go" becomes "R&D @ Go"; a lone '@' stays as it is. This undoes the doubling that the
  // dialogs' LabelText does.
  std::string text;
  for (const char* c = label; *c; ++c) {
    if (*c == '&') {
      if (c[1] == '&') text += *++c;
    } else if (*c == '@' && c[1] == '@') {
      text += *++c;
    } else {
      text += *c;
    }
  }
  return text;
}

void MeasureLabel(const Fl_Label* label, int& w, int& h) {
  if (label->value == nullptr) {
    w = h = 0;
    return;
  }
  fl_font(label->font, label->size);
  // On entry w holds the width to wrap at, which counts only for wrapping labels; on return w and
  // h hold the size of the text.
  const int wrap = (label->align_ & FL_ALIGN_WRAP) ? w : 0;
  const auto lines = Lines(Unmarked(label->value), label->font, label->size, wrap);
  double widest = 0;
  for (const std::string& line : lines) widest = std::max(widest, Width(line, label->font, label->size));
  w = static_cast<int>(std::ceil(widest));
  h = static_cast<int>(lines.size()) * fl_height();
}

void DrawLabel(const Fl_Label* label, int x, int y, int w, int h, Fl_Align align) {
  if (label->value == nullptr) return;
  fl_font(label->font, label->size);
  fl_color(static_cast<Fl_Color>(label->color));
  const auto lines = Lines(Unmarked(label->value), label->font, label->size, (align & FL_ALIGN_WRAP) ? w : 0);
  const int lineHeight = fl_height();
  const int total = static_cast<int>(lines.size()) * lineHeight;
  // Centred unless the alignment says otherwise: two lines of 15 pixels in a height of 40 start 5
  // pixels down.
  int top = y + (h - total) / 2;
  if (align & FL_ALIGN_TOP) top = y;
  if (align & FL_ALIGN_BOTTOM) top = y + h - total;
  const bool clip = align & FL_ALIGN_CLIP;
  if (clip) fl_push_clip(x, y, w, h);
  for (size_t i = 0; i < lines.size(); ++i) {
    const int lineWidth = static_cast<int>(std::lround(Width(lines[i], label->font, label->size)));
    int left = x + (w - lineWidth) / 2;
    if (align & FL_ALIGN_LEFT) left = x;
    if (align & FL_ALIGN_RIGHT) left = x + w - lineWidth;
    // FLTK draws from the baseline, which lies the descent above the line's bottom: with a height
    // of 15 and a descent of 3, the first is at top + 12.
    const int baseline = top + static_cast<int>(i) * lineHeight + lineHeight - fl_descent();
    Draw(lines[i], left, baseline, label->font, label->size);
  }
  if (clip) fl_pop_clip();
}

}  // namespace

void UseForLabels() {
  static std::once_flag once;
  // Both functions are replaced together because they must break lines alike, or a label's
  // measured size would not match what is drawn.
  std::call_once(once, [] { Fl::set_labeltype(FL_NORMAL_LABEL, DrawLabel, MeasureLabel); });
}

}  // namespace FallbackText
