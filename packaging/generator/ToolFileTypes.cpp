// vaultpair-filetypes FILE: prints the file types a tool supports, one a
// line, as its BEOS:FILE_TYPES resource (a flattened message whose "types"
// field lists them) says. The build writes the desktop entries from this.
#include <cstdio>

#include "platform/app/BMessage.h"
#include "platform/resources/BResources.h"
#include "platform/support/BString.h"
#include "platform/support/Errors.h"

namespace {

constexpr type_code kMessageResource = MakeTypeCode("MSGG");

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vaultpair-filetypes FILE\n");
    return 2;
  }
  BResources resources;
  if (const status_t status = resources.SetTo(argv[1]); status != B_OK) {
    std::fprintf(stderr, "vaultpair-filetypes: %s: cannot read its resources (%s)\n", argv[1],
                 StatusText(status).c_str());
    return 1;
  }
  size_t size = 0;
  const void* data = resources.LoadResource(kMessageResource, "BEOS:FILE_TYPES", &size);
  if (data == nullptr) {
    std::fprintf(stderr, "vaultpair-filetypes: %s has no BEOS:FILE_TYPES resource\n", argv[1]);
    return 1;
  }
  BMessage types;
  if (types.Unflatten(static_cast<const char*>(data), static_cast<ssize_t>(size)) != B_OK) {
    std::fprintf(stderr, "vaultpair-filetypes: %s: BEOS:FILE_TYPES is not a message\n", argv[1]);
    return 1;
  }
  int32 count = 0;
  BString type;
  for (; types.FindString("types", count, &type) == B_OK; ++count) std::printf("%s\n", type.String());
  if (count == 0) {
    std::fprintf(stderr, "vaultpair-filetypes: %s: BEOS:FILE_TYPES names no type\n", argv[1]);
    return 1;
  }
  return 0;
}
