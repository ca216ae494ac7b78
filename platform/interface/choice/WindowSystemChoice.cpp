/*
 * Picks a window system by walking the rows of WindowSystemTable(). UseChosenWindowSystem() only
 * registers ChooseWindowSystem(), which CurrentWindowSystem() then runs under its lock. A name in
 * VAULTPAIR_WINDOW_SYSTEM settles the matter if the table has it, working or not; otherwise the
 * rows from Order() are filtered by NeedMet() and by an installed module, and the first one Make()
 * can build wins. Every path that builds nothing ends in Headless().
 */
#include "platform/interface/choice/WindowSystemChoice.h"

#include <errno.h>  // program_invocation_short_name
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/gio/GioServices.h"
#include "platform/interface/choice/WindowSystemTable.h"
#include "platform/interface/frontend/ModuleLoader.h"
#include "platform/interface/frontend/ModuleWindowSystem.h"
#include "platform/support/Translation.h"

namespace {

using Needs = WindowSystemEntry::Needs;

bool TerminalOpens() {
  int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// An empty value counts as unset, so DISPLAY="" does not pass for a display.
bool Set(const char* variable) {
  const char* value = std::getenv(variable);
  return value && *value;
}

bool NeedMet(const WindowSystemEntry& row) {
  switch (row.needs) {
    case Needs::kDisplay:
      return Set("WAYLAND_DISPLAY") || Set("DISPLAY");
    case Needs::kX:
      return Set("DISPLAY");
    case Needs::kTerminal:
      return TerminalOpens();
    case Needs::kNothing:
      return true;
  }
  // Reached only by a value outside the enumerators; such a row is skipped.
  return false;
}

// Whether one of the colon-separated names in list is in XDG_CURRENT_DESKTOP.
bool OnDesktop(const char* list) {
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  if (!list || !desktop) return false;
  auto parts = [](std::string_view text) {
    std::vector<std::string_view> out;
    // Empty names are dropped: "KDE::LXQt" gives KDE (0 to 3), nothing at 4, then LXQt (5 to 9),
    // and at = 10 ends the loop.
    for (size_t at = 0; at <= text.size();) {
      const size_t colon = std::min(text.find(':', at), text.size());
      if (colon > at) out.push_back(text.substr(at, colon - at));
      at = colon + 1;
    }
    return out;
  };
  for (std::string_view mine : parts(desktop)) {
    for (std::string_view wanted : parts(list)) {
      // The views are not NUL-terminated, so the comparison is bounded by length; comparing the
      // sizes first keeps a name from matching a mere prefix of another.
      if (mine.size() == wanted.size() && ::strncasecmp(mine.data(), wanted.data(), mine.size()) == 0)
        return true;
    }
  }
  return false;
}

// Only the module branch is handed why; a built-in row that yields null leaves it empty, and the
// caller then has no reason to print.
std::unique_ptr<WindowSystem> Make(const WindowSystemEntry& row, std::string* why) {
  if (row.module) return ModuleWindowSystem::Create(row.name, row.module, row.toolkit, why);
  return row.create ? row.create() : nullptr;
}

std::unique_ptr<WindowSystem> Headless() {
  for (const WindowSystemEntry& row : WindowSystemTable())
    if (std::string_view(row.name) == "none") return row.create();
  return CreateHeadlessWindowSystem();
}

std::string Names() {
  std::string names;
  for (const WindowSystemEntry& row : WindowSystemTable()) {
    if (row.testSeam) continue;
    if (!names.empty()) names += ", ";
    names += row.name;
  }
  return names;
}

// The rows in the order they are tried here.
std::vector<const WindowSystemEntry*> Order() {
  std::vector<const WindowSystemEntry*> order;
  for (const WindowSystemEntry& row : WindowSystemTable())
    if (!row.testSeam) order.push_back(&row);
  // Stable, so that table order survives within both groups: under KDE, gtk, qt, fltk, terminal,
  // none becomes qt, gtk, fltk, terminal, none.
  std::stable_partition(order.begin(), order.end(),
                        [](const WindowSystemEntry* row) { return OnDesktop(row->preferredOn); });
  return order;
}

void Say(const std::string& line) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, line.c_str());
  std::fflush(stderr);
}

}  // namespace

