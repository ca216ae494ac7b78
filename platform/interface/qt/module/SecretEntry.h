// A masked entry whose text never enters Qt.
//
// QLineEdit keeps its text in a QString, in Qt's heap, freed without being
// wiped, and copies it on every edit. This entry keeps nothing of the text:
// every edit goes to the kit's entry (whose SecretBuffer is locked memory,
// wiped when replaced) through the window's host, and the entry keeps only
// the byte length of each character, so that its character positions become
// byte offsets. It draws one mask character per character in the style's
// line-edit frame, and a screen reader reads it as a password text of that
// many mask characters (SecretEntryAccessible). Nothing of it goes to the
// clipboard or the X11 selection: it has no copy, no cut and no selection
// of its own.
#pragma once

#include <QBasicTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/interface/frontend/FrontEnd.h"

class SecretEntry : public QWidget {
 public:
  SecretEntry(frontend::WindowHost& host, int view, QWidget* parent);
  ~SecretEntry() override;

  // Takes the kit's side again (after the kit set the text: a wiped entry),
  // and whether its whole text is selected, so that typing replaces it.
  void Resync(bool allSelected);

  int Length() const { return static_cast<int>(fLengths.size()); }
  int Cursor() const { return fCursor; }
  bool AllSelected() const { return fAllSelected; }
  QChar MaskCharacter() const;
  // The x of the left edge of character `index` in the widget.
  int CharacterX(int index) const;
  QRect TextRect() const;

  // Edits in characters, from the keyboard and from a screen reader's tool;
  // bytes is UTF-8 and is cut at its first line break, control characters
  // dropped.
  void Insert(std::string_view bytes);
  void Erase(int start, int end);
  void SetCursor(int position);
  // Called after each edit by the user (not after Resync).
  void OnEdited(std::function<void()> edited) { fEdited = std::move(edited); }
  // What Enter in the entry does, for a tool that activates it without a key.
  void OnActivated(std::function<void()> activated) { fActivated = std::move(activated); }
  void Activate() {
    if (fActivated) fActivated();
  }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void changeEvent(QEvent* event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

 private:
  size_t ByteOffset(int characters) const;
  void ReplaceAllSelected();
  void Changed();
  void PasteClipboard();
  void RestartBlink();

  frontend::WindowHost& fHost;
  int fView;
  std::vector<uint8_t> fLengths;  // byte length of each character of the kit's text
  int fCursor = 0;                // in characters
  int fScroll = 0;                // pixels of the masked text scrolled off on the left
  bool fAllSelected = false;      // the kit's: the next edit replaces the text
  bool fCursorShown = true;
  QBasicTimer fBlink;
  std::function<void()> fEdited;
  std::function<void()> fActivated;
};
