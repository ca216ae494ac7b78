// "--version" answers with the version the tool file carries in its
// "BEOS:APP_VERSION" resource. Compiled into each tool itself rather than
// into tool_common: the application kit only refers to it weakly, and a weak
// reference does not pull a member out of a static library.
#include <string>

#include "platform/app/LaunchArguments.h"
#include "platform/resources/BResources.h"
#include "platform/resources/version_info.h"
#include "platform/support/SupportDefs.h"

std::string ApplicationVersionFromResources() {
  BResources resources;
  if (resources.SetToImage() != B_OK) return "unknown";
  size_t size = 0;
  const void* data = resources.LoadResource(MakeTypeCode("APPV"), 1, &size);
  if (data == nullptr || size < kVersionInfoSize) return "unknown";
  version_info version = DecodeVersionInfo(static_cast<const char*>(data));
  return std::to_string(version.major) + "." + std::to_string(version.middle) + "." +
         std::to_string(version.minor);
}
