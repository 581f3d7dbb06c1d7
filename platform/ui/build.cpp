// Building the widgets of a control and turning what the operator does with
// them into events. Handlers update the control's value first and fire last:
// a callback may discard the panel, so nothing is touched after firing.

#include "platform/ui/line_box.h"
#include "platform/ui/number_format.h"
#include "platform/ui/runtime.h"
#include "platform/ui/widgets.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QProgressBar>
#include <QAbstractItemView>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTableWidget>

#include <algorithm>
#include <cmath>

namespace tk6v::ui::detail {
namespace {

constexpr int kLabelGap = 2;

// Clamps an operator's number into the control's range and data type.
double coerce(const Control& c, double v) {
    // Rounding comes before the clamp so that the limits have the last word: in an integer control
    // from 0 to 10, 12.6 becomes 13 and then 10. Halves round away from zero.
    if (uir::isIntegerType(c.dataType))
        v = std::round(v);
    return std::clamp(v, c.minimum, c.maximum);
}

// Reports one change as two events, EVENT_VAL_CHANGED first and then event2. The control is named
// by handle and id, not by pointer, because the first callback may already have discarded the
// panel.
void fireChange(int h, int id, int event2 = EVENT_COMMIT, int d1 = 0, int d2 = 0) {
    fireControl(h, id, EVENT_VAL_CHANGED, d1, d2);
    fireControl(h, id, event2, d1, d2);
}

// String columns keep their cells in texts, other types in values. row counts from 0 and is not
// checked here.
QString cellText(const uir::Column& col, int row) {
    return col.dataType == VAL_STRING
               ? col.texts[static_cast<std::size_t>(row)]
               : formatNumber(col.values[static_cast<std::size_t>(row)], col.format, col.precision);
}

// The handlers capture the panel handle and the control id and look the Control up when an event
// comes, so they hold no pointer that could outlive it.
QWidget* makeNumeric(Panel& p, Control& c) {
    auto* box = new NumericBox(p.widget);
    const int h = p.handle, id = c.id;
    box->onEntered = [h, id](const QString& typed) {
        Control* cc = control(h, id);
        if (!cc)
            return;
        // Text that does not parse yields the old value. The refresh below runs even without a
        // change, because the box still shows what was typed: with value and maximum both 10, a
        // typed 12 must go back to 10.
        const auto v = parseNumber(typed);
        const double next = v ? coerce(*cc, *v) : cc->value;
        const bool changed = next != cc->value;
        cc->value = next;
        refresh(*cc);
        if (changed)
            fireChange(h, id);
    };
    box->onStepped = [h, id](int steps) {
        Control* cc = control(h, id);
        if (!cc)
            return;
        // At 9 with a step of 2 and a maximum of 10, one step up gives 10; the next one changes
        // nothing and fires nothing.
        const double next = coerce(*cc, cc->value + steps * cc->step);
        if (next == cc->value)
            return;
        cc->value = next;
        refresh(*cc);
        fireChange(h, id);
    };
    return box;
}

QWidget* makeString(Panel& p, Control& c) {
    auto* edit = new QLineEdit(p.widget);
    edit->setValidator(new Cp1251Validator(edit));
    const int h = p.handle, id = c.id;
    // QLineEdit emits editingFinished on Return and again when it loses the focus, so the
    // comparison with the stored text keeps one edit from firing twice.
    QObject::connect(edit, &QLineEdit::editingFinished, edit, [h, id, edit] {
        Control* cc = control(h, id);
        if (!cc || !cc->input || edit->text() == cc->text)
            return;
        cc->text = edit->text();
        fireChange(h, id);
    });
    return edit;
}

// A ring whose chosen item is wrapped onto the lines its height gives, so that
// a long item text is read whole where one line would cut it.
class WrappingRing : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        const QString text = option.currentText;
        // Cleared after the copy into text, or the style would also draw the item on a single line
        // beneath the wrapped one.
        option.currentText.clear();
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        painter.drawText(field, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text);
    }
};

