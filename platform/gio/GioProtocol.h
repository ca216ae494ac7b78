// The door between the tools and vaultpair-gio.so, the module that holds
// every call the tools make of GIO. Linked into the tools, GIO and what it
// brings (GObject, GModule, libmount, libselinux, libblkid, libffi, zlib,
// PCRE2) were most of what a script paid at each start; loaded on first
// use, they cost only the runs that ask GIO something, and a batch encrypt
// asks nothing. The module exports one C entry; everything else is plain
// data and function pointers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gio_module {

// Bumped whenever anything in this header changes shape.
constexpr uint32_t kAbiVersion = 1;

// Room for a MIME type, the zero byte included (B_MIME_TYPE_LENGTH).
constexpr size_t kTypeLength = 256;

struct Services {
  uint32_t abiVersion;
  // GIO's guess of a file's MIME type from its name (null: none) and first
  // bytes, written into type; *uncertain as GIO says. False when it has none.
  bool (*guessMimeType)(const char* name, const unsigned char* data, size_t size, char* type,
                        bool* uncertain);
  // Whether the accessibility bus says a screen reader runs, asked on the
  // session bus (never starting one); false when nothing answers.
  bool (*screenReaderEnabled)();
};

}  // namespace gio_module

#define GIO_MODULE_ENTRY "vaultpair_gio_services"
// The entry: the module's services when it was built for abiVersion, else null.
using GioModuleEntry = const gio_module::Services* (*)(uint32_t abiVersion);
