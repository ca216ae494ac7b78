#include "settings/PrefsClass.h"

#include <errno.h>  // program_invocation_short_name

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/storage/BDirectory.h"
#include "platform/storage/BPath.h"
#include "platform/storage/FindDirectory.h"
#include "platform/support/TerminalText.h"
#include "platform/support/Translation.h"
#include "platform/support/TypeConstants.h"

namespace {

// The caller's text, or "" for null.
const char* OrEmpty(const char* text) { return text ? text : ""; }

// Copies text into a buffer of size bytes, cut to fit, always terminated.
void CopyCut(char* buffer, size_t size, const char* text) {
  // size must be at least 1, or size - 1 wraps round; ReadString turns 0 away first. With size 4,
  // "abcdef" becomes "abc". The cut counts bytes, so it can split a UTF-8 character.
  size_t length = std::min(std::strlen(text), size - 1);
  std::memcpy(buffer, text, length);
  buffer[length] = '\0';
}

std::string FontAttributeName(const char* prefix, const char* key) { return std::string(prefix) + key; }

// A status the store does not act on: writes report nothing to their caller,
// and a settings folder that could not be found or made shows when it fails
// to open in the next step, which is checked.
template <typename Status>
void NotActedOn(Status) {}

// A home whose file system keeps no extended attributes (NFSv3, many FUSE
// mounts) cannot remember anything; the store still works in memory, so this
// is one line on standard error the first time in the process, not a failure.
void SayWhenNotKept(ssize_t written, const BEntry& entry) {
  static std::atomic<bool> said{false};
  if (written != B_NOT_SUPPORTED || said.exchange(true)) return;
  BPath path;
  NotActedOn(entry.GetPath(&path));
  std::string where = EscapeForTerminal(path.Path() ? path.Path() : "");
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name,
               Format(_("settings are not remembered: the file system of %s keeps no extended attributes"),
                      where.c_str())
                   .c_str());
}

}  // namespace

PrefsClass::PrefsClass(const char* subdirectory, const char* name) { Open(subdirectory, nullptr, name); }

// A null folder becomes "" here, because Open takes null to mean the two-name form.
PrefsClass::PrefsClass(const char* subdirectory, const char* folder, const char* name) {
  Open(subdirectory, OrEmpty(folder), name);
}

void PrefsClass::Open(const char* subdirectory, const char* folder, const char* name) {
  BPath path;
  NotActedOn(find_directory(B_USER_SETTINGS_DIRECTORY, &path, true, nullptr));
  BDirectory settingsDirectory(path.Path());
  BDirectory outer;
  BDirectory inner;
  // The path grows even when a folder fails, so fEntry ends up naming the intended place in
  // defaults mode as well.
  bool ready = EnterFolder(&path, &settingsDirectory, OrEmpty(subdirectory), &outer);
  BDirectory* last = &outer;
  if (folder != nullptr) {
    // A null parent passes the first failure on, so the inner folder is not tried.
    ready = EnterFolder(&path, ready ? &outer : nullptr, folder, &inner);
    last = &inner;
  }
  NotActedOn(path.Append(OrEmpty(name), false));
  // A folder that could not be made leaves nowhere to keep the file.
  if (ready) OpenOrCreate(path, last, OrEmpty(name));
  fEntry.SetTo(path.Path(), false);
}

bool PrefsClass::EnterFolder(BPath* path, BDirectory* parent, const char* child, BDirectory* folder) {
  NotActedOn(path->Append(child, false));
  if (parent == nullptr) return false;  // the folder above is missing: nowhere to look or make
  if (folder->SetTo(path->Path()) == B_OK) return true;
  // Set before the attempt, so FirstTime() is true even if the folder then cannot be made.
  fFirstTime = true;
  return parent->CreateDirectory(child, folder) == B_OK;
}

void PrefsClass::OpenOrCreate(const BPath& path, BDirectory* directory, const char* name) {
  // Never through a symbolic link: a link where the file should be (to a
  // file, or dangling) leaves the store in defaults mode, and neither the
  // link nor what it names is touched. The creation is exclusive, which
  // also refuses a dangling link.
  status_t status = SetTo(path.Path(), B_READ_WRITE | B_NO_TRAVERSE);
  if (status == B_ENTRY_NOT_FOUND) {
    status = directory->CreateFile(name, this, true);
    // Another store may create the file between the failed open and this exclusive creation; its
    // file is then opened and shared.
    if (status == B_FILE_EXISTS)
      status = SetTo(path.Path(), B_READ_WRITE | B_NO_TRAVERSE);  // another store's
  }
  // Only a regular file holds settings (not a FIFO or device put there).
  if (status == B_OK && !IsFile()) {
    // Closes what was opened, so that File() hands out no handle to it.
    Unset();
    status = B_BAD_TYPE;
  }
  // The one place that leaves defaults mode; every failure above keeps the initial true.
  if (status == B_OK) fUsingDefaults = false;
}

