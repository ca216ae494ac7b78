#include "platform/interface/fltk/MaskedEntry.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/XKBlib.h>

#include <algorithm>

#include <string.h>

#include "platform/interface/fltk/FltkPalette.h"
#include "platform/interface/fltk/FltkText.h"

namespace {

constexpr const char* kMask = "\xE2\x80\xA2";  // U+2022 BULLET
constexpr int kPadding = 3;                    // between the frame and the first mask
// Shown inside the entry, translated where it is drawn.
constexpr const char* kCapsLockWarning = N_("Caps Lock");

// Whether Caps Lock is on now, asked of the keyboard itself: the state of
// the last event may be older than the key that was just pressed.
bool CapsLockOn() {
  XkbStateRec state{};
  if (fl_display && XkbGetState(fl_display, XkbUseCoreKbd, &state) == Success)
    return (state.locked_mods & LockMask) != 0;
  return Fl::event_state(FL_CAPS_LOCK) != 0;
}

// The text of the event FLTK handed over (a key's characters, a paste), once
// it is in the model: FLTK keeps it in buffers of its own that outlive the
// event, which are not secret memory.
void WipeEventText() {
  if (Fl::event_text() && Fl::event_length() > 0)
    explicit_bzero(const_cast<char*>(Fl::event_text()), static_cast<size_t>(Fl::event_length()));
}

}  // namespace

MaskedEntry::MaskedEntry(int x, int y, int w, int h, frontend::WindowHost& host, int view)
    : Fl_Widget(x, y, w, h), fHost(host), fView(view) {
  box(FL_DOWN_BOX);
  color(FL_BACKGROUND2_COLOR);
  selection_color(FL_SELECTION_COLOR);
  Resync();
}

void MaskedEntry::Resync() {
  // Only the character lengths are taken from the text, under its lock.
  fText.Reset(fHost.CharacterLengths(fView));
  fFirstVisible = 0;
  redraw();
}

void MaskedEntry::SetSelected(bool selected) {
  fSelected = selected;
  redraw();
}

void MaskedEntry::Insert(std::string_view typed) {
  // Over a whole selection the kit replaces the text: start from nothing too.
  if (fSelected) fText.Reset(std::string_view());
  fSelected = false;
  MaskedText::ForEachAcceptedRun(typed, [this](std::string_view run) {
    fHost.InsertText(fView, fText.CursorByteOffset(), run);
    fText.InsertAtCursor(run);
  });
  redraw();
  do_callback();
}

bool MaskedEntry::EraseSelection() {
  if (!fSelected) return false;
  fSelected = false;
  fHost.EraseText(fView, 0, fText.ByteLength());
  fText.Reset(std::string_view());
  redraw();
  do_callback();
  return true;
}

void MaskedEntry::Deselect() {
  if (!fSelected) return;
  fSelected = false;
  fHost.DeselectText(fView);
  redraw();
}

void MaskedEntry::EraseBefore() {
  if (EraseSelection()) return;
  const MaskedText::Erasure erased = fText.EraseBeforeCursor();
  if (erased.count > 0) {
    fHost.EraseText(fView, erased.offset, erased.count);
    do_callback();
  }
  redraw();
}

void MaskedEntry::EraseAfter() {
  if (EraseSelection()) return;
  const MaskedText::Erasure erased = fText.EraseAfterCursor();
  if (erased.count > 0) {
    fHost.EraseText(fView, erased.offset, erased.count);
    do_callback();
  }
  redraw();
}

int MaskedEntry::handle(int event) {
  switch (event) {
    case FL_FOCUS:
    case FL_UNFOCUS:
      fCapsLock = event == FL_FOCUS && CapsLockOn();
      redraw();
      return 1;
    case FL_KEYUP:
      if (Fl::focus() == this) FollowCapsLock();
      return 0;
    case FL_PUSH:
      if (Fl::focus() != this) take_focus();
      Deselect();
      if (Fl::event_button() == FL_MIDDLE_MOUSE) Fl::paste(*this, 0);
      return 1;
    case FL_RELEASE:
    case FL_DRAG:
      return 1;
    case FL_PASTE:
      Insert(std::string_view(Fl::event_text(), static_cast<size_t>(Fl::event_length())));
      WipeEventText();
      return 1;
    case FL_KEYBOARD:
      FollowCapsLock();
      return Key(Fl::event_key()) ? 1 : 0;
    default:
      return Fl_Widget::handle(event);
  }
}

