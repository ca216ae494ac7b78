/*
 * Turns argument strings into a LaunchRequest in one left-to-right pass. Options are matched
 * against the declared list; a file argument becomes a path and then an entry_ref whose folder is
 * resolved on disk. A usage error, --help or --version ends the pass at once, while an argument
 * that names no local file only adds a problem line. The lookups at the end read the finished
 * request, and nothing is kept between calls.
 */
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

// Removes ".", empty components and resolves ".." lexically; path is absolute.
std::string NormaliseLexically(const std::string& path) {
  std::vector<std::string> parts;
  size_t i = 0;
  // The bound is inclusive so that i may stand just past a trailing slash, where substr() gives an
  // empty part that is skipped. "/a/./b/../c" leaves the parts a and c, hence "/a/c".
  while (i <= path.size()) {
    size_t slash = path.find('/', i);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(i, slash - i);
    if (part == "..") {
      // A ".." at the root is dropped, since the root is its own parent: "/../a" gives "/a".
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
  // realpath() fails when a component does not exist; the path is then tidied as text alone, so
  // links in it are not followed.
  if (::realpath(absolute.c_str(), resolved) != nullptr) return resolved;
  return NormaliseLexically(absolute);
}

}  // namespace

std::optional<std::string> PathFromArgument(std::string_view argument) {
  return LocalPathFromArgument(argument);
}

entry_ref EntryRefFromPath(const std::string& path, const std::string& cwd) {
  // An empty path ends up naming cwd itself: "/home/u" + "/" loses its trailing slash below and
  // splits into "/home" and "u".
  std::string absolute = path.starts_with('/') ? path : cwd + "/" + path;
  // The last component, ignoring trailing slashes.
  size_t end = absolute.find_last_not_of('/');
  if (end == std::string::npos) return entry_ref("/", ".");  // the root itself
  absolute.erase(end + 1);
  size_t slash = absolute.rfind('/');
  std::string leaf = absolute.substr(slash + 1);
  // With cwd absolute there is always a slash to find. For "/etc" it is at 0, where the substring
  // would be empty, so the folder is spelled out as "/".
  std::string folder = slash == 0 ? "/" : absolute.substr(0, slash);
  if (leaf == "." || leaf == "..") {
    // Names a directory through a relative step: resolve it as a whole.
    std::string whole = RealOrLexical(absolute);
    if (whole == "/") return entry_ref("/", ".");
    size_t cut = whole.rfind('/');
    return entry_ref(cut == 0 ? "/" : whole.substr(0, cut), whole.substr(cut + 1));
  }
  // Only the folder is resolved, so the file itself need not exist.
  return entry_ref(RealOrLexical(folder), leaf);
}

namespace {

const LaunchOption* FindLong(const std::vector<LaunchOption>& options, std::string_view name) {
  for (const auto& option : options)
    if (option.name == name) return &option;
  return nullptr;
}

// Letter 0 marks an option without a short form and is never matched.
const LaunchOption* FindLetter(const std::vector<LaunchOption>& options, char letter) {
  for (const auto& option : options)
    if (option.letter != 0 && option.letter == letter) return &option;
  return nullptr;
}

// The request comes back with the refs and options gathered before the error.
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
    // Tested before optionsEnded, so "-" means standard input after "--" too.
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
        // Without "=", equals is npos and substr() takes the whole body. "--output=a=b" splits at
        // the first "=", giving the value "a=b".
        option = FindLong(options, body.substr(0, equals));
        if (option != nullptr && equals != std::string_view::npos)
          attached = std::string(body.substr(equals + 1));
      } else {
        // argument[1] exists because a lone "-" was handled above. Letters are not bundled:
        // whatever follows the first one is its value.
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
        // The next argument is taken whatever it looks like, so in "--output --help" the value is
        // "--help". "--output=" does not come here: its empty value counts as given.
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
  // The action is still kRun here even when problems were noted.
  return request;
}

// Later entries overwrite earlier ones. An option that takes no value yields an empty string,
// which still differs from nullopt.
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
