// Finding, vetting and starting a window toolkit's module (FrontEnd.h).
//
// Modules are looked for in one folder only: the package's library folder
// (<libdir>/vaultpair), found from the tool's own file, never from argv[0],
// PATH or the current folder. A module that someone other than root or the
// user could have changed is refused with a line on standard error, since it
// would run inside the tool with the passphrase and the plaintext.
#pragma once

#include <string>
#include <string_view>

namespace frontend {
class Toolkit;
}

// The folder modules are looked for in, absolute; empty when the tool's own
// file cannot be known. Builds with test seams take $VAULTPAIR_MODULE_DIR
// instead, and fall back on the build tree's module folder.
std::string ModuleFolder();

// Why path may not be loaded (it, or its folder, is writable by group or
// others, or owned by neither root nor the user), or empty when it may.
std::string ModuleRefusal(const std::string& path);

// The toolkit of the module file (a name such as "vaultpair-gtk.so") in
// ModuleFolder(), started once per process and kept until it ends; null when
// the module is absent, refused, broken or does not start, with *why set to
// the reason. displayName names the toolkit in that reason ("GTK").
frontend::Toolkit* StartModule(std::string_view file, std::string_view displayName, std::string* why);
