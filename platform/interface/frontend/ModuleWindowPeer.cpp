/*
 * Keeps a window's kit views and its toolkit widgets in step, in both directions. Changes go out
 * as whole snapshots: Show takes the first, which fixes the view numbers in fViews, and Refresh
 * replaces fLatest and passes each later one to the native window. Input comes back by number,
 * which Find turns into the view's entry in fLatest. Before Show and after Close, there is no
 * native window and updates do nothing. fLock covers fViews and fLatest and is released before
 * calls into the toolkit or the window.
 */
#include "platform/interface/frontend/ModuleWindowPeer.h"

#include <algorithm>

#include "platform/app/BMessage.h"
#include "platform/interface/BButton.h"
#include "platform/interface/BControl.h"
#include "platform/interface/BTextControl.h"
#include "platform/interface/BWindow.h"
#include "platform/support/TerminalText.h"
#include "platform/support/Utf8.h"

namespace {

// A line of the window is one line: a name with a newline or a byte outside
// UTF-8 in it shows escaped, as the other window systems show it.
WindowSnapshot AsShown(WindowSnapshot snapshot) {
  for (ViewSnapshot& view : snapshot.views) {
    if (view.kind == ViewSnapshot::Kind::kLabel) {
      view.text = EscapeForTerminal(view.text);
      for (std::string& choice : view.textChoices) choice = EscapeForTerminal(choice);
    }
    if (view.kind != ViewSnapshot::Kind::kStatusBar) continue;
    for (std::string* line : {&view.label, &view.text, &view.trailingText, &view.trailingLabel})
      *line = EscapeForTerminal(*line);
  }
  return snapshot;
}

}  // namespace

ModuleWindowPeer::ModuleWindowPeer(BWindow* window, frontend::Toolkit& toolkit)
    : fWindow(window), fToolkit(toolkit) {}

// Members are destroyed in reverse order, so without this call fNative would outlive fLatest,
// fViews and fLock, which its callbacks use.
ModuleWindowPeer::~ModuleWindowPeer() { Close(); }

void ModuleWindowPeer::Show() {
  if (fNative) return;
  WindowSnapshot snapshot = TakeSnapshot(*fWindow);
  {
    std::lock_guard lock(fLock);
    fViews.clear();
    for (const ViewSnapshot& view : snapshot.views) fViews.push_back(view.view);
    fLatest = snapshot;
  }
  // fViews and fLatest are filled before this, because the toolkit's thread may call back before
  // OpenWindow has returned.
  fNative = fToolkit.OpenWindow(AsShown(snapshot), *this);
}

void ModuleWindowPeer::Settled() {
  // On the screen only now, with what its builder set right after Show()
  // (the check box's preset value) already in the widgets.
  if (!fNative) return;
  Refresh();
  fNative->Present();
}

void ModuleWindowPeer::Close() { fNative.reset(); }

void ModuleWindowPeer::ViewChanged(BView*) { Refresh(); }

void ModuleWindowPeer::WindowChanged() { Refresh(); }

void ModuleWindowPeer::RequestClose() { fWindow->PostMessage(B_QUIT_REQUESTED); }

void ModuleWindowPeer::Click(int view) {
  if (BButton* button = Find(view).Button()) button->Click();
}

void ModuleWindowPeer::SetValue(int view, int32_t value) {
  if (BControl* control = Find(view).Control()) control->SetValueFromUser(value);
}

void ModuleWindowPeer::InsertText(int view, size_t offset, std::string_view bytes) {
  if (BTextControl* entry = Find(view).Entry()) entry->InsertFromUser(offset, bytes);
}

void ModuleWindowPeer::EraseText(int view, size_t offset, size_t count) {
  if (BTextControl* entry = Find(view).Entry()) entry->EraseFromUser(offset, count);
}

void ModuleWindowPeer::DeselectText(int view) {
  if (BTextControl* entry = Find(view).Entry()) entry->DeselectFromUser();
}

std::vector<uint8_t> ModuleWindowPeer::CharacterLengths(int view) {
  std::vector<uint8_t> lengths;
  if (BTextControl* entry = Find(view).Entry()) {
    entry->VisitTextFromUser([&](std::string_view text) {
      // Each length is also the step to the next character, so it must not be 0; "aé" is read in
      // steps of 1 and 2 and gives {1, 2}.
      for (size_t at = 0; at < text.size(); at += lengths.back())
        lengths.push_back(static_cast<uint8_t>(Utf8CharacterLength(text, at)));
    });
  }
  return lengths;
}

int ModuleWindowPeer::Enter(int focused) {
  EnterAction action;
  int target = -1;
  {
    std::lock_guard lock(fLock);
    // Two numberings meet here: the module counts by fViews, fixed in Show, and WhatEnterDoes by
    // fLatest. If a view has since been inserted at the front, the module's 2 is 3 in fLatest, and
    // an answer of 3 is mapped back to 2.
    const int latest = focused >= 0 && focused < static_cast<int>(fViews.size())
                           ? fLatest.IndexOf(fViews[static_cast<size_t>(focused)])
                           : -1;
    action = WhatEnterDoes(fLatest, latest);
    if (action.view >= 0) target = IndexOf(fLatest.views[static_cast<size_t>(action.view)].view);
  }
  if (action.kind == EnterAction::Kind::kClick) {
    // Click locks fLock again through Find, which would deadlock inside the block above.
    Click(target);
    return -1;
  }
  return action.kind == EnterAction::Kind::kMoveFocus ? target : -1;
}

void ModuleWindowPeer::FocusChanged(int view) {
  const BView* target = nullptr;
  {
    std::lock_guard lock(fLock);
    if (view >= 0 && view < static_cast<int>(fViews.size())) target = fViews[static_cast<size_t>(view)];
  }
  if (target) fWindow->FocusFromUser(target);
}

// With the window locked (the kit calls the peer so).
void ModuleWindowPeer::Refresh() {
  if (!fNative) return;
  WindowSnapshot snapshot = TakeSnapshot(*fWindow);
  {
    std::lock_guard lock(fLock);
    fLatest = snapshot;
  }
  // fLock is free again here: Update may wait for the toolkit's thread, which may itself be
  // waiting for fLock in Find.
  fNative->Update(AsShown(snapshot));
}

int ModuleWindowPeer::IndexOf(const BView* view) const {
  const auto found = std::find(fViews.begin(), fViews.end(), view);
  return found == fViews.end() ? -1 : static_cast<int>(found - fViews.begin());
}

// The view numbered `view` when the window was shown, as last read.
ViewSnapshot ModuleWindowPeer::Find(int view) {
  std::lock_guard lock(fLock);
  if (view < 0 || view >= static_cast<int>(fViews.size())) return {};
  // Looked up by pointer, so the number still finds its view after others came or went; a view
  // that is gone gives an empty snapshot.
  const int latest = fLatest.IndexOf(fViews[static_cast<size_t>(view)]);
  return latest < 0 ? ViewSnapshot{} : fLatest.views[static_cast<size_t>(latest)];
}
