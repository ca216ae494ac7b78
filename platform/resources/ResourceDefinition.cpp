/*
 * Parses the text definition of a set of resources into ResourceBlob entries. Tokenize() makes
 * logical lines, and Parse() runs one Cursor over each: EntryHeader() takes the identity,
 * Content() encodes the bytes for the named form, and End() refuses leftovers, in that order. A
 * failed check throws a ParseError, which Parse() turns into an error text with source name and
 * line. Results gather in locals and reach the object only when the whole text has parsed.
 */
#include "platform/resources/ResourceDefinition.h"

#include <charconv>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>

#include "platform/app/BMessage.h"
#include "platform/resources/IconPicture.h"
#include "platform/resources/IconPng.h"
#include "platform/resources/version_info.h"

namespace {

// The kind records the quoting, which the text no longer shows: a quoted "12" is refused where a
// number is expected. A word holds at least one character, while a string may be empty.
struct Token {
  enum class Kind { kWord, kString };
  Kind kind = Kind::kWord;
  std::string text;
};

// A logical line: its tokens and the number of the physical line it starts on.
struct Line {
  // Checks made through a Cursor report this number, even when the token at fault stands on a
  // continuation line.
  size_t number = 0;
  std::vector<Token> tokens;
};

// Raised inside the parser and caught at its edge, so that each check can
// stop the parse with one statement.
struct ParseError {
  size_t line;
  std::string what;
};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads the tokens of one physical line. Returns whether the line ends in a
// '\\' outside quotes and comments, which joins the next line to it.
bool TokenizeLine(std::string_view text, size_t lineNumber, std::vector<Token>* tokens) {
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '#') {
      break;
    } else if (c == '"') {
      Token token{Token::Kind::kString, {}};
      ++i;
      while (true) {
        if (i >= text.size()) throw ParseError{lineNumber, "unterminated string"};
        char s = text[i++];
        if (s == '"') break;
        if (s != '\\') {
          token.text += s;
          continue;
        }
        if (i >= text.size()) throw ParseError{lineNumber, "unterminated string"};
        char e = text[i++];
        switch (e) {
          case 'n':
            token.text += '\n';
            break;
          case 't':
            token.text += '\t';
            break;
          case '\\':
            token.text += '\\';
            break;
          case '"':
            token.text += '"';
            break;
          case 'x': {
            // Exactly two digits are taken, so "\x41B" is 'A' followed by 'B'. A digit missing at
            // the end of the line counts as -1 instead of being read past the text.
            int high = i < text.size() ? HexValue(text[i]) : -1;
            int low = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
            if (high < 0 || low < 0) throw ParseError{lineNumber, "\\x needs two hex digits"};
            token.text += static_cast<char>(high * 16 + low);
            i += 2;
            break;
          }
          default:
            throw ParseError{lineNumber, std::string("unknown escape \\") + e};
        }
      }
      tokens->push_back(std::move(token));
    } else {
      Token token;
      while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r' && text[i] != '"' &&
             text[i] != '#') {
        token.text += text[i++];
      }
      tokens->push_back(std::move(token));
    }
  }
  // The kind is tested before the last character because a string may be empty, and because a
  // string that ends in a backslash must not join lines.
  if (tokens->empty() || tokens->back().kind != Token::Kind::kWord || tokens->back().text.back() != '\\') {
    return false;
  }
  tokens->back().text.pop_back();
  // A backslash standing alone would otherwise stay behind as an empty word. Joining does not glue
  // words together: "ab\" followed by a line "cd" gives the two words ab and cd.
  if (tokens->back().text.empty()) tokens->pop_back();
  return true;
}

// Splits the text into logical lines of tokens.
std::vector<Line> Tokenize(std::string_view text) {
  std::vector<Line> lines;
  Line current;
  bool continued = false;
  size_t lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    size_t end = text.find('\n');
    std::string_view physical = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!continued) current.number = lineNumber;
    continued = TokenizeLine(physical, lineNumber, &current.tokens);
    if (!continued) {
      if (!current.tokens.empty()) lines.push_back(std::move(current));
      current = Line();
    }
  }
  // Text that ends right after a joining backslash still has its tokens in current.
  if (!current.tokens.empty()) lines.push_back(std::move(current));
  return lines;
}

// Reports failure through *ok, so that each caller words its own error. An empty file counts as
// read: inserting no characters sets the fail bit on contents, not on in.
std::string ReadWholeFile(const std::string& path, bool* ok) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  *ok = in.good() || in.eof();
  if (!in.is_open()) *ok = false;
  return contents.str();
}