void PrefsClass::Clear() {
  // Defaults mode makes no file operation at all, so a folder or file that
  // merely sits where the settings file should be is never removed.
  if (fUsingDefaults) return;
  NotActedOn(fEntry.Remove());
  BPath path;
  if (fEntry.GetPath(&path) != B_OK) return;
  // The path is complete, so this directory object needs no folder of its own. Creating into this
  // moves the store's own handle to the new file.
  BDirectory none;
  // Exclusive, so a link put there in the meantime is not followed.
  NotActedOn(none.CreateFile(path.Path(), this, true));
}

void PrefsClass::WriteFixed(const char* key, type_code type, const void* value, size_t size) {
  if (fUsingDefaults) return;
  SayWhenNotKept(WriteAttr(key, type, 0, value, size), fEntry);
}

// True only when exactly size bytes came back; an error is negative and so cannot match. A failed
// read may have changed part of the buffer, which is why most callers read into a local first.
bool PrefsClass::ReadFixed(const char* key, type_code type, void* value, size_t size) {
  if (fUsingDefaults || !value) return false;
  return ReadAttr(key, type, 0, value, size) == static_cast<ssize_t>(size);
}

void PrefsClass::WriteBool(const char* key, bool value) {
  uint8 byte = value ? 1 : 0;
  WriteFixed(key, B_BOOL_TYPE, &byte, 1);
}

status_t PrefsClass::ReadBool(const char* key, bool* value, bool defaultValue) {
  if (!value) return B_NAME_NOT_FOUND;
  uint8 byte = 0;  // read as a byte: any non-zero value is true
  bool found = ReadFixed(key, B_BOOL_TYPE, &byte, 1);
  *value = found ? byte != 0 : defaultValue;
  return found ? B_OK : B_NAME_NOT_FOUND;
}

namespace {

// stored is a reference on purpose: callers fill it with a ReadFixed call among the same
// arguments, and that call has finished by the time the body looks at it.
template <typename T>
status_t ReadWithDefault(bool found, const T& stored, T* value, const T& defaultValue) {
  *value = found ? stored : defaultValue;
  return found ? B_OK : B_NAME_NOT_FOUND;
}

}  // namespace

void PrefsClass::WriteInt32(const char* key, int32 value) { WriteFixed(key, B_INT32_TYPE, &value, 4); }

status_t PrefsClass::ReadInt32(const char* key, int32* value, int32 defaultValue) {
  if (!value) return B_NAME_NOT_FOUND;
  int32 stored = 0;
  return ReadWithDefault(ReadFixed(key, B_INT32_TYPE, &stored, 4), stored, value, defaultValue);
}

void PrefsClass::WriteInt64(const char* key, int64 value) { WriteFixed(key, B_INT64_TYPE, &value, 8); }

status_t PrefsClass::ReadInt64(const char* key, int64* value, int64 defaultValue) {
  if (!value) return B_NAME_NOT_FOUND;
  int64 stored = 0;
  return ReadWithDefault(ReadFixed(key, B_INT64_TYPE, &stored, 8), stored, value, defaultValue);
}

void PrefsClass::WriteFloat(const char* key, float value) { WriteFixed(key, B_FLOAT_TYPE, &value, 4); }

status_t PrefsClass::ReadFloat(const char* key, float* value, float defaultValue) {
  if (!value) return B_NAME_NOT_FOUND;
  float stored = 0;
  return ReadWithDefault(ReadFixed(key, B_FLOAT_TYPE, &stored, 4), stored, value, defaultValue);
}

void PrefsClass::WritePoint(const char* key, BPoint value) {
  // The array fixes the stored layout as x then y, whatever BPoint looks like in memory.
  float bytes[2] = {value.x, value.y};
  WriteFixed(key, B_POINT_TYPE, bytes, sizeof bytes);
}

