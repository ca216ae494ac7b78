#include "platform/app/LaunchArguments.h"

#include <cctype>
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

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> PercentDecode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    char decoded = static_cast<char>(high * 16 + low);
    if (decoded == '\0') return std::nullopt;  // a path cannot hold a zero byte
    out += decoded;
    i += 2;
  }
  return out;
}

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
  std::string schemeName(argument.substr(0, scheme));
  for (auto& c : schemeName) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (schemeName != "file") return std::nullopt;
  std::string_view rest = argument.substr(scheme + 3);
  size_t pathStart = rest.find('/');
  if (pathStart == std::string_view::npos) return std::nullopt;
  std::string_view host = rest.substr(0, pathStart);
  if (!host.empty() && host != "localhost") return std::nullopt;
  std::string_view path = rest.substr(pathStart);
  path = path.substr(0, path.find_first_of("?#"));
  return PercentDecode(path);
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
