// These tests build the window with the encrypt tool's texts: it asks twice.
#include "passphrase/PasswordTexts.h"

const PasswordTexts kPasswordTexts = kEncryptPasswordTexts;
