// listres: lists the resources of an ELF file (or a bare resource blob).
//
//   listres FILE
//
// One line per resource: type code, id, name, size, and a short rendering of
// the content when it is a string, a uint32, a version record pair or a message.
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/app/BMessage.h"
#include "platform/resources/BResources.h"
#include "platform/resources/version_info.h"
#include "platform/support/Errors.h"
#include "platform/support/TypeConstants.h"

namespace {

std::string TypeText(type_code type) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>(type >> shift);
    text += (c >= 0x20 && c < 0x7f) ? c : '?';
  }
  return text;
}

// Printable text with control characters and quotes escaped.
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out + "\"";
}

std::string VersionText(const version_info& info) {
  std::string text = std::to_string(info.major) + "." + std::to_string(info.middle) + "." +
                     std::to_string(info.minor) + " variety " + std::to_string(info.variety) + " internal " +
                     std::to_string(info.internal);
  if (info.short_info[0] != '\0') text += " " + Quoted(info.short_info);
  if (info.long_info[0] != '\0') text += " " + Quoted(info.long_info);
  return text;
}

// A flattened message: its command, its number of fields, and the supported
// types when it lists them (the one message resource the tools carry).
std::string MessageText(std::string_view data) {
  BMessage message;
  if (message.Unflatten(data.data(), static_cast<ssize_t>(data.size())) != B_OK) return "";
  char what[16];
  std::snprintf(what, sizeof what, "0x%x", message.what);
  const int32 fields = message.CountNames();
  std::string text =
      std::string("message ") + what + ", " + std::to_string(fields) + (fields == 1 ? " field" : " fields");
  const char* type = nullptr;
  for (int32 i = 0; message.FindString("types", i, &type) == B_OK; ++i)
    text += (i == 0 ? "; types " : " ") + Quoted(type);
  return text;
}

std::string Render(type_code type, std::string_view data) {
  if (type == B_MESSAGE_TYPE) return MessageText(data);
  // A string: printable text ending in its one zero byte.
  if (!data.empty() && data.back() == '\0' && data.find('\0') == data.size() - 1) {
    bool printable = true;
    for (unsigned char c : data.substr(0, data.size() - 1)) printable = printable && c >= 0x20 && c != 0x7f;
    if (printable) return Quoted(data.substr(0, data.size() - 1));
  }
  if (data.size() == 4) {
    const auto* b = reinterpret_cast<const unsigned char*>(data.data());
    return "uint32 " +
           std::to_string(uint32(b[0]) | uint32(b[1]) << 8 | uint32(b[2]) << 16 | uint32(b[3]) << 24);
  }
  if (data.size() == 2 * kVersionInfoSize) {
    return "version " + VersionText(DecodeVersionInfo(data.data())) + "; system " +
           VersionText(DecodeVersionInfo(data.data() + kVersionInfoSize));
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: listres FILE\n");
    return 2;
  }
  BResources resources;
  if (const status_t status = resources.SetTo(argv[1]); status != B_OK) {
    const std::string reason = status == B_NAME_NOT_FOUND ? "no resources"
                               : status == B_BAD_DATA     ? "malformed file or resources"
                                                          : StatusText(status);
    std::fprintf(stderr, "listres: %s: %s\n", argv[1], reason.c_str());
    return 1;
  }
  for (int32 index = 0; index < resources.CountResources(); ++index) {
    type_code type = 0;
    int32 id = 0;
    const char* name = nullptr;
    size_t size = 0;
    resources.GetResourceInfo(index, &type, &id, &name, &size);
    const auto* data = static_cast<const char*>(resources.LoadResource(type, id, nullptr));
    std::string line = TypeText(type) + " " + std::to_string(id) + " " + Quoted(name) + " " +
                       std::to_string(size) + " bytes";
    const std::string content = Render(type, std::string_view(data, size));
    if (!content.empty()) line += "  " + content;
    std::printf("%s\n", line.c_str());
  }
  return 0;
}
