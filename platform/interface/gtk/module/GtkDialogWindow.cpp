#include "platform/interface/gtk/module/GtkDialogWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "platform/interface/frontend/SnapshotReading.h"
#include "platform/interface/gtk/module/GtkUiThread.h"
#include "platform/interface/gtk/module/LaunchActivation.h"
#include "platform/interface/gtk/module/SecretEntryBuffer.h"

using Kind = ViewSnapshot::Kind;

namespace {

constexpr int kEntryWidthChars = 30;  // a passphrase entry shows at least this many
constexpr int kBorder = 18;           // pixels around the content, as GNOME's dialogs have
constexpr int kRowSpacing = 12;
constexpr int kColumnSpacing = 12;
constexpr int kButtonSpacing = 6;
constexpr guint kSettleTimeoutMs = 250;  // how long a shown window waits for its builder

struct Widgets {
  const BView* view = nullptr;
  Kind kind = Kind::kOther;
  GtkWidget* top = nullptr;    // what the grid holds for this view (null for containers)
  GtkWidget* focus = nullptr;  // what takes the keyboard
  GtkWidget* label = nullptr;  // labels: the text; entries: the prompt; status bars: the leading text
  GtkWidget* trailing = nullptr;
  GtkWidget* icon = nullptr;  // labels: shown beside a warning
  GtkWidget* bar = nullptr;   // status bars
  uint32_t textSerial = 0;
  GtkEntryBuffer* secret = nullptr;
  gulong handler = 0;
  bool masked = false;
  bool takesFocus = false;
  bool hidden = false;
  std::string shownText;
};

// WCAG's relative luminance and contrast ratio of two colours.
double Luminance(const GdkRGBA& c) {
  auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * linear(c.red) + 0.7152 * linear(c.green) + 0.0722 * linear(c.blue);
}

double Contrast(const GdkRGBA& a, const GdkRGBA& b) {
  const double x = Luminance(a) + 0.05;
  const double y = Luminance(b) + 0.05;
  return x > y ? x / y : y / x;
}

// The theme's error colour, moved toward its text colour as far as it takes
// to be read against its background (WCAG AA asks 4.5:1 for text; a little
// more leaves room for the edges of anti-aliased glyphs). Adwaita's dark
// variant needs it; its light one does not.
GdkRGBA WarningColour(GtkStyleContext* style) {
  constexpr double kWanted = 4.8;
  GdkRGBA error{0.8, 0, 0, 1};
  GdkRGBA text{0, 0, 0, 1};
  GdkRGBA background{1, 1, 1, 1};
  gtk_style_context_lookup_color(style, "error_color", &error);
  gtk_style_context_lookup_color(style, "theme_fg_color", &text);
  gtk_style_context_lookup_color(style, "theme_bg_color", &background);
  GdkRGBA mixed = error;
  for (int step = 0; step <= 20 && Contrast(mixed, background) < kWanted; ++step) {
    const double t = step / 20.0;
    mixed.red = error.red + (text.red - error.red) * t;
    mixed.green = error.green + (text.green - error.green) * t;
    mixed.blue = error.blue + (text.blue - error.blue) * t;
  }
  mixed.alpha = 1;
  return mixed;
}

void InstallStyle(GtkWidget* window) {
  static bool installed = false;
  if (installed) return;
  installed = true;
  // The theme's error colour, readable in light and dark themes alike, in
  // bold; an icon beside the line says it is a warning without colour.
  const GdkRGBA colour = WarningColour(gtk_widget_get_style_context(window));
  char css[160];
  std::snprintf(css, sizeof css, "label.vaultpair-warning { color: rgb(%d,%d,%d); font-weight: bold; }",
                static_cast<int>(std::lround(colour.red * 255)),
                static_cast<int>(std::lround(colour.green * 255)),
                static_cast<int>(std::lround(colour.blue * 255)));
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
}

// The label with its access key marked for GTK ("_Okay"); underscores of
// its own are doubled, so they show as they are.
std::string WithMnemonic(const std::string& label, int key) {
  std::string marked;
  for (size_t i = 0; i < label.size(); ++i) {
    if (static_cast<int>(i) == key) marked += '_';
    if (label[i] == '_') marked += '_';
    marked += label[i];
  }
  return marked;
}

}  // namespace

