/*
 * Reads an application's facts out of a borrowed BResources, checking the form of each before
 * handing it over. Every getter takes the same path: reject bad arguments, pass on a failed
 * InitCheck(), look the resource up by type and id, check its size or content, then write the
 * caller's output. That output is written last, so an error leaves it as it was.
 */
#include "platform/resources/BAppFileInfo.h"

#include <cstring>

#include "platform/app/BMessage.h"
#include "platform/support/TypeConstants.h"

namespace {

// Shared by all but the icons; the type code tells these resources apart.
constexpr int32 kAppResourceId = 1;
constexpr int32 kAppIconId = 101;

}  // namespace

status_t BAppFileInfo::GetSignature(char* signature) const {
  if (signature == nullptr) return B_BAD_VALUE;
  if (InitCheck() != B_OK) return InitCheck();
  size_t size = 0;
  const auto* data =
      static_cast<const char*>(fResources->LoadResource(B_MIME_STRING_TYPE, kAppResourceId, &size));
  if (data == nullptr) return B_NAME_NOT_FOUND;
  // A signature is one zero-terminated string that fits the caller's buffer.
  if (size == 0 || size > B_MIME_TYPE_LENGTH || std::memchr(data, '\0', size) != data + size - 1)
    return B_BAD_DATA;
  // size counts the terminating zero, so the longest signature has 255 characters.
  std::memcpy(signature, data, size);
  return B_OK;
}

status_t BAppFileInfo::GetAppFlags(uint32* flags) const {
  if (flags == nullptr) return B_BAD_VALUE;
  if (InitCheck() != B_OK) return InitCheck();
  size_t size = 0;
  const auto* data =
      static_cast<const uint8*>(fResources->LoadResource(MakeTypeCode("APPF"), kAppResourceId, &size));
  if (data == nullptr) return B_NAME_NOT_FOUND;
  // Stored low byte first: 01 00 00 00 gives 1, B_MULTIPLE_LAUNCH.
  if (size != 4) return B_BAD_DATA;
  *flags = uint32(data[0]) | uint32(data[1]) << 8 | uint32(data[2]) << 16 | uint32(data[3]) << 24;
  return B_OK;
}

status_t BAppFileInfo::GetVersionInfo(version_info* info, version_kind kind) const {
  if (info == nullptr || (kind != B_APP_VERSION_KIND && kind != B_SYSTEM_VERSION_KIND)) return B_BAD_VALUE;
  if (InitCheck() != B_OK) return InitCheck();
  size_t size = 0;
  const auto* data =
      static_cast<const char*>(fResources->LoadResource(MakeTypeCode("APPV"), kAppResourceId, &size));
  if (data == nullptr) return B_NAME_NOT_FOUND;
  // Both records must be present, whichever is asked for: the application's first, the system's
  // kVersionInfoSize bytes in.
  if (size != 2 * kVersionInfoSize) return B_BAD_DATA;
  *info = DecodeVersionInfo(data + (kind == B_SYSTEM_VERSION_KIND ? kVersionInfoSize : 0));
  return B_OK;
}

status_t BAppFileInfo::GetSupportedTypes(BMessage* types) const {
  if (types == nullptr) return B_BAD_VALUE;
  if (InitCheck() != B_OK) return InitCheck();
  size_t size = 0;
  const auto* data =
      static_cast<const char*>(fResources->LoadResource(B_MESSAGE_TYPE, kAppResourceId, &size));
  if (data == nullptr) return B_NAME_NOT_FOUND;
  // Unflattened into a local, so that bad data cannot leave *types half replaced.
  BMessage message;
  if (message.Unflatten(data, static_cast<ssize_t>(size)) != B_OK) return B_BAD_DATA;
  *types = std::move(message);
  return B_OK;
}

status_t BAppFileInfo::GetIcon(std::vector<uint8>* pixels, icon_size which) const {
  if (pixels == nullptr || (which != B_LARGE_ICON && which != B_MINI_ICON)) return B_BAD_VALUE;
  if (InitCheck() != B_OK) return InitCheck();
  const type_code type = which == B_LARGE_ICON ? MakeTypeCode("ICON") : MakeTypeCode("MICN");
  size_t size = 0;
  const auto* data = static_cast<const uint8*>(fResources->LoadResource(type, kAppIconId, &size));
  if (data == nullptr) return B_NAME_NOT_FOUND;
  // The enum value is the side in pixels, one byte each: 32 needs 1024 bytes, 16 needs 256.
  if (size != size_t(which) * size_t(which)) return B_BAD_DATA;
  pixels->assign(data, data + size);
  return B_OK;
}