status_t PrefsClass::ReadPoint(const char* key, BPoint* value, BPoint defaultValue) {
  if (!value) return B_NAME_NOT_FOUND;
  float bytes[2] = {};
  // Must be a statement of its own: the BPoint below copies bytes when it is built, and argument
  // order is unspecified, so a read inside that call could come too late.
  bool found = ReadFixed(key, B_POINT_TYPE, bytes, sizeof bytes);
  return ReadWithDefault(found, BPoint(bytes[0], bytes[1]), value, defaultValue);
}

void PrefsClass::WriteRect(const char* key, BRect value) {
  // ReadRect rebuilds the rectangle by position, so this order must stay the same in both.
  float bytes[4] = {value.left, value.top, value.right, value.bottom};
  WriteFixed(key, B_RECT_TYPE, bytes, sizeof bytes);
}

status_t PrefsClass::ReadRect(const char* key, BRect* value, BRect defaultValue) {
  if (!value) return B_NAME_NOT_FOUND;
  float bytes[4] = {};
  bool found = ReadFixed(key, B_RECT_TYPE, bytes, sizeof bytes);
  return ReadWithDefault(found, BRect(bytes[0], bytes[1], bytes[2], bytes[3]), value, defaultValue);
}

void PrefsClass::WriteRGBColor(const char* key, rgb_color value) {
  uint8 bytes[4] = {value.red, value.green, value.blue, value.alpha};
  WriteFixed(key, B_RGB_COLOR_TYPE, bytes, sizeof bytes);
}

status_t PrefsClass::ReadRGBColor(const char* key, rgb_color* value) {
  if (!value) return B_NAME_NOT_FOUND;
  static_assert(sizeof(rgb_color) == 4);
  // Reads straight into the caller's colour, whose fields have the order that WriteRGBColor
  // stores.
  return ReadFixed(key, B_RGB_COLOR_TYPE, value, 4) ? B_OK : B_NAME_NOT_FOUND;
}

status_t PrefsClass::ReadRGBColor(const char* key, rgb_color* value, rgb_color defaultValue) {
  if (!value) return B_NAME_NOT_FOUND;
  rgb_color stored;
  return ReadWithDefault(ReadFixed(key, B_RGB_COLOR_TYPE, &stored, 4), stored, value, defaultValue);
}

void PrefsClass::WriteData(const char* key, void* data, int32 length) {
  // A null pointer is accepted with length 0, which stores an empty value.
  if (length < 0 || (!data && length > 0)) return;
  WriteFixed(key, B_RAW_TYPE, data, static_cast<size_t>(length));
}

status_t PrefsClass::ReadData(const char* key, void* data, int32 length) {
  if (length < 0 || (!data && length > 0)) return B_NAME_NOT_FOUND;
  if (fUsingDefaults) return B_NAME_NOT_FOUND;
  // Calls ReadAttr directly because ReadFixed refuses a null buffer, which is valid here for
  // length 0.
  return ReadAttr(key, B_RAW_TYPE, 0, data, static_cast<size_t>(length)) == length ? B_OK : B_NAME_NOT_FOUND;
}

void PrefsClass::WriteString(const char* key, const char* value) {
  if (fUsingDefaults || !value) return;
  NotActedOn(RemoveAttr(key));  // missing already when nothing was stored
  SayWhenNotKept(WriteAttr(key, B_STRING_TYPE, 0, value, std::strlen(value) + 1), fEntry);
}

status_t PrefsClass::ReadString(const char* key, BString& value, const char* defaultValue) {
  attr_info info;
  if (!fUsingDefaults && GetAttrInfo(key, &info) == B_OK && info.type == B_STRING_TYPE) {
    // The extra zero byte ends the text even when the stored bytes have none: three bytes "abc"
    // get a buffer of four.
    std::vector<char> buffer(static_cast<size_t>(info.size) + 1, '\0');
    // The value may change after its size was taken; a different count then falls through to the
    // default.
    if (ReadAttr(key, B_STRING_TYPE, 0, buffer.data(), static_cast<size_t>(info.size)) == info.size) {
      value = buffer.data();  // ends at the first zero byte
      return B_OK;
    }
  }
  value = OrEmpty(defaultValue);
  return B_NAME_NOT_FOUND;
}

