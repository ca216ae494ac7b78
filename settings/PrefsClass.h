// Settings kept as typed attributes of one small, empty file.
//
// Every value is one attribute of the settings file
// <user settings directory>/<subdirectory>/<name>: its name is the key, its
// type code says what it holds and its bytes are the value's memory image
// (little-endian). Each read and write goes to the file at once; nothing is
// cached. A store that can neither open nor create its file runs in defaults
// mode: reads give the caller's default, writes do nothing, and no file
// operation is made.
//
// Reads answer B_OK when a stored value of exactly the expected size and type
// was read, and B_NAME_NOT_FOUND in every other case (missing, wrong length,
// wrong type, unreadable, defaults mode). Writes report nothing. A read's
// status may be left unexamined: the output then holds the default, which is
// the whole point of a default, so reads are not marked [[nodiscard]].
//
// Several stores, in one process or several, may use the same file at once:
// each fixed-size write is one replacing system call, so a reader sees the
// old or the new value, and the last write of a key wins.
#pragma once

#include <cstddef>

#include "platform/app/BMessage.h"
#include "platform/interface/BFont.h"
#include "platform/storage/BEntry.h"
#include "platform/storage/BFile.h"
#include "platform/support/BPoint.h"
#include "platform/support/BRect.h"
#include "platform/support/BString.h"
#include "platform/support/rgb_color.h"

class PrefsClass : public BFile {
 public:
  // Opens <settings>/<subdirectory>/<name>, creating the subdirectory (then
  // FirstTime() is true) and the file when missing. "" as subdirectory puts
  // the file directly in the settings directory. The tools use
  // PrefsClass("", "VaultPair").
  PrefsClass(const char* subdirectory, const char* name);
  // A file one level deeper: <settings>/<subdirectory>/<folder>/<name>.
  // Both folders are created when missing (FirstTime() is then true) and the
  // store follows the same rules as the two-name form: defaults mode exactly
  // when the file is not open read-write at the end.
  PrefsClass(const char* subdirectory, const char* folder, const char* name);

  bool UsingDefaults() const { return fUsingDefaults; }
  bool FirstTime() const { return fFirstTime; }
  BEntry Entry() const { return fEntry; }
  // A separate handle on the settings file (unopened in defaults mode).
  BFile File() const { return BFile(*this); }
  // Deletes every value by replacing the file with an empty one. In defaults
  // mode nothing happens.
  void Clear();

  void WriteBool(const char* key, bool value);
  status_t ReadBool(const char* key, bool* value, bool defaultValue);
  void WriteInt32(const char* key, int32 value);
  status_t ReadInt32(const char* key, int32* value, int32 defaultValue);
  void WriteInt64(const char* key, int64 value);
  status_t ReadInt64(const char* key, int64* value, int64 defaultValue);
  void WriteFloat(const char* key, float value);
  status_t ReadFloat(const char* key, float* value, float defaultValue);
  void WritePoint(const char* key, BPoint value);
  status_t ReadPoint(const char* key, BPoint* value, BPoint defaultValue);
  void WriteRect(const char* key, BRect value);
  status_t ReadRect(const char* key, BRect* value, BRect defaultValue);
  void WriteRGBColor(const char* key, rgb_color value);
  // Without a default the output keeps what it held when nothing is read.
  status_t ReadRGBColor(const char* key, rgb_color* value);
  status_t ReadRGBColor(const char* key, rgb_color* value, rgb_color defaultValue);
  // Raw bytes; a read needs exactly `length` stored bytes and leaves data as
  // the read left it otherwise.
  void WriteData(const char* key, void* data, int32 length);
  status_t ReadData(const char* key, void* data, int32 length);
  // Strings are stored with their zero byte. A string write removes the old
  // value first, so a reader in between gets its default.
  void WriteString(const char* key, const char* value);
  status_t ReadString(const char* key, BString& value, const char* defaultValue);
  // Copies the stored string (up to its first zero byte) into value, whose
  // size is valueSize bytes. A string that does not fit with its zero byte
  // reads as missing; the default is then copied in, cut to fit.
  status_t ReadString(const char* key, char* value, size_t valueSize, const char* defaultValue);
  // As above without a size, which the caller must make good: the buffer
  // must hold the stored string and its zero byte (at most the attribute's
  // size plus one), and the default with its zero byte. Prefer the sized form.
  status_t ReadString(const char* key, char* value, const char* defaultValue);
  // A flattened message. Nothing is written when it flattens to nothing.
  void WriteMessage(const char* key, BMessage* message);
  // On B_OK *message is a new message the caller deletes. A stored value that
  // is not a complete flattened message reads as missing: *message is null.
  status_t ReadMessage(const char* key, BMessage** message);
  // A font as two attributes: "_pSize<key>" (its size, a float) and
  // "_pCode<key>" (its family-and-style code, an int32).
  void WriteFont(const char* key, BFont font);
  // Applies the stored (or else the default's) size and family-and-style to
  // *font, keeping its other properties; B_OK only when both were stored.
  status_t ReadFont(const char* key, BFont* font, BFont defaultFont);

 private:
  // What both constructors do; folder is null for the two-name form.
  void Open(const char* subdirectory, const char* folder, const char* name);
  // Appends child to *path and opens that folder as *folder, making it in
  // parent when missing (then FirstTime() is true). False when it is missing
  // and cannot be made, or when parent is null (the folder above is missing).
  bool EnterFolder(BPath* path, BDirectory* parent, const char* child, BDirectory* folder);
  void OpenOrCreate(const BPath& path, BDirectory* directory, const char* name);
  void WriteFixed(const char* key, type_code type, const void* value, size_t size);
  bool ReadFixed(const char* key, type_code type, void* value, size_t size);

  BEntry fEntry;
  bool fUsingDefaults = true;
  bool fFirstTime = false;
};
