// What a masked entry knows about the text it edits without holding it: the
// byte length of each character and a cursor, both in characters. The text
// itself lives in the model; this class turns key presses into byte offsets
// for the model's edits, so that Backspace takes a whole UTF-8 sequence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

class MaskedText {
 public:
  // A byte range of the model's text to erase.
  struct Erasure {
    size_t offset = 0;
    size_t count = 0;
  };

  size_t CharacterCount() const { return fLengths.size(); }
  size_t ByteLength() const { return fByteLength; }
  size_t Cursor() const { return fCursor; }  // in characters, 0..CharacterCount()
  size_t CursorByteOffset() const;

  // Records bytes inserted at the cursor (the caller inserts them into the
  // model at CursorByteOffset() first) and moves the cursor past them.
  void InsertAtCursor(std::string_view bytes);
  // The character before / after the cursor, removed from the tracking; the
  // caller erases the returned range from the model. Count 0 when there is none.
  Erasure EraseBeforeCursor();
  Erasure EraseAfterCursor();

  void MoveLeft();
  void MoveRight();
  void MoveHome() { fCursor = 0; }
  void MoveEnd() { fCursor = fLengths.size(); }

  // Starts over from the model's text (read under its lock); cursor at the end.
  void Reset(std::string_view text);
  // The same from the byte length of each character, as the host reads them.
  void Reset(std::vector<uint8_t> lengths);

  // Calls accept(run) for each run of characters an entry may take from typed
  // or pasted text: everything but control characters (line breaks, tabs,
  // escapes, DEL), which are dropped. Runs point into text; nothing is copied.
  static void ForEachAcceptedRun(std::string_view text, const std::function<void(std::string_view)>& accept);

 private:
  std::vector<uint8_t> fLengths;  // byte length of each character, 1..4
  size_t fByteLength = 0;
  size_t fCursor = 0;
};