status_t PrefsClass::ReadString(const char* key, char* value, size_t valueSize, const char* defaultValue) {
  if (!value || valueSize == 0) return B_NAME_NOT_FOUND;
  attr_info info;
  if (!fUsingDefaults && GetAttrInfo(key, &info) == B_OK && info.type == B_STRING_TYPE) {
    std::vector<char> buffer(static_cast<size_t>(info.size) + 1, '\0');
    if (ReadAttr(key, B_STRING_TYPE, 0, buffer.data(), static_cast<size_t>(info.size)) == info.size) {
      size_t length = std::strlen(buffer.data());  // the string ends at its first zero byte
      // Strictly less, to leave room for the zero byte: a buffer of 4 takes "abc", but "abcd"
      // gives the default instead.
      if (length < valueSize) {
        std::memcpy(value, buffer.data(), length + 1);
        return B_OK;
      }
    }
  }
  CopyCut(value, valueSize, OrEmpty(defaultValue));
  return B_NAME_NOT_FOUND;
}

status_t PrefsClass::ReadString(const char* key, char* value, const char* defaultValue) {
  // With SIZE_MAX the fit test passes for any string and the default is not cut, so nothing here
  // limits what is copied.
  return ReadString(key, value, SIZE_MAX, defaultValue);
}

void PrefsClass::WriteMessage(const char* key, BMessage* message) {
  if (fUsingDefaults || !message) return;
  ssize_t size = message->FlattenedSize();
  if (size <= 0) return;
  std::vector<char> buffer(static_cast<size_t>(size));
  if (message->Flatten(buffer.data(), size) != B_OK) return;
  SayWhenNotKept(WriteAttr(key, B_RAW_TYPE, 0, buffer.data(), buffer.size()), fEntry);
}

status_t PrefsClass::ReadMessage(const char* key, BMessage** message) {
  if (!message) return B_NAME_NOT_FOUND;
  *message = nullptr;
  attr_info info;
  if (fUsingDefaults || GetAttrInfo(key, &info) != B_OK) return B_NAME_NOT_FOUND;
  std::vector<char> buffer(static_cast<size_t>(info.size));
  // An error from ReadAttr is negative and cannot equal the size, so it ends here too.
  if (static_cast<int64>(ReadAttr(key, B_RAW_TYPE, 0, buffer.data(), buffer.size())) !=
      static_cast<int64>(info.size)) {
    return B_NAME_NOT_FOUND;
  }
  // Unflattened into a local first, so a damaged value costs no allocation that would need
  // freeing.
  BMessage stored;
  if (stored.Unflatten(buffer.data(), static_cast<ssize_t>(buffer.size())) != B_OK) return B_NAME_NOT_FOUND;
  *message = new (std::nothrow) BMessage(std::move(stored));
  // Null here means memory ran out, which the caller sees as a missing value.
  return *message ? B_OK : B_NAME_NOT_FOUND;
}

// The two attributes are written one after the other, so a reader in between can get the new size
// with the old code.
void PrefsClass::WriteFont(const char* key, BFont font) {
  if (fUsingDefaults || !key) return;
  float size = font.Size();
  WriteFixed(FontAttributeName("_pSize", key).c_str(), B_FLOAT_TYPE, &size, 4);
  int32 code = static_cast<int32>(font.FamilyAndStyle());
  WriteFixed(FontAttributeName("_pCode", key).c_str(), B_INT32_TYPE, &code, 4);
}

// Size and code fall back separately: with a stored size of 14 and no code, the font gets 14 and
// the default's style, and the status is B_NAME_NOT_FOUND. A null key gives both defaults; a null
// font still gets the status.
status_t PrefsClass::ReadFont(const char* key, BFont* font, BFont defaultFont) {
  float size = defaultFont.Size();
  int32 code = static_cast<int32>(defaultFont.FamilyAndStyle());
  bool sizeFound = false;
  bool codeFound = false;
  if (key) {
    float storedSize = 0;
    sizeFound = ReadFixed(FontAttributeName("_pSize", key).c_str(), B_FLOAT_TYPE, &storedSize, 4);
    if (sizeFound) size = storedSize;
    int32 storedCode = 0;
    codeFound = ReadFixed(FontAttributeName("_pCode", key).c_str(), B_INT32_TYPE, &storedCode, 4);
    if (codeFound) code = storedCode;
  }
  if (font) {
    font->SetSize(size);
    // The code was stored as a signed int32; this cast restores the same 32 bits.
    font->SetFamilyAndStyle(static_cast<uint32>(code));
  }
  return sizeFound && codeFound ? B_OK : B_NAME_NOT_FOUND;
}
