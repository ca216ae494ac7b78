// rescompile: turns a resource definition (.rdef) into a resource blob.
//
//   rescompile [--depfile FILE] -o OUTPUT INPUT.rdef
//
// On any error it prints "file:line: what" and leaves no output behind; the
// blob is written to a temporary name first and renamed into place.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/resources/ResourceBlob.h"
#include "platform/resources/ResourceDefinition.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: rescompile [--depfile FILE] -o OUTPUT INPUT.rdef\n");
  return 2;
}

// Make's depfile syntax: spaces and '#' in names need a backslash, '$' doubles.
std::string EscapeForMake(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == ' ' || c == '#') out += '\\';
    if (c == '$') out += '$';
    out += c;
  }
  return out;
}

bool WriteAtomically(const std::string& path, const std::string& contents) {
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    out.close();
    if (!out) {
      std::remove(temporary.c_str());
      return false;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string output, depfile, input;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if ((argument == "-o" || argument == "--depfile") && i + 1 < argc) {
      (argument == "-o" ? output : depfile) = argv[++i];
    } else if (!argument.empty() && argument[0] == '-') {
      return Usage();
    } else if (input.empty()) {
      input = argument;
    } else {
      return Usage();
    }
  }
  if (output.empty() || input.empty()) return Usage();

  ResourceDefinition definition;
  if (definition.ParseFile(input) != B_OK) {
    std::fprintf(stderr, "rescompile: %s\n", definition.Error().c_str());
    return 1;
  }
  std::string blob;
  if (ResourceBlob::Build(definition.Entries(), &blob) != B_OK) {
    std::fprintf(stderr, "rescompile: %s: the resources do not fit one blob\n", input.c_str());
    return 1;
  }
  if (!depfile.empty()) {
    std::string rule = EscapeForMake(output) + ":";
    for (const std::string& path : definition.Inputs()) rule += " " + EscapeForMake(path);
    if (!WriteAtomically(depfile, rule + "\n")) {
      std::fprintf(stderr, "rescompile: cannot write %s: %s\n", depfile.c_str(), std::strerror(errno));
      return 1;
    }
  }
  if (!WriteAtomically(output, blob)) {
    std::fprintf(stderr, "rescompile: cannot write %s: %s\n", output.c_str(), std::strerror(errno));
    return 1;
  }
  return 0;
}
