// Panel and control attributes.

#include "platform/ui/runtime.h"

#include "platform/ui/line_box.h"

#include <QAbstractSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>

#include <cstdarg>
#include <cstdint>

using namespace tk6v::ui::detail;

namespace {

// Gets and sets the attributes of panels and controls for the four C functions at the end. The
// table kAttributes drives it: an entry gives the type of an attribute's value and who may read or
// write it. A set resolves its handle, takes one variadic argument of the type in the table,
// checks access and value, and then changes the Panel or Control or its Qt widget. Control
// settings that alter what is shown finish in refresh, which redraws the widget from the Control;
// the others return early. A get makes the same access check and writes through the caller's
// pointer.
enum class ArgType : std::uint8_t { Int, Double, Text, Pointer };

// Which control kinds carry an attribute: one bit a CTRL_* kind.
using Kinds = std::uint32_t;
// The style must lie in 0 to 31, the width of the mask: style 3 gives 8, and a larger one would be
// an undefined shift.
constexpr Kinds kind(int style) {
    return Kinds{1} << style;
}
inline constexpr Kinds kNoControl = 0;
// All bits are set, so a control kind added later carries these attributes without a change to the
// table.
inline constexpr Kinds kEveryControl = ~Kinds{0};

// Bit flags, so one test with & answers for either direction: kGet & kSet is 0, while kGetSet &
// kSet is 2.
enum Access : std::uint8_t { kNone = 0, kGet = 1, kSet = 2, kGetSet = kGet | kSet };

// Every attribute: the type of its value, the controls that carry it and how,
// and how panels carry it. One not carried is UIEBadAttribute.
struct AttrInfo {
    int attribute;
    // readArg picks the va_arg type from this, so it must match what callers of the setters pass.
    ArgType type;
    // Tested together with onControls: a control needs both its kind's bit here and the wanted
    // access there.
    Kinds controls;
    Access onControls;
    Access onPanels;
};

constexpr Kinds kNumeric = kind(CTRL_NUMERIC);
constexpr Kinds kTable = kind(CTRL_TABLE);
constexpr Kinds kTextBox = kind(CTRL_TEXT_BOX);

// findAttribute takes the first match, so an attribute belongs here once. An entry only opens the
// way: a new attribute also needs a case in the getter or setter it is opened for, or the call
// still ends in UIEBadAttribute.
constexpr AttrInfo kAttributes[] = {
    {ATTR_VISIBLE, ArgType::Int, kEveryControl, kGetSet, kGetSet},
    {ATTR_DIMMED, ArgType::Int, kEveryControl, kGetSet, kNone},
    {ATTR_TEXT_COLOR, ArgType::Int, kEveryControl, kGetSet, kNone},
    {ATTR_TEXT_BGCOLOR, ArgType::Int, kEveryControl, kGetSet, kNone},
    {ATTR_LABEL_TEXT, ArgType::Text, kEveryControl, kGetSet, kNone},
    {ATTR_LABEL_VISIBLE, ArgType::Int, kEveryControl, kGetSet, kNone},
    {ATTR_TOP, ArgType::Int, kEveryControl, kGetSet, kGetSet},
    {ATTR_LEFT, ArgType::Int, kEveryControl, kGetSet, kGetSet},
    {ATTR_WIDTH, ArgType::Int, kEveryControl, kGetSet, kGetSet},
    {ATTR_HEIGHT, ArgType::Int, kEveryControl, kGetSet, kGetSet},
    {ATTR_TITLE, ArgType::Text, kNoControl, kNone, kGetSet},
    {ATTR_BACKCOLOR, ArgType::Int, kNoControl, kNone, kGetSet},
    {ATTR_CONSTANT_NAME, ArgType::Text, kEveryControl, kGetSet, kGetSet},
    {ATTR_CALLBACK_FUNCTION_POINTER, ArgType::Pointer, kEveryControl, kGetSet, kGetSet},
    {ATTR_CALLBACK_DATA, ArgType::Pointer, kEveryControl, kGetSet, kGetSet},
    {ATTR_CALLBACK_NAME, ArgType::Text, kEveryControl, kGet, kGet},
    {ATTR_CLOSE_CTRL, ArgType::Int, kNoControl, kNone, kGetSet},
    {ATTR_SIZABLE, ArgType::Int, kNoControl, kNone, kGetSet},
    {ATTR_CTRL_MODE, ArgType::Int, kEveryControl, kGetSet, kNone},
    {ATTR_CTRL_STYLE, ArgType::Int, kEveryControl, kGet, kNone},
    {ATTR_DATA_TYPE, ArgType::Int, kEveryControl, kGet, kNone},
    {ATTR_MIN_VALUE, ArgType::Double, kNumeric, kGetSet, kNone},
    {ATTR_MAX_VALUE, ArgType::Double, kNumeric, kGetSet, kNone},
    {ATTR_INCR_VALUE, ArgType::Double, kNumeric, kGetSet, kNone},
    {ATTR_FORMAT, ArgType::Int, kNumeric, kGetSet, kNone},
    {ATTR_PRECISION, ArgType::Int, kNumeric, kGetSet, kNone},
    {ATTR_MAX_ENTRY_LENGTH, ArgType::Int, kind(CTRL_STRING), kGetSet, kNone},
    {ATTR_STRING_TEXT_LENGTH, ArgType::Int, kind(CTRL_STRING) | kind(CTRL_TEXT_MSG), kGet, kNone},
    {ATTR_CMD_BUTTON_COLOR, ArgType::Int, kind(CTRL_SQUARE_COMMAND_BUTTON), kGetSet, kNone},
    {ATTR_FIRST_VISIBLE_ROW, ArgType::Int, kTable, kGetSet, kNone},
    {ATTR_NUM_ROWS, ArgType::Int, kTable, kGet, kNone},
    {ATTR_NUM_COLUMNS, ArgType::Int, kTable, kGet, kNone},
    {ATTR_FIRST_VISIBLE_LINE, ArgType::Int, kTextBox, kGetSet, kNone},
    {ATTR_VISIBLE_LINES, ArgType::Int, kTextBox, kGet, kNone},
    {ATTR_TOTAL_LINES, ArgType::Int, kTextBox, kGet, kNone},
};

// Returns null for an attribute that is not in the table. The callers turn that into a refusal, or
// into the type Int in typeOf.
const AttrInfo* findAttribute(int attribute) {
    for (const AttrInfo& info : kAttributes)
        if (info.attribute == attribute)
            return &info;
    return nullptr;
}

// Both the kind and the direction must match. ATTR_CALLBACK_NAME has every kind's bit but only
// kGet, so asking for kSet gives 1 & 2 = 0 and the set is refused.
bool controlCarries(const Control& c, int attribute, Access access) {
    const AttrInfo* info = findAttribute(attribute);
    return info != nullptr && (info->controls & kind(c.style)) != 0 && (info->onControls & access) != 0;
}

bool panelCarries(int attribute, Access access) {
    const AttrInfo* info = findAttribute(attribute);
    return info != nullptr && (info->onPanels & access) != 0;
}

// An attribute of no kind takes an int, as the unknown ones of the run time do.
ArgType typeOf(int attribute) {
    const AttrInfo* info = findAttribute(attribute);
    return info == nullptr ? ArgType::Int : info->type;
}

// Only the member for the attribute's type is filled; the rest stay zero or null.
struct Arg {
    int i = 0;
    double d = 0;
    const char* text = nullptr;
    void* pointer = nullptr;
};

// Takes exactly one argument, before anyone has checked that the attribute may be set. The caller
// must pass the very type: for ATTR_MAX_VALUE that means 10.0, since an int 10 read as a double is
// undefined behaviour.
Arg readArg(int attribute, va_list& ap) {
    Arg a;
    switch (typeOf(attribute)) {
    case ArgType::Int: a.i = va_arg(ap, int); break;
    case ArgType::Double: a.d = va_arg(ap, double); break;
    case ArgType::Text: a.text = va_arg(ap, const char*); break;
    case ArgType::Pointer: a.pointer = va_arg(ap, void*); break;
    }
    return a;
}

// Colours are 0xRRGGBB with no alpha byte, so anything above 0xFFFFFF or below zero is refused.
bool validColour(int c) {
    return c >= 0 && c <= 0xFFFFFF;
}

// Each case checks its value before it stores anything, so a refused call leaves the control as it
// was. A case that breaks goes on to refresh; one that returns 0 has nothing for refresh to show.
int setCtrl(Control& c, int attribute, const Arg& a) {
    if (!controlCarries(c, attribute, kSet))
        return UIEBadAttribute;
    QWidget* w = c.body;
    switch (attribute) {
    case ATTR_VISIBLE:
        w->setVisible(a.i != 0);
        // The label is a separate widget beside the body, and placeLabel hides or shows it to
        // match the body.
        placeLabel(c);
        return 0;
    case ATTR_DIMMED: c.dimmed = a.i != 0; break;
    case ATTR_TEXT_COLOR:
        if (!validColour(a.i))
            return UIEBadAttributeValue;
        c.textColor = static_cast<quint32>(a.i);
        break;
    case ATTR_TEXT_BGCOLOR:
        if (!validColour(a.i))
            return UIEBadAttributeValue;
        c.textBackColor = static_cast<quint32>(a.i);
        break;
    case ATTR_CMD_BUTTON_COLOR:
        if (!validColour(a.i))
            return UIEBadAttributeValue;
        c.buttonColor = static_cast<quint32>(a.i);
        break;
    case ATTR_LABEL_TEXT:
        if (!a.text)
            return UIEBadArgument;
        c.labelText = fromCp1251(toCp1251(fromCp1251(a.text)).c_str());
        // A text message shows c.text, not its label, so the new text has to be copied there for
        // refresh to display it.
        if (c.style == CTRL_TEXT_MSG)
            c.text = c.labelText;
        break;
    case ATTR_LABEL_VISIBLE:
        // The table lets every kind through, but kinds built without a label widget are refused
        // here. Reading the attribute from them gives 0 instead.
        if (!c.label)
            return UIEBadAttribute;
        c.labelVisible = a.i != 0;
        break;
    // The break matters: refresh calls placeLabel, which makes the label follow the moved body.
    case ATTR_TOP: w->move(w->x(), a.i); break;
    case ATTR_LEFT: w->move(a.i, w->y()); break;
    case ATTR_WIDTH:
    case ATTR_HEIGHT:
        if (a.i < 1)
            return UIEBadAttributeValue;
        if (attribute == ATTR_WIDTH)
            w->resize(a.i, w->height());
        else
            w->resize(w->width(), a.i);
        break;
    case ATTR_CONSTANT_NAME:
        if (!a.text)
            return UIEBadArgument;
        c.constantName = fromCp1251(a.text);
        return 0;
    case ATTR_CALLBACK_FUNCTION_POINTER:
        c.callback = reinterpret_cast<CtrlCallbackPtr>(a.pointer);
        // A name kept from an earlier callback would no longer belong to the new pointer, and
        // ATTR_CALLBACK_NAME would still report it.
        c.callbackName.clear();
        return 0;
    case ATTR_CALLBACK_DATA: c.callbackData = a.pointer; return 0;
    case ATTR_CTRL_MODE:
        if (a.i != VAL_HOT && a.i != VAL_INDICATOR)
            return UIEBadAttributeValue;
        // The widget learns of the new mode in refresh, which makes the editable kinds read-only
        // or deaf to the mouse.
        c.input = a.i == VAL_HOT;
        break;
    case ATTR_MIN_VALUE:
    case ATTR_MAX_VALUE:
    case ATTR_INCR_VALUE: {
        if (!fitsDataType(a.d, c.dataType))
            return UIEBadAttributeValue;
        if (attribute == ATTR_INCR_VALUE) {
            // Written as a negation so that NaN is refused along with zero and negative steps.
            if (!(a.d > 0))
                return UIEBadAttributeValue;
            c.step = a.d;
        } else {
            // Tests the new bound against the one that stays. To move a range from 0..10 to 20..30
            // the maximum must be set first, as a minimum of 20 above a maximum of 10 is refused.
            const double lo = attribute == ATTR_MIN_VALUE ? a.d : c.minimum;
            const double hi = attribute == ATTR_MAX_VALUE ? a.d : c.maximum;
            if (lo > hi)
                return UIEBadAttributeValue;
            c.minimum = lo;
            c.maximum = hi;
            // Keeps the value inside the range: with 0..100 and a value of 80, a maximum of 50
            // pulls it down to 50. No event is fired for this. std::clamp needs lo <= hi, which
            // the test above ensures.
            c.value = std::clamp(c.value, lo, hi);
        }
        break;
    }
    case ATTR_FORMAT:
        // Relies on the formats being consecutive numbers between these two constants.
        if (a.i < VAL_FLOATING_PT_FORMAT || a.i > VAL_DECIMAL_FORMAT)
            return UIEBadAttributeValue;
        c.format = a.i;
        break;
    case ATTR_PRECISION:
        if (a.i < 0 || a.i > 15)
            return UIEBadAttributeValue;
        c.precision = a.i;
        break;
    case ATTR_MAX_ENTRY_LENGTH:
        if (a.i < 1 || a.i > MAX_TEXT_LEN)
            return UIEBadAttributeValue;
        c.maxLength = a.i;
        // Cuts the current text to the new limit as well, so that c.text and the line edit's
        // maximum length agree when refresh runs.
        c.text = fromCp1251(toCp1251(c.text, static_cast<std::size_t>(a.i)).c_str());
        break;
    case ATTR_FIRST_VISIBLE_ROW: {
        // Rows count from 1 for the caller and from 0 in Qt. A table with no rows refuses every
        // number.
        if (a.i < 1 || a.i > c.rows)
            return UIEIndexOutOfRange;
        auto* table = static_cast<QTableWidget*>(w);
        // The bar clamps what it is given, so a row near the end may not reach the top; a later
        // get then reports the row that did.
        table->verticalScrollBar()->setValue(table->verticalScrollBar()->minimum() + a.i - 1);
        table->scrollTo(table->model()->index(a.i - 1, 0), QAbstractItemView::PositionAtTop);
        return 0;
    }
    case ATTR_FIRST_VISIBLE_LINE: {
        // Zero is accepted here, unlike the row above, and there is no upper test: the line box
        // receives the number as it is.
        if (a.i < 0)
            return UIEIndexOutOfRange;
        static_cast<LineBox*>(w)->setFirstVisibleLine(a.i);
        return 0;
    }
    // Every settable entry of the table has a case above, so this answers only for an entry added
    // without one.
    default: return UIEBadAttribute;
    }
    refresh(c);
    return 0;
}

// The pointer's type must fit the attribute: int, double, a pointer, or a char buffer for text,
// where copyOut is given MAX_TEXT_LEN as its bound.
int getCtrl(Control& c, int attribute, void* out) {
    if (!controlCarries(c, attribute, kGet))
        return UIEBadAttribute;
    QWidget* w = c.body;
    // Returns 0, the success code, so that a case can store and return in one statement.
    auto setInt = [out](int v) {
        *static_cast<int*>(out) = v;
        return 0;
    };
    switch (attribute) {
    // isHidden tells the control's own state. isVisible would also be false whenever the panel
    // around it is hidden.
    case ATTR_VISIBLE: return setInt(w->isHidden() ? 0 : 1);
    case ATTR_DIMMED: return setInt(c.dimmed ? 1 : 0);
    case ATTR_TEXT_COLOR: {
        // Qt draws the text of edit-like widgets with the Text role and that of labels with
        // WindowText, so the fallback colour has to come from the matching one.
        const QPalette::ColorRole role = c.style == CTRL_STRING || c.style == CTRL_NUMERIC || c.style == CTRL_TEXT_BOX
                                             ? QPalette::Text
                                             : QPalette::WindowText;
        // Without a colour of its own the control reports the palette's. The mask drops the alpha
        // byte: 0xFF102030 becomes 0x102030, which a set would accept again.
        return setInt(static_cast<int>(c.textColor.value_or(w->palette().color(role).rgb() & 0xFFFFFF)));
    }
    case ATTR_TEXT_BGCOLOR:
        return setInt(static_cast<int>(c.textBackColor.value_or(w->palette().color(QPalette::Base).rgb() & 0xFFFFFF)));
    case ATTR_CMD_BUTTON_COLOR:
        return setInt(static_cast<int>(c.buttonColor.value_or(w->palette().color(QPalette::Button).rgb() & 0xFFFFFF)));
    case ATTR_LABEL_TEXT: copyOut(c.labelText, static_cast<char*>(out), MAX_TEXT_LEN); return 0;
    case ATTR_LABEL_VISIBLE: return setInt(c.label && c.labelVisible ? 1 : 0);
    case ATTR_TOP: return setInt(w->y());
    case ATTR_LEFT: return setInt(w->x());
    case ATTR_WIDTH: return setInt(w->width());
    case ATTR_HEIGHT: return setInt(w->height());
    case ATTR_CONSTANT_NAME: copyOut(c.constantName, static_cast<char*>(out), MAX_TEXT_LEN); return 0;
    case ATTR_CALLBACK_NAME: copyOut(c.callbackName, static_cast<char*>(out), MAX_TEXT_LEN); return 0;
    case ATTR_CALLBACK_FUNCTION_POINTER: *static_cast<CtrlCallbackPtr*>(out) = c.callback; return 0;
    case ATTR_CALLBACK_DATA: *static_cast<void**>(out) = c.callbackData; return 0;
    case ATTR_CTRL_MODE: return setInt(c.input ? VAL_HOT : VAL_INDICATOR);
    case ATTR_CTRL_STYLE: return setInt(c.style);
    case ATTR_DATA_TYPE: return setInt(c.dataType);
    case ATTR_MIN_VALUE:
    case ATTR_MAX_VALUE:
    case ATTR_INCR_VALUE:
        *static_cast<double*>(out) = attribute == ATTR_MIN_VALUE   ? c.minimum
                                     : attribute == ATTR_MAX_VALUE ? c.maximum
                                                                   : c.step;
        return 0;
    case ATTR_FORMAT: return setInt(c.format);
    case ATTR_PRECISION: return setInt(c.precision);
    case ATTR_MAX_ENTRY_LENGTH: return setInt(c.maxLength);
    // Counts the bytes of the encoded text; npos lifts the length limit so that the whole text is
    // counted.
    case ATTR_STRING_TEXT_LENGTH: return setInt(static_cast<int>(toCp1251(c.text, std::string::npos).size()));
    case ATTR_NUM_ROWS: return setInt(c.rows);
    case ATTR_NUM_COLUMNS: return setInt(static_cast<int>(c.columns.size()));
    case ATTR_FIRST_VISIBLE_ROW: {
        auto* table = static_cast<QTableWidget*>(w);
        // rowAt(0) is the row at the top edge of the viewport, or -1 if there is none. Row 4 is
        // reported as 5, and an empty table gives max(0, -1) + 1 = 1.
        return setInt(std::max(0, table->rowAt(0)) + 1);
    }
    case ATTR_FIRST_VISIBLE_LINE:
    case ATTR_VISIBLE_LINES:
    case ATTR_TOTAL_LINES: {
        const auto* box = static_cast<LineBox*>(w);
        if (attribute == ATTR_FIRST_VISIBLE_LINE)
            return setInt(box->firstVisibleLine());
        if (attribute == ATTR_VISIBLE_LINES)
            return setInt(box->visibleLines());
        return setInt(box->lineCount());
    }
    default: return UIEBadAttribute;
    }
}

} // namespace

