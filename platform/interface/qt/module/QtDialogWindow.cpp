#include "platform/interface/qt/module/QtDialogWindow.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/interface/frontend/SnapshotReading.h"
#include "platform/interface/qt/module/QtUiThread.h"
#include "platform/interface/qt/module/SecretEntry.h"
#include "platform/interface/qt/module/WarningLine.h"

using Kind = ViewSnapshot::Kind;

namespace {

constexpr int kSettleTimeoutMs = 250;  // how long a shown window waits for its builder
constexpr int kBarSteps = 1000;        // the progress bar's range
constexpr int kNameWidthChars = 50;    // a name line longer than this is shortened in its middle

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// The label with its access key (the kit's choice, a byte offset into the
// label, or -1) marked for Qt; an ampersand of its own is kept.
QString WithAccessKey(const std::string& label, int accessKey) {
  QString marked;
  for (size_t at = 0; at <= label.size(); ++at) {
    if (static_cast<int>(at) == accessKey) marked += QLatin1Char('&');
    if (at == label.size()) break;
    size_t end = at + 1;
    while (end < label.size() && (static_cast<unsigned char>(label[end]) & 0xC0) == 0x80) ++end;
    const QString character = QString::fromUtf8(label.data() + at, static_cast<int>(end - at));
    marked += character == QLatin1String("&") ? QStringLiteral("&&") : character;
    at = end - 1;
  }
  return marked;
}

struct Widgets {
  const BView* view = nullptr;
  Kind kind = Kind::kOther;
  QWidget* top = nullptr;    // what the layout holds for this view
  QWidget* focus = nullptr;  // what takes the keyboard
  QLabel* label = nullptr;   // entries: the prompt; status bars: the caption
  WarningLine* line = nullptr;
  QLabel* trailing = nullptr;
  QProgressBar* bar = nullptr;
  SecretEntry* secret = nullptr;
  QLineEdit* plain = nullptr;
  QCheckBox* check = nullptr;
  QPushButton* button = nullptr;
  bool takesFocus = false;
  bool hidden = false;
  bool dismissed = false;   // a warning the user typed past: hidden until said again
  uint32_t textSerial = 0;  // labels: the kit's count of settings of the text
  std::string shownText;
};

}  // namespace

class QtDialogWindow::Dialog : public QDialog {
 public:
  Dialog(frontend::WindowHost& host, bool activatesItself) : fHost(host), fActivatesItself(activatesItself) {}
  // Hiding a window moves the focus, and QWidget's destructor hides it after
  // this class is gone: the focus watch goes first.
  ~Dialog() override { QObject::disconnect(fFocusWatch); }

  void Build(const WindowSnapshot& snapshot);
  void Refresh(const WindowSnapshot& snapshot, bool initial);
  void PresentWindow();

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier) return QDialog::keyPressEvent(event);
    switch (event->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        GiveFocus(fHost.Enter(FocusedView()));
        return;
      case Qt::Key_Escape:
        fHost.RequestClose();
        return;
      default:
        QDialog::keyPressEvent(event);
    }
  }

  void closeEvent(QCloseEvent* event) override {
    event->ignore();  // the kit takes the window down when it quits
    fHost.RequestClose();
  }

  bool focusNextPrevChild(bool next) override {
    MoveFocus(next ? 1 : -1);
    return true;
  }

 private:
  int IndexOf(const QWidget* widget) const {
    for (size_t i = 0; i < fViews.size(); ++i) {
      if (widget && fViews[i].focus == widget) return static_cast<int>(i);
    }
    return -1;
  }
  int FocusedView() const { return IndexOf(focusWidget()); }

  void GiveFocus(int index) {
    if (index < 0 || index >= static_cast<int>(fViews.size()) || !fViews[static_cast<size_t>(index)].focus)
      return;
    fViews[static_cast<size_t>(index)].focus->setFocus(Qt::OtherFocusReason);
  }

  // Tab follows the eye: the rows top to bottom, each from its start.
  void MoveFocus(int step) {
    std::vector<int> order;
    for (int i : fScreenOrder) {
      const Widgets& w = fViews[static_cast<size_t>(i)];
      if (w.takesFocus && w.focus->isEnabled() && w.focus->isVisible()) order.push_back(i);
    }
    if (!order.empty()) GiveFocus(frontend::NextStop(order, FocusedView(), step));
  }

  // The building steps: each view's widgets, then the rows they go in.
  void BuildView(const ViewSnapshot& view, int index);
  void BuildTextEntry(Widgets& w, const ViewSnapshot& view, int index);
  void BuildStatusBar(Widgets& w);
  void PackRows(const WindowSnapshot& snapshot, QGridLayout* grid);
  // One view brought up to date; a label says whether to announce it.
  void RefreshView(Widgets& w, const ViewSnapshot& view, bool initial);
  bool RefreshLabel(Widgets& w, const ViewSnapshot& view, bool initial);
  void RefreshTextEntry(Widgets& w, const ViewSnapshot& view);
  void RefreshStatusBar(Widgets& w, const ViewSnapshot& view);

  // The user typed again: a warning about the last try has been read.
  void Edited() {
    for (Widgets& w : fViews) {
      if (!w.line || !w.line->IsWarning() || w.hidden || w.dismissed) continue;
      w.dismissed = true;
      w.hidden = true;
      w.line->Row()->setVisible(false);
    }
  }

  frontend::WindowHost& fHost;
  bool fActivatesItself;
  std::vector<Widgets> fViews;  // by the first snapshot's indices: the host's numbering
  std::map<const BView*, int> fIndexOf;
  std::vector<int> fScreenOrder;  // the views as the rows show them
  int fFocus = -1;                // the kit's focus as last shown
  bool fPresented = false;
  QTimer fSettle;
  QMetaObject::Connection fFocusWatch;
};

