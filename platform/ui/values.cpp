// Values of controls: set and get, defaults, ring and list items, table
// cells and text box lines.

#include "platform/ui/runtime.h"

#include "platform/ui/line_box.h"

#include <QSignalBlocker>
#include <QTableWidget>

#include <cstdarg>

using namespace tk6v::ui::detail;

namespace {

// One value from the variadic arguments, as SetCtrlVal documents them.
double numberArg(int dataType, va_list& ap) {
    // The read type must match what default argument promotion made of the caller's argument: a
    // float arrives as double, a char or short as int. VAL_UNSIGNED_INTEGER is read on its own so
    // that 4000000000 stays positive instead of wrapping to a negative int.
    if (dataType == VAL_FLOAT || dataType == VAL_DOUBLE)
        return va_arg(ap, double);
    if (dataType == VAL_UNSIGNED_INTEGER)
        return va_arg(ap, unsigned int);
    return va_arg(ap, int);
}

// The kinds whose value argument is a const char*. For a text box the current lines live in its
// widget, while the other two keep theirs in Control::text.
bool holdsText(const Control& c) {
    return c.style == CTRL_STRING || c.style == CTRL_TEXT_MSG || c.style == CTRL_TEXT_BOX;
}

bool isListLike(const Control& c) {
    return c.style == CTRL_RING || c.style == CTRL_LIST;
}

// Gives the position of the first match, so with values 10, 20, 20 a search for 20 yields 1.
// Numbers are compared exactly, without a tolerance. An empty list, like a missing value, yields
// -1.
int itemWithValue(const Control& c, double value, const QString& text) {
    for (std::size_t i = 0; i < c.items.size(); ++i)
        if (c.dataType == VAL_STRING ? c.items[i].text == text : c.items[i].value == value)
            return static_cast<int>(i);
    return -1;
}

// The cast is unchecked: call this only once the style is known to be CTRL_TEXT_BOX, which callers
// ensure through isTextBox or their own test of the style.
LineBox* textBox(Control& c) {
    return static_cast<LineBox*>(c.body.data());
}

int lineCount(Control& c) {
    return textBox(c)->lineCount();
}

void resetText(Control& c, const QString& text) {
    textBox(c)->setText(text);
}

// Takes at most one argument from ap, with the type chosen by the control's style and data type.
// Every check comes before the assignment, so a refused value leaves the control as it was.
int setValue(Control& c, va_list& ap) {
    if (holdsText(c)) {
        const char* text = va_arg(ap, const char*);
        if (!text)
            return UIEBadArgument;
        const QString value = fromCp1251(text);
        if (c.style == CTRL_TEXT_BOX) {
            // The widget holds the content, so neither the byte limit nor the assignment to
            // Control::text below applies to a text box.
            textBox(c)->appendText(value);
            return 0;
        }
        const std::size_t limit = c.style == CTRL_STRING ? static_cast<std::size_t>(c.maxLength) : MAX_TEXT_LEN;
        // The trip to Windows-1251 and back cuts by bytes and keeps just what the C boundary can
        // carry, so the stored text is the one GetCtrlVal hands out. With maxLength 4, "abcdef" is
        // stored as "abcd".
        c.text = fromCp1251(toCp1251(value, limit).c_str());
        refresh(c);
        return 0;
    }
    if (isListLike(c)) {
        const QString text = c.dataType == VAL_STRING ? fromCp1251(va_arg(ap, const char*)) : QString();
        const double value = c.dataType == VAL_STRING ? 0 : numberArg(c.dataType, ap);
        const int index = itemWithValue(c, value, text);
        if (index < 0)
            return UIEItemNotFound;
        // Only the position is stored. The value of a ring or list is that of the item at this
        // index, which GetCtrlVal looks up again.
        c.index = index;
        refresh(c);
        return 0;
    }
    if (c.style == CTRL_NUMERIC || c.style == CTRL_BINARY_SWITCH || c.style == CTRL_PROGRESS_BAR) {
        const double value = numberArg(c.dataType, ap);
        if (!fitsDataType(value, c.dataType))
            return UIEValueOutOfRange;
        if (c.style == CTRL_NUMERIC && (value < c.minimum || value > c.maximum))
            return UIEValueOutOfRange;
        if (c.style == CTRL_PROGRESS_BAR && (value < 0 || value > 100))
            return UIEValueOutOfRange;
        // A switch has just two legal values, so a third one counts as a missing item and not as a
        // range error.
        if (c.style == CTRL_BINARY_SWITCH && value != c.on.value && value != c.off.value)
            return UIEItemNotFound;
        // Narrowing to float first keeps the stored number equal to what a caller reading a float
        // gets back: 0.1 is held as about 0.10000000149.
        c.value = c.dataType == VAL_FLOAT ? static_cast<double>(static_cast<float>(value)) : value;
        refresh(c);
        return 0;
    }
    return UIEWrongControlKind;
}

int defaultControl(Control& c) {
    switch (c.style) {
    case CTRL_NUMERIC:
    case CTRL_PROGRESS_BAR:
    case CTRL_BINARY_SWITCH: c.value = c.initialValue; break;
    case CTRL_STRING:
    case CTRL_TEXT_MSG: c.text = c.initialText; break;
    case CTRL_TEXT_BOX: resetText(c, c.initialText); break;
    case CTRL_RING:
    case CTRL_LIST:
        // Items may have been added or cleared since the start, so the initial index is held to
        // the last one present: initial index 4 with three items left gives 2. An empty list has
        // to get -1, the mark for no current item.
        c.index = c.items.empty() ? -1 : std::min(c.initialIndex, static_cast<int>(c.items.size()) - 1);
        break;
    // Copies whole columns back, cells included, while the row count stays. checkCell tests rows
    // against that count, so initialColumns must hold as many rows as the table has.
    case CTRL_TABLE: c.columns = c.initialColumns; break;
    // Kinds without a value, such as command buttons, count as success and are not redrawn.
    default: return 0;
    }
    refresh(c);
    return 0;
}

// Cells count from 1, x being the column and y the row. Once this returns 0, x - 1 and y - 1 can
// index the column and its row directly.
int checkCell(Control& c, Point cell) {
    if (c.style != CTRL_TABLE)
        return UIEWrongControlKind;
    if (cell.x < 1 || cell.x > static_cast<int>(c.columns.size()) || cell.y < 1 || cell.y > c.rows)
        return UIEIndexOutOfRange;
    return 0;
}

// For calls whose body sorts out the kinds itself.
bool anyKind(const Control&) {
    return true;
}
bool isTextBox(const Control& c) {
    return c.style == CTRL_TEXT_BOX;
}
bool isTable(const Control& c) {
    return c.style == CTRL_TABLE;
}

// Runs body on the control when the panel and control exist and the control
// is of a kind that accepts the call; else the run-time error that says why.
template <typename Body>
int onControl(int panel, int control, bool (*accepts)(const Control&), Body body) {
    // Errors have a fixed precedence: a failed lookup first, then the wrong kind, then whatever
    // the body finds in its arguments. The body runs before this returns, so its lambdas may
    // capture the caller's locals by reference.
    Panel* p = nullptr;
    Control* c = nullptr;
    if (const int e = find(panel, control, p, c))
        return e;
    return accepts(*c) ? body(*c) : UIEWrongControlKind;
}

// The same for a table cell, which must lie inside the table.
template <typename Body>
int onCell(int panel, int control, Point cell, Body body) {
    // Accepts any kind here because checkCell tests for a table itself, before it looks at the
    // coordinates.
    return onControl(panel, control, anyKind, [&](Control& c) {
        if (const int e = checkCell(c, cell))
            return e;
        return body(c);
    });
}

// False for -1 too, so SetCtrlIndex cannot be used to deselect; only ClearListCtrl leaves a list
// without a current item.
bool holdsItem(const Control& c, int index) {
    return index >= 0 && index < static_cast<int>(c.items.size());
}

} // namespace

