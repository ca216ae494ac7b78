// The settings store's reads over arbitrary attribute bytes: the input is
// planted as the raw extended attribute of a key (type prefix and value
// bytes as they are on disk), and every read accessor runs over it. Each must
// answer B_OK or B_NAME_NOT_FOUND, give the default when it answers the
// latter, and stay inside its buffers.
#include <sys/xattr.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/storage/BPath.h"
#include "settings/PrefsClass.h"
#include "tests/fuzz/FuzzHome.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckStatus(status_t status) { Check(status == B_OK || status == B_NAME_NOT_FOUND); }

const std::string& SettingsPath() {
  static const std::string path = [] {
    fuzz::Home();
    PrefsClass settings("", "VaultPair");
    Check(!settings.UsingDefaults());
    BPath path;
    Check(settings.Entry().GetPath(&path) == B_OK);
    return std::string(path.Path());
  }();
  return path;
}

// The xattr names of the key and of the two parts of a font stored under it.
constexpr const char* kKey = "k";
constexpr const char* kRawNames[] = {"user.k", "user._pSizek", "user._pCodek"};

template <typename T>
bool SameBytes(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = SettingsPath();
  for (const char* name : kRawNames) {
    if (::setxattr(path.c_str(), name, data, size, 0) != 0) return 0;  // too big for the file system
  }

  PrefsClass settings("", "VaultPair");
  Check(!settings.UsingDefaults());

  bool flag = false;
  status_t status = settings.ReadBool(kKey, &flag, true);
  CheckStatus(status);
  if (status != B_OK) Check(flag);
  int32 i32 = 0;
  status = settings.ReadInt32(kKey, &i32, -7);
  CheckStatus(status);
  if (status != B_OK) Check(i32 == -7);
  int64 i64 = 0;
  status = settings.ReadInt64(kKey, &i64, -9);
  CheckStatus(status);
  if (status != B_OK) Check(i64 == -9);
  float f = 0;
  const float defaultFloat = 2.5f;
  status = settings.ReadFloat(kKey, &f, defaultFloat);
  CheckStatus(status);
  if (status != B_OK) Check(SameBytes(f, defaultFloat));
  BPoint point;
  const BPoint defaultPoint(1, 2);
  status = settings.ReadPoint(kKey, &point, defaultPoint);
  CheckStatus(status);
  if (status != B_OK) Check(SameBytes(point, defaultPoint));
  BRect rect;
  const BRect defaultRect(1, 2, 3, 4);
  status = settings.ReadRect(kKey, &rect, defaultRect);
  CheckStatus(status);
  if (status != B_OK) Check(SameBytes(rect, defaultRect));
  rgb_color color{};
  const rgb_color defaultColor{1, 2, 3, 4};
  CheckStatus(settings.ReadRGBColor(kKey, &color));
  status = settings.ReadRGBColor(kKey, &color, defaultColor);
  CheckStatus(status);
  if (status != B_OK) Check(SameBytes(color, defaultColor));

  // Raw data of a few lengths, each into a buffer of exactly that length.
  for (int32 length : {0, 1, 4, 16, static_cast<int32>(size >= 4 ? size - 4 : 0)}) {
    std::unique_ptr<char[]> buffer(new char[length > 0 ? length : 1]);
    CheckStatus(settings.ReadData(kKey, buffer.get(), length));
  }

  BString text;
  status = settings.ReadString(kKey, text, "default");
  CheckStatus(status);
  if (status != B_OK) Check(text == "default");
  status = settings.ReadString(kKey, text, nullptr);
  if (status != B_OK) Check(text == "");

  // The sized form into small buffers: always terminated inside them.
  for (size_t room : {size_t(1), size_t(2), size_t(8)}) {
    std::unique_ptr<char[]> buffer(new char[room]);
    std::memset(buffer.get(), 'x', room);
    CheckStatus(settings.ReadString(kKey, buffer.get(), room, "default"));
    Check(std::memchr(buffer.get(), '\0', room) != nullptr);
  }
  // The unsized form, with the room the caller is told to give: the stored
  // size plus one (and the default's).
  {
    size_t room = (size >= 4 ? size - 4 : 0) + 1;
    if (room < 2) room = 2;
    std::unique_ptr<char[]> buffer(new char[room]);
    status = settings.ReadString(kKey, buffer.get(), "d");
    CheckStatus(status);
    Check(std::memchr(buffer.get(), '\0', room) != nullptr);
    if (status != B_OK) Check(std::strcmp(buffer.get(), "d") == 0);
  }

  BMessage* message = reinterpret_cast<BMessage*>(&text);  // overwritten by every outcome
  status = settings.ReadMessage(kKey, &message);
  CheckStatus(status);
  Check((status == B_OK) == (message != nullptr));
  if (message != nullptr) {
    message->CountNames();
    message->Flatten();
  }
  delete message;

  BFont font;
  BFont defaultFont;
  CheckStatus(settings.ReadFont(kKey, &font, defaultFont));
  return 0;
}
