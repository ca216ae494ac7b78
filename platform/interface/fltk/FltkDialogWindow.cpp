#include "platform/interface/fltk/FltkDialogWindow.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Progress.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/interface/FollowParent.h"
#include "platform/interface/fltk/DialogIdentity.h"
#include "platform/interface/fltk/FltkPalette.h"
#include "platform/interface/fltk/FltkToolkit.h"
#include "platform/interface/fltk/FltkUiThread.h"
#include "platform/interface/fltk/FollowingGroup.h"
#include "platform/interface/fltk/KeyHintButton.h"
#include "platform/interface/fltk/MaskedEntry.h"

using Kind = ViewSnapshot::Kind;

namespace {

// Seconds a shown window waits for Settled() before it appears anyway.
constexpr double kSettleTimeout = 0.25;

// A kit rectangle covers its right and bottom lines: BRect(0, 0, 250, 100) is
// 251 by 101 pixels. In pixels, right and bottom are the first ones outside.
// On a high-density desktop every kit pixel is FltkDesktopScale() pixels.
BRect ToPixels(BRect frame) {
  const auto scale = static_cast<float>(FltkDesktopScale());
  return BRect(frame.left * scale, frame.top * scale, (frame.right + 1) * scale, (frame.bottom + 1) * scale);
}
int Pixels(float coordinate) { return static_cast<int>(std::lround(coordinate)); }

// FLTK reads '@' as a symbol and '&' as a shortcut mark in labels.
std::string LabelText(const std::string& label) {
  std::string escaped;
  for (char c : label) {
    if (c == '@' || c == '&') escaped += c;
    escaped += c;
  }
  return escaped;
}

// A label is one line: the host escaped newlines and bytes outside UTF-8.
std::string LineText(const std::string& text) { return LabelText(text); }

// Where the view's widget goes in its parent, in pixels. FLTK draws a
// label 3 pixels in from each side of its box: a line's box is widened to
// the right by both, so the text keeps its place beside the prompts and has
// the whole width the kit measured it for (the names of a selection, as
// many as fit, the last one not cut).
BRect PlacedFrame(const ViewSnapshot& view) {
  BRect frame = ToPixels(view.localFrame);
  if (view.kind == ViewSnapshot::Kind::kLabel) frame.right += 6;
  return frame;
}

// The status bar's line: label and text on the left, trailing text and
// label on the right.
std::string Joined(const std::string& first, const std::string& second) {
  if (first.empty() || second.empty()) return first + second;
  return first + " " + second;
}

// The frame of the view's parent, at the origin: what its frame is relative to.
BRect ParentBounds(const WindowSnapshot& window, const ViewSnapshot& view) {
  if (view.parent < 0) return BRect(0, 0, view.localFrame.Width(), view.localFrame.Height());
  const BRect parent = window.views[static_cast<size_t>(view.parent)].localFrame;
  return BRect(0, 0, parent.Width(), parent.Height());
}

// The views that show something, rows top to bottom and each left to right
// (views that overlap in height share a row): the order the eye reads them
// in, which the keyboard follows, so Tab reaches Cancel before the Okay to
// its right.
std::vector<int> ReadingOrder(const WindowSnapshot& window) {
  std::vector<int> leaves;
  for (size_t i = 0; i < window.views.size(); ++i) {
    const Kind kind = window.views[i].kind;
    if (kind != Kind::kBox && kind != Kind::kOther) leaves.push_back(static_cast<int>(i));
  }
  const auto frame = [&](int index) -> const BRect& {
    return window.views[static_cast<size_t>(index)].frame;
  };
  std::stable_sort(leaves.begin(), leaves.end(), [&](int a, int b) { return frame(a).top < frame(b).top; });
  const auto byLeft = [&](int a, int b) { return frame(a).left < frame(b).left; };
  std::vector<int> order;
  size_t rowStart = 0;
  float rowBottom = 0;
  for (int index : leaves) {
    if (order.empty() || frame(index).top > rowBottom) {
      std::stable_sort(order.begin() + static_cast<std::ptrdiff_t>(rowStart), order.end(), byLeft);
      rowStart = order.size();
      rowBottom = frame(index).bottom;
    } else {
      rowBottom = std::max(rowBottom, frame(index).bottom);
    }
    order.push_back(index);
  }
  std::stable_sort(order.begin() + static_cast<std::ptrdiff_t>(rowStart), order.end(), byLeft);
  return order;
}

// A text field for text that is no secret: FLTK keeps it, and each change
// hands the whole text to the kit again.
class PlainEntry : public Fl_Input {
 public:
  PlainEntry(int x, int y, int w, int h, frontend::WindowHost& host, int view, std::function<void()> typed)
      : Fl_Input(x, y, w, h), fHost(host), fView(view), fTyped(std::move(typed)) {
    when(FL_WHEN_CHANGED);
    callback([](Fl_Widget* widget, void*) {
      auto* entry = static_cast<PlainEntry*>(widget);
      entry->Sync();
      entry->fTyped();
    });
  }

