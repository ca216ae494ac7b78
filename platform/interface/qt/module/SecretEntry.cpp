/*
 * Turns key presses, pastes and mouse clicks into edits of a text held by the window's host, and
 * paints a row of mask characters in its place. An edit ends in Insert() or Erase(), which turn
 * character positions into byte offsets, call the host, bring fLengths into line, tell
 * accessibility tools in mask characters, and finish with Changed() and the fEdited callback.
 * Resync() goes the other way and takes the lengths from the host. fLengths has to match the
 * host's text entry for entry, since byte offsets are summed from it, and fCursor stays between 0
 * and Length().
 */
#include "platform/interface/qt/module/SecretEntry.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

constexpr int kEntryWidthChars = 30;  // a passphrase entry shows at least this many
constexpr int kHorizontalMargin = 2;  // inside the frame, as QLineEdit has it
constexpr int kVerticalMargin = 1;

// The byte length of the UTF-8 sequence at text[at]; a stray byte counts as one.
size_t SequenceLength(std::string_view text, size_t at) {
  // The lead byte gives the length, and the bytes after it must be there and be continuation
  // bytes. E2 82 AC gives 3; E2 82 alone, cut short, gives 1 for each byte, so a caller always
  // moves forward and never reads past the end.
  const auto lead = static_cast<unsigned char>(text[at]);
  const size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : 1;
  if (at + length > text.size()) return 1;
  for (size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

// Overwrites bytes Qt handed over (a key's text, the clipboard's) before they go.
void Wipe(QByteArray& bytes) {
  // Zeroes come first, because clear() only lets go of the buffer.
  if (!bytes.isEmpty()) std::memset(bytes.data(), 0, static_cast<size_t>(bytes.size()));
  bytes.clear();
}

// Measuring, painting and the mask character's style hint share this option, so the text is placed
// inside the same frame that is drawn.
QStyleOptionFrame FrameOption(const QWidget* widget) {
  QStyleOptionFrame option;
  option.initFrom(widget);
  option.rect = widget->contentsRect();
  option.lineWidth = widget->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, widget);
  option.midLineWidth = 0;
  option.state |= QStyle::State_Sunken;
  option.features = QStyleOptionFrame::None;
  return option;
}

}  // namespace

// host is kept as a reference and must outlive the entry.
SecretEntry::SecretEntry(frontend::WindowHost& host, int view, QWidget* parent)
    : QWidget(parent), fHost(host), fView(view) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled, false);  // no input method sees a passphrase
  // Compression could merge several keys into one event's text; without it each event brings its
  // own.
  setAttribute(Qt::WA_KeyCompression, false);
  setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                      Qt::ImhNoAutoUppercase);
  setCursor(Qt::IBeamCursor);
  setBackgroundRole(QPalette::Base);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Takes over whatever text the host already has for this view, so the first paint and the first
  // edit start from matching lengths.
  Resync(false);
}

SecretEntry::~SecretEntry() = default;

QChar SecretEntry::MaskCharacter() const {
  QStyleOptionFrame option = FrameOption(this);
  return QChar(style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, &option, this));
}

// Sums the lengths of the characters before the position: with lengths 1, 3, 2, position 2 is byte
// 4. Positions out of range are clamped, so the result never passes the end of the text.
size_t SecretEntry::ByteOffset(int characters) const {
  const auto count = static_cast<size_t>(std::clamp(characters, 0, Length()));
  return std::accumulate(fLengths.begin(), fLengths.begin() + static_cast<std::ptrdiff_t>(count), size_t{0});
}

void SecretEntry::Resync(bool allSelected) {
  std::vector<uint8_t> lengths = fHost.CharacterLengths(fView);
  // Lengths are all the entry knows of the text, so they alone decide whether it counts as
  // changed.
  const bool changed = lengths != fLengths;
  if (changed) {
    const int before = Length();
    if (before > 0) {
      // The whole old text is reported as removed and the whole new one as inserted, since lengths
      // can't tell which part differs.
      QAccessibleTextRemoveEvent removed(this, 0, QString(before, MaskCharacter()));
      QAccessible::updateAccessibility(&removed);
    }
    fLengths = std::move(lengths);
    if (!fLengths.empty()) {
      QAccessibleTextInsertEvent inserted(this, 0, QString(Length(), MaskCharacter()));
      QAccessible::updateAccessibility(&inserted);
    }
    fCursor = Length();
  }
  if (changed || allSelected != fAllSelected) {
    // An empty text is never held as selected; otherwise the caret, which is hidden during a
    // selection, would not show in an empty field.
    fAllSelected = allSelected && Length() > 0;
    if (fAllSelected) fCursor = Length();
    update();
  }
}

