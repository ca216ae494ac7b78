/*
 * Builds what the decrypt tool says about itself. The options come from its job table, the prose
 * from pieces translated one by one, and the exit status text gets one more entry before it goes
 * into the epilogue.
 */
#include "tools/decrypt/LaunchHelp.h"

#include <string>

#include "platform/support/Translation.h"
#include "tools/common/ApplicationVersion.h"
#include "tools/common/CommandLine.h"
#include "tools/common/ExitStatusHelp.h"
#include "tools/decrypt/Decrypt.h"

LaunchHelp DecryptLaunchHelp() {
  LaunchHelp help;
  // The function is stored, not called, so building the help does not fetch the version.
  help.version = ApplicationVersionFromResources;
  help.usage = "[OPTION]... FILE...";
  help.needsFile = true;
  help.options = CommandLineOptions(kDecryptJob);
  // TRANSLATORS: keep the lines under 80 columns; FILE, the options and the names stay as they are.
  help.text =
      std::string(_("Asks for the passphrase and turns the CipherSaber-1 container FILE back into the\n"
                    "original next to it: FILE without its last extension (letter.txt.cs1 gives\n"
                    "letter.txt), or FILE.decrypted when it has none. FILE is a path or a file:// URI.\n"
                    "The window's check box moves FILE to the Trash once the output is complete.\n"
                    "With --passphrase-fd or --passphrase-file nothing is asked, and FILE stays unless\n"
                    "--trash says otherwise. A wrong passphrase gives the wrong bytes; when they look\n"
                    "random, FILE is kept and a warning says the passphrase was probably wrong.\n"
                    "Warning: CipherSaber-1 is RC4, a broken cipher, without an integrity check.\n")) +
      _("Several FILEs are one selection: one question for all, each output next to its\n"
        "file, and one summary when something needs saying.\n") +
      _("A folder's container NAME.tar.cs1 gives back the folder NAME next to it, put in\n"
        "place only once whole; an entry that would lead out of it fails the run.\n"
        "--no-unpack (or -o) writes the archive NAME.tar itself.\n") +
      "\n" + WindowHelp();
  std::string statuses = _(kExitStatusHelp);
  // Finds the place for the entry on status 4, just before the one for 128+N. The search runs in
  // the translated text, so a translation must keep these characters, both leading spaces
  // included, for it to match.
  size_t at = statuses.find("  128+N");
  // Inserting at npos would throw std::out_of_range, so without a match the entry goes to the end.
  statuses.insert(at == std::string::npos ? statuses.size() : at,
                  _("  4      nobody could be asked again, and the passphrase looked wrong:\n"
                    "         nothing was changed (--force writes the output anyway)\n"));
  // Uses statuses with its new entry in place. The commands are plain literals between translated
  // remarks, so they read the same in every language. In the last example "-" takes the container
  // from standard input, which is why the passphrase comes through descriptor 3.
  help.epilogue = statuses + _(kSelectionStatusHelp) + "\n" + _("Examples:") +
                  "\n"
                  "  decrypt report.txt.cs1                  " +
                  _("ask, write report.txt") +
                  "\n"
                  "  decrypt --batch --passphrase-file ~/.vault-pass -o /tmp/db.dump /backup/db.cs1\n"
                  "  for f in /backup/*.cs1; do\n"
                  "    decrypt --batch --passphrase-file ~/.vault-pass \"$f\" || echo \"failed: $f\"\n"
                  "  done\n"
                  "  ssh backup 'cat papers.tar.gz.cs1' |\n"
                  "    decrypt --batch --passphrase-fd 3 - 3<~/.vault-pass | tar xz\n";
  return help;
}