QWidget* makeRing(Panel& p, Control& c) {
    auto* combo = new WrappingRing(p.widget);
    const int h = p.handle, id = c.id;
    // Qt emits activated for the operator's choice, not for setCurrentIndex, and does so even when
    // the current item is chosen again. Such a repeated choice fires the commit alone.
    QObject::connect(combo, &QComboBox::activated, combo, [h, id](int index) {
        Control* cc = control(h, id);
        if (!cc || index < 0 || index >= static_cast<int>(cc->items.size()))
            return;
        const bool changed = index != cc->index;
        cc->index = index;
        if (changed)
            fireControl(h, id, EVENT_VAL_CHANGED);
        fireControl(h, id, EVENT_COMMIT);
    });
    return combo;
}

QWidget* makeList(Panel& p, Control& c) {
    auto* list = new ListBox(p.widget);
    const int h = p.handle, id = c.id;
    // Moving the selection changes the value but commits nothing; a double click or Enter does
    // that. Row -1, which Qt reports when no row is current, and the row already stored are
    // ignored.
    QObject::connect(list, &QListWidget::currentRowChanged, list, [h, id](int row) {
        Control* cc = control(h, id);
        if (!cc || row < 0 || row == cc->index)
            return;
        cc->index = row;
        fireControl(h, id, EVENT_VAL_CHANGED, row);
    });
    QObject::connect(list, &QListWidget::itemDoubleClicked, list, [h, id, list](QListWidgetItem* item) {
        const int row = list->row(item);
        if (Control* cc = control(h, id))
            cc->index = row;
        fireControl(h, id, EVENT_LEFT_DOUBLE_CLICK, row);
        fireControl(h, id, EVENT_COMMIT, row);
    });
    // Enter commits the stored index; with no row chosen (-1) it does nothing.
    list->onEnter = [h, id] {
        Control* cc = control(h, id);
        if (cc && cc->index >= 0)
            fireControl(h, id, EVENT_COMMIT, cc->index);
    };
    return list;
}

QWidget* makeSwitch(Panel& p, Control& c) {
    auto* button = new QPushButton(p.widget);
    button->setCheckable(true);
    const int h = p.handle, id = c.id;
    // Qt has already flipped the button when clicked arrives, so checked is the new state. It is
    // translated into the value of that side, and the refresh changes the button's text to match.
    QObject::connect(button, &QPushButton::clicked, button, [h, id](bool checked) {
        Control* cc = control(h, id);
        if (!cc)
            return;
        cc->value = checked ? cc->on.value : cc->off.value;
        refresh(*cc);
        fireChange(h, id);
    });
    return button;
}

// Cell texts stay empty here; the refresh at the end of addControl writes them.
QWidget* makeTable(Panel& p, Control& c) {
    auto* table = new QTableWidget(c.rows, static_cast<int>(c.columns.size()), p.widget);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    table->verticalHeader()->setDefaultSectionSize(20);
    // The columns share the table's width, so none is out of reach although the horizontal scroll
    // bar is off.
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    QStringList headers;
    for (const auto& col : c.columns)
        headers << col.header;
    table->setHorizontalHeaderLabels(headers);
    if (!c.rowHeaders.empty())
        table->setVerticalHeaderLabels(QStringList(c.rowHeaders.begin(), c.rowHeaders.end()));
    else
        table->verticalHeader()->hide();
    for (int col = 0; col < table->columnCount(); ++col) {
        for (int row = 0; row < c.rows; ++row) {
            // Each cell needs an item, because refreshTable and refreshCell use table->item()
            // without a null check and Qt returns null for a cell that was not set. The table owns
            // the items.
            auto* item = new QTableWidgetItem();
            Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            if (c.columns[static_cast<std::size_t>(col)].input)
                flags |= Qt::ItemIsEditable;
            item->setFlags(flags);
            table->setItem(row, col, item);
        }
    }
    const int h = p.handle, id = c.id;
    table->setItemDelegate(new CellDelegate(table, [h, id](int col) {
        const Control* cc = control(h, id);
        return cc && cc->columns[static_cast<std::size_t>(col)].dataType != VAL_STRING;
    }));
    // itemChanged also follows a setText or setFlags made by the program, which is why refresh and
    // refreshCell block the table's signals. Connecting after the cells are filled keeps
    // construction out of the handler.
    QObject::connect(table, &QTableWidget::itemChanged, table, [h, id, table](QTableWidgetItem* item) {
        Control* cc = control(h, id);
        if (!cc)
            return;
        const int row = item->row(), col = item->column();
        auto& column = cc->columns[static_cast<std::size_t>(col)];
        bool accepted = false;
        if (column.dataType == VAL_STRING) {
            int pos = 0;
            QString typed = item->text();
            if (Cp1251Validator().validate(typed, pos) == QValidator::Acceptable &&
                typed != column.texts[static_cast<std::size_t>(row)]) {
                column.texts[static_cast<std::size_t>(row)] = typed.left(MAX_TEXT_LEN);
                accepted = true;
            }
        } else if (const auto v = parseNumber(item->text())) {
            const double next = uir::isIntegerType(column.dataType) ? std::round(*v) : *v;
            // A number that does not fit the type is refused and the old one stays, unlike in a
            // numeric control, where coerce clamps it.
            if (fitsDataType(next, column.dataType) && next != column.values[static_cast<std::size_t>(row)]) {
                column.values[static_cast<std::size_t>(row)] = next;
                accepted = true;
            }
        }
        {
            // Writing the stored value back formats an accepted entry and undoes a refused one.
            // The blocker keeps this setText from calling the handler again; its scope ends before
            // fireChange, because a callback may discard the table it has to unblock.
            const QSignalBlocker block(table);
            item->setText(cellText(column, row));
        }
        // Callbacks get the cell counted from 1: the top left one is row 1, column 1.
        if (accepted)
            fireChange(h, id, EVENT_COMMIT, row + 1, col + 1);
    });
    return table;
}

