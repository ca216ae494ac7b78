/*
 * Answers questions of layout, keyboard order and status text from the arguments alone, keeping no
 * state and naming views by their index in the snapshot.
 */
#include "platform/interface/frontend/SnapshotReading.h"

#include <algorithm>

namespace frontend {

using Kind = ViewSnapshot::Kind;

std::vector<std::vector<int>> SnapshotRows(const WindowSnapshot& snapshot) {
  std::vector<int> leaves;
  for (size_t i = 0; i < snapshot.views.size(); ++i) {
    const Kind kind = snapshot.views[i].kind;
    if (kind != Kind::kBox && kind != Kind::kOther) leaves.push_back(static_cast<int>(i));
  }
  auto frame = [&](int index) -> const BRect& { return snapshot.views[static_cast<size_t>(index)].frame; };
  std::stable_sort(leaves.begin(), leaves.end(), [&](int a, int b) { return frame(a).top < frame(b).top; });
  std::vector<std::vector<int>> rows;
  float rowBottom = -1e9f;
  for (int index : leaves) {
    // Compared with the lowest bottom of the row so far, so overlaps chain: frames from 0 to 20,
    // 15 to 40 and 35 to 50 make one row, though the first and third do not touch.
    if (rows.empty() || frame(index).top > rowBottom) {
      rows.emplace_back();
      rowBottom = frame(index).bottom;
    } else {
      rowBottom = std::max(rowBottom, frame(index).bottom);
    }
    rows.back().push_back(index);
  }
  for (auto& row : rows)
    std::stable_sort(row.begin(), row.end(), [&](int a, int b) { return frame(a).left < frame(b).left; });
  return rows;
}

bool KeyboardStops(const ViewSnapshot& view) {
  const bool control =
      view.kind == Kind::kTextEntry || view.kind == Kind::kCheckBox || view.kind == Kind::kButton;
  return control && view.navigable && view.enabled && !view.hidden;
}

int NextStop(const std::vector<int>& order, int current, int step) {
  const auto count = static_cast<int>(order.size());
  const auto at = std::find(order.begin(), order.end(), current);
  // From outside the order, start one step before the wanted end: of three stops, step 1 goes from
  // -1 to 0, and step -1 from 0 to -1, which wraps to 2.
  int position = at == order.end() ? (step > 0 ? -1 : 0) : static_cast<int>(at - order.begin());
  // % keeps the sign, so -1 % 3 is -1 and needs count added.
  position = ((position + step) % count + count) % count;
  return order[static_cast<size_t>(position)];
}

std::string JoinedStatusText(const std::string& first, const std::string& second) {
  if (first.empty()) return second;
  if (second.empty()) return first;
  return first + " " + second;
}

double BarFraction(const ViewSnapshot& view) {
  // A value of 150 with a maximum of 100 is held at 1.
  return view.maxValue > 0 ? std::clamp(view.barValue / view.maxValue, 0.0f, 1.0f) : 0.0;
}

}  // namespace frontend
