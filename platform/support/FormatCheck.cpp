#include "platform/support/FormatCheck.h"

#include <cstring>
#include <map>
#include <optional>
#include <string>

namespace {

// The values a format reads: argument number (from 1) to the type read there.
using Arguments = std::map<int, std::string>;

// Reads "123$" at text, or nothing.
std::optional<int> Position(const char*& text) {
  const char* at = text;
  int number = 0;
  while (*at >= '0' && *at <= '9' && number < 10000) number = number * 10 + (*at++ - '0');
  if (at == text || *at != '$' || number == 0) return std::nullopt;
  text = at + 1;
  return number;
}

// The type an argument is read as, by size: the conversions printf reads
// alike (%d and %x, %f and %g) are one.
std::optional<std::string> TypeOf(const std::string& length, char conversion) {
  // strchr finds the terminator too: a format that ends in "%" converts nothing.
  if (conversion == '\0') return std::nullopt;
  if (std::strchr("diouxXc", conversion) != nullptr) return length + "int";
  if (std::strchr("fFeEgGaA", conversion) != nullptr) return length + "double";
  if (conversion == 's') return length + "string";
  if (conversion == 'p' && length.empty()) return "pointer";
  if ((conversion == 'C' || conversion == 'S') && length.empty())
    return conversion == 'C' ? "lint" : "lstring";
  return std::nullopt;  // %n, or nothing printf knows
}

// The arguments of format, or nothing when it is not one we accept.
std::optional<Arguments> Read(const char* format) {
  Arguments arguments;
  int next = 1;
  bool numbered = false;
  bool plain = false;
  auto take = [&](std::optional<int> position, const std::string& type) {
    if (position) {
      numbered = true;
    } else {
      plain = true;
      position = next++;
    }
    auto [entry, added] = arguments.emplace(*position, type);
    return added || entry->second == type;
  };
  for (const char* at = format; *at != '\0'; ++at) {
    if (*at != '%') continue;
    ++at;
    if (*at == '%') continue;
    const std::optional<int> position = Position(at);
    while (*at != '\0' && std::strchr("-+ #0'I", *at) != nullptr) ++at;
    for (int part = 0; part < 2; ++part) {  // the width, then the precision
      if (part == 1) {
        if (*at != '.') break;
        ++at;
      }
      if (*at == '*') {
        ++at;
        if (!take(Position(at), "int")) return std::nullopt;
      } else {
        while (*at >= '0' && *at <= '9') ++at;
      }
    }
    std::string length;
    while (*at != '\0' && std::strchr("hlLqjzt", *at) != nullptr) length += *at++;
    if (*at == 'm' && length.empty()) continue;  // glibc's strerror(errno): reads nothing
    const std::optional<std::string> type = TypeOf(length, *at);
    if (!type || !take(position, *type)) return std::nullopt;
  }
  if (numbered && plain) return std::nullopt;
  // printf cannot skip a numbered argument: it would not know its type.
  if (!arguments.empty() && arguments.rbegin()->first != static_cast<int>(arguments.size()))
    return std::nullopt;
  return arguments;
}

}  // namespace

bool FormatFits(const char* original, const char* translation, bool mayLeaveOutLast) {
  const std::optional<Arguments> wanted = Read(original);
  const std::optional<Arguments> given = Read(translation);
  if (!wanted || !given) return false;
  if (given->size() != wanted->size() && !(mayLeaveOutLast && given->size() < wanted->size())) return false;
  for (const auto& [position, type] : *given) {
    const auto expected = wanted->find(position);
    if (expected == wanted->end() || expected->second != type) return false;
  }
  return true;
}