QWidget* makeButton(Panel& p, Control& c) {
    auto* button = new QPushButton(p.widget);
    const int h = p.handle, id = c.id;
    QObject::connect(button, &QPushButton::clicked, button, [h, id] { fireControl(h, id, EVENT_COMMIT); });
    return button;
}

QWidget* makeTextMessage(Panel& p, Control&, const uir::Control& def) {
    auto* label = new QLabel(p.widget);
    // Without this QLabel guesses the format and would render a text that looks like markup as
    // rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (def.centred)
        label->setAlignment(Qt::AlignCenter);
    return label;
}

QWidget* makeTextBox(Panel& p, Control& c, const uir::Control& def) {
    auto* box = new LineBox(p.widget);
    // "monospace" stands for the system's fixed font, 12 pixels high when no size is given;
    // addControl leaves the font set here alone.
    if (def.font == QLatin1String("monospace")) {
        QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        fixed.setPixelSize(def.fontSize > 0 ? def.fontSize : 12);
        box->setFont(fixed);
    }
    // This kind has no refresh, so its starting text has to be put in here.
    box->setText(c.initialText);
    return box;
}

QWidget* makePicture(Panel& p, Control&, const uir::Control& def) {
    auto* label = new QLabel(p.widget);
    label->setPixmap(drawArt(def.art, QSize(def.width, def.height)));
    return label;
}

// A decoration frames the controls within it: it lies behind them, whatever
// their order in the resource, and lets their clicks through.
QWidget* makeDecoration(Panel& p, Control&) {
    auto* frame = new QFrame(p.widget);
    frame->setFrameStyle(QFrame::Box | QFrame::Raised);
    frame->setLineWidth(1);
    frame->setMidLineWidth(1);
    frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    frame->lower();
    return frame;
}

QWidget* makeProgressBar(Panel& p, Control&) {
    auto* bar = new QProgressBar(p.widget);
    bar->setRange(0, 100);
    bar->setFocusPolicy(Qt::NoFocus);
    return bar;
}

void refreshProgressBar(Control& c) {
    // The cast drops the fraction, so 99.9 shows as 99. QProgressBar ignores a value outside the 0
    // to 100 set by makeProgressBar and keeps the one before.
    static_cast<QProgressBar*>(c.body.data())->setValue(static_cast<int>(c.value));
}

// A canvas, and the frame of a tab control before EasyTab fills it.
QWidget* makeFrame(Panel& p, Control&) {
    auto* frame = new QFrame(p.widget);
    frame->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    return frame;
}