void QtDialogWindow::Dialog::BuildTextEntry(Widgets& w, const ViewSnapshot& view, int index) {
  w.label = new QLabel(this);
  w.label->setTextFormat(Qt::PlainText);
  if (view.masked) {
    w.secret = new SecretEntry(fHost, index, this);
    w.secret->OnEdited([this] { Edited(); });
    // Enter in this entry, for a tool that activates it with no key.
    w.secret->OnActivated([this, index] { GiveFocus(fHost.Enter(index)); });
    w.focus = w.secret;
  } else {
    w.plain = new QLineEdit(FromUtf8(view.text), this);
    QObject::connect(w.plain, &QLineEdit::textEdited, this, [this, index](const QString& text) {
      size_t length = 0;
      for (uint8_t l : fHost.CharacterLengths(index)) length += l;
      fHost.EraseText(index, 0, length);
      fHost.InsertText(index, 0, text.toStdString());
      Edited();
    });
    w.focus = w.plain;
  }
  // The prompt names the entry and labels it (its buddy): a screen
  // reader says it with the role, and its access key reaches the entry.
  w.label->setText(FromUtf8(view.label));
  w.label->setBuddy(w.focus);
  w.focus->setAccessibleName(FromUtf8(view.label));
}

void QtDialogWindow::Dialog::BuildStatusBar(Widgets& w) {
  auto* box = new QWidget(this);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  auto* line = new QHBoxLayout;
  w.label = new QLabel(box);
  w.label->setTextFormat(Qt::PlainText);
  w.trailing = new QLabel(box);
  w.trailing->setTextFormat(Qt::PlainText);
  w.trailing->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  line->addWidget(w.label, 1);
  line->addWidget(w.trailing);
  w.bar = new QProgressBar(box);
  w.bar->setRange(0, kBarSteps);
  w.bar->setMinimumWidth(w.bar->fontMetrics().averageCharWidth() * 40);
  // The caption labels the bar: a screen reader names the value by it.
  w.label->setBuddy(w.bar);
  column->addLayout(line);
  column->addWidget(w.bar);
  w.top = box;
}

void QtDialogWindow::Dialog::BuildView(const ViewSnapshot& view, int index) {
  Widgets& w = fViews[static_cast<size_t>(index)];
  w.view = view.view;
  w.kind = view.kind;
  w.takesFocus = frontend::KeyboardStops(view);
  fIndexOf[view.view] = index;
  switch (view.kind) {
    case Kind::kLabel:
      w.line = new WarningLine(this);
      w.top = w.line->Row();
      break;
    case Kind::kTextEntry:
      BuildTextEntry(w, view, index);
      break;
    case Kind::kCheckBox:
      w.check = new QCheckBox(WithAccessKey(view.label, view.accessKey), this);
      w.check->setChecked(view.value != 0);
      QObject::connect(w.check, &QCheckBox::toggled, this,
                       [this, index](bool checked) { fHost.SetValue(index, checked ? 1 : 0); });
      w.top = w.focus = w.check;
      break;
    case Kind::kButton:
      w.button = new QPushButton(WithAccessKey(view.label, view.accessKey), this);
      // Only the kit's default button is the default: the focus does not move it.
      w.button->setAutoDefault(false);
      w.button->setDefault(view.isDefault);
      QObject::connect(w.button, &QPushButton::clicked, this, [this, index] { fHost.Click(index); });
      w.top = w.focus = w.button;
      break;
    case Kind::kStatusBar:
      BuildStatusBar(w);
      break;
    case Kind::kBox:
    case Kind::kOther:
      break;
  }
}

