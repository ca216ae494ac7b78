/*
 * Mirrors a kit window in an FLTK one. On the calling thread ReadWindow() and ReadView() copy the
 * model into state structs; Run() or Post() carries these to the loop thread, where NativeWindow
 * builds widgets from them or updates those it finds in fWidgets by view pointer. Input goes the
 * other way: widget callbacks call the controls directly, and a close request is posted to the
 * model as B_QUIT_REQUESTED. Show() has to come first, as the other calls do nothing before it,
 * and the window reaches the screen only in Appear(), after Settled() or a time-out.
 */
#include "platform/interface/fltk/FltkWindowPeer.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_Return_Button.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/app/BApplication.h"
#include "platform/app/BMessage.h"
#include "platform/interface/BBox.h"
#include "platform/interface/BButton.h"
#include "platform/interface/BCheckBox.h"
#include "platform/interface/BFont.h"
#include "platform/interface/BStatusBar.h"
#include "platform/interface/BStringView.h"
#include "platform/interface/BTextControl.h"
#include "platform/interface/BView.h"
#include "platform/interface/BWindow.h"
#include "platform/interface/fltk/FltkUiThread.h"
#include "platform/interface/fltk/FltkWindowSystem.h"
#include "platform/interface/fltk/FollowingGroup.h"
#include "platform/interface/fltk/MaskedEntry.h"
#include "platform/resources/BAppFileInfo.h"
#include "platform/resources/BResources.h"
#include "platform/resources/IconImage.h"

using ViewState = FltkWindowPeer::ViewState;
using WindowState = FltkWindowPeer::WindowState;

