/*
 * Turns the dialog's state into either a heap copy the caller owns or null.
 */
#include "passphrase/PasswordResult.h"

#include <cstring>

char* PasswordResult(bool accepted, const char* text, int32_t trashValue, bool* trash) {
  if (!accepted || text == nullptr || text[0] == '\0') {
    if (trash != nullptr) *trash = false;
    return nullptr;
  }
  if (trash != nullptr) *trash = trashValue != 0;
  size_t length = std::strlen(text);
  char* copy = new char[length + 1];
  // The extra byte copies the terminator too.
  std::memcpy(copy, text, length + 1);
  return copy;
}
