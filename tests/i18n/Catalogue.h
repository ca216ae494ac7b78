// A compiled catalogue (.mo) read back: the English texts and their
// translations, as the tools find them. For checking what a tool showed.
#pragma once

#include <string>
#include <vector>

struct CatalogueEntry {
  std::string english;             // the message id; a plural's singular form
  std::string translation;         // the first form of a plural
  std::string plural;              // a plural's English plural form, else ""
  std::vector<std::string> forms;  // a plural's translated forms, else the translation alone
};

// The entries of locale/LANGUAGE/LC_MESSAGES/vaultpair.mo below localeFolder
// (the header left out); empty when it cannot be read.
std::vector<CatalogueEntry> ReadCatalogue(const std::string& localeFolder, const std::string& language);

// The translation of english, or "" when the catalogue lacks it.
std::string TranslationOf(const std::vector<CatalogueEntry>& catalogue, const std::string& english);

// The pieces of English text that leaked into shown: each translated
// message's words between its values (%s, %d ...) and line breaks, of at
// least four letters, found in shown as whole words (a lone word only when
// it is the whole message). A piece that some
// translation in the catalogue also holds (a key name like "Esc", a name
// like "CipherSaber-1") is not a leak.
std::vector<std::string> EnglishLeaks(const std::vector<CatalogueEntry>& catalogue, const std::string& shown);