struct GtkDialogWindow::State {
  frontend::WindowHost* host = nullptr;
  GtkWidget* window = nullptr;
  std::vector<Widgets> views;  // by the first snapshot's indices: the host's numbering
  std::map<const BView*, int> indexOf;
  std::vector<int> keyboardOrder;  // the views in the order they are read: rows, each left to right
  int focus = -1;                  // the kit's focus as last shown
  bool presented = false;
  bool pointer = false;  // the display has one: tooltips, centring
  guint settleTimer = 0;

  int IndexOfWidget(GtkWidget* widget) const {
    for (size_t i = 0; i < views.size(); ++i) {
      if (views[i].focus && widget == views[i].focus) return static_cast<int>(i);
    }
    return -1;
  }
  int FocusedView() const { return IndexOfWidget(gtk_window_get_focus(GTK_WINDOW(window))); }

  void GiveFocus(int index) {
    if (index < 0 || index >= static_cast<int>(views.size()) || !views[index].focus) return;
    gtk_widget_grab_focus(views[index].focus);
  }

  void MoveFocus(int step) {
    std::vector<int> order;
    for (int i : keyboardOrder) {
      const Widgets& w = views[static_cast<size_t>(i)];
      if (w.takesFocus && gtk_widget_is_sensitive(w.focus) && gtk_widget_get_visible(w.focus))
        order.push_back(i);
    }
    if (!order.empty()) GiveFocus(frontend::NextStop(order, FocusedView(), step));
  }
};

namespace {

using State = GtkDialogWindow::State;

gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* state = static_cast<State*>(data);
  const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  const bool plain = (modifiers & ~GDK_SHIFT_MASK) == 0;
  if (!plain) return FALSE;
  switch (event->keyval) {
    case GDK_KEY_Tab:
    case GDK_KEY_KP_Tab:
    case GDK_KEY_ISO_Left_Tab:
      state->MoveFocus(event->keyval == GDK_KEY_ISO_Left_Tab || (modifiers & GDK_SHIFT_MASK) ? -1 : 1);
      return TRUE;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
      state->GiveFocus(state->host->Enter(state->FocusedView()));
      return TRUE;
    case GDK_KEY_Escape:
      state->host->RequestClose();
      return TRUE;
    default:
      return FALSE;
  }
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<State*>(data)->host->RequestClose();
  return TRUE;  // the kit takes the window down when it quits
}

struct Callback {
  State* state;
  int view;
};

void FreeCallback(gpointer data, GClosure*) { delete static_cast<Callback*>(data); }

template <typename Handler>
gulong Connect(GtkWidget* widget, const char* signal, Handler handler, State* state, int view) {
  return g_signal_connect_data(widget, signal, G_CALLBACK(handler), new Callback{state, view}, FreeCallback,
                               GConnectFlags(0));
}

void OnClicked(GtkButton*, gpointer data) {
  auto* callback = static_cast<Callback*>(data);
  callback->state->host->Click(callback->view);
}

gboolean OnFocusIn(GtkWidget*, GdkEvent*, gpointer data) {
  auto* callback = static_cast<Callback*>(data);
  if (callback->state->focus != callback->view) {
    callback->state->focus = callback->view;
    callback->state->host->FocusChanged(callback->view);
  }
  return FALSE;
}

void OnToggled(GtkToggleButton* button, gpointer data) {
  auto* callback = static_cast<Callback*>(data);
  callback->state->host->SetValue(callback->view, gtk_toggle_button_get_active(button) ? 1 : 0);
}

// An unmasked entry: no secret, so GTK may keep the text; the kit gets it whole.
void OnPlainChanged(GtkEditable* editable, gpointer data) {
  auto* callback = static_cast<Callback*>(data);
  auto* host = callback->state->host;
  size_t length = 0;
  for (uint8_t l : host->CharacterLengths(callback->view)) length += l;
  host->EraseText(callback->view, 0, length);
  host->InsertText(callback->view, 0, gtk_entry_get_text(GTK_ENTRY(editable)));
}