 private:
  void Sync() {
    size_t length = 0;
    for (uint8_t l : fHost.CharacterLengths(fView)) length += l;
    fHost.EraseText(fView, 0, length);
    fHost.InsertText(fView, 0, std::string_view(value(), static_cast<size_t>(size())));
  }

  frontend::WindowHost& fHost;
  int fView;
  std::function<void()> fTyped;
};

}  // namespace

class FltkDialogWindow::Window : public Fl_Double_Window {
 public:
  Window(const WindowSnapshot& shot, frontend::WindowHost& host);
  ~Window() override;

  int handle(int event) override;
  void resize(int x, int y, int width, int height) override;
  // Shows what the fresh snapshot says.
  void Update(const WindowSnapshot& shot);
  void Focus(const BView* view);
  // Shows the window and gives the focus to the view that should have it.
  void Appear();
  // In a file manager's process, asks the desktop to raise and focus the window.
  void RaiseForFileManager();
  static void AppearLate(void* window) { static_cast<Window*>(window)->Appear(); }

 private:
  struct Widgets {
    Kind kind;
    Fl_Widget* widget = nullptr;
    Fl_Box* label = nullptr;     // text controls
    Fl_Widget* field = nullptr;  // text controls: MaskedEntry or PlainEntry; status bars: the bar
    Fl_Box* trailing = nullptr;  // status bars: the trailing text
    FollowingGroup* parent = nullptr;
    int index = -1;                // the host's number of the view
    bool dismissed = false;        // warning lines: the user typed since it was said
    std::vector<int> valueEchoes;  // check boxes: values the user set, not yet read back
  };

  // The views under `parent` in the snapshot, built into group.
  void BuildChildren(const WindowSnapshot& shot, int parent, FollowingGroup* group);
  void Build(const WindowSnapshot& shot, int index, FollowingGroup* parent);
  Widgets BuildGroup(const WindowSnapshot& shot, int index, FollowingGroup* parent);
  Widgets BuildTextEntry(const ViewSnapshot& view, int index, FollowingGroup* parent);
  Widgets BuildCheckBox(const ViewSnapshot& view, int index, FollowingGroup* parent);
  Widgets BuildLabel(const ViewSnapshot& view, FollowingGroup* parent);
  Widgets BuildStatusBar(const ViewSnapshot& view, FollowingGroup* parent);
  Widgets BuildButton(const ViewSnapshot& view, int index, FollowingGroup* parent);
  // The window's own: title and size.
  void UpdateWindow(const WindowSnapshot& shot);
  // What the view shows that may change: texts, values, colours.
  void Refresh(const ViewSnapshot& view, Widgets& widgets);
  void Style(Fl_Widget* widget) const;
  // A view that is one widget: styled, and placed in its parent at frame.
  Widgets Placed(Fl_Widget* widget, const BRect& frame, const ViewSnapshot& view,
                 FollowingGroup* parent) const;
  void SetSizeRange(const WindowSnapshot& shot);
  void MoveFocus(int step);
  void PressEnter();
  // What a warning line said is done with once the user types again: it
  // goes, until the kit says something anew.
  void UserTyped();
  // The host's number of the view whose widget has the keyboard, or -1.
  int FocusedView() const;
  // Tells the host when the focus moved within the window.
  void ReportFocus();
  void RequestClose() { fHost.RequestClose(); }

