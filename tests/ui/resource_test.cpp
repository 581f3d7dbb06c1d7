// The panel resource as the program sees it: identifiers, titles, kinds,
// initial values, limits, hidden controls and callback bindings.

#include "tests/ui/ui_fixture.h"

#include <QHeaderView>
#include <QTableWidget>

#include <cfloat>

using namespace tk6v::literals;

namespace tk6v::ui::testing {
namespace {

// Checks a panel resource through the same calls a program uses to load and query panels, mostly
// by running tables of expected values against freshly loaded panels. Each parameterised suite
// pairs a case struct with a fixture class, a PrintTo for readable failures and one test body that
// loads the panel, reads attributes and compares. Callback tests change the registered callback
// table before loading, because names are bound at load time. The last suites leave the real
// resource and feed small JSON texts to the parser, to check that malformed ones are refused with
// a reason.
struct Identifier {
    const char* name;
    int value;
    int expected;
};

// The # operator takes the argument before macro expansion, so name holds the spelling of the
// constant while value holds its number. A failure on MP_OK therefore prints "MP_OK" and not 19.
#define TK6V_ID(constant, expected)                                                                                    \
    Identifier {                                                                                                       \
#constant, constant, expected                                                                                  \
    }

// Panel identifiers run from 1 to 11 in the alphabetical order of the panel names. Control
// identifiers count within their own panel, so numbers repeat: P1_OK and P2_OK_2 are both 2. A
// control number means something only together with its panel, which is why the case structs below
// carry both.
TEST(PanelConstants, HaveTheirFixedIdentifiers) {
    const Identifier ids[] = {
        TK6V_ID(ABOUT, 1),
        TK6V_ID(CHLP, 2),
        TK6V_ID(CP, 3),
        TK6V_ID(EXIT_POPUP, 4),
        TK6V_ID(MP, 5),
        TK6V_ID(P1, 6),
        TK6V_ID(P2, 7),
        TK6V_ID(PP, 8),
        TK6V_ID(ST, 9),
        TK6V_ID(TP, 10),
        TK6V_ID(VP, 11),
        TK6V_ID(PP_FILE_NAME, 9),
        TK6V_ID(MP_MP_EXIT, 6),
        TK6V_ID(MP_OK, 19),
        TK6V_ID(P1_OK, 2),
        TK6V_ID(CP_TABLE, 4),
        TK6V_ID(P2_TABLE, 4),
        TK6V_ID(VP_TABLE, 4),
        TK6V_ID(MP_CANVAS, 18),
        TK6V_ID(MP_ERROR_MESSAGE, 17),
        TK6V_ID(MP_MEZ_NUM, 14),
        TK6V_ID(CP_NSUMSAMPLES, 11),
        TK6V_ID(ABOUT_VXI_LOGO, 11),
        TK6V_ID(CHLP_COMMANDBUTTON_2, 3),
        TK6V_ID(ST_CLOSE, 4),
        TK6V_ID(TP_INPUT8_2, 9),
        TK6V_ID(TP_RING_2, 5),
        TK6V_ID(VP_TEXTMSG, 5),
        TK6V_ID(EXIT_POPUP_TEXTMSG, 4),
        TK6V_ID(P2_OK_2, 2),
        TK6V_ID(P1_U_5, 7),
    };
    // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run lists every
    // constant that moved.
    for (const auto& id : ids)
        EXPECT_EQ(id.value, id.expected) << id.name;
}

// One panel and its expected appearance. The title is kept as a bare pointer, so the text behind
// it must outlive the instantiation that lists the cases.
struct PanelCase {
    int id;
    const char* title;
    int width, height, backColor;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// the type. Without it a failing case would be printed as raw bytes of the struct.
void PrintTo(const PanelCase& c, std::ostream* os) {
    *os << "panel " << c.id;
}

// UiTest already brings the GoogleTest base class, so only the parameter interface is added.
// TestWithParam would add a second Test base.
class Panels : public UiTest, public ::testing::WithParamInterface<PanelCase> {};

// The numbers start at 0 and no case expects 0, so a read that writes nothing shows up as a
// mismatch even though its return value is not checked.
TEST_P(Panels, LoadWithTitleSizeAndColour) {
    const auto& c = GetParam();
    const int panel = load(c.id);
    // The extra element holds the terminating zero of a text of the full MAX_TEXT_LEN characters.
    char title[MAX_TEXT_LEN + 1];
    int width = 0, height = 0, colour = 0;
    // This must be an ASSERT: title has no initial content, and leaving the test here keeps the
    // string comparison below from reading an unset buffer.
    ASSERT_EQ(GetPanelAttribute(panel, ATTR_TITLE, title), 0);
    GetPanelAttribute(panel, ATTR_WIDTH, &width);
    GetPanelAttribute(panel, ATTR_HEIGHT, &height);
    GetPanelAttribute(panel, ATTR_BACKCOLOR, &colour);
    EXPECT_STREQ(title, c.title);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    EXPECT_EQ(colour, c.backColor);
}

// Titles go through _cp1251 because the calls deliver text in the program's single-byte encoding,
// while the source holds UTF-8. A plain Cyrillic literal would differ in its bytes although it
// looks the same.
INSTANTIATE_TEST_SUITE_P(All, Panels,
                         ::testing::Values(PanelCase{ABOUT, "О программе..."_cp1251, 364, 265, 0xD4D0C8},
                                           PanelCase{CHLP, "Поверка"_cp1251, 638, 448, 0xC0C0C0},
                                           PanelCase{CP, "Калибровка"_cp1251, 429, 240, 0xC0C0C0},
                                           PanelCase{EXIT_POPUP, "ТК6В"_cp1251, 364, 122, 0xC0C0C0},
                                           PanelCase{MP, "ТК6В"_cp1251, 561, 428, 0xC0C0C0},
                                           PanelCase{P1, "Введите точное значение"_cp1251, 396, 150, 0xC0C0C0},
                                           PanelCase{P2, "Измерьте точное значение"_cp1251, 420, 258, 0xC0C0C0},
                                           PanelCase{PP, "Поверка"_cp1251, 429, 240, 0xC0C0C0},
                                           PanelCase{ST, "Самоконтроль"_cp1251, 760, 126, 0xF0F0F0},
                                           PanelCase{TP, "Проверки по ТУ"_cp1251, 324, 225, 0xC0C0C0},
                                           PanelCase{VP, "Измерьте точное значение"_cp1251, 401, 314, 0xC0C0C0}));

// One control as loaded: kind, data type, label, callback, mode, visibility
// and its initial value (a number, a text for text controls, -1 for a ring
// without items, which has none).
struct ControlCase {
    // The data type is 0 for controls that carry no value, such as command buttons, tables, the
    // picture and the canvas.
    int panel, control, style, dataType;
    const char* label;
    const char* callback;
    int mode;
    bool visible;
    // A double represents every 16-bit and 32-bit integer exactly, so one field serves all numeric
    // data types. Any negative number is taken as the mark for a ring without items, so a control
    // that starts below zero cannot be described by this field as it is.
    double value;
    // Null for controls whose starting value is a number or is not compared. A non-null text takes
    // precedence over the data type when the test chooses how to read the value.
    const char* text;
};

void PrintTo(const ControlCase& c, std::ostream* os) {
    *os << "panel " << c.panel << ", control " << c.control;
}

class Controls : public UiTest, public ::testing::WithParamInterface<ControlCase> {};

// The attributes are compared first, then the value is read in a way that depends on the case. The
// order of the branches matters: the negative mark is tested before the text, and the text before
// the numeric types. A row with a null text and data type 0 or VAL_STRING, such as CHLP_LOG,
// matches no branch, so only its attributes are compared.
TEST_P(Controls, StartAsTheResourceSays) {
    const auto& c = GetParam();
    const int panel = load(c.panel);
    int style = 0, dataType = 0, mode = 0, visible = 0;
    char label[MAX_TEXT_LEN + 1], callback[MAX_TEXT_LEN + 1];
    // Stops the test when the panel or control does not exist, before the label and callback
    // buffers, which start without content, are compared.
    ASSERT_EQ(GetCtrlAttribute(panel, c.control, ATTR_CTRL_STYLE, &style), 0);
    GetCtrlAttribute(panel, c.control, ATTR_DATA_TYPE, &dataType);
    GetCtrlAttribute(panel, c.control, ATTR_CTRL_MODE, &mode);
    GetCtrlAttribute(panel, c.control, ATTR_VISIBLE, &visible);
    GetCtrlAttribute(panel, c.control, ATTR_LABEL_TEXT, label);
    GetCtrlAttribute(panel, c.control, ATTR_CALLBACK_NAME, callback);
    EXPECT_EQ(style, c.style);
    EXPECT_EQ(dataType, c.dataType);
    EXPECT_STREQ(label, c.label);
    EXPECT_STREQ(callback, c.callback);
    EXPECT_EQ(mode, c.mode);
    // The attribute is an int and the case holds a bool, so it is reduced to zero or nonzero
    // before the comparison.
    EXPECT_EQ(visible != 0, c.visible);
    // An empty ring has no selected item, so asking for its value must report an error instead of
    // yielding a number. MP_MEZ_NUM is the case that comes here, and its unsigned short data type
    // is why the variable is a uint16_t.
    if (c.value < 0) {
        uint16_t v = 0;
        EXPECT_EQ(GetCtrlVal(panel, c.control, &v), UIEItemNotFound);
    } else if (c.text) {
        char text[MAX_TEXT_LEN + 1];
        ASSERT_EQ(GetCtrlVal(panel, c.control, text), 0);
        EXPECT_STREQ(text, c.text);
    } else if (dataType == VAL_DOUBLE) {
        // From here on the variable has the type that belongs to the control's data type, because
        // the call stores the value through its address. The starting value -1 can never be the
        // expected one, since negative expectations were handled above.
        double v = -1;
        ASSERT_EQ(GetCtrlVal(panel, c.control, &v), 0);
        EXPECT_DOUBLE_EQ(v, c.value);
    } else if (dataType == VAL_UNSIGNED_SHORT_INTEGER) {
        // 0xFFFF plays the part that -1 has for the signed types: no case expects it, so a call
        // that reports success without storing anything still fails the comparison.
        uint16_t v = 0xFFFF;
        ASSERT_EQ(GetCtrlVal(panel, c.control, &v), 0);
        EXPECT_EQ(v, c.value);
    } else if (dataType == VAL_SHORT_INTEGER) {
        int16_t v = -1;
        ASSERT_EQ(GetCtrlVal(panel, c.control, &v), 0);
        EXPECT_EQ(v, c.value);
    } else if (dataType == VAL_INTEGER) {
        int32_t v = -1;
        ASSERT_EQ(GetCtrlVal(panel, c.control, &v), 0);
        EXPECT_EQ(v, c.value);
    }
}

// Short names for the two control modes, to keep the rows of the table below readable.
constexpr int H = VAL_HOT, I = VAL_INDICATOR;
// Marks a row without a text to compare, which sends the test on to the data type.
const char* const kNone = nullptr;

// For a ring the number is the value of the selected item and not its index. CP_DIAP starts with
// 3, which is the item at index 2 in kRanges further down, so the two tables must be changed
// together. Likewise TP_RING starts with 1, the value of its item at index 0. The starting numbers
// of numeric controls appear a second time as displayed text in the limits table, for example
// 0.0002 for MP_SAMPLE_P.
INSTANTIATE_TEST_SUITE_P(
    All, Controls,
    ::testing::Values(
        ControlCase{ABOUT, ABOUT_TEXTMSG_2, CTRL_TEXT_MSG, VAL_STRING, "", "", I, true, 0, "МЕЗОНИН ТК6В"_cp1251},
        ControlCase{ABOUT, ABOUT_COMMANDBUTTON, CTRL_SQUARE_COMMAND_BUTTON, 0, "Закрыть"_cp1251, "closeP", I, true, 0,
                    kNone},
        ControlCase{ABOUT, ABOUT_CERT_MSG, CTRL_STRING, VAL_STRING, "Метрологически значимая часть"_cp1251, "", I, true,
                    0, " "},
        ControlCase{ABOUT, ABOUT_SOFT_VERSION, CTRL_STRING, VAL_STRING, "Версия  программы"_cp1251, "", I, true, 0, ""},
        ControlCase{ABOUT, ABOUT_DRVR_VERSION, CTRL_STRING, VAL_STRING, "Версия  драйвера"_cp1251, "", I, true, 0, " "},
        ControlCase{ABOUT, ABOUT_VXI_LOGO, CTRL_PICTURE, 0, "", "", I, true, 0, kNone},
        ControlCase{CHLP, CHLP_COMMANDBUTTON_2, CTRL_SQUARE_COMMAND_BUTTON, 0, "Закрыть"_cp1251, "closeSp", I, true, 0,
                    kNone},
        ControlCase{CHLP, CHLP_LOG, CTRL_TEXT_BOX, VAL_STRING, "Протокол поверки"_cp1251, "", I, true, 0, kNone},
        ControlCase{CP, CP_DIAP, CTRL_RING, VAL_UNSIGNED_SHORT_INTEGER, "диапазон "_cp1251, "changeDiap", H, true, 3,
                    kNone},
        ControlCase{CP, CP_INPUT_VAL, CTRL_SQUARE_COMMAND_BUTTON, 0, "Ввести значение"_cp1251, "inputVal", I, true, 0,
                    kNone},
        ControlCase{CP, CP_TABLE, CTRL_TABLE, 0, "Коэффициенты усиления"_cp1251, "", I, true, 0, kNone},
        ControlCase{CP, CP_U, CTRL_NUMERIC, VAL_DOUBLE, "Вх.напряжение, В"_cp1251, "", H, true, 0, kNone},
        ControlCase{CP, CP_RESET_CF, CTRL_SQUARE_COMMAND_BUTTON, 0, "Коэфф.по умолчанию"_cp1251, "resetCf", I, true, 0,
                    kNone},
        ControlCase{CP, CP_RELE_SWITCH, CTRL_BINARY_SWITCH, VAL_UNSIGNED_SHORT_INTEGER, "Входное реле"_cp1251,
                    "releSwitch", H, true, 0, kNone},
        ControlCase{CP, CP_START, CTRL_SQUARE_COMMAND_BUTTON, 0, "Пуск"_cp1251, "calibrPoint", I, true, 0, kNone},
        ControlCase{CP, CP_READ_EEPROM, CTRL_SQUARE_COMMAND_BUTTON, 0, "Чтение EEPROM"_cp1251, "readEEPROM", I, true, 0,
                    kNone},
        ControlCase{CP, CP_WRITE_EEPROM, CTRL_SQUARE_COMMAND_BUTTON, 0, "Запись в EEPROM"_cp1251, "writeEEPROM", I,
                    true, 0, kNone},
        ControlCase{CP, CP_NSUMSAMPLES, CTRL_NUMERIC, VAL_UNSIGNED_SHORT_INTEGER, "Количество суммирований"_cp1251, "",
                    I, true, 100, kNone},
        ControlCase{EXIT_POPUP, EXIT_POPUP_EXIT_YES, CTRL_SQUARE_COMMAND_BUTTON, 0, "ДА"_cp1251, "exit_yes", I, true, 0,
                    kNone},
        ControlCase{EXIT_POPUP, EXIT_POPUP_EXIT_NO, CTRL_SQUARE_COMMAND_BUTTON, 0, "НЕТ"_cp1251, "exit_no", I, true, 0,
                    kNone},
        ControlCase{EXIT_POPUP, EXIT_POPUP_TEXTMSG, CTRL_TEXT_MSG, VAL_STRING, "", "", I, true, 0,
                    "Завершить работу с мезонином ТК6В ?"_cp1251},
        ControlCase{MP, MP_TEXTMSG_3, CTRL_TEXT_MSG, VAL_STRING, "", "", I, true, 0, "измерение напряжений"_cp1251},
        ControlCase{MP, MP_MEZ_SELECT, CTRL_SQUARE_COMMAND_BUTTON, 0, "Выбор мезонина"_cp1251, "selMezonin", I, true, 0,
                    kNone},
        ControlCase{MP, MP_SELFTEST, CTRL_SQUARE_COMMAND_BUTTON, 0, "Самоконтроль"_cp1251, "Selftest", I, true, 0,
                    kNone},
        ControlCase{MP, MP_MP_EXIT, CTRL_SQUARE_COMMAND_BUTTON, 0, " Выход "_cp1251, "mp_exit", I, true, 0, kNone},
        ControlCase{MP, MP_S, CTRL_NUMERIC, VAL_UNSIGNED_SHORT_INTEGER, "Слот"_cp1251, "", I, true, 1, kNone},
        ControlCase{MP, MP_K, CTRL_NUMERIC, VAL_UNSIGNED_SHORT_INTEGER, "Крейт"_cp1251, "", I, true, 1, kNone},
        ControlCase{MP, MP_TEXTMSG_12, CTRL_TEXT_MSG, VAL_STRING, "", "", I, true, 0,
                    "Программа поверки / калибровки"_cp1251},
        ControlCase{MP, MP_ABOUT, CTRL_SQUARE_COMMAND_BUTTON, 0, "О программе"_cp1251, "aboutCB", I, true, 0, kNone},
        ControlCase{MP, MP_SAMPLE_P, CTRL_NUMERIC, VAL_DOUBLE, "Период опроса в сек."_cp1251, "", I, true, 0.0002,
                    kNone},
        ControlCase{MP, MP_MEZ_NUM, CTRL_RING, VAL_UNSIGNED_SHORT_INTEGER, "мезонин"_cp1251, "selMezonin", H, true, -1,
                    kNone},
        ControlCase{MP, MP_ERROR_MESSAGE, CTRL_STRING, VAL_STRING, "", "", I, true, 0, ""},
        ControlCase{MP, MP_CANVAS, CTRL_CANVAS, 0, "", "", I, true, 0, kNone},
        ControlCase{MP, MP_OK, CTRL_SQUARE_COMMAND_BUTTON, 0, "__OK", "okCB", I, true, 0, kNone},
        ControlCase{P1, P1_OK, CTRL_SQUARE_COMMAND_BUTTON, 0, "Ввести"_cp1251, "vpOk", I, true, 0, kNone},
        ControlCase{P1, P1_COMMANDBUTTON_2, CTRL_SQUARE_COMMAND_BUTTON, 0, "Отмена"_cp1251, "CancelVP", I, true, 0,
                    kNone},
        ControlCase{P1, P1_I_12, CTRL_NUMERIC, VAL_DOUBLE, "ток, мА"_cp1251, "", H, true, 300, kNone},
        ControlCase{P1, P1_U_12, CTRL_NUMERIC, VAL_DOUBLE, "напряжение, В"_cp1251, "", H, true, 12, kNone},
        ControlCase{P1, P1_I_5, CTRL_NUMERIC, VAL_DOUBLE, "ток, мА"_cp1251, "", H, true, 500, kNone},
        ControlCase{P1, P1_U_5, CTRL_NUMERIC, VAL_DOUBLE, "напряжение, В"_cp1251, "", H, true, 5, kNone},
        ControlCase{P2, P2_OK_2, CTRL_SQUARE_COMMAND_BUTTON, 0, "Ввести"_cp1251, "vpOk", I, true, 0, kNone},
        ControlCase{P2, P2_TABLE, CTRL_TABLE, 0, "Измеренное сопр. изоляции , мОм. Испытательное напр.200 В"_cp1251, "",
                    H, true, 0, kNone},
        ControlCase{PP, PP_DIAP, CTRL_RING, VAL_UNSIGNED_SHORT_INTEGER, "диапазон "_cp1251, "changeDiap", H, true, 3,
                    kNone},
        ControlCase{PP, PP_SHOW_LOG, CTRL_SQUARE_COMMAND_BUTTON, 0, "Протокол"_cp1251, "showLog", I, true, 0, kNone},
        ControlCase{PP, PP_U, CTRL_NUMERIC, VAL_DOUBLE, "Вх.напряжение, В"_cp1251, "", H, true, 0, kNone},
        ControlCase{PP, PP_START, CTRL_SQUARE_COMMAND_BUTTON, 0, "Пуск"_cp1251, "startTest", I, true, 0, kNone},
        ControlCase{PP, PP_RELE_SWITCH, CTRL_BINARY_SWITCH, VAL_UNSIGNED_SHORT_INTEGER, "Входное реле"_cp1251,
                    "releSwitch", H, true, 0, kNone},
        ControlCase{PP, PP_NSUMSAMPLES, CTRL_NUMERIC, VAL_UNSIGNED_SHORT_INTEGER, "Количество суммирований"_cp1251, "",
                    I, true, 1, kNone},
        ControlCase{PP, PP_FILE_NAME_S, CTRL_SQUARE_COMMAND_BUTTON, 0, "файл протокола"_cp1251, "selFName", I, true, 0,
                    kNone},
        ControlCase{PP, PP_FILE_NAME, CTRL_STRING, VAL_STRING, "", "", H, true, 0, "tk6v.log"},
        ControlCase{ST, ST_RESULT, CTRL_NUMERIC, VAL_SHORT_INTEGER, "Результат:"_cp1251, "", I, true, 0, kNone},
        ControlCase{ST, ST_MSG, CTRL_STRING, VAL_STRING, "", "", I, true, 0, "Идёт самоконтроль. Ждите ..."_cp1251},
        ControlCase{ST, ST_CLOSE, CTRL_SQUARE_COMMAND_BUTTON, 0, "__Закрыть"_cp1251, "closeP", I, true, 0, kNone},
        ControlCase{TP, TP_SHOW_LOG, CTRL_SQUARE_COMMAND_BUTTON, 0, "Протокол"_cp1251, "showLog", I, true, 0, kNone},
        ControlCase{TP, TP_FILE_NAME_S, CTRL_SQUARE_COMMAND_BUTTON, 0, "файл протокола"_cp1251, "selFName", I, true, 0,
                    kNone},
        ControlCase{TP, TP_FILE_NAME, CTRL_STRING, VAL_STRING, "", "", H, true, 0, "tk6v.log"},
        ControlCase{TP, TP_RING_2, CTRL_RING, VAL_INTEGER, "Проверка"_cp1251, "chTest", H, false, 1, kNone},
        ControlCase{TP, TP_RING, CTRL_RING, VAL_INTEGER, "Проверка"_cp1251, "chTest", H, true, 1, kNone},
        ControlCase{TP, TP_INPUT, CTRL_SQUARE_COMMAND_BUTTON, 0, "Ввести"_cp1251, "input", I, true, 0, kNone},
        ControlCase{TP, TP_INPUT8_1, CTRL_NUMERIC, VAL_DOUBLE, "время испытания, с"_cp1251, "", H, false, 10, kNone},
        ControlCase{TP, TP_INPUT8_2, CTRL_STRING, VAL_STRING, "", "", I, false, 0, "ЖДИТЕ"_cp1251},
        ControlCase{VP, VP_OK_2, CTRL_SQUARE_COMMAND_BUTTON, 0, "Ввести"_cp1251, "vpOk", I, true, 0, kNone},
        ControlCase{VP, VP_COMMANDBUTTON_2, CTRL_SQUARE_COMMAND_BUTTON, 0, "Отмена"_cp1251, "CancelVP", I, true, 0,
                    kNone},
        ControlCase{VP, VP_TABLE, CTRL_TABLE, 0, "Введите значение:"_cp1251, "", H, true, 0, kNone},
        ControlCase{VP, VP_TEXTMSG, CTRL_TEXT_MSG, VAL_STRING, "", "", I, true, 0, "U испыт. 150 В"_cp1251}));

// The limits and the step of a numeric control, together with the text it displays for its initial
// value.
struct LimitCase {
    int panel, control;
    // Held as double for all data types, integers included, because the test asks for the limits
    // through double variables whatever the control stores.
    double minimum, maximum, step;
    int format, precision;
    // The exact characters on display, which depend on the initial value, the format and the
    // precision together.
    const char* shown;
};

void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << "panel " << c.panel << ", control " << c.control;
}

class NumericLimits : public UiTest, public ::testing::WithParamInterface<LimitCase> {};

// The return values are not checked, so the comparisons carry the test. Precision starts at -1
// because 0 is a valid expectation that an untouched variable must not satisfy.
TEST_P(NumericLimits, HaveRangeStepAndFormat) {
    const auto& c = GetParam();
    const int panel = load(c.panel);
    double minimum = 0, maximum = 0, step = 0;
    int format = 0, precision = -1;
    GetCtrlAttribute(panel, c.control, ATTR_MIN_VALUE, &minimum);
    GetCtrlAttribute(panel, c.control, ATTR_MAX_VALUE, &maximum);
    GetCtrlAttribute(panel, c.control, ATTR_INCR_VALUE, &step);
    GetCtrlAttribute(panel, c.control, ATTR_FORMAT, &format);
    GetCtrlAttribute(panel, c.control, ATTR_PRECISION, &precision);
    // Exact comparison is intended: limits and steps are expected to come back unrounded, and the
    // case writes them as the nearest double of the same decimal number.
    EXPECT_EQ(minimum, c.minimum);
    EXPECT_EQ(maximum, c.maximum);
    EXPECT_EQ(step, c.step);
    EXPECT_EQ(format, c.format);
    EXPECT_EQ(precision, c.precision);
    // Ties the format attributes to their effect. For MP_SAMPLE_P the value 0.0002 in engineering
    // format needs an exponent that is a multiple of three, so it becomes 200 times ten to the
    // power -6; precision 0 leaves no digits after the point, which gives "200.E-6".
    EXPECT_EQ(shown(panel, c.control), c.shown);
}

// Doubles without a bound use -DBL_MAX and DBL_MAX; DBL_MIN would be wrong as a lower end because
// it is the smallest normal positive number. Integers without a narrower bound show the full range
// of their type: 0 to 65535 for MP_S and -32768 to 32767 for ST_RESULT. The summation counts are
// narrower, 1 to 1024, so zero is outside their range.
INSTANTIATE_TEST_SUITE_P(
    All, NumericLimits,
    ::testing::Values(LimitCase{CP, CP_U, -DBL_MAX, DBL_MAX, 1, VAL_SCIENTIFIC_FORMAT, 4, "0.0000E+0"},
                      LimitCase{PP, PP_U, -DBL_MAX, DBL_MAX, 1, VAL_SCIENTIFIC_FORMAT, 4, "0.0000E+0"},
                      LimitCase{CP, CP_NSUMSAMPLES, 1, 1024, 1, VAL_DECIMAL_FORMAT, 0, "100"},
                      LimitCase{PP, PP_NSUMSAMPLES, 1, 1024, 1, VAL_DECIMAL_FORMAT, 0, "1"},
                      LimitCase{MP, MP_S, 0, 65535, 1, VAL_DECIMAL_FORMAT, 0, "1"},
                      LimitCase{MP, MP_K, 0, 65535, 1, VAL_DECIMAL_FORMAT, 0, "1"},
                      LimitCase{MP, MP_SAMPLE_P, -DBL_MAX, 1.5, 1.25e-05, VAL_ENGINEERING_FORMAT, 0, "200.E-6"},
                      LimitCase{ST, ST_RESULT, -32768, 32767, 1, VAL_DECIMAL_FORMAT, 0, "0"},
                      LimitCase{P1, P1_I_12, -DBL_MAX, DBL_MAX, 1, VAL_FLOATING_PT_FORMAT, 2, "300.00"},
                      LimitCase{P1, P1_U_12, -DBL_MAX, DBL_MAX, 0.1, VAL_FLOATING_PT_FORMAT, 3, "12.000"},
                      LimitCase{P1, P1_I_5, -DBL_MAX, DBL_MAX, 1, VAL_FLOATING_PT_FORMAT, 2, "500.00"},
                      LimitCase{P1, P1_U_5, -DBL_MAX, DBL_MAX, 0.1, VAL_FLOATING_PT_FORMAT, 3, "5.000"},
                      LimitCase{TP, TP_INPUT8_1, 0, DBL_MAX, 1, VAL_FLOATING_PT_FORMAT, 2, "10.00"}));

// A ring's items as pairs of label and value, in the order of the list.
struct RingCase {
    int panel, control;
    std::vector<std::pair<std::string, int>> items;
    // Counted from zero; -1 stands for no selection, as in a ring without items.
    int index;
};

void PrintTo(const RingCase& c, std::ostream* os) {
    *os << "panel " << c.panel << ", control " << c.control;
}

class RingItems : public UiTest, public ::testing::WithParamInterface<RingCase> {};

// Walks the list by index and checks both halves of each item, then the initial selection.
TEST_P(RingItems, ListTheirLabelsAndValues) {
    const auto& c = GetParam();
    const int panel = load(c.panel);
    int count = -1, index = -1;
    ASSERT_EQ(GetNumListItems(panel, c.control, &count), 0);
    // Must end the test on a mismatch, since the loop uses count to index the expected items and
    // would run past their end if the ring had more. For the empty ring the loop body never runs.
    ASSERT_EQ(count, static_cast<int>(c.items.size()));
    for (int i = 0; i < count; ++i) {
        char label[MAX_TEXT_LEN + 1];
        uint16_t small = 0;
        int32_t value = 0;
        ASSERT_EQ(GetLabelFromIndex(panel, c.control, i, label), 0);
        EXPECT_EQ(label, c.items[static_cast<std::size_t>(i)].first);
        int dataType = 0;
        GetCtrlAttribute(panel, c.control, ATTR_DATA_TYPE, &dataType);
        // The value is stored in the width of the ring's data type, so a 16-bit ring gets a 16-bit
        // variable and the result is widened afterwards for a common comparison.
        if (dataType == VAL_UNSIGNED_SHORT_INTEGER) {
            GetValueFromIndex(panel, c.control, i, &small);
            value = small;
        } else {
            GetValueFromIndex(panel, c.control, i, &value);
        }
        EXPECT_EQ(value, c.items[static_cast<std::size_t>(i)].second);
    }
    GetCtrlIndex(panel, c.control, &index);
    EXPECT_EQ(index, c.index);
}

// The ranges' B is the Latin letter. The texts are named first: clang 14
// crashes on the literal inside the pairs' braces.
const char* const kRange01 = "до 0.1B"_cp1251;
const char* const kRange1 = "до 1B"_cp1251;
const char* const kRange10 = "до 10B"_cp1251;
// Objects in one source file are initialised from top to bottom, so the three texts must stay
// above this vector, which copies them into strings.
const std::vector<std::pair<std::string, int>> kRanges = {{kRange01, 1}, {kRange1, 2}, {kRange10, 3}};
// The digit at the end of each name is the value the item carries in the rings, which is why
// kCheck8 follows kCheck4.
const std::string kCheck1 = "R изоляции гальванической развязки измерит.частей кан.от корпуса крейта"_cp1251;
const std::string kCheck2 = "R изоляции гальванической развязки входных линий в выкл.состоянии"_cp1251;
const std::string kCheck3 = "основных технических характеристик"_cp1251;
const std::string kCheck4 = "токов, потребляемых по цепям питания и суммарной потребляемой мощности"_cp1251;
const std::string kCheck8 = "периода семплирования"_cp1251;

// Values and indexes part ways in the TP rings. Index 3 means value 8 in TP_RING but value 4 in
// TP_RING_2, which lists one more item. Code that handles the selection must therefore use the
// value and not the index.
INSTANTIATE_TEST_SUITE_P(
    All, RingItems,
    ::testing::Values(RingCase{CP, CP_DIAP, kRanges, 2}, RingCase{PP, PP_DIAP, kRanges, 2},
                      RingCase{MP, MP_MEZ_NUM, {}, -1},
                      RingCase{TP, TP_RING, {{kCheck1, 1}, {kCheck2, 2}, {kCheck3, 3}, {kCheck8, 8}}, 0},
                      RingCase{
                          TP, TP_RING_2, {{kCheck1, 1}, {kCheck2, 2}, {kCheck3, 3}, {kCheck4, 4}, {kCheck8, 8}}, 0}));

// Covers both states: the text shown for the initial value 0, and the one shown after the value is
// set to 1.
TEST_F(UiTest, BinarySwitchesShowOffWithTheirStateTexts) {
    for (int id : {CP, PP}) {
        const int panel = load(id);
        // The two panels number their controls separately, so the constant must be chosen to match
        // the panel that was loaded.
        const int control = id == CP ? CP_RELE_SWITCH : PP_RELE_SWITCH;
        EXPECT_EQ(shown(panel, control), "выкл"_cp1251);
        ASSERT_EQ(SetCtrlVal(panel, control, 1), 0);
        EXPECT_EQ(shown(panel, control), "вкл"_cp1251);
    }
}

// Reads header texts straight from the Qt widget and returns them in the program's encoding, ready
// to compare with _cp1251 literals. The cast is unchecked, so the header must belong to a
// QTableWidget. The caller gives the number of sections it expects: a missing one comes back as an
// empty string and spoils the comparison, while sections beyond count are not looked at.
std::vector<std::string> headers(QHeaderView* header, int count) {
    std::vector<std::string> out;
    auto* table = static_cast<QTableWidget*>(header->parentWidget());
    for (int i = 0; i < count; ++i) {
        // Qt returns null for a section that was never given a header item, hence the test for
        // null before the text is taken.
        QTableWidgetItem* item =
            header->orientation() == Qt::Horizontal ? table->horizontalHeaderItem(i) : table->verticalHeaderItem(i);
        out.push_back(tk6v::text::fromUtf8(item ? item->text().toStdString() : std::string()));
    }
    return out;
}

// Headers are checked through Qt, cells and table sizes through the panel calls. All three panels
// stay loaded side by side during the test.
TEST_F(UiTest, TablesHaveTheirHeadersAndFixedCells) {
    const int cp = load(CP), p2 = load(P2), vp = load(VP);
    auto* coefficients = static_cast<QTableWidget*>(op::widgetOf(cp, CP_TABLE));
    EXPECT_EQ(headers(coefficients->verticalHeader(), 6),
              (std::vector<std::string>{"+0.1 B", "+1 B", "+10 B", "-0.1 B", "-1 B", "-10 B"}));
    EXPECT_EQ(headers(coefficients->horizontalHeader(), 4),
              (std::vector<std::string>{"канал 1"_cp1251, "канал 2"_cp1251, "канал 3"_cp1251, "канал 4"_cp1251}));
    EXPECT_EQ(headers(static_cast<QTableWidget*>(op::widgetOf(vp, VP_TABLE))->horizontalHeader(), 3),
              (std::vector<std::string>{"между каналами"_cp1251, "гнезда на ЛВРТ"_cp1251, "R, мОм"_cp1251}));
    EXPECT_EQ(headers(static_cast<QTableWidget*>(op::widgetOf(p2, P2_TABLE))->horizontalHeader(), 2),
              (std::vector<std::string>{"каналы"_cp1251, "R, мОм"_cp1251}));
    // Four channels give 4 * 3 / 2 = 6 unordered pairs, one for each row. The second column
    // repeats the pairing with a fixed number for each channel: 26, 23, 20 and 17 for channels 1
    // to 4, so "2 - 4" stands beside "23-17".
    const char* pairs[6][2] = {{"1 - 2", "26-23"}, {"1 - 3", "26-20"}, {"1 - 4", "26-17"},
                               {"2 - 3", "23-20"}, {"2 - 4", "23-17"}, {"3 - 4", "20-17"}};
    char text[MAX_TEXT_LEN + 1];
    // Starts at -1 so that the first expected 0 has to come from the table.
    int value = -1;
    for (int row = 1; row <= 6; ++row) {
        // A cell is addressed as column first, then row, both counted from 1. The C++ array counts
        // from 0, hence row - 1 in the comparisons.
        GetTableCellVal(vp, VP_TABLE, MakePoint(1, row), text);
        EXPECT_STREQ(text, pairs[row - 1][0]);
        GetTableCellVal(vp, VP_TABLE, MakePoint(2, row), text);
        EXPECT_STREQ(text, pairs[row - 1][1]);
        // The third column holds numbers and not text, so the cell is read into an int; passing
        // the text buffer here would not match the type of the cell.
        GetTableCellVal(vp, VP_TABLE, MakePoint(3, row), &value);
        EXPECT_EQ(value, 0);
    }
    for (int row = 1; row <= 4; ++row) {
        GetTableCellVal(p2, P2_TABLE, MakePoint(1, row), text);
        // The right side is a std::string, so the contents are compared and not the addresses.
        EXPECT_EQ(text, std::to_string(row));
    }
    int rows = 0, columns = 0;
    GetCtrlAttribute(cp, CP_TABLE, ATTR_NUM_ROWS, &rows);
    GetCtrlAttribute(cp, CP_TABLE, ATTR_NUM_COLUMNS, &columns);
    EXPECT_EQ(rows, 6);
    EXPECT_EQ(columns, 4);
}

// Loading the same identifier twice must give two independent panels with handles of their own: a
// line added to the log of the first leaves the log of the second empty.
TEST_F(UiTest, CheckLogPanelHasItsPanelCallbackAndLoadsAsManyTimesAsAsked) {
    const int first = load(CHLP), second = load(CHLP);
    EXPECT_NE(first, second);
    char callback[MAX_TEXT_LEN + 1];
    GetPanelAttribute(first, ATTR_CALLBACK_NAME, callback);
    EXPECT_STREQ(callback, "chlpCB");
    ASSERT_EQ(InsertTextBoxLine(first, CHLP_LOG, -1, "abc"), 0);
    // Starts at -1, so the expected 0 shows that the line count was really delivered.
    int lines = -1;
    GetNumTextBoxLines(second, CHLP_LOG, &lines);
    EXPECT_EQ(lines, 0);
}

// Loading with a callback table that lacks a name the resource binds.
struct MissingName {
    const char* name;
    // A panel that binds the name, either on one of its controls or, for chlpCB, on the panel
    // itself.
    int panelId;
};

void PrintTo(const MissingName& c, std::ostream* os) {
    *os << c.name;
}

class MissingCallback : public UiTest, public ::testing::WithParamInterface<MissingName> {};

// A missing name is no error at registration, which returns 0; it surfaces when a panel that binds
// the name is loaded. A panel that does not bind it must still load with the same table.
TEST_P(MissingCallback, MakesTheLoadFail) {
    const auto [missing, panelId] = GetParam();
    auto bindings = recordingBindings();
    // A copy for the lambda: clang 14 captures no structured binding.
    const std::string name = missing;
    // Comparing with a std::string compares characters. Two plain character pointers would be
    // compared by address.
    std::erase_if(bindings, [&name](const CallbackBinding& b) { return b.name == name; });
    ASSERT_EQ(RegisterCallbacks(bindings.data(), static_cast<int>(bindings.size())), 0);
    // Calls LoadPanel directly because the failure code itself is the expected result.
    EXPECT_EQ(LoadPanel(0, "t_tk6v.uir", panelId), UIECallbackNotFound);
    // A failed load must leave nothing behind, so the list of open panels is empty although the
    // resource does contain the panel.
    EXPECT_TRUE(op::panels().empty());
    // The other panels do not need it.
    EXPECT_GT(LoadPanel(0, "t_tk6v.uir", panelId == ABOUT ? MP : ABOUT), 0);
}

INSTANTIATE_TEST_SUITE_P(Names, MissingCallback,
                         ::testing::Values(MissingName{"closeP", ABOUT}, MissingName{"okCB", MP},
                                           MissingName{"chlpCB", CHLP}, MissingName{"chTest", TP}));

// A binding has one slot for a control function and one for a panel function. Here chlpCB, which
// CHLP binds as its panel callback, gets only a control function. Registration accepts that, and
// loading reports the same error as for an absent name.
TEST_F(UiTest, ACallbackOfTheWrongFormDoesNotBind) {
    auto bindings = recordingBindings({CallbackBinding{"chlpCB", recordControl, nullptr}});
    ASSERT_EQ(RegisterCallbacks(bindings.data(), static_cast<int>(bindings.size())), 0);
    EXPECT_EQ(LoadPanel(0, "t_tk6v.uir", CHLP), UIECallbackNotFound);
}

// A name may occur once and with one form only. The entries in twice are identical and still
// refused, so repetition alone is enough for UIEBadArgument.
TEST_F(UiTest, CallbackTablesWithDuplicatesOrBothFormsAreRefused) {
    const CallbackBinding twice[] = {{"closeP", recordControl, nullptr}, {"closeP", recordControl, nullptr}};
    const CallbackBinding both[] = {{"closeP", recordControl, recordPanel}};
    EXPECT_EQ(RegisterCallbacks(twice, 2), UIEBadArgument);
    EXPECT_EQ(RegisterCallbacks(both, 1), UIEBadArgument);
    // The table in force stays.
    EXPECT_GT(load(ABOUT), 0);
}

// Valid panel identifiers run from 1 to 11, so 0 and 12 probe just outside both ends. The last
// call names an existing resource and panel, which leaves the unknown parent handle 999 as the
// only cause of its error.
TEST_F(UiTest, UnknownResourcesAndPanelsAreReported) {
    EXPECT_EQ(LoadPanel(0, "other.uir", MP), UIEResourceNotFound);
    EXPECT_EQ(LoadPanel(0, "t_tk6v.uir", 12), UIEPanelNotFound);
    EXPECT_EQ(LoadPanel(0, "t_tk6v.uir", 0), UIEPanelNotFound);
    EXPECT_EQ(LoadPanel(999, "t_tk6v.uir", CP), UIEBadPanelHandle);
}

// A resource text and, for the failure output, what is wrong with it.
struct BadResource {
    const char* what;
    const char* text;
};

void PrintTo(const BadResource& c, std::ostream* os) {
    *os << c.what;
}

class BadResources : public UiTest, public ::testing::WithParamInterface<BadResource> {};

// Takes each text along two paths. The parser called directly must refuse it and fill in a reason.
// Registration accepts the same bytes with result 0, and the defect is reported only when a panel
// is loaded from the resource.
TEST_P(BadResources, AreRefusedWithAReason) {
    QString error;
    EXPECT_FALSE(uir::parse(QByteArray(GetParam().text), &error));
    EXPECT_FALSE(error.isEmpty());
    ASSERT_EQ(RegisterPanelResource("bad.uir", GetParam().text, std::strlen(GetParam().text)), 0);
    EXPECT_EQ(LoadPanel(0, "bad.uir", 1), UIEBadResource);
}

// Wraps control objects in a resource with the single panel A. It works by joining adjacent string
// literals, so the argument must itself be made of literals and cannot be a variable.
#define TK6V_PANEL(controls)                                                                                           \
    "{\"panels\":[{\"name\":\"A\",\"title\":\"t\",\"top\":0,\"left\":0,\"width\":10,\"height\":10,\"controls\":"       \
    "[" controls "]}]}"
// The geometry members shared by the test controls, 5 by 5 at position 1, 1 inside the 10 by 10
// panel. There is no comma at either end, so the text around it has to supply one.
#define TK6V_AT "\"top\":1,\"left\":1,\"width\":5,\"height\":5"

// The suite asks only for some reason, not for a particular one, so a new text should contain a
// single defect; with two, it could not show which one was caught. The boundary cases go just past
// what is allowed: 70000 exceeds the 65535 of a uint16, and index 1 is one past the end of a list
// with a single item. The switch with value 1 for both states is refused because its value could
// not tell them apart.
INSTANTIATE_TEST_SUITE_P(
    Texts, BadResources,
    ::testing::Values(
        BadResource{"not JSON", "{\"panels\":["}, BadResource{"no panels", "{\"panels\":[]}"},
        BadResource{"panels out of order",
                    "{\"panels\":[{\"name\":\"B\",\"top\":0,\"left\":0,\"width\":1,\"height\":1},"
                    "{\"name\":\"A\",\"top\":0,\"left\":0,\"width\":1,\"height\":1}]}"},
        BadResource{"unknown kind", TK6V_PANEL("{\"name\":\"X\",\"kind\":\"slider\"," TK6V_AT "}")},
        BadResource{"unknown key", TK6V_PANEL("{\"name\":\"X\",\"kind\":\"string\",\"colour\":1," TK6V_AT "}")},
        BadResource{"same name twice", TK6V_PANEL("{\"name\":\"X\",\"kind\":\"string\"," TK6V_AT "},"
                                                  "{\"name\":\"X\",\"kind\":\"string\"," TK6V_AT "}")},
        BadResource{
            "value beyond the limits",
            TK6V_PANEL("{\"name\":\"X\",\"kind\":\"numeric\",\"dataType\":\"uint16\",\"value\":70000," TK6V_AT "}")},
        BadResource{"text outside Windows-1251",
                    TK6V_PANEL("{\"name\":\"X\",\"kind\":\"string\",\"value\":\"\u2603\"," TK6V_AT "}")},
        BadResource{
            "ring index beyond the items",
            TK6V_PANEL(
                "{\"name\":\"X\",\"kind\":\"ring\",\"index\":1,\"items\":[{\"label\":\"a\",\"value\":1}]," TK6V_AT
                "}")},
        BadResource{"switch states alike",
                    TK6V_PANEL("{\"name\":\"X\",\"kind\":\"binarySwitch\",\"on\":{\"label\":\"a\",\"value\":1},"
                               "\"off\":{\"label\":\"b\",\"value\":1}," TK6V_AT "}")},
        BadResource{"callback not an identifier",
                    TK6V_PANEL("{\"name\":\"X\",\"kind\":\"commandButton\",\"callback\":\"a b\"," TK6V_AT "}")},
        BadResource{
            "ring item with an unknown key",
            TK6V_PANEL(
                "{\"name\":\"X\",\"kind\":\"ring\",\"items\":[{\"label\":\"a\",\"value\":1,\"tip\":\"b\"}]," TK6V_AT
                "}")},
        BadResource{
            "switch state with an unknown key",
            TK6V_PANEL("{\"name\":\"X\",\"kind\":\"binarySwitch\",\"on\":{\"label\":\"a\",\"value\":1,\"colour\":2},"
                       "\"off\":{\"label\":\"b\",\"value\":0}," TK6V_AT "}")},
        BadResource{
            "table column with an unknown key",
            TK6V_PANEL(
                "{\"name\":\"X\",\"kind\":\"table\",\"rows\":1,\"columns\":[{\"header\":\"a\",\"width\":3}]," TK6V_AT
                "}")}));

// A complete control object and the exact message it must produce.
struct KindKeyCase {
    const char* control;
    const char* error;
};

void PrintTo(const KindKeyCase& c, std::ostream* os) {
    *os << c.error;
}

class KindKeys : public UiTest, public ::testing::WithParamInterface<KindKeyCase> {};

// Compares the whole message, so its wording, and the panel and control names in it, are part of
// what is checked.
TEST_P(KindKeys, AKeyOfAnotherKindIsRefusedByName) {
    QString error;
    // The same frame as TK6V_PANEL, put together at run time because the control text comes from
    // the parameter and is not a literal.
    const QByteArray text = QByteArray("{\"panels\":[{\"name\":\"A\",\"title\":\"t\",\"top\":0,\"left\":0,\"width\":10,"
                                       "\"height\":10,\"controls\":[") +
                            GetParam().control + "]}]}";
    EXPECT_FALSE(uir::parse(text, &error));
    EXPECT_EQ(error.toStdString(), GetParam().error);
}

// The messages separate two situations. A key that some other kind of control uses, such as
// maxLength on a ring, is reported as not belonging to this kind. A key such as colour is reported
// as unknown, without naming the kind.
INSTANTIATE_TEST_SUITE_P(
    Kinds, KindKeys,
    ::testing::Values(KindKeyCase{"{\"name\":\"X\",\"kind\":\"ring\",\"maxLength\":3," TK6V_AT "}",
                                  "panel A, control X: key \"maxLength\" does not belong to a ring"},
                      KindKeyCase{"{\"name\":\"X\",\"kind\":\"numeric\",\"items\":[]," TK6V_AT "}",
                                  "panel A, control X: key \"items\" does not belong to a numeric"},
                      KindKeyCase{"{\"name\":\"X\",\"kind\":\"string\",\"text\":\"a\"," TK6V_AT "}",
                                  "panel A, control X: key \"text\" does not belong to a string"},
                      KindKeyCase{"{\"name\":\"X\",\"kind\":\"commandButton\",\"value\":1," TK6V_AT "}",
                                  "panel A, control X: key \"value\" does not belong to a commandButton"},
                      KindKeyCase{"{\"name\":\"X\",\"kind\":\"canvas\",\"art\":\"logo\"," TK6V_AT "}",
                                  "panel A, control X: key \"art\" does not belong to a canvas"},
                      KindKeyCase{"{\"name\":\"X\",\"kind\":\"textBox\",\"colour\":1," TK6V_AT "}",
                                  "panel A, control X: unknown key \"colour\""}));

} // namespace
} // namespace tk6v::ui::testing
