/*
 * Keeps a text entry's content in the control itself, while a child view marks the editable area
 * and takes the focus. User edits and program calls meet at fTextLock, which guards the text, its
 * snapshot and the modification message. Edits copy that message under the lock and send it after
 * release; SetText() sends none.
 */
#include "platform/interface/BTextControl.h"

#include "platform/app/BMessage.h"

#include "platform/interface/ViewSnapshot.h"
#include "platform/interface/WindowSystem.h"

BTextControl::BTextControl(BRect frame, const char* name, const char* label, const char* initialText,
                           BMessage* message, uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags) {
  // fDivider is still 0 here, so the child starts across the full width until SetDivider() moves
  // it.
  fText.Assign(initialText ? initialText : "");
  // The editable part covers the control right of the divider.
  auto* textView = new BTextView(BRect(fDivider, 0, frame.Width(), frame.Height()), "_input_",
                                 B_FOLLOW_ALL_SIDES, B_WILL_DRAW | B_NAVIGABLE);
  AddChild(textView);
  fTextView = textView;
  float width = frame.Width(), height = frame.Height();
  CurrentWindowSystem().GetPreferredSize(TakeViewSnapshot(*this), &width, &height);
  ResizeTo(frame.Width(), height);
}

BTextControl::~BTextControl() = default;  // the SecretBuffers wipe themselves

const char* BTextControl::Text() const {
  std::lock_guard lock(fTextLock);
  // Callers get a pointer into a copy, because a user edit on another thread may change fText once
  // the lock is released.
  fSnapshot.Assign(fText.View());
  return fSnapshot.Data();
}

void BTextControl::SetText(const char* text) {
  {
    std::lock_guard lock(fTextLock);
    fText.Assign(text ? text : "");
    // Clears the old copy too, so the replaced text does not linger in the snapshot.
    fSnapshot.Clear();
    fAllSelected = false;
  }
  Invalidate();
}

void BTextControl::SelectAll() {
  {
    std::lock_guard lock(fTextLock);
    // An empty text cannot count as selected.
    fAllSelected = fText.Size() > 0;
  }
  Invalidate();
}

void BTextControl::SetDivider(float x) {
  fDivider = x;
  fTextView->MoveTo(x, 0);
  fTextView->ResizeTo(Frame().Width() - x, Frame().Height());
  Invalidate();
}

void BTextControl::SetMasked(bool masked) {
  fMasked = masked;
  Invalidate();
}

void BTextControl::GetPreferredSize(float* width, float* height) {
  float w = Frame().Width(), h = Frame().Height();
  CurrentWindowSystem().GetPreferredSize(TakeViewSnapshot(*this), &w, &h);
  if (width) *width = w;
  if (height) *height = h;
}

void BTextControl::SetModificationMessage(BMessage* message) {
  std::lock_guard lock(fTextLock);
  fModificationMessage.reset(message);
}

void BTextControl::InsertFromUser(size_t offset, std::string_view bytes) {
  std::unique_ptr<BMessage> notice;
  {
    std::lock_guard lock(fTextLock);
    const size_t before = fText.Size();
    bool changed = false;
    // Reads and ends the selection in one step. With "abc" selected, inserting "x" at offset 3
    // erases all, moves the offset to 0 and leaves "x".
    if (fAllSelected.exchange(false)) {
      fText.Erase(0, fText.Size());
      offset = 0;
      changed = before > 0;
    }
    fText.Insert(offset, bytes);
    // An empty insertion still counts as a change if it replaced selected text.
    changed = changed || !bytes.empty();
    if (changed && fModificationMessage) notice = std::make_unique<BMessage>(*fModificationMessage);
  }
  Modified(std::move(notice));
}

void BTextControl::EraseFromUser(size_t offset, size_t count) {
  std::unique_ptr<BMessage> notice;
  {
    std::lock_guard lock(fTextLock);
    if (fAllSelected.exchange(false)) {
      offset = 0;
      count = fText.Size();
    }
    // Comparing sizes shows whether anything was really removed; an erase at the end of the text
    // sends no message.
    const size_t before = fText.Size();
    fText.Erase(offset, count);
    if (fText.Size() != before && fModificationMessage)
      notice = std::make_unique<BMessage>(*fModificationMessage);
  }
  Modified(std::move(notice));
}

// Runs without fTextLock, which is not recursive: a receiver calling Text() on the same thread
// would otherwise deadlock.
void BTextControl::Modified(std::unique_ptr<BMessage> notice) {
  if (notice) Invoke(notice.get());
}

void BTextControl::DeselectFromUser() { fAllSelected = false; }

size_t BTextControl::LengthFromUser() const {
  std::lock_guard lock(fTextLock);
  return fText.Size();
}

BTextView::BTextView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags) {}

BTextView::~BTextView() = default;

// Null when the parent is not a text control or there is no parent.
BTextControl* BTextView::Control() const { return dynamic_cast<BTextControl*>(Parent()); }