  frontend::WindowHost& fHost;
  WindowSnapshot fShot;     // the kit's last reading
  const BView* fFocusView;  // where the focus goes when the window appears
  int fFontSize;
  int fReportedFocus = -1;
  const BView* fKitFocus = nullptr;   // the kit's focus in its last reading
  std::vector<const BView*> fEchoes;  // focus moves told to the kit, not yet read back
  int fKitW = 0, fKitH = 0;           // the window's size as the kit last gave it
  int fMinW = 1, fMinH = 1;           // the size range's smallest
  FollowingGroup* fTop = nullptr;
  std::map<const BView*, Widgets> fWidgets;
  std::vector<Fl_Widget*> fFocusOrder;  // navigable widgets in reading order
};

FltkDialogWindow::Window::Window(const WindowSnapshot& shot, frontend::WindowHost& host)
    // No position: the desktop places the window, as it places every dialog.
    : Fl_Double_Window(Pixels(ToPixels(shot.frame).Width()), Pixels(ToPixels(shot.frame).Height())),
      fHost(host),
      fShot(shot),
      fFocusView(shot.focus >= 0 ? shot.views[static_cast<size_t>(shot.focus)].view : nullptr),
      fFontSize(FltkFontSize()) {
  end();
  copy_label(shot.title.c_str());
  callback([](Fl_Widget* window, void*) { static_cast<Window*>(window)->RequestClose(); });
  const ViewSnapshot& top = shot.views.front();
  fTop = new FollowingGroup(0, 0, w(), h());
  fTop->box(FL_FLAT_BOX);
  fTop->color(FltkPalette::ViewColor(top.viewColor));
  add(fTop);
  resizable(fTop);
  fWidgets[top.view] = {top.kind, fTop, nullptr, nullptr, nullptr, nullptr, 0, false, {}};
  fTop->SetModelSize(static_cast<float>(w()), static_cast<float>(h()));
  BuildChildren(shot, 0, fTop);
  for (int index : ReadingOrder(shot)) {
    const ViewSnapshot& view = shot.views[static_cast<size_t>(index)];
    const Widgets& widgets = fWidgets[view.view];
    if (view.navigable && view.kind != Kind::kLabel && view.kind != Kind::kStatusBar)
      fFocusOrder.push_back(widgets.field ? widgets.field : widgets.widget);
  }
  SetSizeRange(shot);
  fKitFocus = fFocusView;
  fKitW = w();
  fKitH = h();
  if (shot.feel == B_MODAL_APP_WINDOW_FEEL) set_modal();
}

void FltkDialogWindow::Window::SetSizeRange(const WindowSnapshot& shot) {
  const bool fixedWidth = shot.flags & (B_NOT_RESIZABLE | B_NOT_H_RESIZABLE);
  const bool fixedHeight = shot.flags & (B_NOT_RESIZABLE | B_NOT_V_RESIZABLE);
  // Narrower, the entries would lose their fields: each keeps room for a
  // dozen characters after its prompt (or all it has, if less), and buttons
  // kept at the right edge stay inside.
  fl_font(FL_HELVETICA, fFontSize);
  const float fieldRoom = static_cast<float>(fl_width("000000000000"));
  const float width = static_cast<float>(w());
  float narrowest = 0;
  for (const ViewSnapshot& view : shot.views) {
    if (view.hidden) continue;
    const BRect frame = ToPixels(view.frame);
    const float rightMargin = std::max(0.0f, width - frame.right);
    if (view.kind == Kind::kTextEntry) {
      const float divider = view.divider * static_cast<float>(FltkDesktopScale());
      const float field = std::max(0.0f, frame.Width() - divider);
      narrowest = std::max(narrowest, frame.left + divider + std::min(field, fieldRoom) + rightMargin);
    } else if (view.kind == Kind::kButton && ResizingEdge(view.resizingMode, 1) == kParentRight) {
      narrowest = std::max(narrowest, frame.Width() + rightMargin + std::min(frame.left, rightMargin));
    }
  }
  const int minW = std::min(w(), std::max(1, static_cast<int>(std::ceil(narrowest))));
  // Rows are stacked at their laid-out heights: a shorter window only cuts them off.
  fMinW = fixedWidth ? w() : minW;
  fMinH = h();
  size_range(fMinW, fMinH, fixedWidth ? w() : 0, fixedHeight ? h() : 0);
}

