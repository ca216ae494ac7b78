#include "platform/app/LaunchArguments.h"
#include "platform/support/Translation.h"

#include <fcntl.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "platform/support/FileUri.h"
#include "platform/support/TerminalText.h"

namespace {

std::mutex gLaunchLock;
std::optional<std::vector<std::string>> gOverride;
bool gTaken = false;

// Removes ".", empty components and resolves ".." lexically; path is absolute.
std::string NormaliseLexically(const std::string& path) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= path.size()) {
    size_t slash = path.find('/', i);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(i, slash - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = slash + 1;
  }
  std::string out;
  for (const auto& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
}

std::string RealOrLexical(const std::string& absolute) {
  char resolved[PATH_MAX];
  if (::realpath(absolute.c_str(), resolved) != nullptr) return resolved;
  return NormaliseLexically(absolute);
}

}  // namespace

std::optional<std::string> PathFromArgument(std::string_view argument) {
  return LocalPathFromArgument(argument);
}

entry_ref EntryRefFromPath(const std::string& path, const std::string& cwd) {
  std::string absolute = path.starts_with('/') ? path : cwd + "/" + path;
  // The last component, ignoring trailing slashes.
  size_t end = absolute.find_last_not_of('/');
  if (end == std::string::npos) return entry_ref("/", ".");  // the root itself
  absolute.erase(end + 1);
  size_t slash = absolute.rfind('/');
  std::string leaf = absolute.substr(slash + 1);
  std::string folder = slash == 0 ? "/" : absolute.substr(0, slash);
  if (leaf == "." || leaf == "..") {
    // Names a directory through a relative step: resolve it as a whole.
    std::string whole = RealOrLexical(absolute);
    if (whole == "/") return entry_ref("/", ".");
    size_t cut = whole.rfind('/');
    return entry_ref(cut == 0 ? "/" : whole.substr(0, cut), whole.substr(cut + 1));
  }
  return entry_ref(RealOrLexical(folder), leaf);
}

namespace {

const LaunchOption* FindLong(const std::vector<LaunchOption>& options, std::string_view name) {
  for (const auto& option : options)
    if (option.name == name) return &option;
  return nullptr;
}

const LaunchOption* FindLetter(const std::vector<LaunchOption>& options, char letter) {
  for (const auto& option : options)
    if (option.letter != 0 && option.letter == letter) return &option;
  return nullptr;
}

LaunchRequest BadUsage(LaunchRequest request, std::string problem) {
  request.action = LaunchRequest::Action::kBadUsage;
  request.problems.push_back(std::move(problem));
  return request;
}

}  // namespace

LaunchRequest ParseLaunchArguments(const std::vector<std::string>& arguments, const std::string& cwd,
                                   const std::vector<LaunchOption>& options) {
  LaunchRequest request;
  bool optionsEnded = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "-") {
      if (request.standardInput) return BadUsage(std::move(request), _("'-' (standard input) given twice"));
      request.standardInput = true;
      continue;
    }
    if (!optionsEnded && argument.starts_with('-')) {
      if (argument == "--") {
        optionsEnded = true;
        continue;
      }
      if (argument == "--help" || argument == "-h") {
        request.action = LaunchRequest::Action::kHelp;
        return request;
      }
      if (argument == "--version") {
        request.action = LaunchRequest::Action::kVersion;
        return request;
      }
      const LaunchOption* option = nullptr;
      std::optional<std::string> attached;  // a value written into the same argument
      if (argument.starts_with("--")) {
        std::string_view body = std::string_view(argument).substr(2);
        size_t equals = body.find('=');
        option = FindLong(options, body.substr(0, equals));
        if (option != nullptr && equals != std::string_view::npos)
          attached = std::string(body.substr(equals + 1));
      } else {
        option = FindLetter(options, argument[1]);
        if (option != nullptr && argument.size() > 2) attached = argument.substr(2);
      }
      if (option == nullptr)
        return BadUsage(std::move(request), Format(_("unknown option '%s'"), argument.c_str()));
      const std::string shown = "--" + option->name;
      if (option->value.empty()) {
        if (attached)
          return BadUsage(std::move(request), Format(_("option '%s' takes no value"), shown.c_str()));
        request.options.emplace_back(option->name, "");
        continue;
      }
      if (!attached) {
        if (i + 1 == arguments.size())
          return BadUsage(std::move(request),
                          Format(_("option '%s' needs a value (%s)"), shown.c_str(), option->value.c_str()));
        attached = arguments[++i];
      }
      request.options.emplace_back(option->name, std::move(*attached));
      continue;
    }
    auto path = PathFromArgument(argument);
    if (!path) {
      request.problems.push_back(Format(_("'%s' is not a local file; ignored"), argument.c_str()));
      continue;
    }
    request.refs.push_back(EntryRefFromPath(*path, cwd));
  }
  return request;
}

