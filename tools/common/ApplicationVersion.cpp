// Compiled into each tool itself, which links the resources kit.
#include "tools/common/ApplicationVersion.h"

#include "platform/resources/BResources.h"
#include "platform/resources/version_info.h"
#include "platform/support/SupportDefs.h"

std::string ApplicationVersionFromResources() {
  BResources resources;
  if (resources.SetToImage() != B_OK) return "unknown";
  size_t size = 0;
  const void* data = resources.LoadResource(MakeTypeCode("APPV"), 1, &size);
  // DecodeVersionInfo gets a bare pointer and no length, so a missing or short resource has to be
  // turned away here.
  if (data == nullptr || size < kVersionInfoSize) return "unknown";
  version_info version = DecodeVersionInfo(static_cast<const char*>(data));
  // Plain decimals without padding: major 1, middle 0 and minor 12 give "1.0.12".
  return std::to_string(version.major) + "." + std::to_string(version.middle) + "." +
         std::to_string(version.minor);
}