extern "C" {

int SetCtrlVal(int panel, int control, ...) {
    va_list ap;
    va_start(ap, control);
    // The lambda uses ap by reference and finishes before va_end. The result is kept in a variable
    // so that failures also pass through va_end.
    const int result = onControl(panel, control, anyKind, [&](Control& c) { return setValue(c, ap); });
    va_end(ap);
    return result;
}

int GetCtrlVal(int panel, int control, void* value) {
    return onControl(panel, control, anyKind, [&](Control& c) {
        if (!value)
            return UIEBadArgument;
        switch (c.style) {
        case CTRL_STRING: copyOut(c.text, static_cast<char*>(value), static_cast<std::size_t>(c.maxLength)); return 0;
        case CTRL_TEXT_MSG: copyOut(c.text, static_cast<char*>(value), MAX_TEXT_LEN); return 0;
        case CTRL_NUMERIC:
        case CTRL_PROGRESS_BAR:
        case CTRL_BINARY_SWITCH: storeValue(c.dataType, c.value, value); return 0;
        case CTRL_RING:
        case CTRL_LIST:
            // A negative index means there is no item to read, as after ClearListCtrl.
            if (c.index < 0)
                return UIEItemNotFound;
            return GetValueFromIndex(panel, control, c.index, value);
        default: return UIEWrongControlKind;
        }
    });
}

int DefaultCtrl(int panel, int control) {
    return onControl(panel, control, anyKind, defaultControl);
}

int DefaultPanel(int panel) {
    if (!initialized())
        return UIENotInitialized;
    // The parameter hides the lookup function of the same name, hence the full qualification.
    Panel* p = tk6v::ui::detail::panel(panel);
    if (!p)
        return UIEBadPanelHandle;
    for (auto& [id, c] : p->controls)
        defaultControl(*c);
    return 0;
}

int InsertListItem(int panel, int control, int index, const char* label, ...) {
    va_list ap;
    va_start(ap, label);
    const int result = onControl(panel, control, isListLike, [&](Control& c) {
        if (!label)
            return UIEBadArgument;
        const int count = static_cast<int>(c.items.size());
        // An index equal to the count is allowed and appends, just as -1 does.
        if (index < -1 || index > count)
            return UIEIndexOutOfRange;
        tk6v::ui::uir::Item item;
        item.label = fromCp1251(toCp1251(fromCp1251(label)).c_str());
        if (c.dataType == VAL_STRING) {
            const char* text = va_arg(ap, const char*);
            // A null string value is stored as an empty text, whereas a null label is refused
            // above.
            item.text = fromCp1251(text ? text : "");
        } else {
            item.value = numberArg(c.dataType, ap);
            if (!fitsDataType(item.value, c.dataType))
                return UIEValueOutOfRange;
        }
        const int at = index < 0 ? count : index;
        c.items.insert(c.items.begin() + at, item);
        // Keeps the same item current while positions shift. With B current at 1 in A, B, C,
        // inserting at 0 moves the index to 2, still B; inserting at 2 leaves it at 1. The first
        // item put into an empty list becomes current.
        if (c.index < 0)
            c.index = 0;
        else if (at <= c.index && count > 0)
            ++c.index;
        refresh(c);
        // Success returns the position of the new item, so callers must test for a negative result
        // and not for non-zero.
        return at;
    });
    va_end(ap);
    return result;
}

int ClearListCtrl(int panel, int control) {
    return onControl(panel, control, isListLike, [](Control& c) {
        c.items.clear();
        // Must go together with the clearing: an old index would point past the items, and
        // GetCtrlVal relies on -1 to report an empty list.
        c.index = -1;
        refresh(c);
        return 0;
    });
}

int GetNumListItems(int panel, int control, int* count) {
    return onControl(panel, control, isListLike, [&](Control& c) {
        if (!count)
            return UIEBadArgument;
        *count = static_cast<int>(c.items.size());
        return 0;
    });
}

int GetCtrlIndex(int panel, int control, int* index) {
    return onControl(panel, control, isListLike, [&](Control& c) {
        if (!index)
            return UIEBadArgument;
        *index = c.index;
        return 0;
    });
}

int SetCtrlIndex(int panel, int control, int index) {
    return onControl(panel, control, isListLike, [&](Control& c) {
        if (!holdsItem(c, index))
            return UIEIndexOutOfRange;
        c.index = index;
        refresh(c);
        return 0;
    });
}

int GetLabelFromIndex(int panel, int control, int index, char* label) {
    return onControl(panel, control, isListLike, [&](Control& c) {
        if (!label)
            return UIEBadArgument;
        if (!holdsItem(c, index))
            return UIEIndexOutOfRange;
        copyOut(c.items[static_cast<std::size_t>(index)].label, label, MAX_TEXT_LEN);
        return 0;
    });
}

int GetValueFromIndex(int panel, int control, int index, void* value) {
    return onControl(panel, control, isListLike, [&](Control& c) {
        if (!value)
            return UIEBadArgument;
        if (!holdsItem(c, index))
            return UIEIndexOutOfRange;
        const auto& item = c.items[static_cast<std::size_t>(index)];
        // A string item can fill MAX_TEXT_LEN bytes plus the terminator, so value must point to
        // that much room; a number needs only the size of its data type.
        if (c.dataType == VAL_STRING)
            copyOut(item.text, static_cast<char*>(value), MAX_TEXT_LEN);
        else
            storeValue(c.dataType, item.value, value);
        return 0;
    });
}

Point MakePoint(int x, int y) {
    return Point{x, y};
}

int SetTableCellVal(int panel, int control, Point cell, ...) {
    va_list ap;
    va_start(ap, cell);
    const int result = onCell(panel, control, cell, [&](Control& c) {
        auto& column = c.columns[static_cast<std::size_t>(cell.x - 1)];
        const auto row = static_cast<std::size_t>(cell.y - 1);
        // The type belongs to the column, not to the control, so the argument to pass can differ
        // from one cell of a row to the next.
        if (column.dataType == VAL_STRING) {
            const char* text = va_arg(ap, const char*);
            if (!text)
                return UIEBadArgument;
            column.texts[row] = fromCp1251(toCp1251(fromCp1251(text)).c_str());
        } else {
            const double v = numberArg(column.dataType, ap);
            if (!fitsDataType(v, column.dataType))
                return UIEValueOutOfRange;
            column.values[row] = column.dataType == VAL_FLOAT ? static_cast<double>(static_cast<float>(v)) : v;
        }
        // Redraws this one cell, which spares a program filling a table cell by cell a full
        // refresh each time.
        refreshCell(c, cell.x - 1, cell.y - 1);
        return 0;
    });
    va_end(ap);
    return result;
}

int GetTableCellVal(int panel, int control, Point cell, void* value) {
    return onCell(panel, control, cell, [&](Control& c) {
        if (!value)
            return UIEBadArgument;
        const auto& column = c.columns[static_cast<std::size_t>(cell.x - 1)];
        const auto row = static_cast<std::size_t>(cell.y - 1);
        if (column.dataType == VAL_STRING)
            copyOut(column.texts[row], static_cast<char*>(value), MAX_TEXT_LEN);
        else
            storeValue(column.dataType, column.values[row], value);
        return 0;
    });
}

int SetActiveTableCell(int panel, int control, Point cell) {
    return onCell(panel, control, cell, [&](Control& c) {
        auto* table = static_cast<QTableWidget*>(c.body.data());
        // Without the blocker the table would signal the move as if the operator had made it.
        const QSignalBlocker block(table);
        // Qt takes the row first, so y comes before x: Point {3, 5} becomes row 4, column 2.
        table->setCurrentCell(cell.y - 1, cell.x - 1);
        return 0;
    });
}

int GetActiveTableCell(int panel, int control, Point* cell) {
    return onControl(panel, control, isTable, [&](Control& c) {
        if (!cell)
            return UIEBadArgument;
        // Qt reports -1 for row and column when no cell is current. Both are raised to 0 before
        // the step to counting from 1, so such a table answers (1, 1).
        auto* table = static_cast<QTableWidget*>(c.body.data());
        *cell = MakePoint(std::max(table->currentColumn(), 0) + 1, std::max(table->currentRow(), 0) + 1);
        return 0;
    });
}

int InsertTextBoxLine(int panel, int control, int index, const char* text) {
    return onControl(panel, control, isTextBox, [&](Control& c) {
        if (!text)
            return UIEBadArgument;
        const int count = lineCount(c);
        // An index equal to the number of lines is valid and adds after the last one.
        if (index < -1 || index > count)
            return UIEIndexOutOfRange;
        // A text with inner line breaks becomes several lines.
        textBox(c)->insertLines(index == -1 ? count : index, fromCp1251(text));
        return 0;
    });
}

int ResetTextBox(int panel, int control, const char* text) {
    return onControl(panel, control, isTextBox, [&](Control& c) {
        if (!text)
            return UIEBadArgument;
        resetText(c, fromCp1251(text));
        return 0;
    });
}

int GetNumTextBoxLines(int panel, int control, int* count) {
    return onControl(panel, control, isTextBox, [&](Control& c) {
        if (!count)
            return UIEBadArgument;
        *count = lineCount(c);
        return 0;
    });
}

int GetTextBoxLine(int panel, int control, int index, char* buffer, int bufferSize) {
    return onControl(panel, control, isTextBox, [&](Control& c) {
        if (!buffer || bufferSize < 1)
            return UIEBadArgument;
        if (index < 0 || index >= lineCount(c))
            return UIEIndexOutOfRange;
        const QString& line = textBox(c)->line(index);
        // Converted without a limit, so that the full length is measured and a long line is
        // refused rather than cut.
        const std::string bytes = toCp1251(line, std::string::npos);
        // One byte more is needed for the terminator: a line of 10 bytes fits a bufferSize of 11
        // but not 10. On refusal the buffer is left untouched.
        if (bytes.size() + 1 > static_cast<std::size_t>(bufferSize))
            return UIEBadText;
        copyOut(line, buffer, bytes.size());
        return 0;
    });
}

} // extern "C"
