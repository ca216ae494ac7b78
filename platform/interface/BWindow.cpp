/*
 * Connects a looper to a window system peer and to a tree of views under one top view. Setters
 * change the fields first, then notify the peer if it is open. Show() shows the peer once and
 * starts the loop, and WillUnlock() later reports that the showing thread has finished its setup.
 * Focus changes by the user arrive as posted messages that DispatchMessage() resolves. Quit()
 * closes the peer and deletes the views before it ends the looper.
 */
#include "platform/interface/BWindow.h"

#include <cstdint>

#include "platform/app/BMessage.h"
#include "platform/interface/BButton.h"
#include "platform/interface/BTextControl.h"
#include "platform/interface/BView.h"
#include "platform/interface/WindowSystem.h"

namespace {
constexpr uint32 kFocusFromUser = MakeTypeCode("_FCS");
}  // namespace

BWindow::BWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
                 uint32 /*workspace: one desktop here*/)
    : BLooper(title), fFrame(frame), fTitle(title ? title : ""), fLook(look), fFeel(feel), fFlags(flags) {
  fTopView = std::make_unique<BView>(Bounds(), "top view", B_FOLLOW_ALL_SIDES, 0);
  // Done before CreatePeer() receives this window, so the top view already knows its window by
  // then.
  fTopView->SetWindow(this);
  fPeer = CurrentWindowSystem().CreatePeer(this);
}

BWindow::~BWindow() {
  // Normally Quit() has closed the peer and deleted the views already.
  if (fPeer && !fClosed) {
    fClosed = true;
    fPeer->Close();
  }
  fFocus = nullptr;
  fDefaultButton = nullptr;
  fTopView.reset();
  fPeer.reset();
}

void BWindow::AddChild(BView* child) { fTopView->AddChild(child); }
bool BWindow::RemoveChild(BView* child) { return fTopView->RemoveChild(child); }
BView* BWindow::ChildAt(int32 index) const { return fTopView->ChildAt(index); }
int32 BWindow::CountChildren() const { return fTopView->CountChildren(); }

BRect BWindow::Bounds() const { return BRect(0, 0, fFrame.Width(), fFrame.Height()); }

void BWindow::ResizeTo(float width, float height) {
  fFrame.right = fFrame.left + width;
  fFrame.bottom = fFrame.top + height;
  if (fTopView) fTopView->ResizeTo(width, height);
  if (PeerOpen()) fPeer->WindowChanged();
}

void BWindow::SetTitle(const char* title) {
  fTitle = title ? title : "";
  if (PeerOpen()) fPeer->WindowChanged();
}

void BWindow::MoveTo(BPoint where) {
  fFrame.OffsetTo(where);
  if (PeerOpen()) fPeer->WindowChanged();
}

void BWindow::Show() {
  bool heldBefore = IsLocked();
  Lock();
  if (!fShown && !fClosed) {
    fShown = true;
    fShowThread = std::this_thread::get_id();
    fSettlePending = true;
    fUnlocksToSkip = heldBefore ? 0 : 1;  // the Unlock() just below
    if (fPeer) fPeer->Show();
  }
  Unlock();
  Run();
}

// Picks the unlock that ends the setup done by the thread that called Show(). If that thread did
// not hold the lock, Show()'s own Unlock() uses up the one skip and the next call here reports
// Settled(). If it did, nothing is skipped and the first call reports it.
void BWindow::WillUnlock() {
  if (!fSettlePending || std::this_thread::get_id() != fShowThread) return;
  if (fUnlocksToSkip > 0) {
    --fUnlocksToSkip;
    return;
  }
  fSettlePending = false;
  if (PeerOpen()) fPeer->Settled();
}

void BWindow::Quit() {
  if (!IsLocked()) Lock();
  if (fPeer && !fClosed) {
    fClosed = true;
    fPeer->Close();
  }
  fClosed = true;
  fSettlePending = false;
  fFocus = nullptr;
  fDefaultButton = nullptr;
  // The views go after the peer is closed and while the lock is held, before BLooper::Quit() runs.
  fTopView.reset();
  BLooper::Quit();
}

bool BWindow::IsHidden() const { return !fShown; }

void BWindow::SetDefaultButton(BButton* button) {
  if (button == fDefaultButton) return;
  BButton* previous = fDefaultButton;
  // Set before the peer is told, so IsDefault() already gives the new answer during both
  // ViewChanged() calls.
  fDefaultButton = button;
  if (PeerOpen()) {
    if (previous) fPeer->ViewChanged(previous);
    if (button) fPeer->ViewChanged(button);
  }
}

void BWindow::SetFocus(BView* view) {
  if (view == fFocus) return;
  BView* previous = fFocus;
  fFocus = view;
  if (PeerOpen()) {
    if (previous) fPeer->ViewChanged(previous);
    if (view) fPeer->ViewChanged(view);
  }
}

void BWindow::FocusFromUser(const BView* view) {
  BMessage message(kFocusFromUser);
  message.AddInt64("view", static_cast<int64>(reinterpret_cast<std::uintptr_t>(view)));
  PostMessage(&message);
}

// Searches depth first and compares addresses without dereferencing view, so the address of a
// deleted view can be looked up. A null root, as after Quit(), gives null.
BView* BWindow::FindView(const BView* view, BView* under) const {
  if (under == nullptr || under == view) return under;
  for (int32 i = 0; i < under->CountChildren(); ++i)
    if (BView* found = FindView(view, under->ChildAt(i))) return found;
  return nullptr;
}

void BWindow::DispatchMessage(BMessage* message, BHandler* handler) {
  if (message->what != kFocusFromUser || handler != this) {
    BLooper::DispatchMessage(message, handler);
    return;
  }
  // Only the address travels: it counts only if it still names a view here.
  int64 address = 0;
  if (message->FindInt64("view", &address) != B_OK) return;
  BView* view =
      FindView(reinterpret_cast<const BView*>(static_cast<std::uintptr_t>(address)), fTopView.get());
  if (view == nullptr) return;
  // The text control's child takes the focus on its behalf.
  if (auto* entry = dynamic_cast<BTextControl*>(view)) view = entry->TextView();
  view->MakeFocus(true);
}
