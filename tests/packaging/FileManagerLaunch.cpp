// vaultpair-fm-launch: runs an action file's command the way its file
// manager does, so the tests exercise the real quoting and expansion rules.
//   vaultpair-fm-launch desktop FILE [GROUP] -- PATH...   GIO launches the entry
//                                                         (GROUP: a [Desktop Action X]);
//                                                         (%F: one process for all paths,
//                                                         %f: one per path)
//   vaultpair-fm-launch nemo FILE FOLDER -- PATH...       Nemo's Exec expansion
//   vaultpair-fm-launch thunar COMMAND -- PATH...         Thunar's custom-action expansion
// Waits for the command (every process it started) and exits with its
// status, the first non-zero one when there were several.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "vaultpair-fm-launch: %s\n", message.c_str());
  return 125;
}

int WaitFor(GPid pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return Fail("waitpid failed");
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int SpawnAndWait(gchar** argv) {
  GError* error = nullptr;
  GPid pid = 0;
  if (!g_spawn_async("/", argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid, &error))
    return Fail(std::string("spawn: ") + error->message);
  return WaitFor(pid);
}

void KeepPid(GDesktopAppInfo*, GPid pid, gpointer data) {
  static_cast<std::vector<GPid>*>(data)->push_back(pid);
}

int LaunchDesktop(const std::string& file, const std::string& group, const std::vector<std::string>& paths) {
  GError* error = nullptr;
  GKeyFile* keys = g_key_file_new();
  if (!g_key_file_load_from_file(keys, file.c_str(), G_KEY_FILE_NONE, &error))
    return Fail(file + ": " + error->message);
  if (group != G_KEY_FILE_DESKTOP_GROUP) {
    // A service-menu action: its Exec follows the desktop-entry rules, so
    // GIO launches it as the Exec of a minimal entry.
    gchar* exec = g_key_file_get_string(keys, group.c_str(), "Exec", &error);
    if (!exec) return Fail(file + ": " + error->message);
    g_key_file_free(keys);
    keys = g_key_file_new();
    g_key_file_set_string(keys, G_KEY_FILE_DESKTOP_GROUP, "Type", "Application");
    g_key_file_set_string(keys, G_KEY_FILE_DESKTOP_GROUP, "Name", "action");
    g_key_file_set_string(keys, G_KEY_FILE_DESKTOP_GROUP, "Exec", exec);
    g_free(exec);
  }
  GDesktopAppInfo* info = g_desktop_app_info_new_from_keyfile(keys);
  if (!info) return Fail(file + ": GIO refuses the entry (missing TryExec program?)");
  GList* uris = nullptr;
  for (const auto& path : paths)
    uris = g_list_append(uris, g_filename_to_uri(path.c_str(), nullptr, nullptr));
  std::vector<GPid> pids;
  if (!g_desktop_app_info_launch_uris_as_manager(info, uris, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                                 nullptr, KeepPid, &pids, &error))
    return Fail(std::string("launch: ") + error->message);
  int result = 0;
  for (GPid pid : pids) {
    const int status = WaitFor(pid);
    if (result == 0) result = status;
  }
  return result;
}

// Nemo puts each path between the Quote= characters after escaping quotes in
// it; URIs go in as they are. Escaping both quote kinds is the harsher case.
std::string NemoPath(const std::string& path, const std::string& quote) {
  std::string escaped;
  for (char c : path) {
    if (c == '"' || c == '\'') escaped += '\\';
    escaped += c;
  }
  return quote + escaped + quote;
}

int LaunchNemo(const std::string& file, const std::string& folder, const std::vector<std::string>& paths) {
  GError* error = nullptr;
  GKeyFile* keys = g_key_file_new();
  if (!g_key_file_load_from_file(keys, file.c_str(), G_KEY_FILE_NONE, &error))
    return Fail(file + ": " + error->message);
  gchar* exec = g_key_file_get_string(keys, "Nemo Action", "Exec", &error);
  if (!exec) return Fail(file + ": " + error->message);
  gchar* quoteKey = g_key_file_get_string(keys, "Nemo Action", "Quote", nullptr);
  const std::string quote = !quoteKey                          ? ""
                            : !std::strcmp(quoteKey, "double") ? "\""
                            : !std::strcmp(quoteKey, "single") ? "'"
                                                               : "";
  std::string command;
  for (const char* p = exec; *p; ++p) {
    if (*p == '%' && p[1]) {
      std::string inserted;
      switch (p[1]) {
        case 'U':
        case 'F':
          for (const auto& path : paths) {
            if (!inserted.empty()) inserted += ' ';
            if (p[1] == 'U')
              inserted += quote + g_filename_to_uri(path.c_str(), nullptr, nullptr) + quote;
            else
              inserted += NemoPath(path, quote);
          }
          break;
        case 'P':
          inserted = NemoPath(folder, quote);
          break;
        default:
          return Fail(std::string("token not modelled: %") + p[1]);
      }
      command += inserted;
      ++p;
      continue;
    }
    command += *p;
  }
  gchar** argv = nullptr;
  if (!g_shell_parse_argv(command.c_str(), nullptr, &argv, &error))
    return Fail("Nemo could not parse: " + command + ": " + error->message);
  return SpawnAndWait(argv);
}

// Thunar quotes every substitution with g_shell_quote and runs the result with /bin/sh -c.
int LaunchThunar(const std::string& commandTemplate, const std::vector<std::string>& paths) {
  auto quoted = [](const std::string& s) {
    gchar* q = g_shell_quote(s.c_str());
    std::string result(q);
    g_free(q);
    return result;
  };
  auto dirOf = [](const std::string& path) {
    gchar* d = g_path_get_dirname(path.c_str());
    std::string result(d);
    g_free(d);
    return result;
  };
  std::string command;
  for (std::size_t i = 0; i < commandTemplate.size(); ++i) {
    if (commandTemplate[i] != '%' || i + 1 == commandTemplate.size()) {
      command += commandTemplate[i];
      continue;
    }
    const char token = commandTemplate[++i];
    switch (token) {
      case 'f':
        command += paths.empty() ? "" : quoted(paths.front());
        break;
      case 'F':
      case 'D':
        for (std::size_t k = 0; k < paths.size(); ++k)
          command += (k ? " " : "") + quoted(token == 'F' ? paths[k] : dirOf(paths[k]));
        break;
      case 'd':
        command += paths.empty() ? "" : quoted(dirOf(paths.front()));
        break;
      case '%':
        command += '%';
        break;
      default:
        return Fail(std::string("token not modelled: %") + token);
    }
  }
  gchar* argv[] = {const_cast<gchar*>("/bin/sh"), const_cast<gchar*>("-c"), command.data(), nullptr};
  return SpawnAndWait(argv);
}

}  // namespace

// Present only in sanitizer builds.
extern "C" void __lsan_disable() __attribute__((weak));

int main(int argc, char** argv) {
  // A short-lived launcher: what it and GLib keep until exit is no leak worth reporting.
  if (__lsan_disable) __lsan_disable();
  std::vector<std::string> args(argv + 1, argv + argc);
  std::vector<std::string> head, paths;
  bool afterDashes = false;
  for (const auto& arg : args) {
    if (!afterDashes && arg == "--")
      afterDashes = true;
    else
      (afterDashes ? paths : head).push_back(arg);
  }
  if (head.size() >= 2 && head[0] == "desktop")
    return LaunchDesktop(head[1], head.size() > 2 ? head[2] : G_KEY_FILE_DESKTOP_GROUP, paths);
  if (head.size() == 3 && head[0] == "nemo") return LaunchNemo(head[1], head[2], paths);
  if (head.size() == 2 && head[0] == "thunar") return LaunchThunar(head[1], paths);
  return Fail("usage: desktop FILE [GROUP] | nemo FILE FOLDER | thunar COMMAND, then -- PATH...");
}
