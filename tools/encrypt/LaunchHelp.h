// What "encrypt --help" and "encrypt --version" say; the application hands it
// to the kit.
#pragma once

#include "platform/app/LaunchArguments.h"
#include "platform/app/LaunchHelpText.h"

LaunchHelp EncryptLaunchHelp();