std::optional<std::string> LastOptionValue(const LaunchRequest& request, std::string_view name) {
  std::optional<std::string> value;
  for (const auto& [given, text] : request.options)
    if (given == name) value = text;
  return value;
}

size_t OptionCount(const LaunchRequest& request, std::string_view name) {
  size_t count = 0;
  for (const auto& option : request.options) count += option.first == name;
  return count;
}

std::string FormatUsageLine(const LaunchHelp& help, const std::string& programName) {
  return Format(_("Usage: %s %s"), programName.c_str(), help.usage.c_str()) + "\n";
}

namespace {

size_t FirstCharacterLength(std::string_view text) {
  if (text.empty()) return 0;
  const auto lead = static_cast<unsigned char>(text[0]);
  return std::min<size_t>(text.size(), lead < 0xc0 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4);
}

// A block of --help text as written, each line that fits kept as it is. A
// line wider than `columns` is broken, its continuation indented under its
// text: under the text after a term such as "  0      ", else under its
// start. In prose (a line at the margin, or a term's text) the part that
// did not fit joins the next line of the same paragraph, which is then
// fitted in turn; an example's line is only broken.
std::string FitToColumns(const std::string& block, size_t columns) {
  auto leading = [](const std::string& line) {
    const size_t first = line.find_first_not_of(' ');
    return first == std::string::npos ? line.size() : first;
  };
  // Where the text after a term starts ("  0      done" gives 9), or npos.
  auto termText = [&](const std::string& line) {
    const size_t first = leading(line);
    const size_t gap = line.find("  ", first);
    if (gap == std::string::npos || line.find(' ', first) != gap) return std::string::npos;
    return line.find_first_not_of(' ', gap);
  };
  auto wide = [](std::string_view character) { return CellsOf(character) > 1; };

  std::vector<std::string> lines;
  for (size_t start = 0; start <= block.size();) {
    size_t end = block.find('\n', start);
    if (end == std::string::npos) end = block.size();
    lines.push_back(block.substr(start, end - start));
    start = end + 1;
  }
  const bool endsWithNewline = !block.empty() && block.back() == '\n';
  if (endsWithNewline) lines.pop_back();

  std::string out;
  size_t termIndent = std::string::npos;  // that of the last term, while its text goes on
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string line = lines[i];
    if (termText(line) != std::string::npos)
      termIndent = termText(line);
    else if (leading(line) != termIndent)
      termIndent = std::string::npos;
    if (CellsOf(line) <= columns) {
      out += line + "\n";
      continue;
    }
    const size_t term = termText(line);
    const size_t prefix = term != std::string::npos ? term : leading(line);
    const size_t indent = CellsOf(line.substr(0, prefix));
    const std::string text = line.substr(prefix);
    const auto wrapped = WrapToCells(text, std::max<size_t>(columns > indent ? columns - indent : 0, 20));
    out += line.substr(0, prefix) + wrapped.front() + "\n";
    std::string rest = text.substr(std::min(wrapped.front().size(), text.size()));
    rest.erase(0,
               rest.find_first_not_of(' ') == std::string::npos ? rest.size() : rest.find_first_not_of(' '));
    if (rest.empty()) continue;
    const bool prose = prefix == 0 || term != std::string::npos || prefix == termIndent;
    const bool joins = prose && i + 1 < lines.size() && !lines[i + 1].empty() &&
                       leading(lines[i + 1]) == prefix && termText(lines[i + 1]) == std::string::npos;
    if (joins) {
      // The rest goes before the next line's text, with a space unless
      // either side is CJK, which has none between words.
      const std::string next = lines[i + 1].substr(prefix);
      const bool tight = wide(std::string_view(rest).substr(rest.size() - LastUtf8CharacterLength(rest))) ||
                         wide(std::string_view(next).substr(0, FirstCharacterLength(next)));
      lines[i + 1] = std::string(indent, ' ') + rest + (tight ? "" : " ") + next;
      continue;
    }
    for (const auto& piece : WrapToCells(rest, std::max<size_t>(columns > indent ? columns - indent : 0, 20)))
      out += std::string(indent, ' ') + piece + "\n";
  }
  if (!endsWithNewline && !out.empty()) out.pop_back();
  return out;
}

}  // namespace

