// What "encrypt --help" and "encrypt --version" say; the application hands it
// to the kit.
#pragma once

#include "platform/app/LaunchArguments.h"

LaunchHelp EncryptLaunchHelp();