// Changes only the colours the control sets, on top of the body's present palette. Widgets take
// their text colour from different roles (Text in a line edit, WindowText in a label, ButtonText
// in a button), so it goes into all three.
void applyColours(Control& c) {
    QPalette pal = c.body->palette();
    if (c.textColor) {
        const QColor colour = QColor::fromRgb(*c.textColor);
        pal.setColor(QPalette::Text, colour);
        pal.setColor(QPalette::WindowText, colour);
        pal.setColor(QPalette::ButtonText, colour);
    }
    if (c.textBackColor) {
        pal.setColor(QPalette::Base, QColor::fromRgb(*c.textBackColor));
        pal.setColor(QPalette::Window, QColor::fromRgb(*c.textBackColor));
        c.body->setAutoFillBackground(true);
    }
    if (c.buttonColor)
        pal.setColor(QPalette::Button, QColor::fromRgb(*c.buttonColor));
    c.body->setPalette(pal);
}

void refreshButton(Control& c) {
    static_cast<QPushButton*>(c.body.data())->setText(qtMnemonic(c.labelText));
}

void refreshNumeric(Control& c) {
    auto* box = static_cast<NumericBox*>(c.body.data());
    box->setIndicator(!c.input);
    box->show(formatNumber(c.value, c.format, c.precision));
}

// An indicator's text wider than its field is drawn smaller, down to
// kSmallestIndicatorPixels, so that the operator reads it whole; a text that
// fits gets the field's own font back.
constexpr int kSmallestIndicatorPixels = 9;
constexpr int kLineFieldMargin = 6; // the frame and padding beside the text
constexpr const char* kOwnFontProperty = "tk6vOwnFont";

// Starts from the saved font, not the current one; otherwise a field shrunk for a long text would
// stay small for the next short one. The saved font is the one in place at the first call.
void fitIndicatorText(QLineEdit* edit) {
    QVariant own = edit->property(kOwnFontProperty);
    if (!own.isValid()) {
        own = edit->font();
        edit->setProperty(kOwnFontProperty, own);
    }
    QFont font = own.value<QFont>();
    // A field 86 pixels wide leaves 80 for the text. A 13-pixel font then shrinks by one pixel at
    // a time until the text is at most 80 wide or the font reaches 9.
    const int room = edit->width() - kLineFieldMargin;
    for (int pixels = QFontInfo(font).pixelSize();
         pixels > kSmallestIndicatorPixels && QFontMetrics(font).horizontalAdvance(edit->text()) > room;)
        font.setPixelSize(--pixels);
    if (font != edit->font())
        edit->setFont(font);
}

void refreshString(Control& c) {
    auto* edit = static_cast<QLineEdit*>(c.body.data());
    edit->setMaxLength(c.maxLength);
    edit->setReadOnly(!c.input);
    edit->setFocusPolicy(c.input ? Qt::StrongFocus : Qt::NoFocus);
    // setText moves the cursor to the end and clears the undo history, so an unchanged text is
    // left alone.
    if (edit->text() != c.text) {
        edit->setText(c.text);
        // An indicator shows its text from the start, not scrolled to the end.
        if (!c.input) {
            fitIndicatorText(edit);
            edit->setCursorPosition(0);
        }
    }
}

void refreshTextMessage(Control& c) {
    static_cast<QLabel*>(c.body.data())->setText(c.text);
}

void refreshRing(Control& c) {
    auto* combo = static_cast<QComboBox*>(c.body.data());
    // The items are rebuilt only when their number differs; otherwise the labels are replaced in
    // place.
    if (combo->count() != static_cast<int>(c.items.size())) {
        combo->clear();
        for (const auto& item : c.items)
            combo->addItem(item.label);
        // The open list shows whole item texts, however narrow the ring.
        combo->view()->setMinimumWidth(combo->view()->sizeHintForColumn(0) + 24);
    } else {
        for (int i = 0; i < combo->count(); ++i)
            combo->setItemText(i, c.items[static_cast<std::size_t>(i)].label);
    }
    combo->setCurrentIndex(c.index);
    combo->setFocusPolicy(c.input ? Qt::StrongFocus : Qt::NoFocus);
    // An indicator ignores the mouse but stays enabled, so it is not greyed; greying is left to
    // dimmed in refresh.
    combo->setAttribute(Qt::WA_TransparentForMouseEvents, !c.input);
}

void refreshList(Control& c) {
    auto* list = static_cast<QListWidget*>(c.body.data());
    if (list->count() != static_cast<int>(c.items.size())) {
        list->clear();
        for (const auto& item : c.items)
            list->addItem(item.label);
    } else {
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setText(c.items[static_cast<std::size_t>(i)].label);
    }
    // This would emit currentRowChanged; with the signals blocked by refresh, a row set by the
    // program is not taken for the operator's.
    list->setCurrentRow(c.index);
}

