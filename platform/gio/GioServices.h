// What the kits ask of GIO, answered by vaultpair-gio.so from the package's
// library folder, loaded the first time one of these is called (see
// GioProtocol.h). When the module cannot be loaded, the first call says why
// on standard error, once, and each answers as GIO would about bytes it
// knows nothing of. Safe on any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

// GIO's guess of the MIME type of a file named name (null: no name) that
// starts with these bytes, from the shared-mime-info database; *uncertain,
// when given, says whether GIO was sure. nullopt when there is no guess.
std::optional<std::string> GuessMimeType(const char* name, const void* data, size_t size, bool* uncertain);

// Whether the desktop's accessibility bus says a screen reader runs (its
// ScreenReaderEnabled status), so that the window choice never hands a blind
// user a window nobody reads to them; false where there is no session bus,
// the service is not running (it is not started for this), or it does not
// answer within a second.
bool ScreenReaderEnabled();
