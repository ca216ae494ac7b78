// A one-line text entry with a label on its left; the divider is where the
// label ends and the field begins. It fits its height to the font.
//
// The text lives in a SecretBuffer of the control's own, overwritten whenever
// it is replaced and when the control goes away: a masked entry holding a
// passphrase leaves no copy behind. The window system edits it from its own
// thread through the *FromUser calls, which take the control's text lock; the
// window's users call Text() and SetText() with the window locked.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/interface/BControl.h"
#include "platform/support/SecretBuffer.h"

class BTextView;

class BTextControl : public BControl {
 public:
  BTextControl(BRect frame, const char* name, const char* label, const char* initialText, BMessage* message,
               uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP, uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
  ~BTextControl() override;

  // The typed text, as a snapshot taken under the text lock (the window system
  // may be editing meanwhile); valid until the next Text() or SetText() call
  // or until the control goes away. The snapshot is a SecretBuffer too.
  const char* Text() const;
  void SetText(const char* text);

  float Divider() const { return fDivider; }
  void SetDivider(float x);

  // Shows a mask character for each typed character; the text is unchanged.
  void SetMasked(bool masked);
  bool IsMasked() const { return fMasked; }

  // Selects the whole text, so that what the user types next replaces it
  // (after a mismatch, the first entry keeps its text that way).
  void SelectAll();
  // Whether the whole text is still selected; any thread.
  bool AllSelected() const { return fAllSelected.load(); }

  // A copy of this message goes to the target after each edit the user
  // makes (the *FromUser edits below), never after SetText(); null: none.
  void SetModificationMessage(BMessage* message);  // takes ownership

  // The view that holds the editable text, for focus.
  BTextView* TextView() const { return fTextView; }

  void GetPreferredSize(float* width, float* height) override;

  // For the window system, from any thread. Offsets are in bytes and are
  // clamped to the text; edits that would split a UTF-8 sequence are the
  // caller's to avoid. While the whole text is selected, an insertion
  // replaces it and an erase empties it; every edit ends the selection, and
  // so does DeselectFromUser() (the user moved the cursor). An edit that
  // changes the text sends the modification message.
  void InsertFromUser(size_t offset, std::string_view bytes);
  void EraseFromUser(size_t offset, size_t count);
  void DeselectFromUser();
  size_t LengthFromUser() const;
  // Calls visit(text) with the text while holding the text lock. Only for
  // drawing an unmasked control; a masked one needs LengthFromUser() alone.
  template <typename Visit>
  void VisitTextFromUser(Visit&& visit) const {
    std::lock_guard lock(fTextLock);
    visit(fText.View());
  }

 private:
  // Posts a copy of the modification message, if any; without the text lock.
  void Modified(std::unique_ptr<BMessage> notice);

  mutable std::mutex fTextLock;
  SecretBuffer fText;
  mutable SecretBuffer fSnapshot;
  std::unique_ptr<BMessage> fModificationMessage;  // under fTextLock
  std::atomic<bool> fAllSelected{false};
  float fDivider = 0;
  bool fMasked = false;
  BTextView* fTextView = nullptr;  // child view, owned by the view tree
};

// The editable part of a text control; it takes the focus for the control.
class BTextView : public BView {
 public:
  BTextView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
  ~BTextView() override;
  BTextControl* Control() const;
};