namespace {

// Seconds a shown window waits for Settled() before it appears anyway.
constexpr double kSettleTimeout = 0.25;

// A kit rectangle covers its right and bottom lines: BRect(0, 0, 250, 100) is
// 251 by 101 pixels. In pixels, right and bottom are the first ones outside.
// On a high-density desktop every kit pixel is FltkDesktopScale() pixels.
BRect ToPixels(BRect frame) {
  // Adding 1 before scaling makes Width() and Height() of the result plain pixel counts. At scale
  // 2, BRect(0, 0, 250, 100) becomes (0, 0, 502, 202), which is 251 * 2 by 101 * 2.
  const auto scale = static_cast<float>(FltkDesktopScale());
  return BRect(frame.left * scale, frame.top * scale, (frame.right + 1) * scale, (frame.bottom + 1) * scale);
}
int Pixels(float coordinate) { return static_cast<int>(std::lround(coordinate)); }

// FLTK reads '@' as a symbol and '&' as a shortcut mark in labels.
std::string LabelText(const std::string& label) {
  // Doubling makes FLTK show the character itself: "R&D" becomes "R&&D". Going byte by byte is
  // fine for UTF-8, as neither mark can occur inside a longer character.
  std::string escaped;
  for (char c : label) {
    if (c == '@' || c == '&') escaped += c;
    escaped += c;
  }
  return escaped;
}

// Takes the snapshot on the caller's thread, so the loop thread can fill its widgets without
// reading the view again. A view that matches none of the casts keeps the default kind. With
// withChildren false only this one view is read, which is enough for Update().
ViewState ReadView(BView* view, bool withChildren) {
  ViewState state;
  state.view = view;
  state.frame = view->Frame();
  // The top view has no parent, so its own frame stands in.
  state.parentBounds = view->Parent() ? view->Parent()->Bounds() : view->Frame();
  state.resizingMode = view->ResizingMode();
  state.flags = view->Flags();
  state.viewColor = view->ViewColor();
  if (auto* box = dynamic_cast<BBox*>(view)) {
    state.kind = ViewState::Kind::kBox;
    state.border = box->Border();
  } else if (auto* text = dynamic_cast<BTextControl*>(view)) {
    state.kind = ViewState::Kind::kTextControl;
    state.label = text->Label();
    state.divider = text->Divider();
    state.masked = text->IsMasked();
    // The text of a masked control is never copied into the snapshot, which may sit in the loop's
    // queue; MaskedEntry gets the control itself and is told to Resync() instead.
    if (!state.masked) text->VisitTextFromUser([&](std::string_view t) { state.text = t; });
    return state;  // its text view is the field, not a child of its own
  } else if (auto* check = dynamic_cast<BCheckBox*>(view)) {
    state.kind = ViewState::Kind::kCheckBox;
    state.label = check->Label();
    state.value = check->Value();
  } else if (auto* button = dynamic_cast<BButton*>(view)) {
    state.kind = ViewState::Kind::kButton;
    state.label = button->Label();
    state.isDefault = button->IsDefault();
  } else if (auto* line = dynamic_cast<BStringView*>(view)) {
    state.kind = ViewState::Kind::kStringView;
    state.text = line->Text();
  } else if (auto* bar = dynamic_cast<BStatusBar*>(view)) {
    state.kind = ViewState::Kind::kStatusBar;
    state.text = bar->Label();
    // The space goes in only between two non-empty parts: "Encrypting" and "a.txt" give
    // "Encrypting a.txt", while an empty label gives just "a.txt". The trailing pair below works
    // alike, with its text before its label.
    if (!state.text.empty() && *bar->Text()) state.text += " ";
    state.text += bar->Text();
    state.trailingText = bar->TrailingText();
    if (!state.trailingText.empty() && *bar->TrailingLabel()) state.trailingText += " ";
    state.trailingText += bar->TrailingLabel();
    state.barValue = bar->CurrentValue();
    state.barMax = bar->MaxValue();
  }
  if (withChildren) {
    for (int32 i = 0; i < view->CountChildren(); ++i)
      state.children.push_back(ReadView(view->ChildAt(i), true));
  }
  return state;
}

// The view that stands for the focus: a text control for its text view.
BView* FocusedControl(BWindow* window) {
  BView* focus = window->CurrentFocus();
  if (focus && focus->Parent() && dynamic_cast<BTextControl*>(focus->Parent())) return focus->Parent();
  return focus;
}

// Without views, top, focus and defaultButton keep their defaults, so such a state suits
// UpdateWindow(), which reads only the title, frame and flags, but not the NativeWindow
// constructor.
WindowState ReadWindow(BWindow* window, bool withViews) {
  WindowState state;
  state.title = window->Title();
  state.frame = window->Frame();
  state.flags = window->Flags();
  state.feel = window->Feel();
  // Already in device pixels, so widgets use it unscaled: 12 at scale 1.5 gives 18. The lower
  // bound keeps a tiny font from rounding to 0.
  state.fontSize = std::max(1, static_cast<int>(std::lround(be_plain_font->Size() * FltkDesktopScale())));
  if (withViews) {
    state.top = ReadView(window->TopView(), true);
    state.focus = FocusedControl(window);
    state.defaultButton = window->DefaultButton();
  }
  return state;
}

// A text field for text that is no secret: FLTK keeps it, and each change is
// handed to the model as the smallest erase-and-insert.
class PlainEntry : public Fl_Input {
 public:
  PlainEntry(int x, int y, int w, int h, BTextControl* control) : Fl_Input(x, y, w, h), fControl(control) {
    // The callback comes with each edit by the user. Setting value() from the program does not
    // trigger it, so text written by Update() is not sent back to the model.
    when(FL_WHEN_CHANGED);
    callback([](Fl_Widget* widget, void*) { static_cast<PlainEntry*>(widget)->Sync(); });
  }

 private:
  // Finds the bytes both texts share at the front and at the back, and replaces what lies between.
  // From "hello" to "help" the prefix is 3 and the suffix 0, so 2 bytes are erased at 3 and "p" is
  // inserted there. Equal texts cause no call at all.
  void Sync() {
    const std::string_view shown(value(), static_cast<size_t>(size()));
    size_t prefix = 0;
    size_t suffix = 0;
    size_t modelLength = 0;
    fControl->VisitTextFromUser([&](std::string_view model) {
      modelLength = model.size();
      // Prefix and suffix together may not exceed the shorter text, or they would count the same
      // bytes twice. From "aa" to "aaa" the prefix is 2 and the suffix must stay 0; a suffix of 2
      // would make the sum 4, and the new "a" would never be inserted.
      const size_t limit = std::min(model.size(), shown.size());
      while (prefix < limit && model[prefix] == shown[prefix]) ++prefix;
      while (suffix < limit - prefix && model[model.size() - 1 - suffix] == shown[shown.size() - 1 - suffix])
        ++suffix;
      // Keep the edit on character boundaries.
      while (prefix > 0 && prefix < shown.size() &&
             (static_cast<unsigned char>(shown[prefix]) & 0xC0) == 0x80)
        --prefix;
      // The shared tail must not begin inside a character. When é (C3 A9) becomes ĩ (C4 A9) the
      // byte A9 matches, but it is a continuation byte, so the suffix drops from 1 to 0 and the
      // whole character is replaced.
      while (suffix > 0 && (static_cast<unsigned char>(shown[shown.size() - suffix]) & 0xC0) == 0x80)
        --suffix;
    });
    // Offsets and lengths are in bytes. Erasing first lets the insertion use the same offset, and
    // both wait until the visit is over, so the text does not change while its string_view is in
    // use.
    if (modelLength > prefix + suffix) fControl->EraseFromUser(prefix, modelLength - prefix - suffix);
    if (shown.size() > prefix + suffix) {
      fControl->InsertFromUser(prefix, shown.substr(prefix, shown.size() - prefix - suffix));
    }
  }

