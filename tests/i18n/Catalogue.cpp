/*
 * Parses a gettext .mo file from memory and searches program output for English that should have
 * been translated. ReadCatalogue loads the whole file and pairs the two string tables by index,
 * with Word and Entry doing the bounds-checked reads. EnglishLeaks then works on those entries
 * alone, cutting each English text into pieces and testing them with HasWholeWord against the
 * output and against the translations. No state is kept between calls except two constant regexes.
 */
#include "tests/i18n/Catalogue.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>

namespace {

constexpr uint32_t kMagic = 0x950412de;

// Reads in the machine's own byte order, so a file of the opposite order fails the magic test.
// Past the end it gives 0, which makes a missing or short file fail that test too.
uint32_t Word(const std::string& data, size_t at) {
  uint32_t value = 0;
  if (at + 4 <= data.size()) std::memcpy(&value, data.data() + at, 4);
  return value;
}

// The strings of table entry i (length, offset pairs): one, or a plural's
// forms, each ended by a zero.
std::vector<std::string> Entry(const std::string& data, uint32_t table, uint32_t i) {
  const uint32_t length = Word(data, table + 8 * i), offset = Word(data, table + 8 * i + 4);
  // Subtracting instead of adding offset and length avoids 32-bit wraparound. The single empty
  // string keeps element 0 valid for ReadCatalogue.
  if (offset > data.size() || length > data.size() - offset) return {""};
  std::vector<std::string> forms;
  const std::string text = data.substr(offset, length);
  // "file\0files" gives "file" and "files"; an empty text still gives one empty form.
  for (size_t start = 0;;) {
    const size_t end = std::min(text.find('\0', start), text.size());
    forms.push_back(text.substr(start, end - start));
    if (end == text.size()) return forms;
    start = end + 1;
  }
}

// Letters, digits and the joiners of option and file names belong to a word.
bool IsLetter(char c) {
  // Bytes of UTF-8 characters beyond ASCII do not count, so an English word directly beside
  // Japanese text is still whole.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool HasWholeWord(const std::string& text, const std::string& piece) {
  // Advancing by one byte lets a later whole occurrence count after one embedded in a longer word.
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
    const bool before = at > 0 && IsLetter(text[at - 1]);
    const bool after = at + piece.size() < text.size() && IsLetter(text[at + piece.size()]);
    if (!before && !after) return true;
  }
  return false;
}

}  // namespace

std::vector<CatalogueEntry> ReadCatalogue(const std::string& localeFolder, const std::string& language) {
  std::ifstream in(localeFolder + "/" + language + "/LC_MESSAGES/vaultpair.mo", std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<CatalogueEntry> entries;
  if (Word(data, 0) != kMagic) return entries;
  const uint32_t count = Word(data, 8), originals = Word(data, 12), translations = Word(data, 16);
  for (uint32_t i = 0; i < count; ++i) {
    const std::vector<std::string> english = Entry(data, originals, i);
    CatalogueEntry entry{english[0], "", english.size() > 1 ? english[1] : "", Entry(data, translations, i)};
    entry.translation = entry.forms[0];
    // The header entry has an empty message id and is dropped here.
    if (!entry.english.empty()) entries.push_back(std::move(entry));
  }
  return entries;
}

std::string TranslationOf(const std::vector<CatalogueEntry>& catalogue, const std::string& english) {
  for (const auto& entry : catalogue)
    if (entry.english == english) return entry.translation;
  return {};
}

std::vector<std::string> EnglishLeaks(const std::vector<CatalogueEntry>& catalogue,
                                      const std::string& shown) {
  static const std::regex kBetween(R"(%(\d+\$)?[-#0 +]*\d*(\.\d+)?(hh|h|ll|l|z|j|t)?[diouxXsc]|\n)");
  static const std::regex kLetters("[A-Za-z]");
  std::vector<std::string> leaks;
  for (const auto& entry : catalogue) {
    if (entry.translation == entry.english) continue;
    // The -1 selects the text between matches: "unknown option '%s'" gives "unknown option '" and
    // "'", trimmed to "unknown option" and nothing.
    for (std::sregex_token_iterator piece(entry.english.begin(), entry.english.end(), kBetween, -1), end;
         piece != end; ++piece) {
      std::string text = *piece;
      const size_t first = text.find_first_not_of(" .,:;()\"'");
      if (first == std::string::npos) continue;
      text = text.substr(first, text.find_last_not_of(" .,:;()\"'") - first + 1);
      const auto letters =
          std::distance(std::sregex_iterator(text.begin(), text.end(), kLetters), std::sregex_iterator());
      // A lone word counts only as a whole message ("Okay"); as a piece of a
      // longer one ("failed") it is as likely a word of the user's own.
      const bool oneWord = text.find(' ') == std::string::npos;
      // The 2 allows for trimmed punctuation: "Okay:" passes (6 against 5), while "failed" from
      // "failed: %s" does not (8 against 10).
      if (letters < 4 || (oneWord && text.size() + 2 < entry.english.size()) || !HasWholeWord(shown, text))
        continue;
      bool translatedToo = false;
      for (const auto& other : catalogue)
        translatedToo = translatedToo || HasWholeWord(other.translation, text);
      if (!translatedToo) leaks.push_back(text);
    }
  }
  return leaks;
}