std::string FormatLaunchHelp(const LaunchHelp& help, const std::string& programName, size_t columns) {
  std::vector<std::pair<std::string, std::string>> rows;
  for (const auto& option : help.options) {
    std::string left = option.letter != 0 ? std::string("-") + option.letter + ", " : "    ";
    left += "--" + option.name;
    if (!option.value.empty()) left += " " + option.value;
    rows.emplace_back(std::move(left), _(option.help.c_str()));
  }
  rows.emplace_back("    --help", _("show this help and exit"));
  rows.emplace_back("    --version", _("show the version and exit"));
  size_t width = 0;
  for (const auto& row : rows) width = std::max(width, CellsOf(row.first));
  // The descriptions in one column, wrapped by the cells they take (a CJK
  // character takes two); on a very narrow terminal they keep some room.
  // On a terminal too narrow for both columns, each description goes below its option.
  const size_t column = 2 + width + 2;
  const bool below = columns < column + 20;
  const size_t indent = below ? 8 : column;
  const size_t room = std::max<size_t>(columns > indent ? columns - indent : 0, 20);
  std::string out =
      FormatUsageLine(help, programName) + FitToColumns(help.text, columns) + "\n" + _("Options:") + "\n";
  for (const auto& [left, right] : rows) {
    const auto lines = WrapToCells(right, room);
    if (below)
      out += "  " + left + "\n" + std::string(indent, ' ') + lines.front() + "\n";
    else
      out += "  " + left + std::string(column - 2 - CellsOf(left), ' ') + lines.front() + "\n";
    for (size_t i = 1; i < lines.size(); ++i) out += std::string(indent, ' ') + lines[i] + "\n";
  }
  if (!help.epilogue.empty()) out += "\n" + FitToColumns(help.epilogue, columns);
  return out;
}

std::vector<int> OpenDescriptors() {
  std::vector<int> open;
  // A listing that fails part way (the range-for's increment would throw)
  // gives what it had: nothing known is nothing refused.
  std::error_code error;
  for (std::filesystem::directory_iterator entry("/proc/self/fd", error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    open.push_back(std::atoi(name.c_str()));
  }
  std::sort(open.begin(), open.end());
  // The listing's own descriptor was open only while it was read.
  std::vector<int> still;
  for (int fd : open)
    if (::fcntl(fd, F_GETFD) >= 0) still.push_back(fd);
  return still;
}

std::vector<std::string> ReadProcessArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  size_t i = 0;
  while (i < all.size()) {
    size_t zero = all.find('\0', i);
    if (zero == std::string::npos) zero = all.size();
    arguments.push_back(all.substr(i, zero - i));
    i = zero + 1;
  }
  return arguments;
}

void UseProgramArguments(int argc, char* const* argv) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc && argv[i] != nullptr; ++i) arguments.emplace_back(argv[i]);
  OverrideLaunchArguments(std::move(arguments));
}

void OverrideLaunchArguments(std::vector<std::string> arguments) {
  std::lock_guard lock(gLaunchLock);
  gOverride = std::move(arguments);
  gTaken = false;
}

bool TakeLaunchArguments(std::vector<std::string>* arguments) {
  std::lock_guard lock(gLaunchLock);
  if (gTaken) return false;
  gTaken = true;
  *arguments = gOverride ? *gOverride : ReadProcessArguments();
  return true;
}
