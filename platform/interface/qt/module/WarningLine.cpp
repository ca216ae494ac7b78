/*
 * Shows a line of text that can turn into a warning with an icon, bold type and a readable
 * negative colour. SetWarning() and palette or style changes all lead to Restyle(), which works
 * out the whole look anew from fWarning and the row's palette. The accessible object reads the
 * same flag and text from the line, and Announce() raises the alert for it.
 */
#include "platform/interface/qt/module/WarningLine.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDir>
#include <QHBoxLayout>
#include <QSettings>
#include <QStandardPaths>
#include <QStyle>

#include "platform/interface/qt/module/ReadableColour.h"

namespace {

// Breeze's negative colour, for a desktop that names none.
constexpr Rgb kDefaultNegative{218, 68, 83};

// The desktop's negative text colour: what KDE's colour scheme calls
// ForegroundNegative, in kdeglobals (the user's, then the system's).
Rgb DesktopNegative() {
  const QStringList files =
      QStandardPaths::locateAll(QStandardPaths::GenericConfigLocation, QStringLiteral("kdeglobals"));
  for (const QString& file : files) {
    QSettings settings(file, QSettings::IniFormat);
    const QVariant value = settings.value(QStringLiteral("Colors:Window/ForegroundNegative"));
    // QSettings reads an unquoted 218,68,83 as a list of three, but a quoted one as a single
    // string, which is split here. A missing key gives an empty list, and the next file is tried.
    QStringList parts = value.toStringList();
    if (parts.size() == 1) parts = parts[0].split(QLatin1Char(','));
    if (parts.size() < 3) continue;
    bool ok[3] = {false, false, false};
    const int r = parts[0].trimmed().toInt(&ok[0]);
    const int g = parts[1].trimmed().toInt(&ok[1]);
    const int b = parts[2].trimmed().toInt(&ok[2]);
    // Checked before the casts: 300 would wrap to 44 in a uint8_t.
    if (ok[0] && ok[1] && ok[2] && r >= 0 && r < 256 && g >= 0 && g < 256 && b >= 0 && b < 256)
      return Rgb{static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
  }
  return kDefaultNegative;
}

class WarningLineAccessible : public QAccessibleWidget {
 public:
  explicit WarningLineAccessible(WarningLine* line) : QAccessibleWidget(line, QAccessible::StaticText) {}
  // Worked out at each call, so SetWarning() changes the role of an interface Qt already holds.
  QAccessible::Role role() const override {
    return static_cast<WarningLine*>(widget())->IsWarning() ? QAccessible::AlertMessage
                                                            : QAccessible::StaticText;
  }
  QString text(QAccessible::Text type) const override {
    if (type == QAccessible::Name) return static_cast<WarningLine*>(widget())->text();
    return QAccessibleWidget::text(type);
  }
};

}  // namespace

WarningLine::WarningLine(QWidget* parent)
    : QLabel(parent), fRow(new QWidget(parent)), fIcon(new QLabel(fRow)) {
  // Moves the line from the caller's parent into the row, which then owns both the line and its
  // icon and deletes them with itself.
  setParent(fRow);
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
  auto* layout = new QHBoxLayout(fRow);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(fIcon, 0, Qt::AlignTop);
  layout->addWidget(this, 1);
  fIcon->setAccessibleName(QString());
  Restyle();
}

void WarningLine::SetWarning(bool warning) {
  if (warning == fWarning) return;
  fWarning = warning;
  Restyle();
}

void WarningLine::Announce() {
  if (fRow->isHidden()) return;
  // Hidden and shown: the bridge says the alert is showing again, which is
  // what a screen reader reads out.
  setVisible(false);
  setVisible(true);
  QAccessibleEvent alert(this, QAccessible::Alert);
  QAccessible::updateAccessibility(&alert);
}

void WarningLine::changeEvent(QEvent* event) {
  // Restyle() may set the palette and so bring another PaletteChange here; its comparisons with
  // the present state end that loop.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) Restyle();
  QLabel::changeEvent(event);
}

void WarningLine::Restyle() {
  fIcon->setVisible(fWarning);
  QFont bold = font();
  bold.setBold(fWarning);
  if (bold != font()) setFont(bold);
  if (!fWarning) {
    // An empty palette makes the line inherit its colours again and clears the attribute, so the
    // next pass does nothing.
    if (testAttribute(Qt::WA_SetPalette)) setPalette(QPalette());
    return;
  }
  const int side = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
  fIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(side, side));
  const QColor background = fRow->palette().color(QPalette::Window);
  const Rgb readable = ReadableOn(
      DesktopNegative(), Rgb{static_cast<uint8_t>(background.red()), static_cast<uint8_t>(background.green()),
                             static_cast<uint8_t>(background.blue())});
  // Starts from the row's palette, not the line's own, whose text colour may be left from an
  // earlier pass.
  QPalette palette = fRow->palette();
  palette.setColor(QPalette::WindowText, QColor(readable.r, readable.g, readable.b));
  if (palette != this->palette()) setPalette(palette);
}

QAccessibleInterface* WarningLine::NewAccessible(WarningLine* line) {
  return new WarningLineAccessible(line);
}