extern "C" {

int SetCtrlAttribute(int panel, int control, int attribute, ...) {
    Panel* p = nullptr;
    Control* c = nullptr;
    if (const int e = find(panel, control, p, c))
        return e;
    va_list ap;
    va_start(ap, attribute);
    // The value is copied into Arg before va_end, so setCtrl never handles the argument list.
    const Arg a = readArg(attribute, ap);
    va_end(ap);
    return setCtrl(*c, attribute, a);
}

int GetCtrlAttribute(int panel, int control, int attribute, void* value) {
    Panel* p = nullptr;
    Control* c = nullptr;
    // Handle errors come before the test for a null pointer, so a call with both faults reports
    // the handle.
    if (const int e = find(panel, control, p, c))
        return e;
    if (!value)
        return UIEBadArgument;
    return getCtrl(*c, attribute, value);
}

int SetPanelAttribute(int panel, int attribute, ...) {
    if (!initialized())
        return UIENotInitialized;
    // The parameter named panel hides the lookup function of the same name, hence the full
    // qualification.
    Panel* p = tk6v::ui::detail::panel(panel);
    if (!p)
        return UIEBadPanelHandle;
    va_list ap;
    va_start(ap, attribute);
    // Read before the access check, as for controls; an attribute missing from the table is read
    // as an int and then refused.
    const Arg a = readArg(attribute, ap);
    va_end(ap);
    if (!panelCarries(attribute, kSet))
        return UIEBadAttribute;
    PanelWidget* w = p->widget;
    switch (attribute) {
    // Showing and hiding go through the public calls, and their result code becomes this
    // function's.
    case ATTR_VISIBLE: return a.i ? DisplayPanel(panel) : HidePanel(panel);
    case ATTR_TITLE:
        if (!a.text)
            return UIEBadArgument;
        w->setWindowTitle(fromCp1251(toCp1251(fromCp1251(a.text)).c_str()));
        if (Panel* host = tk6v::ui::detail::panel(p->hostPanel)) {
            // A page's title is its tab's label.
            for (const auto& [id, c] : host->controls)
                for (std::size_t i = 0; i < c->pages.size(); ++i)
                    if (c->pages[i] == panel)
                        static_cast<QTabWidget*>(c->body.data())->setTabText(static_cast<int>(i), w->windowTitle());
        }
        return 0;
    case ATTR_BACKCOLOR: {
        if (!validColour(a.i))
            return UIEBadAttributeValue;
        // Stored for the getter, while the palette change below is what appears on screen.
        p->backColor = static_cast<quint32>(a.i);
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, QColor::fromRgb(p->backColor));
        w->setPalette(pal);
        return 0;
    }
    case ATTR_CONSTANT_NAME:
        if (!a.text)
            return UIEBadArgument;
        p->constantName = fromCp1251(a.text);
        return 0;
    case ATTR_CALLBACK_FUNCTION_POINTER:
        p->callback = reinterpret_cast<PanelCallbackPtr>(a.pointer);
        p->callbackName.clear();
        return 0;
    case ATTR_CALLBACK_DATA: p->callbackData = a.pointer; return 0;
    case ATTR_CLOSE_CTRL:
        // Zero means no closing control. Any other id must already exist on this panel, so the
        // control has to be created first.
        if (a.i != 0 && !control(panel, a.i))
            return UIEBadControlId;
        p->closeCtrl = a.i;
        return 0;
    case ATTR_SIZABLE:
        // Whether a panel is sizable is kept nowhere but in its size limits: equal minimum and
        // maximum mean fixed. The getter and the width and height cases read it from there.
        if (a.i) {
            // Qt enlarges a widget that is smaller than its new minimum, so a panel of 100 by 50
            // grows to 120 by 80 here.
            w->setMinimumSize(120, 80);
            w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        } else {
            w->setFixedSize(w->size());
        }
        return 0;
    case ATTR_TOP: w->move(w->x(), a.i); return 0;
    case ATTR_LEFT: w->move(a.i, w->y()); return 0;
    case ATTR_WIDTH:
    case ATTR_HEIGHT: {
        if (a.i < 1)
            return UIEBadAttributeValue;
        const QSize size = attribute == ATTR_WIDTH ? QSize(a.i, w->height()) : QSize(w->width(), a.i);
        // A plain resize is held within the limits and would do nothing on a fixed panel. A fixed
        // 400 by 300 panel given width 500 gets both limits set to 500 by 300 and stays fixed.
        if (w->minimumSize() == w->maximumSize())
            w->setFixedSize(size);
        else
            w->resize(size);
        return 0;
    }
    default: return UIEBadAttribute;
    }
}

