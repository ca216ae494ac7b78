/*
 * Declares the options a launch may carry and turns the parsed launch into JobOptions. Reading
 * stops at the first problem and returns its text for the user; nullopt means the launch is
 * accepted. Fields are filled along the way, so after a refusal *options may be partly set. The
 * order matters: the batch check needs the passphrase source, and the last checks on --trash need
 * the output already stored.
 */
#include "tools/common/CommandLine.h"

#include "platform/support/Translation.h"

#include <charconv>
#include <climits>

namespace {

// The help text and the error message for --rounds spell this limit out, so they must change along
// with it.
constexpr uint32_t kMaxRounds = 1000;

// A whole decimal number in [low, high], or nullopt.
std::optional<long> NumberIn(const std::string& text, long low, long high) {
  // The whole text must be used up: "12x" stops at the x and is refused, as are an empty text and
  // one with a leading space or plus sign. "-1" parses, then fails the range check when low is 0
  // or 1.
  long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
    return std::nullopt;
  return value;
}

bool Given(const LaunchRequest& launch, const char* name) { return OptionCount(launch, name) > 0; }

// Returns a problem, or nullopt. With neither option given, options->passphrase stays as the
// caller left it, which the --batch check then examines.
std::optional<std::string> ReadPassphraseSource(const LaunchRequest& launch, JobOptions* options) {
  auto fd = LastOptionValue(launch, "passphrase-fd");
  auto file = LastOptionValue(launch, "passphrase-file");
  if (fd && file) return _("--passphrase-fd and --passphrase-file: give one source of the passphrase");
  if (fd) {
    auto number = NumberIn(*fd, 0, INT_MAX);
    if (!number)
      return Format(_("--passphrase-fd takes the number of an open descriptor, not '%s'"), fd->c_str());
    if (*number == 0 && launch.standardInput)
      return _(
          "standard input cannot carry both the passphrase and the data: give the passphrase on "
          "another descriptor or in a file");
    options->passphrase.kind = PassphraseSource::Kind::kDescriptor;
    // The cast loses nothing, since NumberIn capped the value at INT_MAX.
    options->passphrase.descriptor = static_cast<int>(*number);
  }
  if (file) {
    if (file->empty()) return _("--passphrase-file needs the name of a file");
    options->passphrase.kind = PassphraseSource::Kind::kFile;
    options->passphrase.path = *file;
  }
  return std::nullopt;
}

}  // namespace

std::vector<LaunchOption> CommandLineOptions(const JobKind& kind) {
  std::vector<LaunchOption> options = {
      {.name = "passphrase-fd",
       .letter = 0,
       .value = "N",
       .help = N_("read the passphrase from descriptor N")},
      {.name = "passphrase-file",
       .letter = 0,
       .value = "FILE",
       .help = N_("read the passphrase from the first line of FILE")},
      {.name = "batch", .letter = 0, .value = "", .help = N_("ask nobody; needs a passphrase option")},
      {.name = "output",
       .letter = 'o',
       .value = "FILE",
       .help = N_("write the output to FILE ('-': standard output)")},
      {.name = "replace",
       .letter = 0,
       .value = "",
       .help = N_("replace an existing output instead of moving it to the Trash")},
      {.name = "keep", .letter = 0, .value = "", .help = N_("keep the input, whatever the box says")},
      {.name = "trash", .letter = 0, .value = "", .help = N_("move the input to the Trash once done")},
      {.name = "rounds", .letter = 0, .value = "N", .help = N_("run the key schedule N times (1 to 1000)")},
  };
  // These two options are offered only to a kind that takes its IV from the container.
  if (kind.ivSource == IvSource::kTakenFromContainer) {
    options.push_back({.name = "force",
                       .letter = 0,
                       .value = "",
                       .help = N_("write even when the passphrase looks wrong")});
    options.push_back({.name = "no-unpack",
                       .letter = 0,
                       .value = "",
                       .help = N_("write a folder's archive NAME.tar instead of restoring the folder")});
  }
  return options;
}

