// The texts of the passphrase window that differ between the tools. Encrypt
// asks twice, since a typo there makes the file unrecoverable; decrypt once.
#pragma once

#include "platform/support/Translation.h"

struct PasswordTexts {
  const char* prompt;      // the entry's label
  const char* trashLabel;  // the check box's label
  // The label of a second entry that must repeat the first; null: one entry.
  const char* repeatPrompt = nullptr;
};

// In English; the window shows them translated.
inline constexpr PasswordTexts kEncryptPasswordTexts{N_("Enter passphrase for encryption:"),
                                                     N_("Move Original File to Trash After Encryption"),
                                                     N_("Repeat passphrase:")};
inline constexpr PasswordTexts kDecryptPasswordTexts{
    N_("Enter passphrase for decryption:"), N_("Move Encrypted File to Trash After Decryption"), nullptr};

// Said in the window when the two entries differ.
inline constexpr const char* kPassphrasesDifferText = N_("The passphrases do not match.");
// Said in the window when the passphrase is longer than the key has room
// for; %d is the number of bytes it may have.
inline constexpr const char* kPassphraseTooLongText =
    N_("The passphrase is too long: it may have at most %d bytes.");