// Rows top to bottom, in that order, so that a screen reader's reading
// order is the window's; the prompts share one column.
void QtDialogWindow::Dialog::PackRows(const WindowSnapshot& snapshot, QGridLayout* grid) {
  int row = 0;
  const std::vector<std::vector<int>> rows = frontend::SnapshotRows(snapshot);
  for (const std::vector<int>& indices : rows) {
    for (int index : indices) {
      // A screen reader reads the children in their order: the screen's.
      Widgets& w = fViews[static_cast<size_t>(index)];
      for (QWidget* widget : {static_cast<QWidget*>(w.label), w.top, w.focus}) {
        if (widget && widget->parentWidget() == this) widget->raise();
      }
      fScreenOrder.push_back(index);
    }
    const bool buttons = std::all_of(indices.begin(), indices.end(), [&](int index) {
      return snapshot.views[static_cast<size_t>(index)].kind == Kind::kButton;
    });
    if (buttons) {
      auto* line = new QHBoxLayout;
      line->addStretch(1);
      for (int index : indices) line->addWidget(fViews[static_cast<size_t>(index)].top);
      grid->addLayout(line, row++, 0, 1, 2);
      continue;
    }
    for (int index : indices) {
      Widgets& w = fViews[static_cast<size_t>(index)];
      if (w.kind == Kind::kTextEntry) {
        grid->addWidget(w.label, row, 0);
        grid->addWidget(w.focus, row++, 1);
      } else if (w.top) {
        grid->addWidget(w.top, row++, 0, 1, 2);
      }
    }
  }
  grid->setColumnStretch(1, 1);
}

void QtDialogWindow::Dialog::Build(const WindowSnapshot& snapshot) {
  auto* grid = new QGridLayout(this);
  // As large as its content, in every language and at every scale.
  grid->setSizeConstraint(QLayout::SetFixedSize);
  fViews.resize(snapshot.views.size());
  for (size_t i = 0; i < snapshot.views.size(); ++i) BuildView(snapshot.views[i], static_cast<int>(i));
  PackRows(snapshot, grid);

  fFocusWatch = QObject::connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    const int view = IndexOf(now);
    if (view < 0 || view == fFocus) return;
    fFocus = view;
    fHost.FocusChanged(view);
  });
  // A window whose builder never lets go of it after Show() still appears.
  fSettle.setSingleShot(true);
  QObject::connect(&fSettle, &QTimer::timeout, this, [this] { PresentWindow(); });
  fSettle.start(kSettleTimeoutMs);
}

bool QtDialogWindow::Dialog::RefreshLabel(Widgets& w, const ViewSnapshot& view, bool initial) {
  const bool warning = view.emphasis == TextEmphasis::kWarning;
  w.line->SetWarning(warning);
  const bool changed = view.text != w.shownText;
  if (changed || initial) {
    w.shownText = view.text;
    const QString text = FromUtf8(view.text);
    // A long name keeps the window readable; the whole name stays its
    // accessible name and its tool tip.
    const QString shown =
        warning ? text
                : w.line->fontMetrics().elidedText(
                      text, Qt::ElideMiddle, w.line->fontMetrics().averageCharWidth() * kNameWidthChars);
    w.line->setText(shown);
    w.line->setAccessibleName(text);
    w.line->setToolTip(shown != text ? text : QString());
  }
  // Said again whenever the kit says it again, also in the same words.
  if (view.textSerial == w.textSerial && !initial) return false;
  w.textSerial = view.textSerial;
  w.dismissed = false;
  return warning && !view.text.empty() && !initial;
}

