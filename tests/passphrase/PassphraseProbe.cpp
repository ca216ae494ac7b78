// A small program that asks for a passphrase the way the tools do, for tests
// that run a real process under a chosen window system. Arguments: "1" to
// preset the trash box; optionally the file's name to show. Prints what
// CreatePasswordWindow() returned.
#include <cstdio>
#include <cstring>

#include "passphrase/PasswordWindow.h"
#include "platform/interface/choice/WindowSystemChoice.h"

int main(int argc, char** argv) {
  UseChosenWindowSystem();
  bool trash = argc > 1 && std::strcmp(argv[1], "1") == 0;
  PassphraseRequest request;
  request.texts = kDecryptPasswordTexts;
  if (argc > 2) request.files.push_back(argv[2]);
  SecretBuffer passphrase = CreatePasswordWindow(request, &trash);
  fPasswordWindow->Lock();
  fPasswordWindow->Quit();
  if (!passphrase.Empty()) {
    std::printf("passphrase '%s' trash %d\n", passphrase.Data(), trash ? 1 : 0);
  } else {
    std::printf("no passphrase trash %d\n", trash ? 1 : 0);
  }
  return 0;
}
