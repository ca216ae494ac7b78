/*
 * Holds the cursor as an index into a list of character byte lengths, and sums the lengths before
 * it to get a byte offset. Inserts and erases change list, cursor and byte total together.
 */
#include "platform/interface/fltk/MaskedText.h"

#include <numeric>

#include "platform/support/Utf8.h"

size_t MaskedText::CursorByteOffset() const {
  return std::accumulate(fLengths.begin(), fLengths.begin() + static_cast<std::ptrdiff_t>(fCursor),
                         size_t{0});
}

void MaskedText::InsertAtCursor(std::string_view bytes) {
  std::vector<uint8_t> added;
  for (size_t at = 0; at < bytes.size();) {
    const size_t length = Utf8CharacterLength(bytes, at);
    added.push_back(static_cast<uint8_t>(length));
    at += length;
  }
  fLengths.insert(fLengths.begin() + static_cast<std::ptrdiff_t>(fCursor), added.begin(), added.end());
  fCursor += added.size();
  fByteLength += bytes.size();
}

MaskedText::Erasure MaskedText::EraseBeforeCursor() {
  if (fCursor == 0) return {CursorByteOffset(), 0};
  // Stepping back first makes this a forward erase: lengths 1, 2, 1 with the cursor at 2 give
  // offset 1, count 2.
  --fCursor;
  return EraseAfterCursor();
}

MaskedText::Erasure MaskedText::EraseAfterCursor() {
  const size_t offset = CursorByteOffset();
  if (fCursor == fLengths.size()) return {offset, 0};
  const size_t count = fLengths[fCursor];
  fLengths.erase(fLengths.begin() + static_cast<std::ptrdiff_t>(fCursor));
  fByteLength -= count;
  return {offset, count};
}

void MaskedText::MoveLeft() {
  if (fCursor > 0) --fCursor;
}

void MaskedText::MoveRight() {
  if (fCursor < fLengths.size()) ++fCursor;
}

void MaskedText::Reset(std::string_view text) {
  fLengths.clear();
  fByteLength = 0;
  // Must precede the insert, since an old cursor would point past the end of the emptied list.
  fCursor = 0;
  InsertAtCursor(text);
}

void MaskedText::Reset(std::vector<uint8_t> lengths) {
  fLengths = std::move(lengths);
  fByteLength = std::accumulate(fLengths.begin(), fLengths.end(), size_t{0});
  fCursor = fLengths.size();
}

void MaskedText::ForEachAcceptedRun(std::string_view text,
                                    const std::function<void(std::string_view)>& accept) {
  size_t runStart = 0;
  // Runs one step past the last byte to flush the final run: "ab\tcd" yields "ab" at 2 and "cd" at
  // 5.
  for (size_t at = 0; at <= text.size(); ++at) {
    const bool end = at == text.size();
    // Unsigned, or UTF-8 bytes from 0x80 up could compare as negative and be dropped as control
    // characters.
    const auto byte = end ? 0 : static_cast<unsigned char>(text[at]);
    if (end || byte < 0x20 || byte == 0x7F) {
      if (at > runStart) accept(text.substr(runStart, at - runStart));
      runStart = at + 1;
    }
  }
}