GtkWidget* NewLabel(const std::string& text) {
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  return label;
}

// The kit's longer texts for a line (a selection's names), and its own.
struct LineChoices {
  std::string text;
  std::vector<std::string> choices;
};

// The first of the longer texts that fits the width GTK gave the line,
// measured with the label's own font (the kit fitted its text to its own
// frame); else the kit's text, which GTK shortens if even that is too long.
void ShowFittingChoice(GtkWidget* label, GdkRectangle* allocation, gpointer data) {
  const auto& line = *static_cast<const LineChoices*>(data);
  const std::string* shown = &line.text;
  for (const std::string& choice : line.choices) {
    PangoLayout* layout = gtk_widget_create_pango_layout(label, choice.c_str());
    int width = 0;
    pango_layout_get_pixel_size(layout, &width, nullptr);
    g_object_unref(layout);
    if (width <= allocation->width) {
      shown = &choice;
      break;
    }
  }
  if (*shown != gtk_label_get_text(GTK_LABEL(label))) gtk_label_set_text(GTK_LABEL(label), shown->c_str());
}

void BuildLabel(Widgets& w, const ViewSnapshot& view) {
  w.label = NewLabel(view.text);
  w.shownText = view.text;
  w.textSerial = view.textSerial;
  // A file's name can be long: the window stays readable, the whole
  // name stays in the label's text (and so for a screen reader).
  gtk_label_set_ellipsize(GTK_LABEL(w.label), PANGO_ELLIPSIZE_MIDDLE);
  gtk_label_set_width_chars(GTK_LABEL(w.label), kEntryWidthChars);
  if (!view.textChoices.empty()) {
    // The line asks no more room for a longer text than for the kit's.
    const int chars = static_cast<int>(g_utf8_strlen(view.text.c_str(), -1));
    gtk_label_set_max_width_chars(GTK_LABEL(w.label), std::max(kEntryWidthChars, chars));
    g_signal_connect_data(
        w.label, "size-allocate", G_CALLBACK(ShowFittingChoice), new LineChoices{view.text, view.textChoices},
        +[](gpointer data, GClosure*) { delete static_cast<LineChoices*>(data); }, GConnectFlags(0));
  }
  gtk_label_set_selectable(GTK_LABEL(w.label), FALSE);
  gtk_widget_set_hexpand(w.label, TRUE);
  // The icon only repeats what the line says: a screen reader passes it over.
  w.icon = gtk_image_new_from_icon_name("dialog-warning-symbolic", GTK_ICON_SIZE_BUTTON);
  gtk_widget_set_no_show_all(w.icon, TRUE);
  atk_object_set_role(gtk_widget_get_accessible(w.icon), ATK_ROLE_REDUNDANT_OBJECT);
  w.top = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, kButtonSpacing);
  gtk_box_pack_start(GTK_BOX(w.top), w.icon, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(w.top), w.label, TRUE, TRUE, 0);
}

void BuildTextEntry(State& state, Widgets& w, const ViewSnapshot& view, int index) {
  w.label = gtk_label_new_with_mnemonic(nullptr);
  gtk_label_set_text(GTK_LABEL(w.label), view.label.c_str());
  gtk_label_set_xalign(GTK_LABEL(w.label), 0);
  GtkWidget* entry = nullptr;
  if (view.masked) {
    w.secret = SecretEntryBufferNew(state.host, index);
    entry = gtk_entry_new_with_buffer(w.secret);
    gtk_entry_set_visibility(GTK_ENTRY(entry), FALSE);
    // No input method sees a passphrase; the on-screen keyboards know it is one.
    gtk_entry_set_input_purpose(GTK_ENTRY(entry), GTK_INPUT_PURPOSE_PASSWORD);
    gtk_entry_set_input_hints(GTK_ENTRY(entry),
                              GtkInputHints(GTK_INPUT_HINT_NO_SPELLCHECK | GTK_INPUT_HINT_NO_EMOJI));
  } else {
    entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(entry), view.text.c_str());
    w.handler = Connect(entry, "changed", OnPlainChanged, &state, index);
  }
  gtk_entry_set_width_chars(GTK_ENTRY(entry), kEntryWidthChars);
  gtk_widget_set_hexpand(entry, TRUE);
  // The prompt names the entry: a screen reader says it with the role.
  gtk_label_set_mnemonic_widget(GTK_LABEL(w.label), entry);
  atk_object_set_name(gtk_widget_get_accessible(entry), view.label.c_str());
  w.focus = entry;
}

