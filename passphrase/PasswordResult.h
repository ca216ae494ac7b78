// What the passphrase dialog hands back, decided from its answer alone.
#pragma once

#include <cstdint>

#include "platform/support/SecretBuffer.h"

// Okay with a non-empty entry: the text in a buffer of its own (locked pages,
// wiped when it goes), and *trash set from the check box (value not 0).
// Anything else (Cancel, a close request, an empty entry, no text): an empty
// buffer, and *trash false whatever the box shows.
SecretBuffer PasswordResult(bool accepted, const char* text, int32_t trashValue, bool* trash);