std::optional<std::string> ReadCommandLine(const LaunchRequest& launch, JobOptions* options) {
  if (auto problem = ReadPassphraseSource(launch, options)) return problem;

  options->batch = Given(launch, "batch");
  if (options->batch && options->passphrase.Asks())
    return _("--batch asks nobody: give the passphrase with --passphrase-fd or --passphrase-file");

  // An explicit --trash wins over the batch default: "--batch --trash" gives kTrash, "--batch"
  // alone kKeep, and none of the three kRemembered.
  const bool keep = Given(launch, "keep"), trash = Given(launch, "trash");
  if (keep && trash) return _("--keep and --trash: choose one");
  // A script moves nothing to the Trash unless it asks to.
  options->trash = trash                    ? TrashChoice::kTrash
                   : keep || options->batch ? TrashChoice::kKeep
                                            : TrashChoice::kRemembered;

  if (auto rounds = LastOptionValue(launch, "rounds")) {
    auto number = NumberIn(*rounds, 1, kMaxRounds);
    if (!number) return Format(_("--rounds takes a number from 1 to 1000, not '%s'"), rounds->c_str());
    options->rounds = static_cast<uint32_t>(*number);
  }
  options->force = Given(launch, "force");
  options->replace = Given(launch, "replace");
  options->unpack = !Given(launch, "no-unpack");

  // Standard input counts as one input, so "-" beside a single file makes two and is refused just
  // below.
  const size_t inputs = launch.refs.size() + (launch.standardInput ? 1 : 0);
  if (launch.standardInput && inputs > 1)
    return _("'-' (standard input) is one input of its own: it cannot be given with files");
  if (auto output = LastOptionValue(launch, "output")) {
    if (output->empty()) return _("-o needs the name of the output file, or '-' for standard output");
    if (inputs > 1)
      return Format(P_("-o names one output, but %zu file was given",
                       "-o names one output, but %zu files were given", inputs),
                    inputs);
    std::string folder, name;
    // Only the form of the path is checked here, so "/" stands in for the working folder and both
    // results are dropped. "-" skips the check because it names no file.
    if (*output != "-" && !SplitOutputPath(*output, "/", &folder, &name))
      return Format(_("-o '%s' names a folder; name the output file in it"), output->c_str());
    options->output = *output;
  }
  // Must follow the storing of options->output, which WritesStandardOutput reads.
  if (trash && WritesStandardOutput(launch, *options))
    return _("--trash: the output goes to standard output, where it cannot be checked; the input is kept");
  // Reached only when -o names a file: without it, standard input implies standard output, and the
  // check above has already refused.
  if (trash && launch.standardInput) return _("--trash: standard input cannot go to the Trash");
  return std::nullopt;
}

bool WritesStandardOutput(const LaunchRequest& launch, const JobOptions& options) {
  // An empty output means that -o was not given; only a standard input launch then defaults to
  // standard output.
  return options.output == "-" || (launch.standardInput && options.output.empty());
}

// With cwd "/w", "out/a.tar" gives folder "/w/out" and name "a.tar", and plain "a.tar" gives
// folder "/w". No disk is consulted, so an existing folder named without a trailing slash is
// accepted.
bool SplitOutputPath(const std::string& path, const std::string& cwd, std::string* folder,
                     std::string* name) {
  if (path.empty() || path.back() == '/') return false;
  size_t slash = path.rfind('/');
  *name = slash == std::string::npos ? path : path.substr(slash + 1);
  // By now *name has been overwritten, so callers must not use the results after false.
  if (*name == "." || *name == "..") return false;
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash);
  // For "/a" the part before the slash is empty, and the folder has to be "/" rather than an empty
  // string.
  if (path.starts_with('/'))
    *folder = dir.empty() ? "/" : dir;
  else
    *folder = dir.empty() ? cwd : cwd + "/" + dir;
  return true;
}