void BuildStatusBar(Widgets& w) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, kButtonSpacing);
  GtkWidget* line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, kColumnSpacing);
  w.label = NewLabel("");
  w.trailing = NewLabel("");
  gtk_label_set_xalign(GTK_LABEL(w.trailing), 1);
  gtk_box_pack_start(GTK_BOX(line), w.label, TRUE, TRUE, 0);
  gtk_box_pack_end(GTK_BOX(line), w.trailing, FALSE, FALSE, 0);
  w.focus = nullptr;
  GtkWidget* bar = gtk_progress_bar_new();
  gtk_widget_set_hexpand(bar, TRUE);
  gtk_box_pack_start(GTK_BOX(box), line, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
  gtk_widget_set_size_request(bar, 300, -1);
  // The caption names the bar: a screen reader says what it measures.
  AtkObject* barAccessible = gtk_widget_get_accessible(bar);
  AtkObject* captionAccessible = gtk_widget_get_accessible(w.label);
  atk_object_add_relationship(barAccessible, ATK_RELATION_LABELLED_BY, captionAccessible);
  atk_object_add_relationship(captionAccessible, ATK_RELATION_LABEL_FOR, barAccessible);
  w.bar = bar;
  w.top = box;
}

// The widgets of one view, not yet packed.
void BuildView(State& state, const ViewSnapshot& view, int index) {
  Widgets& w = state.views[static_cast<size_t>(index)];
  w.view = view.view;
  w.kind = view.kind;
  w.masked = view.masked;
  w.takesFocus = frontend::KeyboardStops(view);
  state.indexOf[view.view] = index;
  switch (view.kind) {
    case Kind::kLabel:
      BuildLabel(w, view);
      break;
    case Kind::kTextEntry:
      BuildTextEntry(state, w, view, index);
      break;
    case Kind::kCheckBox:
      w.top = w.focus = gtk_check_button_new_with_mnemonic(WithMnemonic(view.label, view.accessKey).c_str());
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w.top), view.value != 0);
      w.handler = Connect(w.top, "toggled", OnToggled, &state, index);
      break;
    case Kind::kButton:
      w.top = w.focus = gtk_button_new_with_mnemonic(WithMnemonic(view.label, view.accessKey).c_str());
      w.handler = Connect(w.top, "clicked", OnClicked, &state, index);
      if (view.isDefault) {
        gtk_widget_set_can_default(w.top, TRUE);
        gtk_style_context_add_class(gtk_widget_get_style_context(w.top), GTK_STYLE_CLASS_SUGGESTED_ACTION);
      }
      break;
    case Kind::kStatusBar:
      BuildStatusBar(w);
      break;
    case Kind::kBox:
    case Kind::kOther:
      break;
  }
  if (w.focus) Connect(w.focus, "focus-in-event", OnFocusIn, &state, index);
}