void FltkDialogWindow::Window::resize(int x, int y, int width, int height) {
  // A window manager keeps to the size range; without one, X takes any size,
  // so the window sets itself back to its smallest.
  const bool tooSmall = width < fMinW || height < fMinH;
  Fl_Double_Window::resize(x, y, std::max(width, fMinW), std::max(height, fMinH));
  if (tooSmall && shown())
    XResizeWindow(fl_display, fl_xid(this), static_cast<unsigned>(w()), static_cast<unsigned>(h()));
}

void FltkDialogWindow::Window::Style(Fl_Widget* widget) const {
  widget->labelfont(FL_HELVETICA);
  widget->labelsize(fFontSize);
}

void FltkDialogWindow::Window::BuildChildren(const WindowSnapshot& shot, int parent, FollowingGroup* group) {
  for (size_t i = 0; i < shot.views.size(); ++i)
    if (shot.views[i].parent == parent) Build(shot, static_cast<int>(i), group);
}

void FltkDialogWindow::Window::Build(const WindowSnapshot& shot, int index, FollowingGroup* parent) {
  const ViewSnapshot& view = shot.views[static_cast<size_t>(index)];
  const BRect parentSize = ToPixels(ParentBounds(shot, view));
  parent->SetModelSize(parentSize.Width(), parentSize.Height());
  Widgets widgets;
  switch (view.kind) {
    case Kind::kOther:
    case Kind::kBox:
      widgets = BuildGroup(shot, index, parent);
      break;
    case Kind::kTextEntry:
      widgets = BuildTextEntry(view, index, parent);
      break;
    case Kind::kCheckBox:
      widgets = BuildCheckBox(view, index, parent);
      break;
    case Kind::kLabel:
      widgets = BuildLabel(view, parent);
      break;
    case Kind::kStatusBar:
      widgets = BuildStatusBar(view, parent);
      break;
    case Kind::kButton:
      widgets = BuildButton(view, index, parent);
      break;
  }
  widgets.kind = view.kind;
  widgets.parent = parent;
  widgets.index = index;
  if (view.hidden) widgets.widget->hide();
  Refresh(view, widgets);
  fWidgets[view.view] = widgets;
}

FltkDialogWindow::Window::Widgets FltkDialogWindow::Window::BuildGroup(const WindowSnapshot& shot, int index,
                                                                       FollowingGroup* parent) {
  const ViewSnapshot& view = shot.views[static_cast<size_t>(index)];
  const BRect frame = ToPixels(view.localFrame);
  const int w = Pixels(frame.Width()), h = Pixels(frame.Height());
  auto* group = new FollowingGroup(0, 0, w, h);
  Fl_Boxtype boxType = FL_FLAT_BOX;
  if (view.kind == Kind::kBox && view.border == B_FANCY_BORDER) boxType = FL_ENGRAVED_BOX;
  if (view.kind == Kind::kBox && view.border == B_PLAIN_BORDER) boxType = FL_BORDER_BOX;
  group->box(boxType);
  parent->Place(group, frame, view.resizingMode);
  group->SetModelSize(static_cast<float>(w), static_cast<float>(h));
  BuildChildren(shot, index, group);
  Widgets widgets;
  widgets.widget = group;
  return widgets;
}