void SecretEntry::ReplaceAllSelected() {
  if (!fAllSelected) return;
  // The kit replaces a selected text with the next edit; so does the entry.
  fAllSelected = false;
  // The flag is already down here, so Erase() gets the full range from its arguments. Erase() also
  // runs fEdited, so typing over a selection calls it once for the removal and again for the
  // insertion.
  if (Length() > 0) Erase(0, Length());
}

void SecretEntry::Insert(std::string_view bytes) {
  ReplaceAllSelected();
  std::vector<uint8_t> added;
  // Taken after the selected text is gone, as that erase moves the cursor to 0.
  size_t offset = ByteOffset(fCursor);
  size_t runStart = 0;
  size_t runLength = 0;
  // Hands the host one unbroken run of accepted bytes and moves the offset past it. For "ab", a
  // tab, "cd", a line feed and "ef", the host gets "ab" at the offset and "cd" two bytes later;
  // the tab is dropped and "ef" is never reached.
  auto flush = [&] {
    if (runLength == 0) return;
    fHost.InsertText(fView, offset, bytes.substr(runStart, runLength));
    offset += runLength;
    runLength = 0;
  };
  for (size_t at = 0; at < bytes.size();) {
    const size_t length = SequenceLength(bytes, at);
    const auto c = static_cast<unsigned char>(bytes[at]);
    if (c == '\n' || c == '\r') break;  // a one-line passphrase: a pasted line ends here
    if (c < 0x20 || c == 0x7f) {
      flush();
    } else {
      if (runLength == 0) runStart = at;
      runLength += length;
      added.push_back(static_cast<uint8_t>(length));
    }
    at += length;
  }
  flush();
  // Nothing was accepted, so there is no insertion to report.
  if (added.empty()) return;
  fLengths.insert(fLengths.begin() + fCursor, added.begin(), added.end());
  QAccessibleTextInsertEvent inserted(this, fCursor,
                                      QString(static_cast<int>(added.size()), MaskCharacter()));
  QAccessible::updateAccessibility(&inserted);
  fCursor += static_cast<int>(added.size());
  Changed();
  if (fEdited) fEdited();
}

void SecretEntry::Erase(int start, int end) {
  if (fAllSelected) {
    // The kit empties a selected text on any erase.
    start = 0;
    end = Length();
  }
  // Callers may pass positions just outside the text: Backspace at the start asks for -1 to 0 and
  // Delete at the end for Length() to Length() + 1. Both clamp to an empty range and return before
  // the host is called.
  start = std::clamp(start, 0, Length());
  end = std::clamp(end, start, Length());
  if (start == end) return;
  fAllSelected = false;
  // Both byte offsets must be worked out before fLengths loses the range, or the byte count would
  // be wrong.
  const size_t from = ByteOffset(start);
  fHost.EraseText(fView, from, ByteOffset(end) - from);
  fLengths.erase(fLengths.begin() + start, fLengths.begin() + end);
  QAccessibleTextRemoveEvent removed(this, start, QString(end - start, MaskCharacter()));
  QAccessible::updateAccessibility(&removed);
  // A cursor behind the range moves back by its length, and one inside it or at its end lands on
  // its start. Erasing 1 to 3 takes a cursor at 5 to 3, and one at 2 to 1.
  fCursor = fCursor > end ? fCursor - (end - start) : std::min(fCursor, start);
  Changed();
  if (fEdited) fEdited();
}

void SecretEntry::SetCursor(int position) {
  if (fAllSelected) {
    // Moving the cursor ends the selection, in the kit too.
    fAllSelected = false;
    fHost.DeselectText(fView);
    update();
  }
  position = std::clamp(position, 0, Length());
  // Arriving here after a deselection at the same position still repaints, because update() was
  // called above.
  if (position == fCursor) return;
  fCursor = position;
  Changed();
}