// One row of the window into the column of rows: a row of buttons is a
// button box at the end; an entry is its prompt beside it.
void PackRow(State& state, const WindowSnapshot& snapshot, const std::vector<int>& row, GtkWidget* rows,
             GtkSizeGroup* prompts) {
  const bool buttons = std::all_of(row.begin(), row.end(), [&](int index) {
    return snapshot.views[static_cast<size_t>(index)].kind == Kind::kButton;
  });
  if (buttons) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, kButtonSpacing);
    gtk_widget_set_halign(box, GTK_ALIGN_END);
    gtk_box_set_homogeneous(GTK_BOX(box), TRUE);
    for (int index : row)
      gtk_box_pack_start(GTK_BOX(box), state.views[static_cast<size_t>(index)].top, TRUE, TRUE, 0);
    gtk_widget_set_margin_top(box, kRowSpacing / 2);
    gtk_box_pack_start(GTK_BOX(rows), box, FALSE, FALSE, 0);
    return;
  }
  for (int index : row) {
    Widgets& w = state.views[static_cast<size_t>(index)];
    if (w.kind == Kind::kTextEntry) {
      GtkWidget* line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, kColumnSpacing);
      gtk_size_group_add_widget(prompts, w.label);
      gtk_box_pack_start(GTK_BOX(line), w.label, FALSE, FALSE, 0);
      gtk_box_pack_start(GTK_BOX(line), w.focus, TRUE, TRUE, 0);
      gtk_box_pack_start(GTK_BOX(rows), line, FALSE, FALSE, 0);
    } else if (w.top) {
      gtk_box_pack_start(GTK_BOX(rows), w.top, FALSE, FALSE, 0);
    }
  }
}

void Build(State& state, const WindowSnapshot& snapshot) {
  // Rows top to bottom, packed in that order, so that a screen reader's
  // reading order is the window's; the prompts share one width.
  GtkWidget* rows = gtk_box_new(GTK_ORIENTATION_VERTICAL, kRowSpacing);
  gtk_container_set_border_width(GTK_CONTAINER(rows), kBorder);
  gtk_container_add(GTK_CONTAINER(state.window), rows);
  GtkSizeGroup* prompts = gtk_size_group_new(GTK_SIZE_GROUP_HORIZONTAL);

  state.views.resize(snapshot.views.size());
  for (size_t i = 0; i < snapshot.views.size(); ++i) BuildView(state, snapshot.views[i], static_cast<int>(i));

  for (const std::vector<int>& row : frontend::SnapshotRows(snapshot))
    state.keyboardOrder.insert(state.keyboardOrder.end(), row.begin(), row.end());
  for (const std::vector<int>& row : frontend::SnapshotRows(snapshot))
    PackRow(state, snapshot, row, rows, prompts);
  g_object_unref(prompts);  // the widgets keep it
}

// A line that says something went wrong stands out in the warning colour
// with an icon, and is a notification, which a screen reader reads out when
// it appears.
void Emphasize(Widgets& w, TextEmphasis emphasis) {
  GtkStyleContext* style = gtk_widget_get_style_context(w.label);
  AtkObject* accessible = gtk_widget_get_accessible(w.label);
  const bool warning = emphasis == TextEmphasis::kWarning;
  if (warning) {
    gtk_style_context_add_class(style, "vaultpair-warning");
    if (atk_object_get_role(accessible) != ATK_ROLE_NOTIFICATION)
      atk_object_set_role(accessible, ATK_ROLE_NOTIFICATION);
  } else {
    gtk_style_context_remove_class(style, "vaultpair-warning");
    if (atk_object_get_role(accessible) != ATK_ROLE_LABEL) atk_object_set_role(accessible, ATK_ROLE_LABEL);
  }
  gtk_widget_set_visible(w.icon, warning);
}

bool IsWarning(const Widgets& w) {
  return w.kind == Kind::kLabel &&
         gtk_style_context_has_class(gtk_widget_get_style_context(w.label), "vaultpair-warning");
}

// Only a label that changed is set: each setting tells a screen reader the
// button has a new name.
void SetButtonLabel(GtkWidget* button, const std::string& label) {
  const char* shown = gtk_button_get_label(GTK_BUTTON(button));
  if (shown == nullptr || label != shown) gtk_button_set_label(GTK_BUTTON(button), label.c_str());
}

void SetVisible(Widgets& w, bool visible) {
  for (GtkWidget* widget : {w.top, w.label, w.focus}) {
    if (widget) gtk_widget_set_visible(widget, visible);
  }
}

