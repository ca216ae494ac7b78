// The application facts an executable's resources hold: signature, launch
// flags, version, supported types and icons, read through BResources.
#pragma once

#include <vector>

#include "platform/resources/BResources.h"
#include "platform/resources/version_info.h"
#include "platform/support/SupportDefs.h"

class BMessage;

// Which record of "BEOS:APP_VERSION" to read.
enum version_kind { B_APP_VERSION_KIND = 0, B_SYSTEM_VERSION_KIND = 1 };
// Icon sizes: the large (32x32) and the mini (16x16) picture.
enum icon_size { B_LARGE_ICON = 32, B_MINI_ICON = 16 };

// Launch flag of "BEOS:APP_FLAGS": each launch starts a new instance.
constexpr uint32 B_MULTIPLE_LAUNCH = 0x1;

// Room for a type string and its terminating zero.
constexpr size_t B_MIME_TYPE_LENGTH = 256;

class BAppFileInfo {
 public:
  // Borrows resources, which must outlive this object.
  explicit BAppFileInfo(const BResources* resources) : fResources(resources) {}

  status_t InitCheck() const { return fResources != nullptr ? fResources->InitCheck() : B_NO_INIT; }

  // Each answers B_NAME_NOT_FOUND when the resource is missing and
  // B_BAD_DATA when it does not have the form it should.
  // signature must hold B_MIME_TYPE_LENGTH bytes.
  status_t GetSignature(char* signature) const;
  status_t GetAppFlags(uint32* flags) const;
  status_t GetVersionInfo(version_info* info, version_kind kind) const;
  // Replaces *types by the message of "BEOS:FILE_TYPES" (field "types").
  status_t GetSupportedTypes(BMessage* types) const;
  // The application icon's colour-map indices, size x size bytes.
  status_t GetIcon(std::vector<uint8>* pixels, icon_size size) const;

 private:
  const BResources* fResources;
};
