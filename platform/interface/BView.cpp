/*
 * Maintains the view tree: ownership through fChildren, back pointers to parent and window, and
 * the frames. SetWindow() carries a window change down a subtree and registers its views as
 * handlers, while ResizeTo() and ParentResized() call each other to carry a size change down.
 * Visible changes end in Invalidate(), which reaches the window system only while the window's
 * peer is open.
 */
#include "platform/interface/BView.h"

#include <algorithm>

#include "platform/interface/BButton.h"
#include "platform/interface/BWindow.h"
#include "platform/interface/FollowParent.h"
#include "platform/interface/WindowSystem.h"

BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : BHandler(name), fFrame(frame), fResizingMode(resizingMode), fFlags(flags) {}

BView::~BView() {
  if (fWindow != nullptr) {
    // Clears the pointers directly instead of through SetFocus(), which would report a view in the
    // middle of its destruction to the peer.
    if (fWindow->fFocus == this) fWindow->fFocus = nullptr;
    if (fWindow->fDefaultButton != nullptr && static_cast<BView*>(fWindow->fDefaultButton) == this)
      fWindow->fDefaultButton = nullptr;
  }
  // Children go first, while their parent is still whole.
  while (!fChildren.empty()) fChildren.pop_back();
}

void BView::AddChild(BView* child) {
  // A child that already has a parent stays where it is, since two unique_ptrs would delete it
  // twice.
  if (child == nullptr || child->fParent != nullptr) return;
  child->fParent = this;
  fChildren.emplace_back(child);
  if (fWindow != nullptr) child->SetWindow(fWindow);
  child->Invalidate();
}

bool BView::RemoveChild(BView* child) {
  auto it = std::find_if(fChildren.begin(), fChildren.end(), [&](const auto& c) { return c.get() == child; });
  if (it == fChildren.end()) return false;
  // Releasing before erase() keeps the vector from deleting the view that the caller gets back.
  it->release();
  fChildren.erase(it);
  child->SetWindow(nullptr);
  child->fParent = nullptr;
  Invalidate();
  return true;
}

BView* BView::ChildAt(int32 index) const {
  if (index < 0 || index >= CountChildren()) return nullptr;
  return fChildren[static_cast<size_t>(index)].get();
}

void BView::SetWindow(BWindow* window) {
  if (window == fWindow) return;
  if (fWindow != nullptr) {
    // Runs while fWindow still names the old window, so the hook can use it.
    DetachedFromWindow();
    if (fWindow->fFocus == this) fWindow->SetFocus(nullptr);
    if (fWindow->fDefaultButton != nullptr && static_cast<BView*>(fWindow->fDefaultButton) == this)
      fWindow->SetDefaultButton(nullptr);
    fWindow->RemoveHandler(this);
  }
  fWindow = window;
  if (fWindow != nullptr) fWindow->AddHandler(this);
  for (auto& child : fChildren) child->SetWindow(window);
  // The children are attached by now, so a parent's hook runs after theirs; on detaching, the
  // parent's runs first.
  if (fWindow != nullptr) AttachedToWindow();
}

void BView::MoveTo(BPoint where) {
  fFrame.OffsetTo(where);
  Invalidate();
}

void BView::ResizeTo(float width, float height) {
  // Taken before the frame changes: going from 100 to 130 wide gives dx 30, which the children
  // need.
  float dx = width - fFrame.Width(), dy = height - fFrame.Height();
  fFrame.right = fFrame.left + width;
  fFrame.bottom = fFrame.top + height;
  if (dx != 0 || dy != 0) {
    for (auto& child : fChildren) child->ParentResized(dx, dy);
  }
  Invalidate();
}

void BView::ParentResized(float dx, float dy) {
  const BRect followed = FollowParent(fFrame, fResizingMode, dx, dy);
  fFrame.OffsetTo(followed.left, followed.top);
  ResizeTo(followed.Width(), followed.Height());
}

void BView::GetPreferredSize(float* width, float* height) {
  if (width) *width = fFrame.Width();
  if (height) *height = fFrame.Height();
}

void BView::ResizeToPreferred() {
  float width = fFrame.Width(), height = fFrame.Height();
  GetPreferredSize(&width, &height);
  ResizeTo(width, height);
}

void BView::SetViewColor(rgb_color color) {
  fViewColor = color;
  Invalidate();
}

void BView::Hide() {
  if (fHidden) return;
  fHidden = true;
  Invalidate();
}

void BView::Show() {
  if (!fHidden) return;
  fHidden = false;
  Invalidate();
}

bool BView::IsHidden() const {
  for (const BView* view = this; view != nullptr; view = view->fParent)
    if (view->fHidden) return true;
  return false;
}

void BView::MakeFocus(bool focus) {
  if (fWindow == nullptr) return;
  if (focus) {
    fWindow->SetFocus(this);
  } else if (IsFocus()) {
    fWindow->SetFocus(nullptr);
  }
}

bool BView::IsFocus() const { return fWindow != nullptr && fWindow->fFocus == this; }

void BView::Invalidate() {
  if (fWindow != nullptr && fWindow->PeerOpen()) fWindow->Peer()->ViewChanged(this);
}