std::string Describe(const Token& token) {
  return token.kind == Token::Kind::kString ? "\"" + token.text + "\"" : "'" + token.text + "'";
}

// Walks the tokens of one line with checked access.
class Cursor {
 public:
  explicit Cursor(const Line& line) : fLine(line) {}
  bool AtEnd() const { return fNext == fLine.tokens.size(); }
  size_t Left() const { return fLine.tokens.size() - fNext; }
  [[noreturn]] void Fail(const std::string& what) const { throw ParseError{fLine.number, what}; }

  // Failing here when the tokens run out lets callers read on without testing AtEnd(). The
  // argument completes the message, as in "missing type code".
  const Token& Next(const char* expected) {
    if (AtEnd()) Fail(std::string("missing ") + expected);
    return fLine.tokens[fNext++];
  }
  std::string Word(const char* expected) {
    const Token& token = Next(expected);
    if (token.kind != Token::Kind::kWord)
      Fail(std::string("expected ") + expected + ", found " + Describe(token));
    return token.text;
  }
  std::string String(const char* expected) {
    const Token& token = Next(expected);
    if (token.kind != Token::Kind::kString) {
      Fail(std::string("expected ") + expected + " in double quotes, found " + Describe(token));
    }
    return token.text;
  }
  // Both bounds are inclusive. The narrowing casts that callers apply to the result rely on them.
  int64 Integer(const char* expected, int64 low, int64 high) {
    std::string word = Word(expected);
    std::string_view digits = word;
    bool negative = false;
    if (!digits.empty() && digits[0] == '-') {
      negative = true;
      digits.remove_prefix(1);
    }
    int base = 10;
    // The sign is already gone, so "-0x10" reads as -16. A bare "0x" is too short for this branch,
    // is read as decimal and fails at the 'x'.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
      base = 16;
      digits.remove_prefix(2);
    }
    uint64 magnitude = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
    // from_chars() takes no minus sign for an unsigned type, so "--5" fails here. The cap at the
    // int64 maximum keeps the conversion and the negation below from overflowing.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
        magnitude > uint64(std::numeric_limits<int64>::max())) {
      Fail(std::string(expected) + " '" + word + "' is not a number");
    }
    int64 value = negative ? -int64(magnitude) : int64(magnitude);
    if (value < low || value > high) {
      Fail(std::string(expected) + " " + word + " is out of range " + std::to_string(low) + ".." +
           std::to_string(high));
    }
    return value;
  }
  void End() {
    if (!AtEnd()) Fail("unexpected " + Describe(fLine.tokens[fNext]) + " at the end of the line");
  }

 private:
  // A reference, so the Line has to outlive the Cursor.
  const Line& fLine;
  size_t fNext = 0;
};

// Lowest byte first, whatever the host's order: 0x11223344 becomes 44 33 22 11.
std::string Uint32Bytes(uint32 value) {
  std::string out;
  for (int i = 0; i < 4; ++i) out += static_cast<char>(value >> (8 * i));
  return out;
}

// Reads exactly seven tokens and leaves the rest, because Content() may call it a second time on
// the same line.
std::string VersionRecord(Cursor& cursor) {
  version_info info;
  info.major = static_cast<uint32>(cursor.Integer("major version", 0, 0xffffffff));
  info.middle = static_cast<uint32>(cursor.Integer("middle version", 0, 0xffffffff));
  info.minor = static_cast<uint32>(cursor.Integer("minor version", 0, 0xffffffff));
  info.variety = static_cast<uint32>(cursor.Integer("variety", 0, 0xffffffff));
  info.internal = static_cast<uint32>(cursor.Integer("internal version", 0, 0xffffffff));
  std::string shortInfo = cursor.String("short description");
  std::string longInfo = cursor.String("long description");
  // One byte of each field stays zero, so readers always find the end.
  if (shortInfo.size() >= sizeof info.short_info) cursor.Fail("short description is longer than 63 bytes");
  if (longInfo.size() >= sizeof info.long_info) cursor.Fail("long description is longer than 255 bytes");
  // copy() writes no terminating zero, so the end of the text relies on the bytes of info behind
  // it being zero already.
  shortInfo.copy(info.short_info, shortInfo.size());
  longInfo.copy(info.long_info, longInfo.size());
  return EncodeVersionInfo(info);
}

