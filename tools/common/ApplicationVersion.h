// The version a tool file carries in its "BEOS:APP_VERSION" resource, as
// "--version" prints it: "major.middle.minor", or "unknown" when the file
// holds no readable version.
#pragma once

#include <string>

std::string ApplicationVersionFromResources();
