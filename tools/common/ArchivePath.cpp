/*
 * Judges archive names purely as text. One splitter serves both the entry check and the link
 * check, so the two agree on what counts as a part.
 */
#include "tools/common/ArchivePath.h"

#include <cstring>

namespace {

// The parts of a slash-separated path, "." and empty ones left out.
std::vector<std::string_view> Parts(std::string_view path) {
  // The views point into the caller's text, which must outlive them.
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    if (!part.empty() && part != ".") parts.push_back(part);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return parts;
}

}  // namespace

EntryPath SplitEntryPath(std::string_view path, std::vector<std::string>* parts) {
  parts->clear();
  if (path.starts_with('/')) return EntryPath::kAbsolute;
  // Collected aside, so a ".." late in the path leaves *parts empty, not half filled.
  std::vector<std::string> found;
  for (const std::string_view part : Parts(path)) {
    if (part == "..") return EntryPath::kClimbs;
    found.emplace_back(part);
  }
  *parts = std::move(found);
  return EntryPath::kInside;
}

bool LinkStaysInside(std::string_view target, size_t depth) {
  if (target.empty() || target.starts_with('/')) return false;
  size_t climbs = 0;
  bool named = false;
  for (const std::string_view part : Parts(target)) {
    if (part != "..") {
      // At depth 1, "../a" passes, "../../a" fails on its second climb, and "a/.." fails because a
      // name came first.
      named = true;
    } else if (named || ++climbs > depth) {
      return false;
    }
  }
  return true;
}

bool StartsLikeTar(const unsigned char* bytes, size_t size) {
  constexpr size_t kMagicAt = 257;
  return size >= kMagicAt + 5 && std::memcmp(bytes + kMagicAt, "ustar", 5) == 0;
}
