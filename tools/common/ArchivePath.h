// Where an entry of a tar may go when it is restored into a folder: plain
// rules on the names the archive gives, with no look at any disk.
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum class EntryPath {
  kInside,    // a path below the folder (or the folder itself: no parts)
  kAbsolute,  // starts with "/"
  kClimbs,    // holds a ".." part
};

// Splits an entry's path into its parts, dropping "." and empty ones
// ("./a//b/" gives a, b). Only kInside fills *parts.
EntryPath SplitEntryPath(std::string_view path, std::vector<std::string>* parts);

// Whether a symbolic link `depth` folders below the top, pointing at
// `target`, stays inside the top whatever the links it passes through: a
// relative target whose ".." parts all come first and climb no higher than
// the top. Every link restored obeys this, so a path through any chain of
// them stays inside too ("a/.." after a link to "." would not).
bool LinkStaysInside(std::string_view target, size_t depth);

// Whether bytes (a stream's first ones) begin with a tar header: the ustar
// magic of POSIX, pax and GNU tar at offset 257.
bool StartsLikeTar(const unsigned char* bytes, size_t size);