void refreshSwitch(Control& c) {
    auto* button = static_cast<QPushButton*>(c.body.data());
    // Only a value equal to on.value shows as on; any other, not just off.value, shows as off.
    const bool on = c.value == c.on.value;
    button->setChecked(on);
    button->setText(on ? c.on.label : c.off.label);
    button->setAttribute(Qt::WA_TransparentForMouseEvents, !c.input);
    button->setFocusPolicy(c.input ? Qt::StrongFocus : Qt::NoFocus);
}

// Walks the grid by the widget's size, so a column must hold at least rowCount() entries. Setting
// the flags again lets a changed input of a column take effect.
void refreshTable(Control& c) {
    auto* table = static_cast<QTableWidget*>(c.body.data());
    for (int col = 0; col < table->columnCount(); ++col) {
        const auto& column = c.columns[static_cast<std::size_t>(col)];
        for (int row = 0; row < table->rowCount(); ++row) {
            QTableWidgetItem* item = table->item(row, col);
            item->setText(cellText(column, row));
            item->setTextAlignment(column.dataType == VAL_STRING ? Qt::AlignLeft | Qt::AlignVCenter
                                                                 : Qt::AlignRight | Qt::AlignVCenter);
            Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            if (column.input)
                flags |= Qt::ItemIsEditable;
            item->setFlags(flags);
        }
    }
}

// What each kind of control is built of and how it shows its state; a kind
// without a refresh shows nothing of its own beyond colours and dimming.
struct KindBehaviour {
    int style;
    QWidget* (*make)(Panel& p, Control& c, const uir::Control& def);
    void (*refresh)(Control& c);
    bool labelled; // a separate label widget beside the body
};

// Adapts a maker that needs no definition to the signature of KindBehaviour::make. Make is a
// template argument, so each instance is a plain function whose address fits the table.
template <QWidget* (*Make)(Panel&, Control&)>
QWidget* withoutDefinition(Panel& p, Control& c, const uir::Control&) {
    return Make(p, c);
}

// A kind that NewCtrl is to create needs an entry both here and in its kDefaults; CTRL_TABLE and
// CTRL_TAB stand only here, so NewCtrl refuses them.
const KindBehaviour kKindBehaviours[] = {
    {CTRL_SQUARE_COMMAND_BUTTON, withoutDefinition<makeButton>, refreshButton, false},
    {CTRL_NUMERIC, withoutDefinition<makeNumeric>, refreshNumeric, true},
    {CTRL_STRING, withoutDefinition<makeString>, refreshString, true},
    {CTRL_TEXT_MSG, makeTextMessage, refreshTextMessage, false},
    {CTRL_TEXT_BOX, makeTextBox, nullptr, true},
    {CTRL_RING, withoutDefinition<makeRing>, refreshRing, true},
    {CTRL_LIST, withoutDefinition<makeList>, refreshList, true},
    {CTRL_BINARY_SWITCH, withoutDefinition<makeSwitch>, refreshSwitch, true},
    {CTRL_TABLE, withoutDefinition<makeTable>, refreshTable, true},
    {CTRL_PICTURE, makePicture, nullptr, false},
    {CTRL_RAISED_BOX, withoutDefinition<makeDecoration>, nullptr, false},
    {CTRL_CANVAS, withoutDefinition<makeFrame>, nullptr, false},
    {CTRL_TAB, withoutDefinition<makeFrame>, nullptr, false},
    {CTRL_PROGRESS_BAR, withoutDefinition<makeProgressBar>, refreshProgressBar, true},
};

const KindBehaviour& behaviourOf(int style) {
    for (const KindBehaviour& k : kKindBehaviours)
        if (k.style == style)
            return k;
    // NewCtrl takes only the kinds above; a canvas's frame for anything else.
    static const KindBehaviour frame{0, withoutDefinition<makeFrame>, nullptr, false};
    return frame;
}

QWidget* makeBody(Panel& p, Control& c, const uir::Control& def) {
    return behaviourOf(c.style).make(p, c, def);
}