// TYPE ID "NAME": the resource's identity, unique among the earlier entries.
ResourceBlob::Entry EntryHeader(Cursor& cursor, const std::vector<ResourceBlob::Entry>& earlierEntries) {
  if (cursor.Word("'resource'") != "resource") cursor.Fail("lines start with 'resource'");
  ResourceBlob::Entry entry;
  std::string type = cursor.Word("type code");
  if (type.size() != 4) cursor.Fail("type code '" + type + "' must be four characters");
  for (unsigned char c : type) {
    if (c < 0x21 || c > 0x7e) cursor.Fail("type code must be printable characters");
  }
  // The first character lands in the highest byte: ICON becomes 0x49434F4E.
  entry.type = uint32(uint8(type[0])) << 24 | uint32(uint8(type[1])) << 16 | uint32(uint8(type[2])) << 8 |
               uint32(uint8(type[3]));
  // Ids are signed, so 0xffffffff is out of range here; that bit pattern is written as -1.
  entry.id = static_cast<int32>(
      cursor.Integer("id", std::numeric_limits<int32>::min(), std::numeric_limits<int32>::max()));
  entry.name = cursor.String("name");
  // A \x00 escape can put a zero byte into the name, but in the blob a zero byte marks the name's
  // end.
  if (entry.name.find('\0') != std::string::npos) cursor.Fail("name must not hold a zero byte");
  // Ids and names have to differ only within a type, and one type may have several unnamed
  // entries. ResourceBlob::Build() refuses the same clashes, but here the error can point at the
  // line.
  for (const ResourceBlob::Entry& earlier : earlierEntries) {
    if (earlier.type == entry.type && earlier.id == entry.id) {
      cursor.Fail("a " + type + " resource with id " + std::to_string(entry.id) + " is already defined");
    }
    if (earlier.type == entry.type && !entry.name.empty() && earlier.name == entry.name) {
      cursor.Fail("a " + type + " resource named \"" + entry.name + "\" is already defined");
    }
  }
  return entry;
}

// Takes a command number, then pairs of name and value up to the end of the line; no pairs at all
// is accepted. A name without a value fails in String().
std::string MessageContent(Cursor& cursor) {
  BMessage message(static_cast<uint32>(cursor.Integer("message command", 0, 0xffffffff)));
  while (!cursor.AtEnd()) {
    // Next() instead of Word() lets a field name be bare or quoted.
    const Token& field = cursor.Next("field name");
    if (field.text.empty()) cursor.Fail("field name must not be empty");
    std::string value = cursor.String("field value");
    if (message.AddString(field.text.c_str(), value.c_str()) != B_OK) {
      cursor.Fail("cannot add field \"" + field.text + "\"");
    }
  }
  std::vector<char> flat = message.Flatten();
  return std::string(flat.begin(), flat.end());
}

// A file named by the definition, relative to its folder unless absolute.
std::string NamedFile(Cursor& cursor, const char* what, const std::string& baseDirectory) {
  std::string name = cursor.String(what);
  if (name.empty()) cursor.Fail(std::string(what) + " name is empty");
  return name[0] == '/' ? name : baseDirectory + "/" + name;
}

// int64 holds both the int32 sizes of a picture and the uint32 sizes of a PNG unchanged.
void CheckSide(Cursor& cursor, const std::string& what, int64 width, int64 height, int64 side) {
  if (width != side || height != side) {
    cursor.Fail(what + " is " + std::to_string(width) + "x" + std::to_string(height) + ", expected " +
                std::to_string(side) + "x" + std::to_string(side));
  }
}

// The result is one colour index per pixel, row by row, so size 16 gives 256 bytes. The stated
// size has to match the picture, as nothing is scaled.
std::string IconContent(Cursor& cursor, const std::string& baseDirectory, std::vector<std::string>* inputs) {
  int64 side = cursor.Integer("icon size", 1, 256);
  std::string path = NamedFile(cursor, "picture file", baseDirectory);
  bool ok = false;
  std::string pictureText = ReadWholeFile(path, &ok);
  if (!ok) cursor.Fail("picture " + path + " cannot be read");
  inputs->push_back(path);
  IconPicture picture;
  std::string pictureError;
  // pictureError brings the line within the picture file, while Fail() adds the line of the
  // definition.
  if (picture.Parse(pictureText, &pictureError) != B_OK) cursor.Fail("picture " + path + ", " + pictureError);
  CheckSide(cursor, "picture " + path, picture.Width(), picture.Height(), side);
  return std::string(picture.Pixels().begin(), picture.Pixels().end());
}