int GetPanelAttribute(int panel, int attribute, void* value) {
    if (!initialized())
        return UIENotInitialized;
    Panel* p = tk6v::ui::detail::panel(panel);
    if (!p)
        return UIEBadPanelHandle;
    if (!value)
        return UIEBadArgument;
    if (!panelCarries(attribute, kGet))
        return UIEBadAttribute;
    PanelWidget* w = p->widget;
    auto setInt = [value](int v) {
        *static_cast<int*>(value) = v;
        return 0;
    };
    switch (attribute) {
    // Unlike the control's getter this asks for real visibility, so a page inside a hidden parent
    // reports 0.
    case ATTR_VISIBLE: return setInt(w->isVisible() ? 1 : 0);
    case ATTR_TITLE: copyOut(w->windowTitle(), static_cast<char*>(value), MAX_TEXT_LEN); return 0;
    case ATTR_BACKCOLOR: return setInt(static_cast<int>(p->backColor));
    case ATTR_CONSTANT_NAME: copyOut(p->constantName, static_cast<char*>(value), MAX_TEXT_LEN); return 0;
    case ATTR_CALLBACK_NAME: copyOut(p->callbackName, static_cast<char*>(value), MAX_TEXT_LEN); return 0;
    case ATTR_CALLBACK_FUNCTION_POINTER: *static_cast<PanelCallbackPtr*>(value) = p->callback; return 0;
    case ATTR_CALLBACK_DATA: *static_cast<void**>(value) = p->callbackData; return 0;
    case ATTR_CLOSE_CTRL: return setInt(p->closeCtrl);
    case ATTR_SIZABLE: return setInt(w->minimumSize() == w->maximumSize() ? 0 : 1);
    case ATTR_TOP: return setInt(w->y());
    case ATTR_LEFT: return setInt(w->x());
    case ATTR_WIDTH: return setInt(w->width());
    case ATTR_HEIGHT: return setInt(w->height());
    default: return UIEBadAttribute;
    }
}

} // extern "C"
