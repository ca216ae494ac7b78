// The two texts of the passphrase window that differ between the tools.
#pragma once

struct PasswordTexts {
  const char* prompt;      // the entry's label
  const char* trashLabel;  // the check box's label
};

inline constexpr PasswordTexts kEncryptPasswordTexts{"Enter passphrase for encryption:",
                                                     "Move Original File to Trash After Encryption"};
inline constexpr PasswordTexts kDecryptPasswordTexts{"Enter passphrase for decryption:",
                                                     "Move Encrypted File to Trash After Decryption"};

// Each program defines this once, to the pair of its tool:
//   const PasswordTexts kPasswordTexts = kEncryptPasswordTexts;
// A program that forgets does not link.
extern const PasswordTexts kPasswordTexts;
