// The texts a person reads, in the user's language.
//
// Every such text is written in English in the source, wrapped in _() where it
// is used or N_() where it is only listed (a table of texts, translated where
// it is shown), and P_() when it counts something (NP_() in a table,
// PluralText.h). The English text is the
// message id: in the C locale, or where no catalogue has it, it stays as it
// is. All of them belong to the one text domain "vaultpair", looked up with
// dgettext so that a tool loaded into a file manager never changes the host's
// own domain.
//
// A text with several values takes printf's numbered forms ("%1$s ... %2$s")
// when a translation may want them in another order; Format() fills them in.
#pragma once

#include <string>

inline constexpr const char* kTextDomain = "vaultpair";

// Takes the user's locale from the environment (LANG, LC_ALL, LANGUAGE), as a
// program does once at its start; the launch of the first BApplication calls it.
void UseUserLocale();

// The translation of text, or text itself; never null for a non-null text.
// The result lives as long as the process.
const char* Translate(const char* text);
// The form of singular or plural that fits count in the user's language.
const char* TranslatePlural(const char* singular, const char* plural, unsigned long count);

// printf into a std::string, numbered forms included.
[[gnu::format(printf, 1, 2)]] std::string Format(const char* format, ...);

// The folder the catalogues are read from: <prefix>/share/locale next to the
// installed tool file.
std::string CatalogueFolder();

#define _(text) Translate(text)
#define N_(text) text
#define P_(singular, plural, count) TranslatePlural(singular, plural, count)