void PresentWindow(State& state) {
  if (state.settleTimer) g_source_remove(state.settleTimer);
  state.settleTimer = 0;
  if (state.presented) return;
  state.presented = true;
  gtk_window_present(GTK_WINDOW(state.window));
  state.GiveFocus(state.focus);
  // A warning the window opens with (why it asks again) appears once the
  // window is up, as a later one does, so that a screen reader reads it out.
  for (Widgets& w : state.views) {
    if (w.hidden || !IsWarning(w)) continue;
    gtk_widget_set_visible(w.label, FALSE);
    gtk_widget_set_visible(w.label, TRUE);
  }
}

void RefreshLabel(const State& state, Widgets& w, const ViewSnapshot& view, bool initial) {
  Emphasize(w, view.emphasis);
  const bool saidAgain = view.textSerial != w.textSerial;
  w.textSerial = view.textSerial;
  if (view.text != w.shownText || initial) {
    w.shownText = view.text;
    gtk_label_set_text(GTK_LABEL(w.label), view.text.c_str());
    if (state.pointer) gtk_widget_set_tooltip_text(w.label, view.text.empty() ? nullptr : view.text.c_str());
  }
  // Each warning the window says, the same words again included (a
  // second mismatch), appears anew: that is what a screen reader
  // announces. Hidden here, it is shown again by RefreshView.
  if (view.emphasis == TextEmphasis::kWarning && !initial && saidAgain && !view.text.empty())
    gtk_widget_set_visible(w.label, FALSE);
}

void RefreshTextEntry(Widgets& w, const ViewSnapshot& view) {
  if (view.label != gtk_label_get_text(GTK_LABEL(w.label))) {
    gtk_label_set_text(GTK_LABEL(w.label), view.label.c_str());
    atk_object_set_name(gtk_widget_get_accessible(w.focus), view.label.c_str());
  }
  if (w.secret) {
    SecretEntryBufferResync(w.secret);
  } else if (view.text != gtk_entry_get_text(GTK_ENTRY(w.focus))) {
    g_signal_handler_block(w.focus, w.handler);
    gtk_entry_set_text(GTK_ENTRY(w.focus), view.text.c_str());
    g_signal_handler_unblock(w.focus, w.handler);
  }
  // A masked entry's text is never selected in GTK: GTK would offer the
  // mask characters as the X PRIMARY selection, which replaces the
  // user's and tells the passphrase's length. The kit's selection
  // still holds: what is typed next replaces the text.
  if (view.allSelected && !w.masked) gtk_editable_select_region(GTK_EDITABLE(w.focus), 0, -1);
}

void RefreshStatusBar(Widgets& w, const ViewSnapshot& view) {
  const std::string caption = frontend::JoinedStatusText(view.label, view.text);
  gtk_label_set_text(GTK_LABEL(w.label), caption.c_str());
  gtk_label_set_text(GTK_LABEL(w.trailing),
                     frontend::JoinedStatusText(view.trailingText, view.trailingLabel).c_str());
  auto* bar = GTK_PROGRESS_BAR(w.bar);
  AtkObject* barAccessible = gtk_widget_get_accessible(w.bar);
  const char* named = atk_object_get_name(barAccessible);
  if (named == nullptr || caption != named) atk_object_set_name(barAccessible, caption.c_str());
  gtk_progress_bar_set_fraction(bar, frontend::BarFraction(view));
}

void RefreshView(State& state, Widgets& w, const ViewSnapshot& view, bool initial) {
  w.takesFocus = frontend::KeyboardStops(view);
  if (w.top) gtk_widget_set_sensitive(w.top, view.enabled);
  if (w.focus) gtk_widget_set_sensitive(w.focus, view.enabled);
  switch (view.kind) {
    case Kind::kLabel:
      RefreshLabel(state, w, view, initial);
      break;
    case Kind::kTextEntry:
      RefreshTextEntry(w, view);
      break;
    case Kind::kCheckBox:
      SetButtonLabel(w.top, WithMnemonic(view.label, view.accessKey));
      g_signal_handler_block(w.top, w.handler);
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w.top), view.value != 0);
      g_signal_handler_unblock(w.top, w.handler);
      break;
    case Kind::kButton:
      SetButtonLabel(w.top, WithMnemonic(view.label, view.accessKey));
      if (view.isDefault) gtk_window_set_default(GTK_WINDOW(state.window), w.top);
      break;
    case Kind::kStatusBar:
      RefreshStatusBar(w, view);
      break;
    case Kind::kBox:
    case Kind::kOther:
      break;
  }
  const bool hidden = view.hidden || (view.kind == Kind::kLabel && view.text.empty());
  if (initial || hidden != w.hidden || (view.kind == Kind::kLabel && !hidden)) {
    w.hidden = hidden;
    if (state.presented || initial) SetVisible(w, !hidden);
  }
}

