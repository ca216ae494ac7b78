/*
 * Flattens a window's view tree into plain records and answers keyboard questions from them.
 * TakeSnapshot() walks the tree from the top view; each view is read through TakeViewSnapshot(),
 * which ReadKind() completes with what is particular to its kind, and the walk adds window
 * coordinates, parent index and focus. Reading order, focus order and the effect of Enter are then
 * worked out from the records. These refer to each other by index into views, so reordering or
 * removing entries would break parent, focus and defaultButton.
 */
#include "platform/interface/ViewSnapshot.h"

#include <algorithm>
#include <utility>

#include "platform/interface/AccessKeys.h"
#include "platform/interface/BBox.h"
#include "platform/interface/BButton.h"
#include "platform/interface/BCheckBox.h"
#include "platform/interface/BStatusBar.h"
#include "platform/interface/BStringView.h"
#include "platform/interface/BTextControl.h"
#include "platform/interface/BView.h"
#include "platform/interface/BWindow.h"

namespace {

using Kind = ViewSnapshot::Kind;

// The one place that tells the kinds of view apart.
void ReadKind(const BView& view, ViewSnapshot& shot) {
  if (auto* box = dynamic_cast<const BBox*>(&view)) {
    shot.kind = Kind::kBox;
    shot.border = box->Border();
  } else if (auto* line = dynamic_cast<const BStringView*>(&view)) {
    shot.kind = Kind::kLabel;
    shot.text = line->Text();
    shot.emphasis = line->Emphasis();
    shot.textSerial = line->TextSerial();
    shot.textChoices = line->TextChoices();
  } else if (auto* entry = dynamic_cast<const BTextControl*>(&view)) {
    shot.kind = Kind::kTextEntry;
    shot.label = entry->Label();
    shot.masked = entry->IsMasked();
    shot.divider = entry->Divider();
    shot.allSelected = entry->AllSelected();
    // The length is kept for both sorts of entry, the characters just for an unmasked one, so a
    // masked entry leaves text empty.
    entry->VisitTextFromUser([&](std::string_view text) {
      shot.textLength = text.size();
      if (!shot.masked) shot.text = text;
    });
  } else if (auto* check = dynamic_cast<const BCheckBox*>(&view)) {
    shot.kind = Kind::kCheckBox;
    shot.label = check->Label();
    shot.value = check->Value();
  } else if (auto* button = dynamic_cast<const BButton*>(&view)) {
    shot.kind = Kind::kButton;
    shot.label = button->Label();
    shot.isDefault = button->IsDefault();
  } else if (auto* bar = dynamic_cast<const BStatusBar*>(&view)) {
    shot.kind = Kind::kStatusBar;
    shot.label = bar->Label();
    shot.text = bar->Text();
    shot.trailingText = bar->TrailingText();
    shot.trailingLabel = bar->TrailingLabel();
    shot.barValue = bar->CurrentValue();
    shot.maxValue = bar->MaxValue();
    shot.barHeight = bar->BarHeight();
  }
  // Outside the chain because several kinds share this base; a view that is no control keeps
  // enabled at true.
  if (auto* control = dynamic_cast<const BControl*>(&view)) shot.enabled = control->IsEnabled();
}

// The view standing for the focus: a text control for its text view.
const BView* FocusedView(const BWindow& window) {
  const BView* focus = window.CurrentFocus();
  // With no focus the cast of null yields null, and the function returns null, which matches no
  // view in Read().
  if (auto* textView = dynamic_cast<const BTextView*>(focus); textView && textView->Control())
    return textView->Control();
  return focus;
}

// origin is the parent's left-top corner in window coordinates: a child at (5, 5) in a box at (10,
// 20) is recorded at (15, 25). A parent is appended before its children, so its index is lower
// than theirs.
void Read(const BView& view, int parent, BPoint origin, const BView* focus, WindowSnapshot& window) {
  ViewSnapshot shot = TakeViewSnapshot(view);
  shot.frame = view.Frame().OffsetByCopy(origin.x, origin.y);
  shot.parent = parent;
  shot.focus = &view == focus;
  const int index = static_cast<int>(window.views.size());
  if (shot.focus) window.focus = index;
  if (shot.isDefault) window.defaultButton = index;
  const Kind kind = shot.kind;
  window.views.push_back(std::move(shot));
  // A text control's text view is the control's own part, not a view to show.
  if (kind == Kind::kTextEntry) return;
  // Copied out by value, since the recursion appends to views and may move its storage; a
  // reference held here would dangle.
  const BPoint inner = window.views[static_cast<size_t>(index)].frame.LeftTop();
  for (int32 i = 0; i < view.CountChildren(); ++i) Read(*view.ChildAt(i), index, inner, focus, window);
}

}  // namespace

// frame starts equal to localFrame; Read() then shifts it to window coordinates, while a view read
// on its own keeps it.
ViewSnapshot TakeViewSnapshot(const BView& view) {
  ViewSnapshot shot;
  shot.view = &view;
  shot.name = view.Name() ? view.Name() : "";
  shot.localFrame = view.Frame();
  shot.frame = view.Frame();
  shot.resizingMode = view.ResizingMode();
  shot.flags = view.Flags();
  shot.viewColor = view.ViewColor();
  shot.navigable = (view.Flags() & B_NAVIGABLE) != 0;
  shot.hidden = view.IsHidden();
  ReadKind(view, shot);
  return shot;
}

// The unchecked cast rests on ReadKind() having set the kind from a successful dynamic_cast on
// this same view.
BTextControl* ViewSnapshot::Entry() const {
  if (kind != Kind::kTextEntry) return nullptr;
  return static_cast<BTextControl*>(const_cast<BView*>(view));
}

