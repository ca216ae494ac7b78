// What the passphrase dialog hands back, decided from its answer alone.
#pragma once

#include <cstdint>

// Okay with a non-empty entry: a copy of the text in a new char[length + 1]
// (the caller wipes it and releases it with delete[]), and *trash set from the
// check box (value not 0). Anything else (Cancel, a close request, an empty
// entry, no text): null, and *trash false whatever the box shows.
char* PasswordResult(bool accepted, const char* text, int32_t trashValue, bool* trash);
