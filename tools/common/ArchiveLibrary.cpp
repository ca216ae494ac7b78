// libarchive, loaded the first time the tools call it. Only a folder's run
// needs it, yet linked into the tools it and its libraries (ICU, libxml2,
// nettle, the compressors) were loaded at every start, most of what a
// script's batch run paid. Each function the tools call is defined here with
// libarchive's own declaration (a signature that drifts fails to compile)
// and calls the library's through dlopen by its soname, found as the
// dynamic linker would find a linked one. A function missing from the list
// fails to link: add one FORWARD line.
#include <archive.h>
#include <archive_entry.h>
#include <dlfcn.h>
#include <errno.h>  // program_invocation_short_name

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

static_assert(ARCHIVE_VERSION_NUMBER >= 3000000 && ARCHIVE_VERSION_NUMBER < 4000000,
              "libarchive.so.13 is 3.x");

namespace {

constexpr char kLibrary[] = "libarchive.so.13";

void* Resolve(const char* name) {
  static void* const library = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  void* function = library != nullptr ? ::dlsym(library, name) : nullptr;
  if (function == nullptr) {
    // The package depends on it: only a broken install gets here.
    const char* error = ::dlerror();
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, error ? error : kLibrary);
    std::_Exit(1);
  }
  return function;
}

template <typename Function>
Function* Real(const char* name) {
  return reinterpret_cast<Function*>(Resolve(name));
}

}  // namespace

#define FORWARD(result, name, parameters, arguments)                     \
  extern "C" result name parameters {                                    \
    static decltype(&::name) const real = Real<decltype(::name)>(#name); \
    return real arguments;                                               \
  }

using Entry = struct archive_entry;
using Resolver = struct archive_entry_linkresolver;

FORWARD(Entry*, archive_entry_clear, (Entry * e), (e))
FORWARD(void, archive_entry_copy_pathname, (Entry * e, const char* name), (e, name))
FORWARD(__LA_MODE_T, archive_entry_filetype, (Entry * e), (e))
FORWARD(void, archive_entry_free, (Entry * e), (e))
FORWARD(const char*, archive_entry_hardlink, (Entry * e), (e))
FORWARD(void, archive_entry_linkify, (Resolver * r, Entry** e, Entry** spare), (r, e, spare))
FORWARD(void, archive_entry_linkresolver_free, (Resolver * r), (r))
FORWARD(Resolver*, archive_entry_linkresolver_new, (void), ())
FORWARD(void, archive_entry_linkresolver_set_strategy, (Resolver * r, int format), (r, format))
FORWARD(time_t, archive_entry_mtime, (Entry * e), (e))
FORWARD(int, archive_entry_mtime_is_set, (Entry * e), (e))
FORWARD(long, archive_entry_mtime_nsec, (Entry * e), (e))
FORWARD(Entry*, archive_entry_new, (void), ())
FORWARD(const char*, archive_entry_pathname, (Entry * e), (e))
FORWARD(__LA_MODE_T, archive_entry_perm, (Entry * e), (e))
FORWARD(la_int64_t, archive_entry_size, (Entry * e), (e))
FORWARD(int, archive_entry_size_is_set, (Entry * e), (e))
FORWARD(const char*, archive_entry_symlink, (Entry * e), (e))
FORWARD(int, archive_errno, (struct archive * a), (a))
FORWARD(const char*, archive_error_string, (struct archive * a), (a))
FORWARD(int, archive_read_data_block,
        (struct archive * a, const void** buffer, size_t* size, la_int64_t* offset),
        (a, buffer, size, offset))
FORWARD(int, archive_read_disk_descend, (struct archive * a), (a))
FORWARD(struct archive*, archive_read_disk_new, (void), ())
FORWARD(int, archive_read_disk_open, (struct archive * a, const char* name), (a, name))
FORWARD(int, archive_read_disk_set_behavior, (struct archive * a, int flags), (a, flags))
FORWARD(int, archive_read_disk_set_standard_lookup, (struct archive * a), (a))
FORWARD(int, archive_read_disk_set_symlink_hybrid, (struct archive * a), (a))
FORWARD(int, archive_read_free, (struct archive * a), (a))
FORWARD(struct archive*, archive_read_new, (void), ())
FORWARD(int, archive_read_next_header, (struct archive * a, Entry** e), (a, e))
FORWARD(int, archive_read_next_header2, (struct archive * a, Entry* e), (a, e))
FORWARD(int, archive_read_open_fd, (struct archive * a, int fd, size_t blockSize), (a, fd, blockSize))
FORWARD(int, archive_read_support_format_tar, (struct archive * a), (a))
FORWARD(int, archive_write_close, (struct archive * a), (a))
FORWARD(la_ssize_t, archive_write_data, (struct archive * a, const void* data, size_t size), (a, data, size))
FORWARD(int, archive_write_free, (struct archive * a), (a))
FORWARD(int, archive_write_header, (struct archive * a, Entry* e), (a, e))
FORWARD(struct archive*, archive_write_new, (void), ())
FORWARD(int, archive_write_open,
        (struct archive * a, void* data, archive_open_callback* open, archive_write_callback* write,
         archive_close_callback* close),
        (a, data, open, write, close))
FORWARD(int, archive_write_set_format_pax_restricted, (struct archive * a), (a))

// Variadic: the text is formatted here and handed on whole.
extern "C" void archive_set_error(struct archive* a, int code, const char* format, ...) {
  static decltype(&::archive_set_error) const real = Real<decltype(::archive_set_error)>("archive_set_error");
  if (format == nullptr) return real(a, code, nullptr);
  char text[1024];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  real(a, code, "%s", text);
}
