/*
 * Builds what the encrypt tool says about itself: the options from its job table, the prose and
 * the exit statuses from translated pieces, and examples whose commands stay untranslated.
 */
#include "tools/encrypt/LaunchHelp.h"

#include <string>

#include "platform/support/Translation.h"
#include "tools/common/ApplicationVersion.h"
#include "tools/common/CommandLine.h"
#include "tools/common/ExitStatusHelp.h"
#include "tools/encrypt/Encrypt.h"

// Translates while it builds, so the locale must be set before the call; main() does so before it
// constructs ToolApplication, whose constructor calls this through the job table.
LaunchHelp EncryptLaunchHelp() {
  LaunchHelp help;
  help.version = ApplicationVersionFromResources;
  help.usage = "[OPTION]... FILE...";
  help.needsFile = true;
  // The same table drives the jobs, so the help is built for the tool that runs.
  help.options = CommandLineOptions(kEncryptJob);
  // TRANSLATORS: keep the lines under 80 columns; FILE, the options and the names stay as they are.
  help.text =
      std::string(_("Asks for a passphrase and writes FILE.cs1, a CipherSaber-1 container, next to FILE.\n"
                    "FILE is a path or a file:// URI. The window's check box moves FILE to the Trash\n"
                    "once FILE.cs1 is complete. With --passphrase-fd or --passphrase-file nothing is\n"
                    "asked, and FILE stays unless --trash says otherwise.\n"
                    "Warning: CipherSaber-1 is RC4, a broken cipher, without an integrity check.\n")) +
      _("Several FILEs are one selection: one question for all, each output next to its\n"
        "file, and one summary when something needs saying.\n") +
      _("A folder is written as FOLDER.tar.cs1: a tar of it, its links kept as links.\n") + "\n" +
      WindowHelp();
  // Starts from a std::string so that each + after it joins text. The shared exit status text goes
  // in unchanged. In the last example standard input carries the tar stream, so the passphrase
  // needs a descriptor of its own, 3.
  help.epilogue = std::string(_(kExitStatusHelp)) + _(kSelectionStatusHelp) + "\n" + _("Examples:") +
                  "\n"
                  "  encrypt report.txt                      " +
                  _("ask, write report.txt.cs1") +
                  "\n"
                  "  encrypt --batch --passphrase-file ~/.vault-pass -o /backup/db.cs1 db.dump\n"
                  "  for f in ~/notes/*.txt; do\n"
                  "    encrypt --batch --passphrase-file ~/.vault-pass \"$f\" || echo \"failed: $f\"\n"
                  "  done\n"
                  "  tar cz ~/papers | encrypt --batch --passphrase-fd 3 - 3<~/.vault-pass |\n"
                  "    ssh backup 'cat > papers.tar.gz.cs1'\n";
  return help;
}