  BTextControl* fControl;
};

}  // namespace

// The FLTK side of one BWindow. It is created, changed and destroyed only in tasks run through
// FltkUiThread, so its members need no lock of their own. It keeps raw pointers to the model's
// window and views, which therefore have to outlive it.
class FltkWindowPeer::NativeWindow : public Fl_Double_Window {
 public:
  NativeWindow(BWindow* model, const WindowState& state);
  ~NativeWindow() override;

  int handle(int event) override;
  void Update(const ViewState& state);
  void UpdateWindow(const WindowState& state);
  void Focus(BView* view);
  // Shows the window and gives the focus to the view that should have it.
  void Appear();
  // The X properties that tell the desktop what the window is.
  void DescribeToDesktop();
  // Static because FLTK's timers take a plain function and a pointer. The same pair of function
  // and window is what remove_timeout() needs to cancel it.
  static void AppearLate(void* window) { static_cast<NativeWindow*>(window)->Appear(); }

 private:
  // The widgets that stand for one view. The one in widget is what the parent group places; the
  // others lie inside it and are kept so that Update() can reach them.
  struct Widgets {
    ViewState::Kind kind;
    Fl_Widget* widget = nullptr;
    Fl_Box* label = nullptr;     // text controls
    Fl_Widget* field = nullptr;  // text controls: MaskedEntry or PlainEntry; status bars: the bar
    Fl_Box* trailing = nullptr;  // status bars: the trailing text
    // Null for the top view alone, which Update() therefore does not place: it follows the
    // window's size as its resizable.
    FollowingGroup* parent = nullptr;
  };

  void Build(const ViewState& state, FollowingGroup* parent);
  void Style(Fl_Widget* widget) const;
  void SetSizeRange(const WindowState& state);
  void MoveFocus(int step);
  void RequestClose() { fModel->PostMessage(B_QUIT_REQUESTED); }

  BWindow* fModel;  // borrowed; only PostMessage() is called on it here
  // Clicked by Enter; null when the window has no default button. Update() moves it when a button
  // gains or loses that role.
  BButton* fDefaultButton;
  BView* fFocusView;  // where the focus goes when the window appears
  int fFontSize;
  FollowingGroup* fTop = nullptr;
  std::unordered_map<BView*, Widgets> fWidgets;
  std::vector<Fl_Widget*> fFocusOrder;  // navigable widgets in the order the views were added
};

FltkWindowPeer::NativeWindow::NativeWindow(BWindow* model, const WindowState& state)
    : Fl_Double_Window(Pixels(ToPixels(state.frame).left), Pixels(ToPixels(state.frame).top),
                       Pixels(ToPixels(state.frame).Width()), Pixels(ToPixels(state.frame).Height())),
      fModel(model),
      fDefaultButton(state.defaultButton),
      fFocusView(state.focus),
      fFontSize(state.fontSize) {
  // The base constructor made this window FLTK's current group. Without end(), widgets created
  // later would be added to it by themselves, besides being placed where they belong.
  end();
  copy_label(state.title.c_str());
  xclass(FltkWindowClass().c_str());
  callback([](Fl_Widget* window, void*) { static_cast<NativeWindow*>(window)->RequestClose(); });
  fTop = new FollowingGroup(0, 0, w(), h());
  fTop->box(FL_FLAT_BOX);
  fTop->color(fl_rgb_color(state.top.viewColor.red, state.top.viewColor.green, state.top.viewColor.blue));
  add(fTop);
  // The top group takes up the whole change when the window is resized.
  resizable(fTop);
  fWidgets[state.top.view] = {state.top.kind, fTop};
  fTop->SetModelSize(static_cast<float>(w()), static_cast<float>(h()));
  for (const ViewState& child : state.top.children) Build(child, fTop);
  // Needs the final w() and h(), as a fixed direction is pinned to them.
  SetSizeRange(state);
  // FLTK wants this before show(), which comes later in Appear().
  if (state.feel == B_MODAL_APP_WINDOW_FEEL) set_modal();
}