bool hasLabel(int style) {
    return behaviourOf(style).labelled;
}

} // namespace

// Copies the definition into a new Control, builds its widgets and shows its state through
// refresh. The id must be new to the panel, as an entry with the same id would be replaced and
// destroyed. The panel keeps ownership of the returned Control.
Control* addControl(Panel& p, const uir::Control& def) {
    auto owned = std::make_unique<Control>();
    Control& c = *owned;
    c.id = def.id;
    c.style = def.style;
    c.constantName = def.name;
    c.input = def.input;
    c.dataType = def.dataType;
    // A text message shows c.text as its content, so it gets no label; NewCtrl copies the label
    // into the text for this reason.
    c.labelText = def.style == CTRL_TEXT_MSG ? QString() : def.label;
    c.labelVisible = def.labelVisible && hasLabel(def.style);
    c.labelLeft = def.labelLeft;
    c.dimmed = def.dimmed;
    c.textColor = def.textColor;
    c.textBackColor = def.textBackColor;
    c.buttonColor = def.buttonColor;
    c.value = c.initialValue = def.value;
    c.text = c.initialText = def.text;
    c.minimum = def.minimum;
    c.maximum = def.maximum;
    c.step = def.step;
    c.format = def.format;
    c.precision = def.precision;
    c.maxLength = def.maxLength;
    c.items.assign(def.items.begin(), def.items.end());
    c.initialIndex = def.index;
    // Without items -1 selects nothing in a ring or list; initialIndex still keeps the defined
    // index.
    c.index = c.items.empty() ? -1 : def.index;
    c.on = def.on;
    c.off = def.off;
    c.columns.assign(def.columns.begin(), def.columns.end());
    c.initialColumns = c.columns;
    c.rowHeaders.assign(def.rowHeaders.begin(), def.rowHeaders.end());
    c.rows = def.rows;
    // Only the owning pointer moves, so c stays valid. Storing it before the body is made lets the
    // handlers find the control by its id as soon as the widget exists.
    p.controls[c.id] = std::move(owned);

    c.body = makeBody(p, c, def);
    c.body->setGeometry(def.left, def.top, def.width, def.height);
    // Geometry and font are set before the refresh because fitIndicatorText measures with both.
    if (!def.font.isEmpty() || def.fontSize > 0 || def.bold || def.italic) {
        QFont f = c.body->font();
        if (!def.font.isEmpty() && def.font != QLatin1String("monospace"))
            f.setFamily(def.font);
        if (def.fontSize > 0)
            f.setPixelSize(def.fontSize);
        f.setBold(def.bold);
        f.setItalic(def.italic);
        if (def.font != QLatin1String("monospace"))
            c.body->setFont(f);
    }
    if (hasLabel(c.style)) {
        c.label = new QLabel(p.widget);
        c.label->setBuddy(c.body);
    }
    // Set before the refresh, because placeLabel shows the label only when the body is not hidden.
    c.body->setVisible(def.visible);
    refresh(c);
    return &c;
}

void placeLabel(Control& c) {
    if (!c.label)
        return;
    const QRect body = c.body->geometry();
    const QSize hint = c.label->sizeHint();
    if (c.labelLeft) {
        c.label->setWordWrap(false);
        c.label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        c.label->setGeometry(body.left() - hint.width() - 4, body.top(), hint.width(), body.height());
    } else {
        // A label wider than the room to the panel's right edge wraps onto
        // more lines above the body.
        const int room = c.label->parentWidget() ? c.label->parentWidget()->width() - body.left() : hint.width();
        // In a panel 300 wide, a body at 200 that is 80 wide leaves a room of 100: a label with a
        // hint of 130 becomes 100 wide and wraps, one with a hint of 60 gets the body's 80.
        const int width = std::max(body.width(), std::min(hint.width(), room));
        c.label->setWordWrap(width < hint.width());
        const int height = width < hint.width() ? c.label->heightForWidth(width) : hint.height();
        c.label->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        // The bottom edge stays kLabelGap above the body, so a wrapped label grows upwards: 32
        // high over a body at 50, it starts at 16.
        c.label->setGeometry(body.left(), body.top() - height - kLabelGap, width, height);
    }
    // isHidden asks about the body alone, so it also works before the panel is on screen, when
    // isVisible would be false.
    c.label->setVisible(c.labelVisible && !c.body->isHidden());
}

