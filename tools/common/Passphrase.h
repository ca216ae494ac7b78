// The passphrase copy that the passphrase window hands out.
#pragma once

// Overwrites every byte before the terminating zero with a space, with stores
// the compiler may not drop, so the copy holds only spaces when it is released.
void BlankPassphrase(char* passphrase);

// Blanks the copy and releases it (array delete). Null is fine.
void ReleasePassphrase(char* passphrase);

// A copy of the passphrase in a new char[], for one more job; release it the
// same way. Null for null.
char* CopyPassphrase(const char* passphrase);
