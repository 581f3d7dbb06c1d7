#pragma once
// The Qt widgets behind the control kinds that Qt has no exact match for.
// They hold no value of their own: the run time keeps the value and tells
// the widget what to show; the widget reports what the operator did.

#include <QAbstractSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QValidator>

#include <functional>

namespace tk6v::ui::detail {

// Refuses characters that have no Windows-1251 byte, so what the operator
// types is what the program reads.
class Cp1251Validator final : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

// True when text holds only what a number is written with ("-1,5e3").
bool numberCharacters(const QString& text);

// The editor of a numeric table cell takes what a number is written with
// and nothing else, as a numeric field does: a stray letter is refused as it
// is typed instead of making the whole entry unreadable, and so lost.
class NumberValidator final : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

// Gives the editors of the numeric columns of a table a NumberValidator.
class CellDelegate final : public QStyledItemDelegate {
public:
    CellDelegate(QObject* parent, std::function<bool(int column)> numeric)
        : QStyledItemDelegate(parent), numeric_(std::move(numeric)) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    std::function<bool(int column)> numeric_;
};

// A numeric field: shows a formatted value, steps with the arrows, and hands
// a typed number over when the operator confirms it (Enter or leaving the field).
class NumericBox final : public QAbstractSpinBox {
public:
    explicit NumericBox(QWidget* parent);
    void show(const QString& text);
    void setIndicator(bool indicator);

    std::function<void(const QString& typed)> onEntered;
    std::function<void(int steps)> onStepped;

    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override;
    QValidator::State validate(QString& input, int& pos) const override;

private:
    bool indicator_ = false;
};

// A list box whose Enter key commits the current item.
class ListBox final : public QListWidget {
public:
    using QListWidget::QListWidget;
    std::function<void()> onEnter;

protected:
    void keyPressEvent(QKeyEvent* e) override;
};

// The built-in images of picture controls, drawn at the given size: "vxi"
// (the VXI bus logo) and "module" (the mezzanine module). Others draw a frame.
QPixmap drawArt(const QString& art, QSize size);

} // namespace tk6v::ui::detail