void SecretEntry::Changed() {
  QAccessibleTextCursorEvent moved(this, fCursor);
  QAccessible::updateAccessibility(&moved);
  RestartBlink();
  update();
}

void SecretEntry::RestartBlink() {
  // The caret is shown at once after an edit or move, so it doesn't vanish in the middle of
  // typing. The flash time covers a full on and off cycle, so 1000 ms toggles every 500; at 0 the
  // timer stops and the caret stays lit.
  fCursorShown = true;
  const int flash = QApplication::cursorFlashTime();
  if (hasFocus() && flash > 0)
    fBlink.start(flash / 2, this);
  else
    fBlink.stop();
}

QRect SecretEntry::TextRect() const {
  QStyleOptionFrame option = FrameOption(this);
  QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
  return r.adjusted(kHorizontalMargin, kVerticalMargin, -kHorizontalMargin, -kVerticalMargin);
}

// Measures the mask up to index from the leading edge, which is the right one in a right-to-left
// layout, less what is scrolled off. With 8-pixel mask characters, a left edge of 5 and a scroll
// of 10, index 3 is at 5 + 24 - 10 = 19.
int SecretEntry::CharacterX(int index) const {
  const QString mask(std::clamp(index, 0, Length()), MaskCharacter());
  const int advance = fontMetrics().horizontalAdvance(mask);
  const QRect r = TextRect();
  return layoutDirection() == Qt::RightToLeft ? r.right() - advance + fScroll : r.left() + advance - fScroll;
}

void SecretEntry::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QStyleOptionFrame option = FrameOption(this);
  style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
  const QRect r = TextRect();
  const QFontMetrics metrics = fontMetrics();
  // Keep the cursor in view when the mask is wider than the field.
  const int cursorAdvance = metrics.horizontalAdvance(QString(fCursor, MaskCharacter()));
  // In a field 100 pixels wide, a cursor at 130 sets the scroll to 30; moving it back to 20 then
  // sets the scroll to 20. This has to precede the text box and CharacterX() below, which both use
  // fScroll.
  if (cursorAdvance - fScroll > r.width()) fScroll = cursorAdvance - r.width();
  if (cursorAdvance < fScroll) fScroll = cursorAdvance;
  painter.setClipRect(r);
  const QString mask(Length(), MaskCharacter());
  const int width = metrics.horizontalAdvance(mask);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const int y = r.top() + (r.height() - metrics.height()) / 2;
  QRect textBox(rtl ? r.right() - width + fScroll : r.left() - fScroll, y, width, metrics.height());
  if (fAllSelected && !mask.isEmpty()) {
    painter.fillRect(textBox, palette().brush(QPalette::Highlight));
    painter.setPen(palette().color(QPalette::HighlightedText));
  } else {
    painter.setPen(palette().color(isEnabled() ? QPalette::Text : QPalette::PlaceholderText));
  }
  painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, mask);
  if (hasFocus() && fCursorShown && !fAllSelected) {
    const int x = CharacterX(fCursor);
    painter.fillRect(QRect(x, y, 1, metrics.height()), palette().color(QPalette::Text));
  }
}

