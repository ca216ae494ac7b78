// How a toolkit module reads a window's snapshot where the toolkits lay it
// out themselves (GTK, Qt): which views share a row, where the keyboard
// stops, what a status bar says. Plain data in, plain data out; compiled into
// each module (it calls nothing of the kits).
#pragma once

#include <string>
#include <vector>

#include "platform/interface/ViewSnapshot.h"

namespace frontend {

// The views that share a row (their frames overlap vertically), rows top to
// bottom, each left to right; boxes and other containers are left out.
std::vector<std::vector<int>> SnapshotRows(const WindowSnapshot& snapshot);

// Whether the keyboard stops at the view: what the kit's keyboard order holds.
bool KeyboardStops(const ViewSnapshot& view);

// Where Tab (step 1) or Shift+Tab (-1) goes from current among the views
// the keyboard stops at, in their order (not empty): round the ends, and from
// a view outside it to the first or the last.
int NextStop(const std::vector<int>& order, int current, int step);

// Two parts of a status bar's text, with a space between when both are there.
std::string JoinedStatusText(const std::string& first, const std::string& second);

// How full a status bar is, from 0 to 1 (0 without a maximum).
double BarFraction(const ViewSnapshot& view);

}  // namespace frontend
