// What "encrypt --help" says. Compiled into the tool itself: the application
// kit refers to it weakly, like the version.
#include "platform/app/LaunchArguments.h"
#include "tools/common/ExitStatusHelp.h"

LaunchHelp ApplicationLaunchHelp() {
  LaunchHelp help;
  help.usage = "FILE...";
  help.needsFile = true;
  help.text =
      "Asks for a passphrase and writes FILE.cs1, a CipherSaber-1 container, next to FILE.\n"
      "FILE is a path or a file:// URI. Several files are asked for once and done\n"
      "together. The window's check box moves each FILE to the Trash once its FILE.cs1\n"
      "is complete.\n"
      "Warning: CipherSaber-1 is RC4, a broken cipher, without an integrity check.\n"
      "\n"
      "The window opens on $DISPLAY, or in the terminal without one;\n"
      "VAULTPAIR_WINDOW_SYSTEM=fltk|terminal|none chooses.\n";
  help.epilogue = kExitStatusHelp;
  return help;
}
