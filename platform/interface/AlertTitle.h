// What an alert's title bar says, on every window system that has one: its
// kind and the tool, as "Warning — Decrypt", or the title the alert was
// given. The tool's name is the desktop entry's ("Decrypt", which the
// catalogues translate), made from the program's ("decrypt").
#pragma once

#include <string>
#include <string_view>

#include "platform/interface/InterfaceDefs.h"

std::string AlertTitle(std::string_view given, alert_type type, std::string_view program);

// The word for the alert's kind ("Warning"), translated; empty for none.
const char* AlertKindWord(alert_type type);