void Refresh(State& state, const WindowSnapshot& snapshot, bool initial) {
  if (snapshot.title != gtk_window_get_title(GTK_WINDOW(state.window)))
    gtk_window_set_title(GTK_WINDOW(state.window), snapshot.title.c_str());
  for (const ViewSnapshot& view : snapshot.views) {
    auto found = state.indexOf.find(view.view);
    if (found == state.indexOf.end()) continue;  // a view added after Show(): not shown
    RefreshView(state, state.views[static_cast<size_t>(found->second)], view, initial);
  }
  const int focus = snapshot.focus >= 0 && snapshot.focus < static_cast<int>(snapshot.views.size())
                        ? state.indexOf[snapshot.views[static_cast<size_t>(snapshot.focus)].view]
                        : -1;
  if (focus != state.focus || initial) {
    state.focus = focus;
    if (state.presented || initial) state.GiveFocus(focus);
  }
}

#if VAULTPAIR_TEST_SEAMS
// A development build's check of what the theme, the scale and the fonts
// made of a window. With VAULTPAIR_GTK_LAYOUT_REPORT=<file>, every allocation
// of a window on the screen rewrites the file: a line for the window, then one per label
// with text that is shown (the controls' own labels and GTK's title bar
// included):
//   window TAB title TAB width TAB height TAB scale
//   label TAB text TAB ellipsized TAB inside TAB unknown glyphs TAB dpi TAB
//     where and how big it is, of the least it asks for: "x,y WxH of WxH"
// ellipsized: Pango shortened the text to fit; inside: the label lies within
// the window and has at least the size it asks for; unknown glyphs: characters
// no font had, drawn as boxes; dpi: the resolution its font is drawn at.
void CollectLabels(GtkWidget* widget, gpointer labels) {
  if (GTK_IS_LABEL(widget)) static_cast<std::vector<GtkWidget*>*>(labels)->push_back(widget);
  if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), CollectLabels, labels);
}

