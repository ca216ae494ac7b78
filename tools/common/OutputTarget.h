// Where -o sends the output once its links are followed: a file in a folder
// (written beside its name and given it when complete, an older file
// displaced), a descriptor of this process (/dev/stdout, /dev/fd/N), or a
// device, FIFO or socket, written in place as standard output would be. A
// link is followed only when the user or root owns it: the kernel refuses
// another user's link in a sticky folder for the same reason, and a link
// planted by someone else must not turn the output into a file of theirs.
#pragma once

#include <string>

struct OutputTarget {
  enum class Kind {
    kFile,        // folder and name
    kDescriptor,  // descriptor
    kInPlace,     // path: a character device, FIFO or socket
    kRefused,     // refusal: why, one clause
  };
  Kind kind = Kind::kFile;
  std::string folder;
  std::string name;
  int descriptor = -1;
  std::string path;
  std::string refusal;
};

// The target of the -o path `given` (not "-"), relative to cwd when it is
// not absolute.
OutputTarget ResolveOutputTarget(const std::string& given, const std::string& cwd);
