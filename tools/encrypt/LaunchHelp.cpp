#include "tools/encrypt/LaunchHelp.h"

#include "tools/common/ApplicationVersion.h"
#include "tools/common/ExitStatusHelp.h"

LaunchHelp EncryptLaunchHelp() {
  LaunchHelp help;
  help.version = ApplicationVersionFromResources;
  help.usage = "FILE";
  help.needsFile = true;
  help.text =
      "Asks for a passphrase and writes FILE.cs1, a CipherSaber-1 container, next to FILE.\n"
      "FILE is a path or a file:// URI; one file per run. The window's check box moves\n"
      "FILE to the Trash once FILE.cs1 is complete.\n"
      "Warning: CipherSaber-1 is RC4, a broken cipher, without an integrity check.\n"
      "\n"
      "The window opens on $DISPLAY, or in the terminal without one;\n"
      "VAULTPAIR_WINDOW_SYSTEM=fltk|terminal|none chooses.\n";
  help.epilogue = kExitStatusHelp;
  return help;
}