void SecretEntry::keyPressEvent(QKeyEvent* event) {
  // Shift and the keypad flag are dropped, so capitals and keypad digits count as plain typing.
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  if (event->matches(QKeySequence::Paste)) {
    PasteClipboard();
    return;
  }
  if (event->matches(QKeySequence::SelectAll) || event->matches(QKeySequence::Copy) ||
      event->matches(QKeySequence::Cut)) {
    // Returning without ignore() leaves the event accepted, so it doesn't travel on to the parent.
    return;  // nothing of a passphrase is copied; it is selected only as the kit has it
  }
  switch (event->key()) {
    case Qt::Key_Backspace:
      if (fAllSelected)
        ReplaceAllSelected();
      else
        Erase(modifiers & Qt::ControlModifier ? 0 : fCursor - 1, fCursor);
      return;
    case Qt::Key_Delete:
      if (fAllSelected)
        ReplaceAllSelected();
      else
        Erase(fCursor, modifiers & Qt::ControlModifier ? Length() : fCursor + 1);
      return;
    case Qt::Key_Left:
      // Arrows follow the screen: from position 2, Left goes to 1, or to 3 in a right-to-left
      // layout.
      SetCursor(modifiers & Qt::ControlModifier ? (rtl ? Length() : 0) : fCursor + (rtl ? 1 : -1));
      return;
    case Qt::Key_Right:
      SetCursor(modifiers & Qt::ControlModifier ? (rtl ? 0 : Length()) : fCursor + (rtl ? -1 : 1));
      return;
    case Qt::Key_Home:
      SetCursor(0);
      return;
    case Qt::Key_End:
      SetCursor(Length());
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      event->ignore();  // the window's: Enter, Escape and the keyboard order are the kit's rules
      return;
    default:
      break;
  }
  if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
    event->ignore();  // access keys and shortcuts belong to the window
    return;
  }
  // One key's characters: the only copy of them Qt keeps is the event's own.
  QByteArray bytes = event->text().toUtf8();
  // Keys without text, such as a lone modifier, are passed on.
  if (bytes.isEmpty()) {
    event->ignore();
    return;
  }
  Insert(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  // Only after Insert(), whose view points into these bytes.
  Wipe(bytes);
}

void SecretEntry::PasteClipboard() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
  if (data == nullptr) return;
  // As bytes: the pasted passphrase never becomes a QString of ours.
  QByteArray bytes = data->data(QStringLiteral("text/plain;charset=utf-8"));
  // Falls back to the plain type when the clipboard offers nothing under the one that names UTF-8;
  // Insert() reads either as UTF-8.
  if (bytes.isEmpty()) bytes = data->data(QStringLiteral("text/plain"));
  Insert(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  Wipe(bytes);
}

void SecretEntry::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  if (event->button() != Qt::LeftButton) return;  // no middle-button paste of the X selection
  // Picks the character boundary nearest the click, the end of the text included. With boundaries
  // at 0, 8 and 16, a click at 11 gives 1; at 12, halfway, the lower index stays because the
  // comparison is strict.
  int best = 0;
  for (int i = 0; i <= Length(); ++i) {
    if (std::abs(CharacterX(i) - event->pos().x()) < std::abs(CharacterX(best) - event->pos().x())) best = i;
  }
  SetCursor(best);
}

void SecretEntry::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  RestartBlink();
  update();
}

void SecretEntry::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  fBlink.stop();
  update();
}

void SecretEntry::timerEvent(QTimerEvent* event) {
  // Timers other than the blink belong to the base class.
  if (event->timerId() != fBlink.timerId()) return QWidget::timerEvent(event);
  fCursorShown = !fCursorShown;
  update();
}

void SecretEntry::changeEvent(QEvent* event) {
  // Both size hints depend on the font and the style, so the layout must ask for them again.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) updateGeometry();
  QWidget::changeEvent(event);
}

QVariant SecretEntry::inputMethodQuery(Qt::InputMethodQuery query) const {
  // Agrees with the attribute switched off in the constructor.
  if (query == Qt::ImEnabled) return false;
  if (query == Qt::ImHints) return static_cast<int>(inputMethodHints());
  return QWidget::inputMethodQuery(query);
}

QSize SecretEntry::sizeHint() const {
  const QFontMetrics metrics = fontMetrics();
  // The height has a floor of 14 pixels for very small fonts. The vertical size policy is fixed,
  // so a layout keeps to this height.
  const int height = std::max(metrics.height(), 14) + 2 * kVerticalMargin;
  const int width = metrics.horizontalAdvance(QLatin1Char('x')) * kEntryWidthChars + 2 * kHorizontalMargin;
  QStyleOptionFrame option = FrameOption(this);
  return style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(width, height), this);
}

QSize SecretEntry::minimumSizeHint() const {
  const QFontMetrics metrics = fontMetrics();
  const int height = std::max(metrics.height(), 14) + 2 * kVerticalMargin;
  // Room for 12 characters instead of 30: with an "x" 7 pixels wide, 88 pixels against the
  // preferred 214, before the style adds its frame.
  const int width = metrics.horizontalAdvance(QLatin1Char('x')) * 12 + 2 * kHorizontalMargin;
  QStyleOptionFrame option = FrameOption(this);
  return style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(width, height), this);
}
