// A window module that never starts: it notes, by its own file name, that
// the chooser tried it, in the file PROBE_MODULE_LOG names.
#include <dlfcn.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" __attribute__((visibility("default"))) void* vaultpair_frontend_start(int, size_t, const void*) {
  const char* log = std::getenv("PROBE_MODULE_LOG");
  Dl_info info{};
  if (log && dladdr(reinterpret_cast<void*>(&vaultpair_frontend_start), &info) != 0 && info.dli_fname) {
    const char* slash = std::strrchr(info.dli_fname, '/');
    if (FILE* file = std::fopen(log, "a")) {
      std::fprintf(file, "%s\n", slash ? slash + 1 : info.dli_fname);
      std::fclose(file);
    }
  }
  return nullptr;
}