// The kind is tested first, so other views give null without being touched. For the rest
// dynamic_cast inspects the object itself, so the view must still exist, also when TakesFocus()
// calls this.
BControl* ViewSnapshot::Control() const {
  if (kind != Kind::kTextEntry && kind != Kind::kCheckBox && kind != Kind::kButton) return nullptr;
  return dynamic_cast<BControl*>(const_cast<BView*>(view));
}

BButton* ViewSnapshot::Button() const {
  if (kind != Kind::kButton) return nullptr;
  return static_cast<BButton*>(const_cast<BView*>(view));
}

int WindowSnapshot::IndexOf(const BView* view) const {
  for (size_t i = 0; i < views.size(); ++i)
    if (views[i].view == view) return static_cast<int>(i);
  return -1;
}

const ViewSnapshot* WindowSnapshot::Find(std::string_view name) const {
  for (const auto& shot : views)
    if (shot.name == name) return &shot;
  return nullptr;
}

bool WindowSnapshot::ShowsProgress() const {
  return std::any_of(views.begin(), views.end(),
                     [](const ViewSnapshot& shot) { return shot.kind == Kind::kStatusBar; });
}

std::vector<int> WindowSnapshot::ReadingOrder() const {
  std::vector<int> leaves;
  for (size_t i = 0; i < views.size(); ++i)
    if (views[i].kind != Kind::kBox && views[i].kind != Kind::kOther) leaves.push_back(static_cast<int>(i));
  std::stable_sort(leaves.begin(), leaves.end(), [&](int a, int b) {
    return views[static_cast<size_t>(a)].frame.top < views[static_cast<size_t>(b)].frame.top;
  });
  // A view that begins above the bottom of the row so far is on that row.
  std::vector<std::pair<size_t, int>> placed;  // (row, view)
  size_t row = 0;
  float rowBottom = 0;
  for (size_t i = 0; i < leaves.size(); ++i) {
    const BRect& frame = views[static_cast<size_t>(leaves[i])].frame;
    // Rows chain: with spans 10-30, 25-50 and 45-60, the second starts above 30 and pushes the
    // bottom to 50, so the third joins too. Touching edges share a row, and the first view opens
    // row 0 wherever it lies.
    if (i == 0 || frame.top > rowBottom) {
      row += i == 0 ? 0 : 1;
      rowBottom = frame.bottom;
    } else {
      rowBottom = std::max(rowBottom, frame.bottom);
    }
    placed.emplace_back(row, leaves[i]);
  }
  // Views with the same row and left edge stay in order of their top, then of the tree walk.
  std::stable_sort(placed.begin(), placed.end(), [&](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return views[static_cast<size_t>(a.second)].frame.left < views[static_cast<size_t>(b.second)].frame.left;
  });
  std::vector<int> order;
  for (const auto& [unused, view] : placed) order.push_back(view);
  return order;
}

std::vector<int> WindowSnapshot::FocusOrder() const {
  std::vector<int> order;
  for (int view : ReadingOrder())
    if (views[static_cast<size_t>(view)].TakesFocus()) order.push_back(view);
  return order;
}

WindowSnapshot TakeSnapshot(const BWindow& window) {
  WindowSnapshot shot;
  shot.title = window.Title();
  shot.frame = window.Frame();
  shot.look = window.Look();
  shot.feel = window.Feel();
  shot.flags = window.Flags();
  if (const BView* top = window.TopView()) Read(*top, -1, BPoint(0, 0), FocusedView(window), shot);
  // The access keys go in the keyboard's order, so the first control keeps
  // its letter whatever comes after it.
  std::vector<int> keyed;
  std::vector<std::string> labels;
  for (int view : shot.FocusOrder()) {
    const Kind kind = shot.views[static_cast<size_t>(view)].kind;
    if (kind != Kind::kButton && kind != Kind::kCheckBox) continue;
    keyed.push_back(view);
    labels.push_back(shot.views[static_cast<size_t>(view)].label);
  }
  // keyed and labels are filled in step, so keys[i] belongs to view keyed[i]; the loop needs one
  // key per label.
  const std::vector<int> keys = ChooseAccessKeys(labels);
  for (size_t i = 0; i < keyed.size(); ++i) shot.views[static_cast<size_t>(keyed[i])].accessKey = keys[i];
  return shot;
}

EnterAction WhatEnterDoes(const WindowSnapshot& window, int focused) {
  const auto count = static_cast<int>(window.views.size());
  const ViewSnapshot* on =
      focused >= 0 && focused < count ? &window.views[static_cast<size_t>(focused)] : nullptr;
  // A focused button that is disabled, hidden or not navigable falls through to the default
  // button.
  if (on && on->kind == Kind::kButton && on->TakesFocus()) return {EnterAction::Kind::kClick, focused};
  if (on && on->kind == Kind::kTextEntry) {
    // With two entries in a row, Enter in the first moves on and in the second reaches the default
    // button below. So does an entry missing from the order, such as a disabled one.
    const std::vector<int> order = window.FocusOrder();
    auto at = std::find(order.begin(), order.end(), focused);
    if (at != order.end() && at + 1 != order.end() &&
        window.views[static_cast<size_t>(*(at + 1))].kind == Kind::kTextEntry)
      return {EnterAction::Kind::kMoveFocus, *(at + 1)};
  }
  // The default button has to be enabled and shown, but not navigable; failing that the result is
  // kNothing with view -1.
  const int button = window.defaultButton;
  if (button >= 0 && window.views[static_cast<size_t>(button)].enabled &&
      !window.views[static_cast<size_t>(button)].hidden)
    return {EnterAction::Kind::kClick, button};
  return {};
}