void MaskedEntry::FollowCapsLock() {
  if (fCapsLock == CapsLockOn()) return;
  fCapsLock = !fCapsLock;
  redraw();
}

bool MaskedEntry::Key(int key) {
  if (EditingKey(key)) return true;
  if (Fl::event_state(FL_CTRL | FL_META) != 0) {
    if (key != 'v') return false;  // shortcuts; copy and cut have nothing to give
    Fl::paste(*this, 1);
    return true;
  }
  int deleteCount = 0;                          // only input methods on other systems ask to replace text
  if (!Fl::compose(deleteCount)) return false;  // Tab, Return, Escape and friends
  Insert(std::string_view(Fl::event_text(), static_cast<size_t>(Fl::event_length())));
  WipeEventText();
  return true;
}

bool MaskedEntry::EditingKey(int key) {
  switch (key) {
    case FL_BackSpace:
      EraseBefore();
      return true;
    case FL_Delete:
      EraseAfter();
      return true;
    case FL_Insert:
      if (Fl::event_state(FL_SHIFT)) Fl::paste(*this, 1);
      return true;
    case FL_Left:
    case FL_Right:
    case FL_Home:
    case FL_End:
      Deselect();
      if (key == FL_Left) fText.MoveLeft();
      if (key == FL_Right) fText.MoveRight();
      if (key == FL_Home) fText.MoveHome();
      if (key == FL_End) fText.MoveEnd();
      redraw();
      return true;
    default:
      return false;
  }
}

void MaskedEntry::draw() {
  draw_box();
  const int left = x() + Fl::box_dx(box()) + kPadding;
  const int innerWidth = w() - Fl::box_dw(box()) - 2 * kPadding;
  fl_push_clip(x() + Fl::box_dx(box()), y() + Fl::box_dy(box()), w() - Fl::box_dw(box()),
               h() - Fl::box_dh(box()));
  fl_font(FL_HELVETICA, labelsize());
  // While Caps Lock is on, the field's right end says so and the masks stop short of it.
  const bool warn = fCapsLock && Fl::focus() == this;
  const int warningWidth = warn ? static_cast<int>(fl_width(_(kCapsLockWarning))) + 2 * kPadding : 0;
  const int maskArea = std::max(1, innerWidth - warningWidth);
  const int maskWidth = std::max(1, static_cast<int>(fl_width(kMask)));
  const size_t fitting = static_cast<size_t>(std::max(1, maskArea / maskWidth));
  // Scroll just enough that the cursor is in view.
  const size_t cursor = fText.Cursor();
  if (cursor < fFirstVisible) fFirstVisible = cursor;
  if (cursor > fFirstVisible + fitting - 1) fFirstVisible = cursor - (fitting - 1);
  const size_t shown =
      std::min(fText.CharacterCount() - std::min(fFirstVisible, fText.CharacterCount()), fitting);
  const int baseline = y() + (h() - fl_height()) / 2 + fl_height() - fl_descent();
  const bool selected = fSelected && shown > 0;
  if (selected) {
    // The whole text is selected: typing replaces it.
    fl_color(selection_color());
    fl_rectf(left, y() + Fl::box_dy(box()), static_cast<int>(shown) * maskWidth, h() - Fl::box_dh(box()));
  }
  fl_color(selected     ? fl_contrast(FL_FOREGROUND_COLOR, selection_color())
           : active_r() ? FL_FOREGROUND_COLOR
                        : fl_inactive(FL_FOREGROUND_COLOR));
  for (size_t i = 0; i < shown; ++i) fl_draw(kMask, left + static_cast<int>(i) * maskWidth, baseline);
  if (Fl::focus() == this) {
    const int cursorX = left + static_cast<int>(cursor - fFirstVisible) * maskWidth;
    fl_color(FL_FOREGROUND_COLOR);
    fl_line(cursorX, baseline - fl_height() + fl_descent(), cursorX, baseline + fl_descent() - 1);
  }
  if (warn) {
    fl_color(FltkPalette::Warning());
    fl_draw(_(kCapsLockWarning), left + innerWidth - warningWidth + kPadding, baseline);
  }
  fl_pop_clip();
}
