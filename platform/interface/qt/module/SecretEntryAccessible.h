// How a screen reader sees a SecretEntry: a password text named by its
// prompt (and labelled by it: the prompt's label has the entry as its
// buddy), whose text is as many mask characters as the passphrase has
// characters. A switch user's tool may set, insert and delete text through
// it; those edits go to the kit as typed ones do; its action "activate" is
// Enter in the entry, as GTK's entries have it.
#pragma once

#include <QAccessibleWidget>

class SecretEntry;

class SecretEntryAccessible : public QAccessibleWidget,
                              public QAccessibleTextInterface,
                              public QAccessibleEditableTextInterface {
 public:
  explicit SecretEntryAccessible(SecretEntry* entry);

  // Gives Qt's accessibility the entry's and the warning line's interfaces.
  static void InstallFactory();

  void* interface_cast(QAccessible::InterfaceType type) override;
  QAccessible::State state() const override;
  QString text(QAccessible::Text type) const override;

  // QAccessibleTextInterface
  void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
  int selectionCount() const override;
  void addSelection(int startOffset, int endOffset) override;
  void removeSelection(int selectionIndex) override;
  void setSelection(int selectionIndex, int startOffset, int endOffset) override;
  int cursorPosition() const override;
  void setCursorPosition(int position) override;
  QString text(int startOffset, int endOffset) const override;
  QRect characterRect(int offset) const override;
  int characterCount() const override;
  int offsetAtPoint(const QPoint& point) const override;
  void scrollToSubstring(int startIndex, int endIndex) override;
  QString attributes(int offset, int* startOffset, int* endOffset) const override;

  // QAccessibleActionInterface (QAccessibleWidget's, and "activate")
  QStringList actionNames() const override;
  QString localizedActionDescription(const QString& actionName) const override;
  void doAction(const QString& actionName) override;
  QStringList keyBindingsForAction(const QString& actionName) const override;

  // QAccessibleEditableTextInterface
  void deleteText(int startOffset, int endOffset) override;
  void insertText(int offset, const QString& text) override;
  void replaceText(int startOffset, int endOffset, const QString& text) override;

 private:
  SecretEntry* Entry() const;
};
