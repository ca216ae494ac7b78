// What "decrypt --help" says. Compiled into the tool itself: the application
// kit refers to it weakly, like the version.
#include "platform/app/LaunchArguments.h"
#include "tools/common/ExitStatusHelp.h"

LaunchHelp ApplicationLaunchHelp() {
  LaunchHelp help;
  help.usage = "FILE...";
  help.needsFile = true;
  help.text =
      "Asks for the passphrase and turns the CipherSaber-1 container FILE back into the\n"
      "original next to it: FILE without its last extension (letter.txt.cs1 gives\n"
      "letter.txt), or FILE.decrypted when it has none. FILE is a path or a file:// URI.\n"
      "Several files are asked for once and done together. The window's check box moves\n"
      "each FILE to the Trash once its output is complete. A wrong passphrase gives the wrong bytes; when "
      "they look random,\n"
      "FILE is kept and a warning says the passphrase was probably wrong.\n"
      "Warning: CipherSaber-1 is RC4, a broken cipher, without an integrity check.\n"
      "\n"
      "The window opens on $DISPLAY, or in the terminal without one;\n"
      "VAULTPAIR_WINDOW_SYSTEM=fltk|terminal|none chooses.\n";
  help.epilogue = kExitStatusHelp;
  return help;
}
