/*
 * Settles refusals first, so only an accepted, non-empty text is measured and handed to the
 * buffer.
 */
#include "passphrase/PasswordResult.h"

#include <cstring>

SecretBuffer PasswordResult(bool accepted, const char* text, int32_t trashValue, bool* trash) {
  if (!accepted || text == nullptr || text[0] == '\0') {
    if (trash != nullptr) *trash = false;
    return {};
  }
  if (trash != nullptr) *trash = trashValue != 0;
  // The terminating null is not counted: "abc" gives 3.
  const size_t length = std::strlen(text);
  SecretBuffer passphrase(length);
  passphrase.Assign({text, length});
  return passphrase;
}
