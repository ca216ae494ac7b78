/*
 * Turns a file-manager command line into a tool name and the files to run it on. Parse reads the
 * options, makes the items absolute, lets the selection variable replace them, and splits by name
 * for decrypt last, so that the split covers either source. An item with no local path fails the
 * whole parse, even if the variable would have replaced it.
 */
#include "packaging/action/ActionRequest.h"

#include <glib.h>

#include <filesystem>
#include <system_error>

#include "platform/support/FileUri.h"
#include "platform/support/Translation.h"

namespace {

bool NamesAnEntry(const std::string& path) {
  // The link itself is examined, so a dangling symbolic link counts as an entry; a path whose
  // status cannot be read does not.
  std::error_code ignored;
  return std::filesystem::symlink_status(path, ignored).type() != std::filesystem::file_type::not_found &&
         !ignored;
}

std::string Absolute(const std::string& path, const std::string& workingFolder) {
  if (!path.empty() && path.front() == '/') return path;
  // A folder such as "/" already ends in a slash and gets no second one; an empty folder leaves
  // the path relative.
  if (workingFolder.empty() || workingFolder.back() == '/') return workingFolder + path;
  return workingFolder + "/" + path;
}

bool NamedAsContainer(const std::string& path) {
  const auto slash = path.rfind('/');
  const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  // A bare ".cs1" has no name before the suffix and does not count, while "a.cs1" does.
  if (leaf.size() <= 4) return false;
  std::string suffix = leaf.substr(leaf.size() - 4);
  for (auto& c : suffix) c = static_cast<char>(g_ascii_tolower(c));
  return suffix == ".cs1" || suffix == ".cs2";
}

// A path as given (made absolute) or the local path of a file:// URI,
// decoded as the tools' own command line decodes it.
std::optional<std::string> PathFromItem(const std::string& item, const std::string& workingFolder,
                                        std::string& error) {
  std::string why;
  auto path = LocalPathFromArgument(item, &why);
  if (!path) {
    error = Format(_("'%s' is not a local file (%s)"), item.c_str(), why.c_str());
    return std::nullopt;
  }
  return Absolute(*path, workingFolder);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string::size_type start = 0;
  while (start <= text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // Empty lines are dropped, so "a\n\nb" gives "a" and "b", and Parse may call front() on each
    // line.
    if (end > start) lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::optional<ActionRequest> ActionRequest::Parse(const std::vector<std::string>& args,
                                                  const std::string& workingFolder,
                                                  const Environment& environment, std::string& error) {
  if (args.empty() || (args[0] != "encrypt" && args[0] != "decrypt")) {
    error = _("the first argument must be 'encrypt' or 'decrypt'");
    return std::nullopt;
  }
  ActionRequest request;
  request.tool = args[0];

  std::optional<std::string> selectionVariable;
  std::size_t index = 1;
  for (; index < args.size(); ++index) {
    const std::string& arg = args[index];
    if (arg == "--") {
      ++index;
      break;
    }
    if (arg == "--folder" || arg == "--selection-env") {
      if (index + 1 >= args.size()) {
        error = Format(_("option '%s' needs a value (%s)"), arg.c_str(), arg == "--folder" ? "DIR" : "VAR");
        return std::nullopt;
      }
      ++index;
      if (arg == "--selection-env") selectionVariable = args[index];
      continue;
    }
    // A lone "-" is an item, not an option. The first item ends option parsing, so later arguments
    // are items even with a leading dash.
    if (arg.size() > 1 && arg.front() == '-') {
      error = Format(_("unknown option '%s'"), arg.c_str());
      return std::nullopt;
    }
    break;
  }

  std::vector<std::string> fromItems;
  for (; index < args.size(); ++index) {
    auto path = PathFromItem(args[index], workingFolder, error);
    if (!path) return std::nullopt;
    fromItems.push_back(*path);
  }

  request.files = fromItems;
  if (selectionVariable) {
    const auto lines = Lines(environment(*selectionVariable).value_or(""));
    bool allExist = !lines.empty();
    for (const auto& line : lines) allExist = allExist && line.front() == '/' && NamesAnEntry(line);
    // The variable counts as a whole or not at all: if one of two lines names nothing, the items
    // are used, and without items the request stays empty but valid.
    if (allExist || fromItems.empty()) request.files = allExist ? lines : std::vector<std::string>{};
  }

  if (request.tool == "decrypt") {
    std::vector<std::string> containers;
    // Both lists keep the selection's order.
    for (const auto& file : request.files)
      (NamedAsContainer(file) ? containers : request.skipped).push_back(file);
    request.files = containers;
  }
  return request;
}
