// The tests build the window with the decrypt tool's texts.
#include "passphrase/PasswordTexts.h"

const PasswordTexts kPasswordTexts = kDecryptPasswordTexts;
