// The texts of the passphrase window that differ between the tools. Encrypt
// asks twice, since a typo there makes the file unrecoverable; decrypt once.
#pragma once

struct PasswordTexts {
  const char* prompt;      // the entry's label
  const char* trashLabel;  // the check box's label
  // The label of a second entry that must repeat the first; null: one entry.
  const char* repeatPrompt = nullptr;
};

inline constexpr PasswordTexts kEncryptPasswordTexts{
    "Enter passphrase for encryption:", "Move Original File to Trash After Encryption", "Repeat passphrase:"};
inline constexpr PasswordTexts kDecryptPasswordTexts{
    "Enter passphrase for decryption:", "Move Encrypted File to Trash After Decryption", nullptr};

// Said in the window when the two entries differ.
inline constexpr const char* kPassphrasesDifferText = "The passphrases do not match.";
// Said in the window when the passphrase is longer than the key has room
// for, followed by the number of bytes it may have and " bytes.".
inline constexpr const char* kPassphraseTooLongText = "The passphrase is too long: it may have at most ";