FltkDialogWindow::Window::Widgets FltkDialogWindow::Window::BuildTextEntry(const ViewSnapshot& view,
                                                                           int index,
                                                                           FollowingGroup* parent) {
  const BRect frame = ToPixels(view.localFrame);
  const int w = Pixels(frame.Width()), h = Pixels(frame.Height());
  auto* group = new FollowingGroup(0, 0, w, h);
  group->box(FL_NO_BOX);
  parent->Place(group, frame, view.resizingMode);
  const float divider =
      std::clamp(view.divider * static_cast<float>(FltkDesktopScale()), 0.0f, static_cast<float>(w));
  auto* label = new Fl_Box(0, 0, 1, 1);
  label->box(FL_NO_BOX);
  label->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
  Style(label);
  group->Place(label, BRect(0, 0, divider, static_cast<float>(h)), B_FOLLOW_LEFT | B_FOLLOW_TOP_BOTTOM);
  Fl_Widget* field = nullptr;
  if (view.masked) {
    field = new MaskedEntry(0, 0, 1, 1, fHost, index);
    field->callback([](Fl_Widget*, void* window) { static_cast<Window*>(window)->UserTyped(); }, this);
  } else {
    auto* entry = new PlainEntry(0, 0, 1, 1, fHost, index, [this] { UserTyped(); });
    entry->textfont(FL_HELVETICA);
    entry->textsize(fFontSize);
    field = entry;
  }
  Style(field);
  group->Place(field, BRect(divider, 0, static_cast<float>(w), static_cast<float>(h)),
               B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP_BOTTOM);
  Widgets widgets;
  widgets.widget = group;
  widgets.label = label;
  widgets.field = field;
  return widgets;
}

FltkDialogWindow::Window::Widgets FltkDialogWindow::Window::BuildCheckBox(const ViewSnapshot& view, int index,
                                                                          FollowingGroup* parent) {
  const BRect frame = ToPixels(view.localFrame);
  auto* check = new Fl_Check_Button(0, 0, Pixels(frame.Width()), Pixels(frame.Height()));
  check->callback(
      [](Fl_Widget* widget, void* data) {
        auto* window = static_cast<Window*>(widget->window());
        const int value = static_cast<Fl_Check_Button*>(widget)->value();
        for (auto& [view, widgets] : window->fWidgets)
          if (widgets.widget == widget) widgets.valueEchoes.push_back(value);
        window->fHost.SetValue(static_cast<int>(reinterpret_cast<intptr_t>(data)), value);
      },
      reinterpret_cast<void*>(static_cast<intptr_t>(index)));
  return Placed(check, frame, view, parent);
}

FltkDialogWindow::Window::Widgets FltkDialogWindow::Window::BuildLabel(const ViewSnapshot& view,
                                                                       FollowingGroup* parent) {
  const BRect frame = PlacedFrame(view);
  auto* line = new Fl_Box(0, 0, Pixels(frame.Width()), Pixels(frame.Height()));
  line->box(FL_NO_BOX);
  line->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
  return Placed(line, frame, view, parent);
}

