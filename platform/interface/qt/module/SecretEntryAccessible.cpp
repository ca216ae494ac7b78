/*
 * Answers assistive tools from a SecretEntry's length, cursor and mask character, and passes their
 * edits on to the entry itself. Qt gets the interface from the installed factory and reaches the
 * text and editing methods through interface_cast(). Neither text, cursor nor selection is kept
 * here, so the answers follow the entry's state at the time of the call.
 */
#include "platform/interface/qt/module/SecretEntryAccessible.h"

#include <QByteArray>
#include <QWidget>

#include <algorithm>
#include <cstring>

#include "platform/interface/qt/module/SecretEntry.h"
#include "platform/interface/qt/module/WarningLine.h"

namespace {

// Text a screen reader's tool sets, as bytes for the kit; wiped once handed over.
void InsertFromTool(SecretEntry* entry, const QString& text) {
  QByteArray bytes = text.toUtf8();
  entry->Insert(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  if (!bytes.isEmpty()) std::memset(bytes.data(), 0, static_cast<size_t>(bytes.size()));
}

// GTK's name for an entry's Enter: what tools that drive a window already call.
QString ActivateAction() { return QStringLiteral("activate"); }

QAccessibleInterface* Factory(const QString&, QObject* object) {
  // dynamic_cast takes subclasses too and gives null for another type; a null result from here
  // lets Qt go on to its other factories.
  if (auto* entry = dynamic_cast<SecretEntry*>(object)) return new SecretEntryAccessible(entry);
  if (auto* line = dynamic_cast<WarningLine*>(object)) return WarningLine::NewAccessible(line);
  return nullptr;
}

}  // namespace

SecretEntryAccessible::SecretEntryAccessible(SecretEntry* entry)
    : QAccessibleWidget(entry, QAccessible::EditableText) {}

void SecretEntryAccessible::InstallFactory() { QAccessible::installFactory(Factory); }

SecretEntry* SecretEntryAccessible::Entry() const { return static_cast<SecretEntry*>(widget()); }

// Each text interface is a separate base with its own address inside the object. The casts must
// produce that address before the type is lost in void*.
void* SecretEntryAccessible::interface_cast(QAccessible::InterfaceType type) {
  if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
  if (type == QAccessible::EditableTextInterface) return static_cast<QAccessibleEditableTextInterface*>(this);
  return QAccessibleWidget::interface_cast(type);
}

QAccessible::State SecretEntryAccessible::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  state.editable = true;
  state.passwordEdit = true;
  state.selectableText = true;
  state.focusable = true;
  return state;
}

QString SecretEntryAccessible::text(QAccessible::Text type) const {
  if (type == QAccessible::Value) return QString(Entry()->Length(), Entry()->MaskCharacter());
  return QAccessibleWidget::text(type);
}

void SecretEntryAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
  // Selection is all or nothing, so 0 is the one index that can name a range; otherwise the range
  // is 0 to 0.
  const bool selected = selectionIndex == 0 && Entry()->AllSelected();
  *startOffset = 0;
  *endOffset = selected ? Entry()->Length() : 0;
}

int SecretEntryAccessible::selectionCount() const { return Entry()->AllSelected() ? 1 : 0; }

// The entry has no selection of its own (nothing to copy): the kit's after a
// mismatch is the only one.
void SecretEntryAccessible::addSelection(int, int) {}
void SecretEntryAccessible::removeSelection(int) {}
void SecretEntryAccessible::setSelection(int, int, int) {}

int SecretEntryAccessible::cursorPosition() const { return Entry()->Cursor(); }

void SecretEntryAccessible::setCursorPosition(int position) { Entry()->SetCursor(position); }

QString SecretEntryAccessible::text(int startOffset, int endOffset) const {
  const int length = Entry()->Length();
  startOffset = std::clamp(startOffset, 0, length);
  // A negative end means up to the end: with length 5, (2, -1) gives three mask characters. The
  // start is clamped first and bounds the end, so (4, 2) gives an empty string, not a negative
  // count.
  endOffset = endOffset < 0 ? length : std::clamp(endOffset, startOffset, length);
  return QString(endOffset - startOffset, Entry()->MaskCharacter());
}

QRect SecretEntryAccessible::characterRect(int offset) const {
  SecretEntry* entry = Entry();
  const int left = entry->CharacterX(offset);
  // The next character's x may be the smaller one, in right-to-left layout: 40 and 32 give a
  // rectangle at 32, 8 wide.
  const int right = entry->CharacterX(offset + 1);
  const QRect text = entry->TextRect();
  const QRect local(std::min(left, right), text.top(), std::abs(right - left), text.height());
  return QRect(entry->mapToGlobal(local.topLeft()), local.size());
}

int SecretEntryAccessible::characterCount() const { return Entry()->Length(); }

int SecretEntryAccessible::offsetAtPoint(const QPoint& point) const {
  SecretEntry* entry = Entry();
  const QPoint local = entry->mapFromGlobal(point);
  // characterRect() is in screen coordinates, as is the point. A point inside the entry but on no
  // character gives the length, the offset after the last one; a point outside gives -1.
  for (int i = 0; i < entry->Length(); ++i) {
    if (characterRect(i).contains(point)) return i;
  }
  return entry->rect().contains(local) ? entry->Length() : -1;
}

void SecretEntryAccessible::scrollToSubstring(int, int) {}

// The text is one run without attributes; the end is never before the offset asked about.
QString SecretEntryAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
  *startOffset = 0;
  *endOffset = std::max(offset, Entry()->Length());
  return QString();
}

QStringList SecretEntryAccessible::actionNames() const {
  return QAccessibleWidget::actionNames() << ActivateAction();
}

QString SecretEntryAccessible::localizedActionDescription(const QString& actionName) const {
  if (actionName == ActivateAction()) return QString();  // the name says it, as for a tool's own call
  return QAccessibleWidget::localizedActionDescription(actionName);
}

void SecretEntryAccessible::doAction(const QString& actionName) {
  if (actionName == ActivateAction()) {
    Entry()->Activate();
    return;
  }
  QAccessibleWidget::doAction(actionName);
}

QStringList SecretEntryAccessible::keyBindingsForAction(const QString& actionName) const {
  if (actionName == ActivateAction()) return {QStringLiteral("Return")};
  return QAccessibleWidget::keyBindingsForAction(actionName);
}

void SecretEntryAccessible::deleteText(int startOffset, int endOffset) {
  Entry()->Erase(startOffset, endOffset);
}

void SecretEntryAccessible::insertText(int offset, const QString& text) {
  // While the kit's whole text is selected (a refused passphrase), the next
  // edit replaces it wherever it lands, as a typed key does: moving the
  // cursor first would end the selection and keep the refused text.
  if (!Entry()->AllSelected()) Entry()->SetCursor(offset);
  InsertFromTool(Entry(), text);
}

void SecretEntryAccessible::replaceText(int startOffset, int endOffset, const QString& text) {
  SecretEntry* entry = Entry();
  // With six characters, (0, 6) and (0, -1) cover the whole text, (0, 5) does not.
  const bool whole = startOffset <= 0 && (endOffset < 0 || endOffset >= entry->Length());
  if (whole && entry->AllSelected()) {
    InsertFromTool(entry, text);  // replaces the selected text, as typing does
    return;
  }
  // Both offsets refer to the text before the edit, so the erasing comes first. Insert() takes no
  // position: the cursor has to be put at the gap before it.
  entry->Erase(startOffset, endOffset < 0 ? entry->Length() : endOffset);
  entry->SetCursor(startOffset);
  InsertFromTool(entry, text);
}