std::string OneLine(std::string text) {
  std::replace_if(
      text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n'; }, ' ');
  return text;
}

void WriteLayoutReport(GtkWidget* window) {
  const char* path = std::getenv("VAULTPAIR_GTK_LAYOUT_REPORT");
  if (path == nullptr || *path == '\0' || !gtk_widget_get_mapped(window)) return;
  GtkAllocation frame;
  gtk_widget_get_allocation(window, &frame);
  std::string report = "window\t" + OneLine(gtk_window_get_title(GTK_WINDOW(window))) + "\t" +
                       std::to_string(frame.width) + "\t" + std::to_string(frame.height) + "\t" +
                       std::to_string(gtk_widget_get_scale_factor(window)) + "\n";
  std::vector<GtkWidget*> labels;
  CollectLabels(window, &labels);
  for (GtkWidget* label : labels) {
    const char* text = gtk_label_get_text(GTK_LABEL(label));
    if (!gtk_widget_is_visible(label) || text == nullptr || *text == '\0') continue;
    GtkAllocation box;
    gtk_widget_get_allocation(label, &box);
    // In the window's own coordinates: nothing between has a window of its own.
    const int x = box.x;
    const int y = box.y;
    int minimumWidth = 0;
    int minimumHeight = 0;
    gtk_widget_get_preferred_width(label, &minimumWidth, nullptr);
    gtk_widget_get_preferred_height_for_width(label, box.width, &minimumHeight, nullptr);
    const bool inside = x >= 0 && y >= 0 && x + box.width <= frame.width && y + box.height <= frame.height &&
                        box.width >= minimumWidth && box.height >= minimumHeight;
    PangoLayout* layout = gtk_label_get_layout(GTK_LABEL(label));
    const double dpi = pango_cairo_context_get_resolution(pango_layout_get_context(layout));
    report += "label\t" + OneLine(text) + "\t" + (pango_layout_is_ellipsized(layout) ? "1" : "0") + "\t" +
              (inside ? "1" : "0") + "\t" + std::to_string(pango_layout_get_unknown_glyphs_count(layout)) +
              "\t" + std::to_string(static_cast<int>(std::lround(dpi))) + "\t" + std::to_string(x) + "," +
              std::to_string(y) + " " + std::to_string(box.width) + "x" + std::to_string(box.height) +
              " of " + std::to_string(minimumWidth) + "x" + std::to_string(minimumHeight) + "\n";
  }
  // Whole or not at all: a reader never sees half a report.
  const std::string partial = std::string(path) + ".part";
  if (FILE* out = std::fopen(partial.c_str(), "w")) {
    const bool written = std::fwrite(report.data(), 1, report.size(), out) == report.size();
    if (std::fclose(out) == 0 && written) std::rename(partial.c_str(), path);
  }
}

void ReportOnAllocation(GtkWidget* window, GdkRectangle*, gpointer) { WriteLayoutReport(window); }

gboolean ReportOnMap(GtkWidget* window, GdkEvent*, gpointer) {
  WriteLayoutReport(window);
  return FALSE;
}
#endif

}  // namespace

GtkDialogWindow::GtkDialogWindow(GtkUiThread& ui, frontend::WindowHost& host, const WindowSnapshot& snapshot,
                                 const std::string& startupId)
    : fUi(ui), fState(new State) {
  fState->host = &host;
  fUi.Run([&] {
    State& state = *fState;
    state.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    InstallStyle(state.window);
    g_object_ref_sink(state.window);
    GtkWindow* window = GTK_WINDOW(state.window);
    gtk_window_set_title(window, snapshot.title.c_str());
    gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
    state.pointer = GtkUiThread::HasPointer();
    if (state.pointer) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(window, FALSE);
    UseLaunchActivation(window, startupId);
    atk_object_set_role(gtk_widget_get_accessible(state.window), ATK_ROLE_DIALOG);
    g_signal_connect(state.window, "key-press-event", G_CALLBACK(OnKey), fState);
    g_signal_connect(state.window, "delete-event", G_CALLBACK(OnDelete), fState);
#if VAULTPAIR_TEST_SEAMS
    // Once on the screen, and again whenever its size changes there.
    g_signal_connect_after(state.window, "map-event", G_CALLBACK(ReportOnMap), nullptr);
    g_signal_connect_after(state.window, "size-allocate", G_CALLBACK(ReportOnAllocation), nullptr);
#endif
    Build(state, snapshot);
    gtk_widget_show_all(gtk_bin_get_child(GTK_BIN(state.window)));
    Refresh(state, snapshot, true);
    // A window whose builder never lets go of it after Show() still appears.
    state.settleTimer = g_timeout_add(
        kSettleTimeoutMs,
        +[](gpointer data) {
          auto* self = static_cast<State*>(data);
          self->settleTimer = 0;
          PresentWindow(*self);
          return G_SOURCE_REMOVE;
        },
        fState);
  });
}

GtkDialogWindow::~GtkDialogWindow() {
  fUi.Run([this] {
    State& state = *fState;
    if (state.settleTimer) g_source_remove(state.settleTimer);
    for (Widgets& w : state.views) {
      if (w.secret) g_object_unref(w.secret);
    }
    gtk_widget_destroy(state.window);
    g_object_unref(state.window);
  });
  delete fState;
}

void GtkDialogWindow::Update(const WindowSnapshot& snapshot) {
  fUi.Post([state = fState, snapshot] { Refresh(*state, snapshot, false); });
}

void GtkDialogWindow::Present() {
  fUi.Run([this] { PresentWindow(*fState); });
}