// Unlike an icon, this keeps four bytes per pixel, so size 2 gives 16 bytes.
std::string RgbaContent(Cursor& cursor, const std::string& baseDirectory, std::vector<std::string>* inputs) {
  const int64 side = cursor.Integer("image size", 1, 1024);
  std::string path = NamedFile(cursor, "PNG file", baseDirectory);
  inputs->push_back(path);
  std::vector<uint8> rgba;
  uint32 width = 0, height = 0;
  std::string pngError;
  if (ReadPngRgba(path, &rgba, &width, &height, &pngError) != B_OK) {
    cursor.Fail("PNG " + path + " cannot be read: " + pngError);
  }
  CheckSide(cursor, "PNG " + path, width, height, side);
  return std::string(rgba.begin(), rgba.end());
}

// Digits may be spread over several words, but no pair may be split: "0aff 10" gives the bytes 0a
// ff 10, while "0af f10" fails. Without digits the resource is empty.
std::string BytesContent(Cursor& cursor) {
  std::string data;
  while (!cursor.AtEnd()) {
    std::string hex = cursor.Word("hex digits");
    if (hex.size() % 2 != 0) cursor.Fail("hex digits '" + hex + "' must come in pairs");
    for (size_t k = 0; k < hex.size(); k += 2) {
      int high = HexValue(hex[k]), low = HexValue(hex[k + 1]);
      if (high < 0 || low < 0) cursor.Fail("'" + hex + "' is not hex digits");
      data += static_cast<char>(high * 16 + low);
    }
  }
  return data;
}

// FORM ARGUMENTS...: the resource's bytes.
std::string Content(Cursor& cursor, const std::string& baseDirectory, std::vector<std::string>* inputs) {
  std::string form = cursor.Word("content form (string, uint32, version, message, icon, rgba, bytes)");
  // The closing zero byte is part of the resource, so "hi" takes 3 bytes.
  if (form == "string") return cursor.String("string") + '\0';
  if (form == "uint32") return Uint32Bytes(static_cast<uint32>(cursor.Integer("value", 0, 0xffffffff)));
  if (form == "version") {
    std::string data = VersionRecord(cursor);
    // The system record is optional and all zero when left out.
    return data + (cursor.AtEnd() ? std::string(kVersionInfoSize, '\0') : VersionRecord(cursor));
  }
  if (form == "message") return MessageContent(cursor);
  if (form == "icon") return IconContent(cursor, baseDirectory, inputs);
  if (form == "rgba") return RgbaContent(cursor, baseDirectory, inputs);
  if (form == "bytes") return BytesContent(cursor);
  // Fail() does not return, so no return statement has to follow.
  cursor.Fail("unknown content form '" + form + "'");
}

}  // namespace

status_t ResourceDefinition::ParseFile(const std::string& path) {
  bool ok = false;
  std::string text = ReadWholeFile(path, &ok);
  if (!ok) {
    // Parse() is not reached on this path, so the results of an earlier parse are dropped here.
    fEntries.clear();
    fInputs.clear();
    fError = path + ": cannot be read";
    return B_ENTRY_NOT_FOUND;
  }
  size_t slash = path.rfind('/');
  // "a.txt" gives ".", "dir/a.txt" gives "dir" and "/a.txt" gives "/", where cutting at the slash
  // would leave nothing.
  std::string directory = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  return Parse(text, path, directory);
}

status_t ResourceDefinition::Parse(std::string_view text, const std::string& sourceName,
                                   const std::string& baseDirectory) {
  fEntries.clear();
  fInputs.clear();
  fError.clear();
  std::vector<ResourceBlob::Entry> entries;
  // The definition itself is the first input; the icon and rgba forms append the files they read.
  std::vector<std::string> inputs{sourceName};
  try {
    for (const Line& line : Tokenize(text)) {
      Cursor cursor(line);
      ResourceBlob::Entry entry = EntryHeader(cursor, entries);
      entry.data = Content(cursor, baseDirectory, &inputs);
      cursor.End();
      entries.push_back(std::move(entry));
    }
  } catch (const ParseError& error) {
    fError = sourceName + ":" + std::to_string(error.line) + ": " + error.what;
    return B_BAD_DATA;
  }
  fEntries = std::move(entries);
  fInputs = std::move(inputs);
  return B_OK;
}
