// A resource definition (.rdef): the resources one executable carries,
// written as text and turned into a ResourceBlob by rescompile. The format is
// described in platform/resources/README.md; in short, one resource a line:
//
//   resource TYPE ID "NAME" FORM ARGUMENTS...
//
//   resource MIMS 1 "BEOS:APP_SIG" string "application/x-vnd.example"
//   resource APPF 1 "BEOS:APP_FLAGS" uint32 1
//   resource APPV 1 "BEOS:APP_VERSION" version 1 0 0 0 0 "short" "long"
//   resource MSGG 1 "BEOS:FILE_TYPES" message 0 types "text/plain"
//   resource ICON 101 "BEOS:L:STD_ICON" icon 32 "../icons/app-32.pic"
//   resource RAWT 7 "blob" bytes 00ff 10
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/resources/ResourceBlob.h"
#include "platform/support/SupportDefs.h"

class ResourceDefinition {
 public:
  // Reads and parses a definition file; pictures named in it are read
  // relative to the file's folder.
  status_t ParseFile(const std::string& path);
  // Parses definition text. sourceName prefixes error messages; pictures are
  // read relative to baseDirectory.
  status_t Parse(std::string_view text, const std::string& sourceName, const std::string& baseDirectory);

  // After a failure: "source:line: what is wrong".
  const std::string& Error() const { return fError; }
  // After success: the resources in the order written, and every file read
  // (the definition and its pictures) for build-system dependency tracking.
  const std::vector<ResourceBlob::Entry>& Entries() const { return fEntries; }
  const std::vector<std::string>& Inputs() const { return fInputs; }

 private:
  std::vector<ResourceBlob::Entry> fEntries;
  std::vector<std::string> fInputs;
  std::string fError;
};
