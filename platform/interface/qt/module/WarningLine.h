// The line of a window that says something went wrong ("The passphrases do
// not match."): the desktop's negative colour at a contrast of at least
// 4.5:1 with the window's background, light or dark, after a warning icon.
// A screen reader finds it as an alert, and hears it whenever it is shown
// anew (Announce()), not only the first time.
#pragma once

#include <QLabel>
#include <QWidget>

class QAccessibleInterface;

class WarningLine : public QLabel {
 public:
  explicit WarningLine(QWidget* parent);

  // The row the line and its icon stand in: what the window lays out.
  QWidget* Row() const { return fRow; }

  void SetWarning(bool warning);
  bool IsWarning() const { return fWarning; }
  // Shows the line again so that a screen reader reads it out.
  void Announce();

  static QAccessibleInterface* NewAccessible(WarningLine* line);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void Restyle();

  QWidget* fRow;
  QLabel* fIcon;
  bool fWarning = false;
};