// column and row count from 0 here, unlike in the events, and must lie inside the table. Flags and
// alignment are left to refreshTable.
void refreshCell(Control& c, int column, int row) {
    auto* table = static_cast<QTableWidget*>(c.body.data());
    if (!table)
        return;
    const QSignalBlocker block(table);
    table->item(row, column)->setText(cellText(c.columns[static_cast<std::size_t>(column)], row));
}

void refresh(Control& c) {
    QWidget* w = c.body;
    if (!w)
        return;
    // Held until the end of the function, so that the handlers do not take the program's changes
    // to the body for the operator's.
    const QSignalBlocker block(w);
    if (const auto show = behaviourOf(c.style).refresh)
        show(c);
    w->setEnabled(!c.dimmed);
    applyColours(c);
    if (c.label) {
        // The text goes in before placeLabel, which sizes the label from its sizeHint.
        c.label->setText(qtMnemonic(c.labelText));
        c.label->setEnabled(!c.dimmed);
        placeLabel(c);
    }
}

} // namespace tk6v::ui::detail

using namespace tk6v::ui::detail;

// Fills a definition with the defaults of the style and passes it to addControl. Returns the new
// id, or an error for a missing initialization, an unknown panel or a style without defaults,
// checked in that order.
extern "C" int NewCtrl(int panel, int style, const char* label, int top, int left) {
    if (!initialized())
        return UIENotInitialized;
    Panel* p = tk6v::ui::detail::panel(panel);
    if (!p)
        return UIEBadPanelHandle;
    struct Default {
        int style, width, height, dataType;
        bool input;
    };
    static constexpr Default kDefaults[] = {
        {CTRL_SQUARE_COMMAND_BUTTON, 100, 25, 0, true},
        {CTRL_NUMERIC, 80, 20, VAL_DOUBLE, true},
        {CTRL_STRING, 120, 20, VAL_STRING, true},
        {CTRL_TEXT_MSG, 100, 16, VAL_STRING, false},
        {CTRL_TEXT_BOX, 200, 100, VAL_STRING, false},
        {CTRL_RING, 100, 20, VAL_INTEGER, true},
        {CTRL_BINARY_SWITCH, 60, 22, VAL_INTEGER, true},
        {CTRL_PICTURE, 64, 64, 0, false},
        {CTRL_RAISED_BOX, 100, 60, 0, false},
        {CTRL_CANVAS, 100, 100, 0, false},
        {CTRL_LIST, 150, 100, VAL_INTEGER, true},
        {CTRL_PROGRESS_BAR, 200, 20, VAL_INTEGER, false},
    };
    const Default* d = nullptr;
    for (const auto& entry : kDefaults)
        if (entry.style == style)
            d = &entry;
    if (!d)
        return UIEBadArgument;
    tk6v::ui::uir::Control def;
    // Taken only after the checks above, so a refused call uses up no id.
    def.id = p->nextId++;
    def.style = style;
    def.label = fromCp1251(toCp1251(fromCp1251(label ? label : "")).c_str());
    if (style == CTRL_TEXT_MSG)
        def.text = def.label;
    def.top = top;
    def.left = left;
    def.width = d->width;
    def.height = d->height;
    def.dataType = d->dataType;
    def.input = d->input;
    // Only number types get a range and a format: the limits of the type, with no decimals for
    // integers and two for the others.
    if (d->dataType != 0 && d->dataType != VAL_STRING) {
        def.minimum = tk6v::ui::uir::typeMinimum(d->dataType);
        def.maximum = tk6v::ui::uir::typeMaximum(d->dataType);
        def.format = tk6v::ui::uir::isIntegerType(d->dataType) ? VAL_DECIMAL_FORMAT : VAL_FLOATING_PT_FORMAT;
        def.precision = tk6v::ui::uir::isIntegerType(d->dataType) ? 0 : 2;
    }
    if (style == CTRL_BINARY_SWITCH) {
        def.on = {QStringLiteral("On"), 1, {}};
        def.off = {QStringLiteral("Off"), 0, {}};
    }
    addControl(*p, def);
    // A widget added to a parent already on screen does not appear until it is shown itself.
    if (p->widget->isVisible())
        control(panel, def.id)->body->show();
    return def.id;
}
