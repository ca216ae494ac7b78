// A text that counts something, listed in a table with NP_() the way N_()
// lists a plain text, and translated for its count where it is shown.
#pragma once

#include "platform/support/Translation.h"

struct PluralText {
  const char* singular;
  const char* plural;
};

#define NP_(singular, plural) \
  PluralText { singular, plural }

// The form that fits count in the user's language.
inline const char* TranslatePlural(const PluralText& text, unsigned long count) {
  return TranslatePlural(text.singular, text.plural, count);
}
