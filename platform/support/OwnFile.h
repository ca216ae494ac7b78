// The file this code is linked into, as the kernel and the dynamic linker
// know it: the tool run as a program, or the tool file a file manager loaded
// as its add-on. What a process is handed (argv[0], the current folder, the
// name it was started by) plays no part, so files found from here (modules,
// catalogues) are the package's own.
#pragma once

#include <string>

// The real, absolute path of the file (symbolic links resolved), or empty
// when it cannot be known (a program on a system without /proc).
std::string OwnFile();

// The folder of OwnFile(), without the trailing slash; empty with it.
std::string OwnFolder();
