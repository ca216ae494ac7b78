#include "tools/decrypt/LaunchHelp.h"

#include <string>

#include "tools/common/ApplicationVersion.h"
#include "tools/common/CommandLine.h"
#include "tools/common/ExitStatusHelp.h"

LaunchHelp DecryptLaunchHelp() {
  LaunchHelp help;
  help.version = ApplicationVersionFromResources;
  help.usage = "[OPTION]... FILE...";
  help.needsFile = true;
  help.options = CommandLineOptions(/*decrypt=*/true);
  help.text =
      "Asks for the passphrase and turns the CipherSaber-1 container FILE back into the\n"
      "original next to it: FILE without its last extension (letter.txt.cs1 gives\n"
      "letter.txt), or FILE.decrypted when it has none. FILE is a path or a file:// URI.\n"
      "The window's check box moves FILE to the Trash once the output is complete.\n"
      "With --passphrase-fd or --passphrase-file nothing is asked, and FILE stays unless\n"
      "--trash says otherwise. A wrong passphrase gives the wrong bytes; when they look\n"
      "random, FILE is kept and a warning says the passphrase was probably wrong.\n"
      "Warning: CipherSaber-1 is RC4, a broken cipher, without an integrity check.\n"
      "\n"
      "The window opens on $DISPLAY, or in the terminal without one;\n"
      "VAULTPAIR_WINDOW_SYSTEM=fltk|terminal|none chooses. A passphrase is never\n"
      "taken from an argument or the environment: other users can read both.\n";
  help.epilogue = std::string(kExitStatusHelp) +
                  "\n"
                  "Examples:\n"
                  "  decrypt report.txt.cs1                  ask, write report.txt\n"
                  "  decrypt --batch --passphrase-file ~/.vault-pass -o /tmp/db.dump /backup/db.cs1\n"
                  "  for f in /backup/*.cs1; do\n"
                  "    decrypt --batch --passphrase-file ~/.vault-pass \"$f\" || break\n"
                  "  done\n";
  return help;
}