void FltkWindowPeer::NativeWindow::SetSizeRange(const WindowState& state) {
  constexpr int kSmallest = 50;  // narrower windows only hide their content
  const bool fixedWidth = state.flags & (B_NOT_RESIZABLE | B_NOT_H_RESIZABLE);
  const bool fixedHeight = state.flags & (B_NOT_RESIZABLE | B_NOT_V_RESIZABLE);
  // A maximum of 0 means no limit to FLTK. A window of 300 by 200 that is fixed only in width gets
  // a minimum of 300 by 50 and a maximum of 300 by 0. One that starts out smaller than 50 keeps
  // its own size as the minimum.
  size_range(fixedWidth ? w() : std::min(w(), kSmallest), fixedHeight ? h() : std::min(h(), kSmallest),
             fixedWidth ? w() : 0, fixedHeight ? h() : 0);
}

// Sets the label font only; the text inside an input has its own font, which Build() sets for a
// PlainEntry.
void FltkWindowPeer::NativeWindow::Style(Fl_Widget* widget) const {
  widget->labelfont(FL_HELVETICA);
  widget->labelsize(fFontSize);
}

// Creates the widgets for a view, places them in the parent's group and records them in fWidgets,
// recursing for plain views and boxes. Navigable controls join fFocusOrder as they are met, so the
// order of the tree becomes the Tab order. Widgets start with a provisional position or size,
// which Place() replaces.
void FltkWindowPeer::NativeWindow::Build(const ViewState& state, FollowingGroup* parent) {
  const BRect frame = ToPixels(state.frame);
  const BRect parentSize = ToPixels(state.parentBounds);
  parent->SetModelSize(parentSize.Width(), parentSize.Height());
  const int w = Pixels(frame.Width());
  const int h = Pixels(frame.Height());
  Widgets widgets{state.kind};
  widgets.parent = parent;
  const bool navigable = state.flags & B_NAVIGABLE;
  switch (state.kind) {
    case ViewState::Kind::kPlain:
    case ViewState::Kind::kBox: {
      auto* group = new FollowingGroup(0, 0, w, h);
      const rgb_color c = state.viewColor;
      group->color(fl_rgb_color(c.red, c.green, c.blue));
      Fl_Boxtype boxType = FL_FLAT_BOX;
      if (state.kind == ViewState::Kind::kBox && state.border == B_FANCY_BORDER) boxType = FL_ENGRAVED_BOX;
      if (state.kind == ViewState::Kind::kBox && state.border == B_PLAIN_BORDER) boxType = FL_BORDER_BOX;
      group->box(boxType);
      parent->Place(group, frame, state.resizingMode);
      group->SetModelSize(static_cast<float>(w), static_cast<float>(h));
      widgets.widget = group;
      fWidgets[state.view] = widgets;
      for (const ViewState& child : state.children) Build(child, group);
      return;
    }
    case ViewState::Kind::kTextControl: {
      auto* group = new FollowingGroup(0, 0, w, h);
      group->box(FL_NO_BOX);
      parent->Place(group, frame, state.resizingMode);
      // The divider comes in kit units and is held within the control, so neither label nor field
      // gets a negative width. At scale 2 a divider of 80 becomes 160; in a control 100 pixels
      // wide it stops at 100.
      const float divider =
          std::clamp(state.divider * static_cast<float>(FltkDesktopScale()), 0.0f, static_cast<float>(w));
      auto* label = new Fl_Box(0, 0, 1, 1);
      label->box(FL_NO_BOX);
      label->copy_label(LabelText(state.label).c_str());
      label->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
      Style(label);
      // These rectangles are in pixels already, with the right edge outside, so label and field
      // meet at the divider without a gap. The label keeps its width when the control grows; the
      // field takes the rest.
      group->Place(label, BRect(0, 0, divider, static_cast<float>(h)), B_FOLLOW_LEFT | B_FOLLOW_TOP_BOTTOM);
      auto* control = static_cast<BTextControl*>(state.view);
      Fl_Widget* field = nullptr;
      if (state.masked) {
        field = new MaskedEntry(0, 0, 1, 1, control);
      } else {
        auto* entry = new PlainEntry(0, 0, 1, 1, control);
        entry->value(state.text.c_str(), static_cast<int>(state.text.size()));
        entry->textfont(FL_HELVETICA);
        entry->textsize(fFontSize);
        field = entry;
      }
      Style(field);
      group->Place(field, BRect(divider, 0, static_cast<float>(w), static_cast<float>(h)),
                   B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP_BOTTOM);
      widgets.widget = group;
      widgets.label = label;
      widgets.field = field;
      // The field is listed, not the group around it, because it is the one that takes the focus;
      // Focus() looks for the same pointer.
      if (navigable) fFocusOrder.push_back(field);
      break;
    }
    case ViewState::Kind::kCheckBox: {
      auto* check = new Fl_Check_Button(0, 0, w, h);
      check->copy_label(LabelText(state.label).c_str());
      check->value(state.value != 0);
      // Runs on the loop thread when the user toggles the box. The value() calls here and in
      // Update() do not trigger it, so a change made by the model does not come back as the
      // user's.
      check->callback(
          [](Fl_Widget* widget, void* view) {
            static_cast<BCheckBox*>(view)->SetValueFromUser(static_cast<Fl_Check_Button*>(widget)->value());
          },
          state.view);
      Style(check);
      parent->Place(check, frame, state.resizingMode);
      widgets.widget = check;
      if (navigable) fFocusOrder.push_back(check);
      break;
    }
    case ViewState::Kind::kStringView: {
      auto* line = new Fl_Box(0, 0, w, h);
      line->box(FL_NO_BOX);
      line->copy_label(LabelText(state.text).c_str());
      line->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
      Style(line);
      parent->Place(line, frame, state.resizingMode);
      widgets.widget = line;
      break;
    }
    case ViewState::Kind::kStatusBar: {
      auto* group = new FollowingGroup(0, 0, w, h);
      group->box(FL_NO_BOX);
      parent->Place(group, frame, state.resizingMode);
      fl_font(FL_HELVETICA, fFontSize);  // on the loop thread: as the window system measured it
      const float lineHeight = static_cast<float>(fl_height());
      auto* text = new Fl_Box(0, 0, 1, 1);
      auto* trailing = new Fl_Box(0, 0, 1, 1);
      for (Fl_Box* box : {text, trailing}) {
        box->box(FL_NO_BOX);
        Style(box);
      }
      text->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
      trailing->align(FL_ALIGN_RIGHT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
      // Both boxes span the full row, one aligned left and the other right, so neither has to know
      // the width of the other's text.
      const BRect textRow(0, 0, static_cast<float>(w), lineHeight);
      group->Place(text, textRow, B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
      group->Place(trailing, textRow, B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
      auto* bar = new Fl_Progress(0, 0, 1, 1);
      bar->box(FL_DOWN_BOX);
      bar->color(FL_BACKGROUND2_COLOR);
      bar->selection_color(fl_rgb_color(62, 120, 200));
      // The bar takes what is left below the text row: with a line height of 15 it starts at 17,
      // and it grows with the view in both directions.
      group->Place(bar, BRect(0, lineHeight + 2, static_cast<float>(w), static_cast<float>(h)),
                   B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP_BOTTOM);
      widgets.widget = group;
      widgets.label = text;
      widgets.trailing = trailing;
      widgets.field = bar;
      fWidgets[state.view] = widgets;
      // Fills in the texts and the bar's value. The entry has to be in fWidgets by now, since
      // Update() looks the view up there and would otherwise return without doing anything.
      Update(state);
      return;
    }
    case ViewState::Kind::kButton: {
      Fl_Button* button = state.isDefault ? new Fl_Return_Button(0, 0, w, h) : new Fl_Button(0, 0, w, h);
      button->copy_label(LabelText(state.label).c_str());
      // Return is the window's (it clicks the default button wherever the focus is).
      button->shortcut(0);
      button->callback([](Fl_Widget*, void* view) { static_cast<BButton*>(view)->Click(); }, state.view);
      Style(button);
      parent->Place(button, frame, state.resizingMode);
      widgets.widget = button;
      if (navigable) fFocusOrder.push_back(button);
      break;
    }
  }
  fWidgets[state.view] = widgets;
}

// Brings the widgets of one view in line with a new snapshot: first its place in the parent, then
// its content. Children are not touched, as state.children is empty when ViewChanged() made the
// snapshot.
void FltkWindowPeer::NativeWindow::Update(const ViewState& state) {
  auto found = fWidgets.find(state.view);
  if (found == fWidgets.end()) return;  // a view added after Show(): not shown
  Widgets& widgets = found->second;
  if (widgets.parent) {
    const BRect parentSize = ToPixels(state.parentBounds);
    // The frame is relative to the parent's current bounds, so the group learns these before it
    // places the widget.
    widgets.parent->SetModelSize(parentSize.Width(), parentSize.Height());
    widgets.parent->Place(widgets.widget, ToPixels(state.frame), state.resizingMode);
  }
  switch (state.kind) {
    case ViewState::Kind::kPlain:
    case ViewState::Kind::kBox: {
      const rgb_color c = state.viewColor;
      widgets.widget->color(fl_rgb_color(c.red, c.green, c.blue));
      break;
    }
    case ViewState::Kind::kTextControl:
      widgets.label->copy_label(LabelText(state.label).c_str());
      if (auto* masked = dynamic_cast<MaskedEntry*>(widgets.field)) {
        masked->Resync();
      } else if (auto* plain = dynamic_cast<PlainEntry*>(widgets.field)) {
        plain->value(state.text.c_str(), static_cast<int>(state.text.size()));
      }
      break;
    case ViewState::Kind::kCheckBox:
      widgets.widget->copy_label(LabelText(state.label).c_str());
      static_cast<Fl_Check_Button*>(widgets.widget)->value(state.value != 0);
      break;
    case ViewState::Kind::kStringView:
      widgets.widget->copy_label(LabelText(state.text).c_str());
      break;
    case ViewState::Kind::kStatusBar: {
      widgets.label->copy_label(LabelText(state.text).c_str());
      widgets.trailing->copy_label(LabelText(state.trailingText).c_str());
      auto* bar = static_cast<Fl_Progress*>(widgets.field);
      bar->minimum(0);
      // A bar without a positive maximum is shown empty, with the range 0 to 1 and the value 0, so
      // the range never collapses to nothing.
      bar->maximum(state.barMax > 0 ? state.barMax : 1);
      bar->value(state.barMax > 0 ? state.barValue : 0);
      break;
    }
    case ViewState::Kind::kButton:
      widgets.widget->copy_label(LabelText(state.label).c_str());
      // A button that is not the default clears the pointer only if it held it. When the role
      // passes from one button to another, the result is the same whichever of the two updates
      // comes first.
      if (state.isDefault)
        fDefaultButton = static_cast<BButton*>(state.view);
      else if (fDefaultButton == state.view)
        fDefaultButton = nullptr;
      break;
  }
  redraw();
}

void FltkWindowPeer::NativeWindow::UpdateWindow(const WindowState& state) {
  if (state.title != label()) copy_label(state.title.c_str());
  const BRect frame = ToPixels(state.frame);
  const int newW = Pixels(frame.Width());
  const int newH = Pixels(frame.Height());
  // Geometry that already matches is left alone, so a new title by itself neither moves nor
  // resizes the window.
  if (newW != w() || newH != h() || Pixels(frame.left) != x() || Pixels(frame.top) != y()) {
    size_range(1, 1);  // let the kit's size through, then set the range from it
    resize(Pixels(frame.left), Pixels(frame.top), newW, newH);
    // Comes after resize(), because the limits are taken from the new w() and h().
    SetSizeRange(state);
  }
}

// A window closed before its time-out, without Settled(), still has the timer pending; it would
// call Appear() on a destroyed object.
FltkWindowPeer::NativeWindow::~NativeWindow() { Fl::remove_timeout(AppearLate, this); }

// Reached from Settled() or from the timer, whichever is first; the other then finds the timer
// gone or the window shown. The order matters: show() creates the X window that
// DescribeToDesktop() needs, and before it Focus() would only note the view.
void FltkWindowPeer::NativeWindow::Appear() {
  Fl::remove_timeout(AppearLate, this);
  if (shown()) return;
  show();
  DescribeToDesktop();
  if (fFocusView) Focus(fFocusView);
}

namespace {

// _NET_WM_ICON's data: for each size its width, its height and its pixels as
// ARGB, one per long. From the program's own icon resource (the tool's, also
// in an add-on, as the library is linked into it); empty when it has none.
const std::vector<unsigned long>& ProgramIcon() {
  // Built once, on first use, and kept for later windows. The elements are unsigned long because
  // Xlib takes 32-bit property data as an array of longs, also where a long has 64 bits.
  static const std::vector<unsigned long> icon = [] {
    std::vector<unsigned long> data;
    BResources resources;
    if (resources.SetToImage() != B_OK) return data;
    BAppFileInfo info(&resources);
    std::vector<uint8> indices;
    if (info.GetIcon(&indices, B_LARGE_ICON) != B_OK) return data;
    for (int32 side : {16, 32, 64}) {
      IconImage image;
      // A size that cannot be drawn is left out before its width and height are written, so the
      // list stays well formed. With all three sizes it holds 258 + 1026 + 4098 = 5382 longs.
      if (image.SetTo(indices.data(), B_LARGE_ICON, side) != B_OK) continue;
      data.push_back(static_cast<unsigned long>(side));
      data.push_back(static_cast<unsigned long>(side));
      const std::vector<uint8>& rgba = image.Rgba();
      for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        // Moves the alpha from the end to the top byte: the bytes 10 20 30 FF become FF102030.
        data.push_back((static_cast<unsigned long>(rgba[i + 3]) << 24) |
                       (static_cast<unsigned long>(rgba[i]) << 16) |
                       (static_cast<unsigned long>(rgba[i + 1]) << 8) | rgba[i + 2]);
      }
    }
    return data;
  }();
  return icon;
}

}  // namespace

// Has to run after show(), since there is no X window to put properties on before that; it returns
// at once if the id is 0.
void FltkWindowPeer::NativeWindow::DescribeToDesktop() {
  const Window xid = fl_xid(this);
  if (!xid) return;
  if (const auto& icon = ProgramIcon(); !icon.empty()) {
    XChangeProperty(fl_display, xid, XInternAtom(fl_display, "_NET_WM_ICON", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(icon.data()),
                    static_cast<int>(icon.size()));
  }
  // WM_CLASS the same in both halves ("vaultpair-encrypt"), as desktop entries name it.
  const std::string windowClass = FltkWindowClass();
  XClassHint hint;
  // The fields of XClassHint are not const, but XSetClassHint() only reads them. The string lives
  // until the call is done.
  hint.res_name = const_cast<char*>(windowClass.c_str());
  hint.res_class = const_cast<char*>(windowClass.c_str());
  XSetClassHint(fl_display, xid, &hint);
  // A dialog, so the desktop neither tiles nor maximises it.
  const Atom type = XInternAtom(fl_display, "_NET_WM_WINDOW_TYPE", False);
  const Atom dialog = XInternAtom(fl_display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
  XChangeProperty(fl_display, xid, type, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&dialog), 1);
  if (be_app == nullptr) {
    // Called by a file manager: no window of ours is the user's focus, and
    // none is ours to be transient for; ask the desktop to raise and focus it.
    XRaiseWindow(fl_display, xid);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = xid;
    event.xclient.message_type = XInternAtom(fl_display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;  // from an application
    event.xclient.data.l[1] = CurrentTime;
    // The message names our window but is sent to the root window with these masks, which is where
    // a window manager listens for such requests.
    XSendEvent(fl_display, RootWindow(fl_display, fl_screen), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
  }
  // Xlib buffers requests; this sends them now instead of at the loop's next exchange with the
  // server.
  XFlush(fl_display);
}

// Remembers the view even when the focus cannot be given yet. Only widgets in fFocusOrder take it,
// so a view that is unknown or not navigable leaves the focus where it is.
void FltkWindowPeer::NativeWindow::Focus(BView* view) {
  fFocusView = view;
  if (!shown()) return;  // Appear() gives it
  auto found = fWidgets.find(view);
  if (found == fWidgets.end()) return;
  Fl_Widget* target = found->second.field ? found->second.field : found->second.widget;
  if (std::find(fFocusOrder.begin(), fFocusOrder.end(), target) != fFocusOrder.end()) target->take_focus();
}

// Steps through fFocusOrder with wrap-around and skips widgets that are hidden, inactive or refuse
// the focus. With three widgets, a step of 1 from index 2 gives (2 + 1 + 3) % 3 = 0, and -1 from 0
// gives 2. If none of them has the focus, the start value of -1 or 0 leads to the first or the
// last one. After count tries it gives up.
void FltkWindowPeer::NativeWindow::MoveFocus(int step) {
  if (fFocusOrder.empty()) return;
  const auto count = static_cast<int>(fFocusOrder.size());
  auto current = std::find(fFocusOrder.begin(), fFocusOrder.end(), Fl::focus());
  int index =
      current == fFocusOrder.end() ? (step > 0 ? -1 : 0) : static_cast<int>(current - fFocusOrder.begin());
  for (int tried = 0; tried < count; ++tried) {
    index = (index + step + count) % count;
    Fl_Widget* next = fFocusOrder[static_cast<size_t>(index)];
    if (next->visible_r() && next->active_r() && next->take_focus()) return;
  }
}

// Tab, Enter and Escape are dealt with before the base class sees them, because Fl_Group has a Tab
// navigation of its own that knows nothing of fFocusOrder. Returning 1 marks the key as used.
int FltkWindowPeer::NativeWindow::handle(int event) {
  if (event == FL_KEYBOARD || event == FL_SHORTCUT) {
    const int key = Fl::event_key();
    // Shift is left out on purpose of the test: Shift+Tab has to get through to walk backwards.
    // With Ctrl, Alt or Meta the key goes on to FLTK.
    const bool modified = Fl::event_state(FL_CTRL | FL_ALT | FL_META) != 0;
    if (key == FL_Tab && !modified) {
      MoveFocus(Fl::event_shift() ? -1 : 1);
      return 1;
    }
    if ((key == FL_Enter || key == FL_KP_Enter) && !modified) {
      // A focused button is pressed by Enter (Cancel cancels); elsewhere Enter is the default button's.
      Fl_Widget* focused = Fl::focus();
      // Fl_Check_Button is itself an Fl_Button, hence the second cast: Enter on a check box clicks
      // the default button instead of toggling the box. The window test ignores a focus that lies
      // in another window.
      if (focused && focused->window() == this && dynamic_cast<Fl_Button*>(focused) &&
          !dynamic_cast<Fl_Check_Button*>(focused)) {
        focused->do_callback();
        return 1;
      }
      if (fDefaultButton) fDefaultButton->Click();
      return 1;
    }
    if (key == FL_Escape && !modified) {
      // Only posts the request, like the title bar's close button; the window stays until Close()
      // is called.
      RequestClose();
      return 1;
    }
  }
  return Fl_Double_Window::handle(event);
}

// Touches no FLTK yet. The loop has to outlive the peer, which keeps a reference to it. fShown is
// used only on the calling side and fNative only inside tasks on the loop.
FltkWindowPeer::FltkWindowPeer(BWindow* window, FltkUiThread& ui) : fWindow(window), fUi(ui) {}

// Tasks posted earlier hold this pointer. Tasks run in the order they were queued and Close()
// waits for its own, so when called from outside the loop thread they are done before the object
// goes.
FltkWindowPeer::~FltkWindowPeer() { Close(); }

void FltkWindowPeer::Show() {
  if (fShown) return;
  fShown = true;
  const WindowState state = ReadWindow(fWindow, true);
  // Run() waits, so capturing the local state by reference is sound here; the tasks given to
  // Post() below outlive their caller and own their state instead.
  fUi.Run([this, &state] {
    fNative = std::make_unique<NativeWindow>(fWindow, state);
    // A window whose builder never lets go of it after Show() still appears.
    Fl::add_timeout(kSettleTimeout, NativeWindow::AppearLate, fNative.get());
  });
}

void FltkWindowPeer::Settled() {
  // The window goes on the screen only now, with what its builder set right
  // after Show() (the check box's preset value) already in the widgets.
  if (!fShown) return;
  // If the timer was faster, Appear() finds the window shown and does nothing.
  fUi.Post([this] {
    if (fNative) fNative->Appear();
  });
}

void FltkWindowPeer::Close() {
  if (!fShown) return;
  // Cleared first, so later change notices return early. Run() then waits until the widgets are
  // gone, and with them the callbacks that point to the model's views. Show() may open a new
  // window afterwards.
  fShown = false;
  fUi.Run([this] {
    if (!fNative) return;
    fNative->hide();
    fNative.reset();
  });
}

void FltkWindowPeer::ViewChanged(BView* view) {
  if (!fShown) return;  // Show() reads everything
  // A text control's text view stands for the control (focus changes name it).
  if (view->Parent() && dynamic_cast<BTextControl*>(view->Parent())) view = view->Parent();
  // Model and focus are both read here, on the caller's thread, and travel together. As tasks keep
  // their order, the last change queued is the one that stays on the screen.
  ViewState state = ReadView(view, false);
  const bool focus = FocusedControl(fWindow) == view;
  fUi.Post([this, state = std::move(state), focus] {
    if (!fNative) return;
    fNative->Update(state);
    if (focus) fNative->Focus(state.view);
  });
}

void FltkWindowPeer::WindowChanged() {
  if (!fShown) return;
  WindowState state = ReadWindow(fWindow, false);
  fUi.Post([this, state = std::move(state)] {
    if (fNative) fNative->UpdateWindow(state);
  });
}
