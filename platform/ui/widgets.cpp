/*
 * Supplies the input checks, keyboard handling and drawing for a set of Qt widgets. An edit first
 * passes a validator, which refuses unwanted characters; a confirmed text or a step then leaves
 * through a std::function callback, and the owner writes the resulting value back with show. The
 * callbacks may be unset, so each is tested before it is called. The numeric field and the numeric
 * table cells share one character test but answer Qt with different states.
 */
#include "platform/ui/widgets.h"

#include "platform/text/cp1251.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

namespace tk6v::ui::detail {

// Rechecks the whole text on each edit, so one character without a byte refuses a complete paste.
// Empty text passes.
QValidator::State Cp1251Validator::validate(QString& input, int&) const {
    for (const QChar ch : input)
        if (tk6v::text::byteFor(ch.unicode()) < 0)
            return Invalid;
    return Acceptable;
}

NumericBox::NumericBox(QWidget* parent) : QAbstractSpinBox(parent) {
    // Holding an arrow down repeats the steps without speeding them up.
    setAccelerated(false);
    setKeyboardTracking(false);
    // Qt emits this on Enter and on loss of focus, whether or not the text changed, so onEntered
    // must cope with receiving the shown text again.
    connect(this, &QAbstractSpinBox::editingFinished, this, [this] {
        if (!indicator_ && onEntered)
            onEntered(lineEdit()->text());
    });
}

// Setting the same text again would move the cursor and drop the selection, so a repeated refresh
// leaves the line alone.
void NumericBox::show(const QString& text) {
    if (lineEdit()->text() != text)
        lineEdit()->setText(text);
}

void NumericBox::setIndicator(bool indicator) {
    indicator_ = indicator;
    setReadOnly(indicator);
    setButtonSymbols(indicator ? QAbstractSpinBox::NoButtons : QAbstractSpinBox::UpDownArrows);
    setFocusPolicy(indicator ? Qt::NoFocus : Qt::StrongFocus);
}

// Leaves the text untouched: the owner works out the new value and calls show. Down arrives as a
// negative count, and Page Up as 10.
void NumericBox::stepBy(int steps) {
    if (!indicator_ && onStepped)
        onStepped(steps);
}

// Both directions stay enabled at any value, because limits are not known here.
QAbstractSpinBox::StepEnabled NumericBox::stepEnabled() const {
    return indicator_ ? StepNone : (StepUpEnabled | StepDownEnabled);
}

// Tests characters, not their order: "-1,5e3" and "e-e" both pass, "12a" fails, and empty text
// passes.
bool numberCharacters(const QString& text) {
    for (const QChar ch : text)
        if (!(ch.isDigit() || ch == QLatin1Char('.') || ch == QLatin1Char(',') || ch == QLatin1Char('-') ||
              ch == QLatin1Char('+') || ch == QLatin1Char('e') || ch == QLatin1Char('E') || ch == QLatin1Char(' ')))
            return false;
    return true;
}

QValidator::State NumericBox::validate(QString& input, int&) const {
    return numberCharacters(input) ? QValidator::Intermediate : QValidator::Invalid;
}

// Acceptable rather than intermediate: the item view hands over only an
// acceptable text; what does not read as a number is refused there.
QValidator::State NumberValidator::validate(QString& input, int&) const {
    return numberCharacters(input) ? Acceptable : Invalid;
}

QWidget* CellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    // An editor of another kind keeps its own checks. The line edit owns the validator, so both
    // are deleted together.
    if (auto* line = qobject_cast<QLineEdit*>(editor); line && numeric_(index.column()))
        line->setValidator(new NumberValidator(line));
    return editor;
}

void ListBox::keyPressEvent(QKeyEvent* e) {
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && onEnter) {
        onEnter();
        return;
    }
    QListWidget::keyPressEvent(e);
}

QPixmap drawArt(const QString& art, QSize size) {
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset of one pixel leaves room for the outer half of a pen two pixels wide.
    const QRectF r(1, 1, size.width() - 2, size.height() - 2);
    if (art == QLatin1String("vxi")) {
        p.setPen(QPen(QColor(0x00, 0x30, 0x80), 2));
        p.setBrush(QColor(0xE8, 0xEC, 0xF8));
        p.drawRoundedRect(r, 6, 6);
        QFont f = p.font();
        f.setBold(true);
        f.setItalic(true);
        f.setPixelSize(static_cast<int>(size.height() * 0.5));
        p.setFont(f);
        p.drawText(r, Qt::AlignCenter, QStringLiteral("VXI"));
    } else if (art == QLatin1String("module")) {
        // A mezzanine board: the green card, its connector and four input sockets.
        p.setPen(QPen(QColor(0x10, 0x40, 0x10), 1));
        p.setBrush(QColor(0x30, 0x80, 0x40));
        p.drawRect(r.adjusted(0, 0, 0, -r.height() * 0.15));
        p.setBrush(QColor(0xC0, 0xA0, 0x30));
        p.drawRect(
            QRectF(r.left() + r.width() * 0.1, r.bottom() - r.height() * 0.15, r.width() * 0.8, r.height() * 0.15));
        p.setBrush(QColor(0x20, 0x20, 0x20));
        // In a 60 by 40 area the diameter is min(10, 10) = 10 while the centres lie 12 apart, so
        // the sockets never touch.
        const double d = std::min(r.width() / 6, r.height() / 4);
        for (int i = 0; i < 4; ++i)
            p.drawEllipse(QPointF(r.left() + r.width() * (0.2 + 0.2 * i), r.top() + r.height() * 0.3), d / 2, d / 2);
    } else {
        p.setPen(QPen(Qt::gray, 1));
        p.drawRect(r);
    }
    return pm;
}

} // namespace tk6v::ui::detail
