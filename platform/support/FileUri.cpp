#include "platform/support/FileUri.h"

#include "platform/support/Translation.h"

namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiAlphanumeric(char c) { return IsAsciiLetter(c) || (c >= '0' && c <= '9'); }

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A host name as GLib takes one: dot-separated labels of ASCII letters,
// digits and inner hyphens, the last starting with a letter, one final dot
// allowed; no escapes.
bool IsHostName(std::string_view host) {
  if (host.empty()) return true;
  if (host.back() == '.') host.remove_suffix(1);
  size_t start = 0;
  while (true) {
    const size_t dot = host.find('.', start);
    const std::string_view label =
        host.substr(start, dot == std::string_view::npos ? host.npos : dot - start);
    if (label.empty() || !IsAsciiAlphanumeric(label.front()) || label.back() == '-') return false;
    for (char c : label)
      if (!IsAsciiAlphanumeric(c) && c != '-') return false;
    if (dot == std::string_view::npos) return IsAsciiLetter(label.front());
    start = dot + 1;
  }
}

// The percent-decoded path; nullopt for a bad escape or an escaped slash or
// zero byte, which would make another path than the one written.
std::optional<std::string> Unescaped(std::string_view path) {
  std::string decoded;
  decoded.reserve(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '%') {
      decoded += path[i];
      continue;
    }
    if (i + 2 >= path.size()) return std::nullopt;
    const int high = HexValue(path[i + 1]);
    const int low = HexValue(path[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    const char c = static_cast<char>(high * 16 + low);
    if (c == '\0' || c == '/') return std::nullopt;
    decoded += c;
    i += 2;
  }
  return decoded;
}

}  // namespace

bool IsUriArgument(std::string_view argument) {
  const auto colon = argument.find(':');
  return colon != std::string_view::npos && colon > 0 &&
         argument.substr(0, colon).find('/') == std::string_view::npos &&
         argument.substr(colon).starts_with("://");
}

// GLib's rules (g_filename_from_uri), the ones the desktop's file managers
// follow, written out: the few lines cost no start the loading of GLib.
std::optional<std::string> LocalPathFromArgument(std::string_view argument, std::string* why) {
  auto refuse = [why](std::string reason) -> std::optional<std::string> {
    if (why != nullptr) *why = std::move(reason);
    return std::nullopt;
  };
  if (argument.empty()) return refuse(_("an empty name"));
  if (!IsUriArgument(argument)) return std::string(argument);
  const std::string uri(argument);
  const size_t colon = argument.find(':');
  if (!EqualIgnoringAsciiCase(argument.substr(0, colon), "file"))
    return refuse(Format(_("\"%s\" is not a file:// URI"), uri.c_str()));
  auto malformed = [&] { return refuse(Format(_("\"%s\" is not a well-formed file:// URI"), uri.c_str())); };
  std::string_view rest = argument.substr(colon + 3);  // past "file://"
  if (rest.find('#') != std::string_view::npos) return malformed();
  const size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return malformed();
  const std::string host(rest.substr(0, slash));
  if (!IsHostName(host)) return malformed();
  const std::optional<std::string> path = Unescaped(rest.substr(slash));
  if (!path) return malformed();
  // The same path on another machine is another file: never the local one.
  if (!host.empty() && !EqualIgnoringAsciiCase(host, "localhost"))
    return refuse(Format(_("the host \"%s\" is not this machine"), host.c_str()));
  return path;
}
