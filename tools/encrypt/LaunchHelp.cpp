#include "tools/encrypt/LaunchHelp.h"

#include <string>

#include "tools/common/ApplicationVersion.h"
#include "tools/common/CommandLine.h"
#include "tools/common/ExitStatusHelp.h"

LaunchHelp EncryptLaunchHelp() {
  LaunchHelp help;
  help.version = ApplicationVersionFromResources;
  help.usage = "[OPTION]... FILE...";
  help.needsFile = true;
  help.options = CommandLineOptions(/*decrypt=*/false);
  help.text =
      "Asks for a passphrase and writes FILE.cs1, a CipherSaber-1 container, next to FILE.\n"
      "FILE is a path or a file:// URI. The window's check box moves FILE to the Trash\n"
      "once FILE.cs1 is complete. With --passphrase-fd or --passphrase-file nothing is\n"
      "asked, and FILE stays unless --trash says otherwise.\n"
      "Warning: CipherSaber-1 is RC4, a broken cipher, without an integrity check.\n"
      "\n"
      "The window opens on $DISPLAY, or in the terminal without one;\n"
      "VAULTPAIR_WINDOW_SYSTEM=fltk|terminal|none chooses. A passphrase is never\n"
      "taken from an argument or the environment: other users can read both.\n";
  help.epilogue = std::string(kExitStatusHelp) +
                  "\n"
                  "Examples:\n"
                  "  encrypt report.txt                      ask, write report.txt.cs1\n"
                  "  encrypt --batch --passphrase-file ~/.vault-pass -o /backup/db.cs1 db.dump\n"
                  "  for f in ~/notes/*.txt; do\n"
                  "    encrypt --batch --passphrase-file ~/.vault-pass \"$f\" || break\n"
                  "  done\n";
  return help;
}
