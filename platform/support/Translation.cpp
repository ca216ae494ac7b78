#include "platform/support/Translation.h"

#include <dlfcn.h>
#include <libintl.h>
#include <link.h>
#include <stdlib.h>

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string_view>

#include "platform/support/FormatCheck.h"

namespace {

std::once_flag gBound;

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() > end.size() && text.ends_with(end) && text[text.size() - end.size() - 1] == '/';
}

// The file that holds this code: the tool run as a program, or the tool file
// a file manager loaded. The main program's link map has no name of its own.
std::string OwnFile() {
  Dl_info info{};
  link_map* map = nullptr;
  const char* name = "/proc/self/exe";
  if (dladdr1(reinterpret_cast<void*>(&OwnFile), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) !=
          0 &&
      map != nullptr && map->l_name != nullptr && map->l_name[0] != '\0')
    name = map->l_name;
  char* resolved = ::realpath(name, nullptr);
  if (resolved == nullptr) return {};
  std::string file = resolved;
  ::free(resolved);
  return file;
}

void Bind() {
  const std::string folder = CatalogueFolder();
  ::bindtextdomain(kTextDomain, folder.c_str());
  // Every window system draws UTF-8, whatever the locale's own encoding is.
  ::bind_textdomain_codeset(kTextDomain, "UTF-8");
}

// An entry of LANGUAGE is a folder name below the catalogue folder: one with
// a slash or ".." would reach a catalogue anywhere. Returns LANGUAGE without
// such entries (and without empty ones when keepEmpty is false).
std::string SafeLanguages(std::string_view languages, bool keepEmpty) {
  std::string kept;
  bool first = true;
  while (true) {
    const size_t end = std::min(languages.find(':'), languages.size());
    const std::string_view entry = languages.substr(0, end);
    if ((keepEmpty || !entry.empty()) && entry.find('/') == std::string_view::npos &&
        entry.find("..") == std::string_view::npos) {
      kept += (first ? "" : ":") + std::string(entry);
      first = false;
    }
    if (end == languages.size()) return kept;
    languages.remove_prefix(end + 1);
  }
}

bool LanguagesAreSafe() {
  const char* languages = std::getenv("LANGUAGE");
  return languages == nullptr || SafeLanguages(languages, true) == languages;
}

}  // namespace

void UseUserLocale() {
  // Still one thread here, so the environment may change; gettext reads
  // LANGUAGE at every lookup.
  if (const char* languages = std::getenv("LANGUAGE"); languages != nullptr)
    ::setenv("LANGUAGE", SafeLanguages(languages, false).c_str(), 1);
  std::setlocale(LC_ALL, "");
}

std::string CatalogueFolder() {
#if VAULTPAIR_TEST_SEAMS
  // Development builds read the catalogues of their own build tree.
  if (const char* folder = std::getenv("VAULTPAIR_LOCALEDIR"); folder != nullptr && folder[0] != '\0')
    return folder;
#endif
  const std::string file = OwnFile();
  const std::string folder = file.substr(0, file.rfind('/') == std::string::npos ? 0 : file.rfind('/'));
  // bin/ and libexec/vaultpair/ sit below the prefix that holds share/locale,
  // so a tree installed with any --prefix, or moved, finds its catalogues.
  for (std::string_view below : {VAULTPAIR_INSTALL_BINDIR, VAULTPAIR_INSTALL_PKGLIBEXECDIR}) {
    if (!below.starts_with('/') && EndsWith(folder, below))
      return folder.substr(0, folder.size() - below.size()) + VAULTPAIR_INSTALL_LOCALEDIR;
  }
  return VAULTPAIR_INSTALL_FULL_LOCALEDIR;
}

// A file manager that loads a tool keeps its own environment: with an unsafe
// LANGUAGE there, the texts stay English.

const char* Translate(const char* text) {
  // "" is the catalogue's header, not a text.
  if (text == nullptr || text[0] == '\0') return text;
  if (!LanguagesAreSafe()) return text;
  std::call_once(gBound, Bind);
  const char* translation = ::dgettext(kTextDomain, text);
  return translation == text || FormatFits(text, translation) ? translation : text;
}

const char* TranslatePlural(const char* singular, const char* plural, unsigned long count) {
  const char* english = count == 1 ? singular : plural;
  if (!LanguagesAreSafe()) return english;
  std::call_once(gBound, Bind);
  const char* translation = ::dngettext(kTextDomain, singular, plural, count);
  if (translation == singular || translation == plural) return translation;
  return FormatFits(plural, translation, true) ? translation : english;
}

std::string Format(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  va_list again;
  va_copy(again, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, arguments);
  va_end(arguments);
  std::string text;
  if (length > 0) {
    text.resize(static_cast<size_t>(length));
    std::vsnprintf(text.data(), text.size() + 1, format, again);
  }
  va_end(again);
  return text;
}