FltkDialogWindow::Window::Widgets FltkDialogWindow::Window::BuildStatusBar(const ViewSnapshot& view,
                                                                           FollowingGroup* parent) {
  const BRect frame = ToPixels(view.localFrame);
  const int w = Pixels(frame.Width()), h = Pixels(frame.Height());
  auto* group = new FollowingGroup(0, 0, w, h);
  group->box(FL_NO_BOX);
  parent->Place(group, frame, view.resizingMode);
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
  const BRect textRow(0, 0, static_cast<float>(w), lineHeight);
  group->Place(text, textRow, B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
  group->Place(trailing, textRow, B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
  auto* bar = new Fl_Progress(0, 0, 1, 1);
  bar->box(FL_DOWN_BOX);
  bar->color(FL_BACKGROUND2_COLOR);
  bar->selection_color(fl_rgb_color(62, 120, 200));
  group->Place(bar, BRect(0, lineHeight + 2, static_cast<float>(w), static_cast<float>(h)),
               B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP_BOTTOM);
  Widgets widgets;
  widgets.widget = group;
  widgets.label = text;
  widgets.trailing = trailing;
  widgets.field = bar;
  return widgets;
}

FltkDialogWindow::Window::Widgets FltkDialogWindow::Window::BuildButton(const ViewSnapshot& view, int index,
                                                                        FollowingGroup* parent) {
  const BRect frame = ToPixels(view.localFrame);
  const int w = Pixels(frame.Width()), h = Pixels(frame.Height());
  auto* button = new KeyHintButton(0, 0, w, h, view.isDefault);
  button->callback(
      [](Fl_Widget* widget, void* data) {
        static_cast<Window*>(widget->window())
            ->fHost.Click(static_cast<int>(reinterpret_cast<intptr_t>(data)));
      },
      reinterpret_cast<void*>(static_cast<intptr_t>(index)));
  return Placed(button, frame, view, parent);
}

FltkDialogWindow::Window::Widgets FltkDialogWindow::Window::Placed(Fl_Widget* widget, const BRect& frame,
                                                                   const ViewSnapshot& view,
                                                                   FollowingGroup* parent) const {
  Style(widget);
  parent->Place(widget, frame, view.resizingMode);
  Widgets widgets;
  widgets.widget = widget;
  return widgets;
}

void FltkDialogWindow::Window::Refresh(const ViewSnapshot& view, Widgets& widgets) {
  switch (view.kind) {
    case Kind::kOther:
    case Kind::kBox:
      widgets.widget->color(FltkPalette::ViewColor(view.viewColor));
      break;
    case Kind::kTextEntry:
      widgets.label->copy_label(LabelText(view.label).c_str());
      if (auto* masked = dynamic_cast<MaskedEntry*>(widgets.field)) {
        // Only what the kit changed itself (SetText, SelectAll).
        if (view.textLength != masked->Tracking().ByteLength()) masked->Resync();
        if (view.allSelected && !masked->Selected()) masked->SetSelected(true);
      } else if (auto* plain = dynamic_cast<PlainEntry*>(widgets.field)) {
        if (plain->value() != view.text) plain->value(view.text.c_str(), static_cast<int>(view.text.size()));
      }
      break;
    case Kind::kCheckBox: {
      widgets.widget->copy_label(LabelText(view.label).c_str());
      // The kit takes the user's value at once, but a reading it took just
      // before may come after it: until a reading shows each value the user
      // set, in turn, the older ones would undo the click on the screen.
      const int value = view.value != 0;
      std::vector<int>& echoes = widgets.valueEchoes;
      if (echoes.empty())
        static_cast<Fl_Check_Button*>(widgets.widget)->value(value);
      else if (echoes.front() == value)
        echoes.erase(echoes.begin());
      break;
    }
    case Kind::kLabel:
      widgets.widget->copy_label(widgets.dismissed ? "" : LineText(view.text).c_str());
      // A warning stands out in a red that reads on the window's background.
      widgets.widget->labelcolor(view.emphasis == TextEmphasis::kWarning ? FltkPalette::Warning()
                                                                         : FL_FOREGROUND_COLOR);
      break;
    case Kind::kStatusBar: {
      widgets.label->copy_label(LineText(Joined(view.label, view.text)).c_str());
      widgets.trailing->copy_label(LineText(Joined(view.trailingText, view.trailingLabel)).c_str());
      auto* bar = static_cast<Fl_Progress*>(widgets.field);
      bar->minimum(0);
      bar->maximum(view.maxValue > 0 ? view.maxValue : 1);
      bar->value(view.maxValue > 0 ? view.barValue : 0);
      break;
    }
    case Kind::kButton:
      widgets.widget->copy_label(LabelText(view.label).c_str());
      break;
  }
  if (view.kind == Kind::kTextEntry || view.kind == Kind::kCheckBox || view.kind == Kind::kButton) {
    if (view.enabled)
      widgets.widget->activate();
    else
      widgets.widget->deactivate();
  }
}

void FltkDialogWindow::Window::Update(const WindowSnapshot& shot) {
  // Whether the kit replaced what an entry holds (a refused passphrase
  // emptied or selected): a warning the user typed away is said anew.
  bool entriesReset = false;
  for (const ViewSnapshot& view : shot.views) {
    auto found = fWidgets.find(view.view);
    if (found == fWidgets.end() || view.kind != Kind::kTextEntry) continue;
    if (auto* masked = dynamic_cast<MaskedEntry*>(found->second.field)) {
      const bool reset =
          view.textLength != masked->Tracking().ByteLength() || (view.allSelected && !masked->Selected());
      entriesReset = entriesReset || reset;
    }
  }
  const WindowSnapshot previous = std::move(fShot);
  fShot = shot;
  for (const ViewSnapshot& view : shot.views) {
    auto found = fWidgets.find(view.view);
    if (found == fWidgets.end()) continue;  // a view added after Show(): not shown
    Widgets& widgets = found->second;
    if (widgets.parent) {
      const BRect parentSize = ToPixels(ParentBounds(shot, view));
      widgets.parent->SetModelSize(parentSize.Width(), parentSize.Height());
      widgets.parent->Place(widgets.widget, PlacedFrame(view), view.resizingMode);
    }
    if (view.hidden && widgets.widget->visible())
      widgets.widget->hide();
    else if (!view.hidden && !widgets.widget->visible())
      widgets.widget->show();
    if (view.kind == Kind::kLabel && widgets.dismissed) {
      const ViewSnapshot* before = nullptr;
      for (const ViewSnapshot& old : previous.views)
        if (old.view == view.view) before = &old;
      if (entriesReset || before == nullptr || before->text != view.text) widgets.dismissed = false;
    }
    Refresh(view, widgets);
  }
  UpdateWindow(shot);
  // The kit's focus follows the user's (FocusChanged), a little later: a
  // focus the user moved to is an echo, anything else the kit's own move
  // (back to the first entry when it asks again).
  if (shot.focus >= 0 && shot.focus < static_cast<int>(shot.views.size())) {
    const BView* kitFocus = shot.views[static_cast<size_t>(shot.focus)].view;
    const auto echo = std::find(fEchoes.begin(), fEchoes.end(), kitFocus);
    if (echo != fEchoes.end()) {
      fEchoes.erase(fEchoes.begin(), echo + 1);
    } else if (kitFocus != fKitFocus) {
      fEchoes.clear();
      Focus(kitFocus);
      fReportedFocus = FocusedView();  // the kit's own choice: nothing to tell it
    }
    fKitFocus = kitFocus;
  }
  redraw();
}

void FltkDialogWindow::Window::UpdateWindow(const WindowSnapshot& shot) {
  if (shot.title != label()) copy_label(shot.title.c_str());
  const BRect frame = ToPixels(shot.frame);
  const int newW = Pixels(frame.Width());
  const int newH = Pixels(frame.Height());
  // The kit's size counts; its position is the desktop's to choose.
  if (newW != fKitW || newH != fKitH) {
    fKitW = newW;
    fKitH = newH;
    size_range(1, 1);  // let the kit's size through, then set the range from it
    fMinW = fMinH = 1;
    size(newW, newH);
    SetSizeRange(shot);
  }
}

FltkDialogWindow::Window::~Window() { Fl::remove_timeout(AppearLate, this); }

void FltkDialogWindow::Window::Appear() {
  Fl::remove_timeout(AppearLate, this);
  if (shown()) return;
  ShowAsProgramDialog(this);
  RaiseForFileManager();
  if (fFocusView) Focus(fFocusView);
  fReportedFocus = FocusedView();
}

void FltkDialogWindow::Window::RaiseForFileManager() {
  const ::Window xid = fl_xid(this);
  if (!xid) return;
  if (FltkInsideAnotherProgram()) {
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
    XSendEvent(fl_display, RootWindow(fl_display, fl_screen), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
  }
  XFlush(fl_display);
}

void FltkDialogWindow::Window::Focus(const BView* view) {
  fFocusView = view;
  if (!shown()) return;  // Appear() gives it
  auto found = fWidgets.find(view);
  if (found == fWidgets.end()) return;
  Fl_Widget* target = found->second.field ? found->second.field : found->second.widget;
  if (std::find(fFocusOrder.begin(), fFocusOrder.end(), target) != fFocusOrder.end()) target->take_focus();
}

void FltkDialogWindow::Window::MoveFocus(int step) {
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

void FltkDialogWindow::Window::UserTyped() {
  for (auto& [view, widgets] : fWidgets) {
    if (widgets.kind != Kind::kLabel || widgets.dismissed) continue;
    const auto latest = std::find_if(fShot.views.begin(), fShot.views.end(),
                                     [view = view](const ViewSnapshot& shot) { return shot.view == view; });
    if (latest == fShot.views.end() || latest->emphasis != TextEmphasis::kWarning) continue;
    widgets.dismissed = true;
    widgets.widget->copy_label("");
    widgets.widget->redraw();
  }
}

int FltkDialogWindow::Window::FocusedView() const {
  for (const auto& [view, widgets] : fWidgets) {
    Fl_Widget* target = widgets.field ? widgets.field : widgets.widget;
    if (target == Fl::focus() && target->window() == this) return widgets.index;
  }
  return -1;
}

void FltkDialogWindow::Window::ReportFocus() {
  const int focused = FocusedView();
  if (focused < 0 || focused == fReportedFocus) return;
  fReportedFocus = focused;
  for (const auto& [view, widgets] : fWidgets)
    if (widgets.index == focused) fEchoes.push_back(view);
  fHost.FocusChanged(focused);
}

void FltkDialogWindow::Window::PressEnter() {
  // The host clicks what the kit's rule says, or names where the focus goes.
  const int moveTo = fHost.Enter(FocusedView());
  for (const auto& [view, widgets] : fWidgets) {
    if (widgets.index == moveTo && moveTo >= 0) {
      Focus(view);
      ReportFocus();
    }
  }
}

int FltkDialogWindow::Window::handle(int event) {
  if (event == FL_KEYBOARD || event == FL_SHORTCUT) {
    const int key = Fl::event_key();
    const bool modified = Fl::event_state(FL_CTRL | FL_ALT | FL_META) != 0;
    if (key == FL_Tab && !modified) {
      MoveFocus(Fl::event_shift() ? -1 : 1);
      ReportFocus();
      return 1;
    }
    if ((key == FL_Enter || key == FL_KP_Enter) && !modified) {
      PressEnter();
      return 1;
    }
    if (key == FL_Escape && !modified) {
      RequestClose();
      return 1;
    }
  }
  const int handled = Fl_Double_Window::handle(event);
  if (event == FL_PUSH) ReportFocus();  // a click into another control
  return handled;
}

FltkDialogWindow::FltkDialogWindow(FltkUiThread& ui, const WindowSnapshot& snapshot,
                                   frontend::WindowHost& host)
    : fUi(ui) {
  fUi.Run([&] {
    fWindow = std::make_unique<Window>(snapshot, host);
    // A window whose builder never lets go of it after Show() still appears.
    Fl::add_timeout(kSettleTimeout, Window::AppearLate, fWindow.get());
  });
}

FltkDialogWindow::~FltkDialogWindow() {
  fUi.Run([this] {
    fWindow->hide();
    fWindow.reset();
  });
}

void FltkDialogWindow::Update(const WindowSnapshot& snapshot) {
  fUi.Post([this, snapshot] {
    if (fWindow) fWindow->Update(snapshot);
  });
}

void FltkDialogWindow::Present() {
  // The window goes on the screen only now, with what its builder set right
  // after Show() (the check box's preset value) already in the widgets.
  fUi.Post([this] {
    if (fWindow) fWindow->Appear();
  });
}