void QtDialogWindow::Dialog::RefreshTextEntry(Widgets& w, const ViewSnapshot& view) {
  if (FromUtf8(view.label) != w.focus->accessibleName()) {
    w.label->setText(FromUtf8(view.label));
    w.focus->setAccessibleName(FromUtf8(view.label));
  }
  if (w.secret) {
    w.secret->Resync(view.allSelected);
  } else if (FromUtf8(view.text) != w.plain->text()) {
    w.plain->setText(FromUtf8(view.text));
  }
  if (w.plain && view.allSelected) w.plain->selectAll();
}

void QtDialogWindow::Dialog::RefreshStatusBar(Widgets& w, const ViewSnapshot& view) {
  const QString caption = FromUtf8(frontend::JoinedStatusText(view.label, view.text));
  w.label->setText(caption);
  w.trailing->setText(FromUtf8(frontend::JoinedStatusText(view.trailingText, view.trailingLabel)));
  w.bar->setAccessibleName(caption);
  w.bar->setValue(static_cast<int>(frontend::BarFraction(view) * kBarSteps));
}

void QtDialogWindow::Dialog::RefreshView(Widgets& w, const ViewSnapshot& view, bool initial) {
  w.takesFocus = frontend::KeyboardStops(view);
  if (w.top) w.top->setEnabled(view.enabled);
  if (w.focus) w.focus->setEnabled(view.enabled);
  bool announce = false;
  switch (view.kind) {
    case Kind::kLabel:
      announce = RefreshLabel(w, view, initial);
      break;
    case Kind::kTextEntry:
      RefreshTextEntry(w, view);
      break;
    case Kind::kCheckBox: {
      const QSignalBlocker quiet(w.check);
      w.check->setChecked(view.value != 0);
      break;
    }
    case Kind::kButton:
      w.button->setDefault(view.isDefault);
      break;
    case Kind::kStatusBar:
      RefreshStatusBar(w, view);
      break;
    case Kind::kBox:
    case Kind::kOther:
      break;
  }
  const bool hidden = view.hidden || (view.kind == Kind::kLabel && (view.text.empty() || w.dismissed));
  if (initial || hidden != w.hidden) {
    w.hidden = hidden;
    if (w.top) w.top->setVisible(!hidden);
    if (w.label && view.kind == Kind::kTextEntry) w.label->setVisible(!hidden);
    if (w.focus && w.focus != w.top) w.focus->setVisible(!hidden);
  }
  if (announce && fPresented) w.line->Announce();
}

void QtDialogWindow::Dialog::Refresh(const WindowSnapshot& snapshot, bool initial) {
  const QString title = FromUtf8(snapshot.title);
  if (title != windowTitle()) setWindowTitle(title);
  for (const ViewSnapshot& view : snapshot.views) {
    auto found = fIndexOf.find(view.view);
    if (found == fIndexOf.end()) continue;  // a view added after Show(): not shown
    RefreshView(fViews[static_cast<size_t>(found->second)], view, initial);
  }
  const int focus = snapshot.focus >= 0 && snapshot.focus < static_cast<int>(snapshot.views.size())
                        ? fIndexOf[snapshot.views[static_cast<size_t>(snapshot.focus)].view]
                        : -1;
  if (focus != fFocus || initial) {
    fFocus = focus;
    if (fPresented || initial) GiveFocus(focus);
  }
}

void QtDialogWindow::Dialog::PresentWindow() {
  fSettle.stop();
  if (fPresented) return;
  fPresented = true;
  show();
  raise();
  activateWindow();
  if (fActivatesItself) QApplication::setActiveWindow(this);
  GiveFocus(fFocus);
  // A warning the window opens with (why it asks again) is said once the
  // window is up, as a later one is.
  for (Widgets& w : fViews) {
    if (w.line && w.line->IsWarning() && !w.hidden) w.line->Announce();
  }
}

QtDialogWindow::QtDialogWindow(QtUiThread& ui, frontend::WindowHost& host, const WindowSnapshot& snapshot,
                               bool activatesItself)
    : fUi(ui), fDialog(nullptr) {
  fUi.Run([&] {
    fDialog = new Dialog(host, activatesItself);
    fDialog->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    fDialog->Build(snapshot);
    fDialog->Refresh(snapshot, true);
  });
}

QtDialogWindow::~QtDialogWindow() {
  fUi.Run([this] { delete fDialog; });
}

void QtDialogWindow::Update(const WindowSnapshot& snapshot) {
  fUi.Post([dialog = fDialog, snapshot] { dialog->Refresh(snapshot, false); });
}

void QtDialogWindow::Present() {
  fUi.Run([this] { fDialog->PresentWindow(); });
}
