#include "platform/app/LaunchArguments.h"

#include <glib.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>

namespace {

std::mutex gLaunchLock;
std::optional<std::vector<std::string>> gOverride;
bool gTaken = false;
std::function<std::string()> gVersionProvider;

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
  auto scheme = argument.find(':');
  bool looksLikeUri = scheme != std::string_view::npos && scheme > 0 &&
                      argument.substr(0, scheme).find('/') == std::string_view::npos &&
                      argument.substr(scheme).starts_with("://");
  if (!looksLikeUri) {
    if (argument.empty()) return std::nullopt;
    return std::string(argument);
  }
  // GLib decodes the URI, as the file-manager actions do; it refuses other
  // schemes, bad escapes, escaped zero bytes and slashes, and fragments.
  std::string uri(argument);
  gchar* host = nullptr;
  gchar* path = g_filename_from_uri(uri.c_str(), &host, nullptr);
  const bool local = host == nullptr || *host == '\0' || g_ascii_strcasecmp(host, "localhost") == 0;
  std::optional<std::string> result;
  if (path != nullptr && local) result = path;
  g_free(path);
  g_free(host);
  return result;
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

LaunchRequest ParseLaunchArguments(const std::vector<std::string>& arguments, const std::string& cwd) {
  LaunchRequest request;
  bool optionsEnded = false;
  for (const auto& argument : arguments) {
    if (!optionsEnded && argument.starts_with('-') && argument != "-") {
      if (argument == "--") {
        optionsEnded = true;
      } else if (argument == "--help" || argument == "-h") {
        request.action = LaunchRequest::Action::kHelp;
        return request;
      } else if (argument == "--version") {
        request.action = LaunchRequest::Action::kVersion;
        return request;
      } else {
        request.action = LaunchRequest::Action::kBadUsage;
        request.problems.push_back("unknown option '" + argument + "'");
        return request;
      }
      continue;
    }
    auto path = PathFromArgument(argument);
    if (!path) {
      request.problems.push_back("'" + argument + "' is not a local file; ignored");
      continue;
    }
    request.refs.push_back(EntryRefFromPath(*path, cwd));
  }
  return request;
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

void SetApplicationVersionProvider(std::function<std::string()> provider) {
  std::lock_guard lock(gLaunchLock);
  gVersionProvider = std::move(provider);
}

std::string ApplicationVersion() {
  std::function<std::string()> provider;
  {
    std::lock_guard lock(gLaunchLock);
    provider = gVersionProvider;
  }
  if (provider) return provider();
  if (&ApplicationVersionFromResources != nullptr) return ApplicationVersionFromResources();
  return "1.0.0";
}

LaunchHelp CurrentLaunchHelp() {
  if (&ApplicationLaunchHelp != nullptr) return ApplicationLaunchHelp();
  LaunchHelp help;
  help.text = "Handles the first FILE (a path or a file:// URI).\n";
  return help;
}