void UseChosenWindowSystem() { SetWindowSystemChooser(&ChooseWindowSystem); }

std::unique_ptr<WindowSystem> ChooseWindowSystem() {
  const char* forced = std::getenv("VAULTPAIR_WINDOW_SYSTEM");
  const std::string choice = forced ? forced : "";
  if (!choice.empty()) {
    for (const WindowSystemEntry& row : WindowSystemTable()) {
      // Test seam rows are matched here too, since this loop reads the whole table and not
      // Order(). NeedMet() is not consulted for a named row.
      if (choice != row.name) continue;
      std::string why;
      if (auto system = Make(row, &why)) return system;
      if (!why.empty()) Say("VAULTPAIR_WINDOW_SYSTEM=" + choice + ": " + why);
      // A named system that cannot be made is not replaced by another real one.
      return Headless();
    }
    Say("VAULTPAIR_WINDOW_SYSTEM: " +
        Format(_("unknown window system '%1$s' (%2$s); picking one"), choice.c_str(), Names().c_str()));
  }
  const std::vector<const WindowSystemEntry*> order = Order();
  bool readerAsked = false;
  for (const WindowSystemEntry* row : order) {
    if (!NeedMet(*row)) continue;
    // A module that is not installed is no choice (and no word about it).
    if (row->module && ::access((ModuleFolder() + "/" + row->module).c_str(), F_OK) != 0) continue;
    // A window on the screen that a screen reader cannot read is no window
    // for its user: the terminal dialog is, where there is a terminal.
    if (!row->readable && row->needs != Needs::kNothing && !readerAsked) {
      // Set before asking, so that the question, which can take a second, and the message below
      // come at most once per choice; later unreadable rows are simply tried.
      readerAsked = true;
      if (ScreenReaderEnabled()) {
        // The terminal row may stand later in the order than the current one, hence a search of
        // its own. If it finds nothing, the unreadable row is still tried below.
        for (const WindowSystemEntry* terminal : order) {
          if (terminal->needs != Needs::kTerminal || !terminal->readable || !NeedMet(*terminal)) continue;
          std::string why;
          if (auto system = Make(*terminal, &why)) return system;
        }
        // The first readable module in the order, so the package named follows the desktop: the Qt
        // one on KDE, the GTK one elsewhere.
        const auto readable = std::find_if(
            order.begin(), order.end(), [](const WindowSystemEntry* r) { return r->readable && r->module; });
        Say(Format(_("a screen reader runs, but the %1$s window is not readable by one; the package %2$s "
                     "gives one that is"),
                   row->toolkit ? row->toolkit : row->name,
                   readable != order.end() ? (*readable)->package : "vaultpair-gtk"));
      }
    }
    // The reason is dropped here: in an automatic choice a failed row just gives way to the next.
    std::string why;
    if (auto system = Make(*row, &why)) return system;
  }
  return Headless();
}

std::string WindowSystemHelp() {
  std::string help =
      _("The window opens on the desktop (Wayland or X), or in the terminal without one;\n"
        "VAULTPAIR_WINDOW_SYSTEM chooses one of these, tried in this order:\n");
  for (const WindowSystemEntry& row : WindowSystemTable()) {
    if (row.testSeam || !row.help) continue;
    std::string name = row.name;
    // Pads to 10 columns, or to two spaces past a longer name: "gtk" gets seven spaces, "terminal"
    // two.
    name.resize(std::max<size_t>(name.size() + 2, 10), ' ');
    help += "  " + name + _(row.help) + "\n";
  }
  return help;
}
