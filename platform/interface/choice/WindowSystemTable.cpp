/*
 * Holds the constant table that the choice, its messages and the help text loop over. Row order is
 * the order of trial, before desktop preference moves any row forward.
 */
#include "platform/interface/choice/WindowSystemTable.h"

#include <iterator>

#include "platform/interface/WindowSystemFactories.h"
#include "platform/support/Translation.h"

namespace {

using Needs = WindowSystemEntry::Needs;

// The initialisers are positional and must follow the field order of WindowSystemEntry. A row has
// either a module or a create function. "none" needs nothing and so ends an automatic search: a
// real window system belongs above it.
const WindowSystemEntry kTable[] = {
    {"gtk", "vaultpair-gtk.so", nullptr, "GTK", Needs::kDisplay, true, "vaultpair-gtk", nullptr, false,
     N_("GTK 3, on Wayland or X11")},
    {"qt", "vaultpair-qt.so", nullptr, "Qt", Needs::kDisplay, true, "vaultpair-qt", "KDE:LXQt", false,
     N_("Qt 5, on Wayland or X11; first on KDE Plasma and LXQt")},
    {"fltk", "vaultpair-fltk.so", nullptr, "FLTK", Needs::kX, false, "vaultpair-fltk", nullptr, false,
     N_("FLTK, on X11; not read by screen readers")},
    {"terminal", nullptr, &CreateTerminalWindowSystem, nullptr, Needs::kTerminal, true, "vaultpair", nullptr,
     false, N_("a dialog in the terminal")},
    {"none", nullptr, &CreateHeadlessWindowSystem, nullptr, Needs::kNothing, false, "vaultpair", nullptr,
     false, N_("nobody is asked: the run fails (status 1) and says why")},
#if VAULTPAIR_TEST_SEAMS
    {"scripted", nullptr, &CreateScriptedWindowSystem, nullptr, Needs::kNothing, false, "vaultpair", nullptr,
     true, nullptr},
#endif
};

}  // namespace

// The span points into static storage, so callers may keep pointers to rows, as Order() does.
std::span<const WindowSystemEntry> WindowSystemTable() { return {std::begin(kTable), std::end(kTable)}; }
