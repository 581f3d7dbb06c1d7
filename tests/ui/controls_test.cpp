// Setting and reading values, defaults, items, cells, lines and attributes
// from the program's side.

#include "tests/ui/ui_fixture.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace tk6v::literals;

namespace tk6v::ui::testing {
namespace {

// One call of SetCtrlVal on a freshly loaded panel. The value is a double for all controls and is
// cast to int where the control does not hold a double. When the call is refused, shown is the
// text of the value the control had before.
struct SetCase {
    int panel, control;
    double value;
    int result;
    const char* shown; // what the field shows afterwards
};

// Names the control and the value in a failure, since these cases have no name of their own.
void PrintTo(const SetCase& c, std::ostream* os) {
    *os << "panel " << c.panel << ", control " << c.control << " = " << c.value;
}

class NumericSet : public UiTest, public ::testing::WithParamInterface<SetCase> {};

TEST_P(NumericSet, TakesValuesInItsRangeAndRefusesOthers) {
    const auto& c = GetParam();
    const int panel = load(c.panel);
    int dataType = 0;
    GetCtrlAttribute(panel, c.control, ATTR_DATA_TYPE, &dataType);
    // The argument is passed in the type that fits the control, double or int. An int such as -1
    // or 65536 reaches a 16-bit control unshortened, so the control itself has to refuse it; cut
    // to 16 bits first, they would arrive as 65535 and 0.
    const int result = dataType == VAL_DOUBLE ? SetCtrlVal(panel, c.control, c.value)
                                              : SetCtrlVal(panel, c.control, static_cast<int>(c.value));
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(shown(panel, c.control), c.shown);
}

// Pairs on both sides of a limit: 65535 fits the unsigned MP_S and 65536 does not, -32768 fits the
// signed ST_RESULT and 32768 does not. After a refusal the field still shows its default, such as
// 1 or 200.E-6. NaN needs its own case because any ordered comparison with it is false, so a test
// for "below minimum or above maximum" alone would let it in.
INSTANTIATE_TEST_SUITE_P(
    Values, NumericSet,
    ::testing::Values(SetCase{MP, MP_S, 65535, 0, "65535"}, SetCase{MP, MP_S, 65536, UIEValueOutOfRange, "1"},
                      SetCase{MP, MP_K, -1, UIEValueOutOfRange, "1"}, SetCase{MP, MP_K, 0, 0, "0"},
                      SetCase{ST, ST_RESULT, -32768, 0, "-32768"},
                      SetCase{ST, ST_RESULT, 32768, UIEValueOutOfRange, "0"},
                      SetCase{CP, CP_NSUMSAMPLES, 0, UIEValueOutOfRange, "100"},
                      SetCase{CP, CP_NSUMSAMPLES, 1024, 0, "1024"}, SetCase{MP, MP_SAMPLE_P, 2.5e-05, 0, "25.E-6"},
                      SetCase{MP, MP_SAMPLE_P, 1.6, UIEValueOutOfRange, "200.E-6"},
                      SetCase{CP, CP_U, -5, 0, "-5.0000E+0"},
                      SetCase{CP, CP_U, std::numeric_limits<double>::quiet_NaN(), UIEValueOutOfRange, "0.0000E+0"},
                      SetCase{TP, TP_INPUT8_1, -0.5, UIEValueOutOfRange, "10.00"}));

// GetCtrlVal gets a bare pointer and no size, so the caller must supply a variable of the
// control's own type: uint16_t for MP_K, int16_t for ST_RESULT, double for CP_U.
TEST_F(UiTest, ValuesComeBackInTheControlsOwnDataType) {
    const int mp = load(MP), st = load(ST), cp = load(CP);
    ASSERT_EQ(SetCtrlVal(mp, MP_K, 0xFFFF), 0);
    // The bytes after the 16-bit value stay untouched.
    uint16_t k[2] = {0, 0xABCD};
    ASSERT_EQ(GetCtrlVal(mp, MP_K, k), 0);
    EXPECT_EQ(k[0], 0xFFFF);
    // A write of 32 bits would have run over this neighbour, which is why k has two elements.
    EXPECT_EQ(k[1], 0xABCD);
    ASSERT_EQ(SetCtrlVal(st, ST_RESULT, -7), 0);
    int16_t result = 0;
    GetCtrlVal(st, ST_RESULT, &result);
    EXPECT_EQ(result, -7);
    ASSERT_EQ(SetCtrlVal(cp, CP_U, 1.0e-3), 0);
    double u = 0;
    GetCtrlVal(cp, CP_U, &u);
    // Compared exactly: the number has to come back unrounded, whatever number of digits the field
    // shows.
    EXPECT_EQ(u, 1.0e-3);
}

// Lengths count bytes. In Windows-1251 each letter here, and the sign №, is one byte, while UTF-8
// would need two or three.
TEST_F(UiTest, StringsKeepWindows1251BytesAndAreCutToTheirLength) {
    const int pp = load(PP), mp = load(MP);
    ASSERT_EQ(SetCtrlVal(pp, PP_FILE_NAME, "Протокол №1.log"_cp1251), 0);
    char text[MAX_TEXT_LEN + 1];
    GetCtrlVal(pp, PP_FILE_NAME, text);
    EXPECT_STREQ(text, "Протокол №1.log"_cp1251);
    const std::string longName(300, 'x');
    // A text that is too long is no error: the call returns 0 and keeps the first 259 of the 300
    // bytes.
    ASSERT_EQ(SetCtrlVal(pp, PP_FILE_NAME, longName.c_str()), 0);
    GetCtrlVal(pp, PP_FILE_NAME, text);
    EXPECT_EQ(std::string(text), std::string(259, 'x'));
    int length = 0;
    GetCtrlAttribute(pp, PP_FILE_NAME, ATTR_STRING_TEXT_LENGTH, &length);
    EXPECT_EQ(length, 259);
    // The status line holds 255 bytes, so a 256-byte buffer always takes it.
    ASSERT_EQ(SetCtrlVal(mp, MP_ERROR_MESSAGE, longName.c_str()), 0);
    GetCtrlVal(mp, MP_ERROR_MESSAGE, text);
    EXPECT_EQ(std::strlen(text), 255u);
    // A null pointer is reported and not taken as the empty text.
    EXPECT_EQ(SetCtrlVal(mp, MP_ERROR_MESSAGE, static_cast<const char*>(nullptr)), UIEBadArgument);
}

// A ring has a value and an index, and the two are separate: SetCtrlVal looks for the item that
// carries the value, GetCtrlIndex tells its place, and the label is then read by that place.
TEST_F(UiTest, RingsShowTheItemOfAValueAndRefuseOthers) {
    const int pp = load(PP);
    ASSERT_EQ(SetCtrlVal(pp, PP_DIAP, 2), 0);
    int index = -1;
    char label[MAX_TEXT_LEN + 1];
    GetCtrlIndex(pp, PP_DIAP, &index);
    GetLabelFromIndex(pp, PP_DIAP, index, label);
    EXPECT_STREQ(label, "до 1B"_cp1251);
    // No item carries 7, so the call fails with "item not found" and not "out of range", and the
    // ring stays at 2, as the read below confirms.
    EXPECT_EQ(SetCtrlVal(pp, PP_DIAP, 7), UIEItemNotFound);
    uint16_t code = 0;
    GetCtrlVal(pp, PP_DIAP, &code);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(SetCtrlIndex(pp, PP_DIAP, 3), UIEIndexOutOfRange);
    // An index of -1 appends in InsertListItem but has no such meaning when a label is read.
    EXPECT_EQ(GetLabelFromIndex(pp, PP_DIAP, -1, label), UIEIndexOutOfRange);
}

TEST_F(UiTest, ARingFilledAtRunTimeListsItsItemsInOrder) {
    const int mp = load(MP);
    uint16_t slot = 0;
    // A ring without items has no value to give, so reading it is an error here and again after
    // ClearListCtrl.
    EXPECT_EQ(GetCtrlVal(mp, MP_MEZ_NUM, &slot), UIEItemNotFound);
    // Index -1 appends, and the call returns the index of the new item, here 0 and then 1.
    // Negative results are therefore left for errors, and the first item becomes the shown one.
    ASSERT_EQ(InsertListItem(mp, MP_MEZ_NUM, -1, "2", 2), 0);
    ASSERT_EQ(InsertListItem(mp, MP_MEZ_NUM, -1, "4", 4), 1);
    int count = 0, index = -1;
    GetNumListItems(mp, MP_MEZ_NUM, &count);
    EXPECT_EQ(count, 2);
    GetCtrlVal(mp, MP_MEZ_NUM, &slot);
    EXPECT_EQ(slot, 2);
    // Inserting before the shown item keeps that item shown.
    ASSERT_EQ(InsertListItem(mp, MP_MEZ_NUM, 0, "1", 1), 0);
    // The item with value 2 has moved from index 0 to 1. Had the ring kept its index, it would now
    // give 1.
    GetCtrlVal(mp, MP_MEZ_NUM, &slot);
    EXPECT_EQ(slot, 2);
    EXPECT_EQ(InsertListItem(mp, MP_MEZ_NUM, 9, "9", 9), UIEIndexOutOfRange);
    // The ring's values are 16 bits wide. Without the check 70000 would be stored as 70000 - 65536
    // = 4464.
    EXPECT_EQ(InsertListItem(mp, MP_MEZ_NUM, -1, "x", 70000), UIEValueOutOfRange);
    ASSERT_EQ(ClearListCtrl(mp, MP_MEZ_NUM), 0);
    GetNumListItems(mp, MP_MEZ_NUM, &count);
    GetCtrlIndex(mp, MP_MEZ_NUM, &index);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(GetCtrlVal(mp, MP_MEZ_NUM, &slot), UIEItemNotFound);
}

TEST_F(UiTest, SwitchesTakeOnlyTheirTwoValues) {
    const int cp = load(CP);
    ASSERT_EQ(SetCtrlVal(cp, CP_RELE_SWITCH, 1), 0);
    uint16_t state = 0;
    GetCtrlVal(cp, CP_RELE_SWITCH, &state);
    EXPECT_EQ(state, 1);
    // A switch reports a foreign value just as a ring does, and keeps its state.
    EXPECT_EQ(SetCtrlVal(cp, CP_RELE_SWITCH, 2), UIEItemNotFound);
    GetCtrlVal(cp, CP_RELE_SWITCH, &state);
    EXPECT_EQ(state, 1);
}

TEST_F(UiTest, TableCellsHoldTheirColumnsDataType) {
    const int cp = load(CP), p2 = load(P2);
    const float gain = 1.0000612f;
    // A float widens to double and narrows back without loss, so the exact comparison below holds
    // if the cell keeps the full float and not the digits it shows. The column of CP_TABLE gives
    // back a float, that of P2_TABLE an int, and the buffer has to match.
    ASSERT_EQ(SetTableCellVal(cp, CP_TABLE, MakePoint(4, 6), static_cast<double>(gain)), 0);
    float back = 0;
    ASSERT_EQ(GetTableCellVal(cp, CP_TABLE, MakePoint(4, 6), &back), 0);
    EXPECT_EQ(back, gain);
    ASSERT_EQ(SetTableCellVal(p2, P2_TABLE, MakePoint(2, 3), 300), 0);
    int r = 0;
    GetTableCellVal(p2, P2_TABLE, MakePoint(2, 3), &r);
    EXPECT_EQ(r, 300);
    // The cell shows its new value; its neighbours keep theirs.
    const auto* shown = static_cast<QTableWidget*>(op::widgetOf(p2, P2_TABLE));
    // Points count from 1 with x as the column and y as the row, while Qt's item takes the row
    // first and counts from 0. So MakePoint(2, 3) is item(2, 1).
    EXPECT_EQ(shown->item(2, 1)->text(), "300");
    EXPECT_EQ(shown->item(1, 1)->text(), shown->item(3, 1)->text());
    EXPECT_NE(shown->item(1, 1)->text(), "300");
    // One step outside on each side: column 0, column 5, row 0 and row 7. With (4, 6) accepted
    // above, the table has columns 1 to 4 and rows 1 to 6.
    for (const Point cell : {MakePoint(0, 1), MakePoint(5, 1), MakePoint(1, 0), MakePoint(1, 7)})
        EXPECT_EQ(GetTableCellVal(cp, CP_TABLE, cell, &back), UIEIndexOutOfRange) << cell.x << "," << cell.y;
    EXPECT_EQ(SetTableCellVal(cp, CP_U, MakePoint(1, 1), 1.0), UIEWrongControlKind);
    EXPECT_EQ(SetActiveTableCell(cp, CP_TABLE, MakePoint(3, 5)), 0);
    Point active{};
    GetActiveTableCell(cp, CP_TABLE, &active);
    EXPECT_EQ(active.x, 3);
    EXPECT_EQ(active.y, 5);
    EXPECT_EQ(SetCtrlAttribute(cp, CP_TABLE, ATTR_FIRST_VISIBLE_ROW, 4), 0);
    EXPECT_EQ(SetCtrlAttribute(cp, CP_TABLE, ATTR_FIRST_VISIBLE_ROW, 7), UIEIndexOutOfRange);
}

TEST_F(UiTest, TextBoxesKeepLinesAndEmptyLines) {
    const int chlp = load(CHLP);
    int lines = -1;
    ASSERT_EQ(InsertTextBoxLine(chlp, CHLP_LOG, -1, "abc"), 0);
    ASSERT_EQ(InsertTextBoxLine(chlp, CHLP_LOG, -1, ""), 0);
    // The line break inside the text splits it, so three insertions give four lines.
    ASSERT_EQ(InsertTextBoxLine(chlp, CHLP_LOG, -1, "Канал 1\nКанал 2"_cp1251), 0);
    GetNumTextBoxLines(chlp, CHLP_LOG, &lines);
    EXPECT_EQ(lines, 4);
    char line[64];
    const char* expected[] = {"abc", "", "Канал 1"_cp1251, "Канал 2"_cp1251};
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(GetTextBoxLine(chlp, CHLP_LOG, i, line, sizeof line), 0);
        EXPECT_STREQ(line, expected[i]);
    }
    // Inserting at 0 pushes the others down. The box now has five lines with indices 0 to 4, which
    // makes 5 the first index that is refused below.
    ASSERT_EQ(InsertTextBoxLine(chlp, CHLP_LOG, 0, "first"), 0);
    GetTextBoxLine(chlp, CHLP_LOG, 0, line, sizeof line);
    EXPECT_STREQ(line, "first");
    GetTextBoxLine(chlp, CHLP_LOG, 1, line, sizeof line);
    EXPECT_STREQ(line, "abc");
    EXPECT_EQ(GetTextBoxLine(chlp, CHLP_LOG, 5, line, sizeof line), UIEIndexOutOfRange);
    EXPECT_EQ(InsertTextBoxLine(chlp, CHLP_LOG, 7, "x"), UIEIndexOutOfRange);
    char small[3];
    // "first" needs six bytes with its terminating zero. A buffer that is too small is an error
    // here, whereas SetCtrlVal cuts a long string without complaint.
    EXPECT_EQ(GetTextBoxLine(chlp, CHLP_LOG, 0, small, sizeof small), UIEBadText);
    // Resetting to the empty text leaves no line at all, while inserting the empty text adds one.
    ASSERT_EQ(ResetTextBox(chlp, CHLP_LOG, ""), 0);
    GetNumTextBoxLines(chlp, CHLP_LOG, &lines);
    EXPECT_EQ(lines, 0);
    // A first empty line is a line too.
    ASSERT_EQ(InsertTextBoxLine(chlp, CHLP_LOG, -1, ""), 0);
    GetNumTextBoxLines(chlp, CHLP_LOG, &lines);
    EXPECT_EQ(lines, 1);
}

TEST_F(UiTest, ATextBoxScrollsToTheLineAsked) {
    const int chlp = load(CHLP);
    DisplayPanel(chlp);
    for (int i = 0; i < 200; ++i)
        InsertTextBoxLine(chlp, CHLP_LOG, -1, std::to_string(i).c_str());
    int visible = 0, total = 0, first = -1;
    GetCtrlAttribute(chlp, CHLP_LOG, ATTR_VISIBLE_LINES, &visible);
    GetCtrlAttribute(chlp, CHLP_LOG, ATTR_TOTAL_LINES, &total);
    // The number of visible lines depends on font and height, so only bounds are tested. They make
    // sure that the box overflows, as otherwise there would be nothing to scroll.
    EXPECT_GT(visible, 5);
    EXPECT_LT(visible, 200);
    EXPECT_EQ(total, 200);
    // The last position at which the box is still full: with 20 visible lines it would be 180,
    // showing 180 to 199.
    ASSERT_EQ(SetCtrlAttribute(chlp, CHLP_LOG, ATTR_FIRST_VISIBLE_LINE, total - visible), 0);
    GetCtrlAttribute(chlp, CHLP_LOG, ATTR_FIRST_VISIBLE_LINE, &first);
    EXPECT_EQ(first, total - visible);
}

// The lines of a text box, in Windows-1251.
std::vector<std::string> boxLines(int panel, int control) {
    int count = 0;
    GetNumTextBoxLines(panel, control, &count);
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        // Zeroed, so that a failed read adds an empty line and not stray bytes. The check is an
        // EXPECT because ASSERT returns without a value, which a function with a result does not
        // allow.
        char line[256] = {};
        EXPECT_EQ(GetTextBoxLine(panel, control, i, line, sizeof line), 0);
        lines.emplace_back(line);
    }
    return lines;
}

// SetCtrlVal joins its text to the last line, where InsertTextBoxLine with -1 starts a new one.
// "ab" and "c\nd" give "abc" and "d"; the insertion then adds "e", "f" and "g", as "\r\n" counts
// as one break and a lone "\r" as one too. Setting the empty text adds no line.
TEST_F(UiTest, SettingATextBoxContinuesItsLastLine) {
    const int chlp = load(CHLP);
    ASSERT_EQ(SetCtrlVal(chlp, CHLP_LOG, ""), 0);
    EXPECT_TRUE(boxLines(chlp, CHLP_LOG).empty());
    ASSERT_EQ(SetCtrlVal(chlp, CHLP_LOG, "ab"), 0);
    ASSERT_EQ(SetCtrlVal(chlp, CHLP_LOG, "c\nd"), 0);
    ASSERT_EQ(InsertTextBoxLine(chlp, CHLP_LOG, -1, "e\r\nf\rg"), 0);
    EXPECT_EQ(boxLines(chlp, CHLP_LOG), (std::vector<std::string>{"abc", "d", "e", "f", "g"}));
    int total = 0;
    GetCtrlAttribute(chlp, CHLP_LOG, ATTR_TOTAL_LINES, &total);
    EXPECT_EQ(total, 5);
}

TEST_F(UiTest, ATextBoxShowingItsEndKeepsShowingItWhenResized) {
    const int chlp = load(CHLP);
    DisplayPanel(chlp);
    for (int i = 0; i < 300; ++i)
        InsertTextBoxLine(chlp, CHLP_LOG, -1, std::to_string(i).c_str());
    int visible = 0, first = -1;
    GetCtrlAttribute(chlp, CHLP_LOG, ATTR_VISIBLE_LINES, &visible);
    SetCtrlAttribute(chlp, CHLP_LOG, ATTR_FIRST_VISIBLE_LINE, 300 - visible);
    SetCtrlAttribute(chlp, CHLP_LOG, ATTR_HEIGHT, 200);
    // Another height means another number of visible lines, so it has to be read again before the
    // expected position is worked out. If 30 lines shrank to 10, the first line would have to move
    // from 270 to 290.
    GetCtrlAttribute(chlp, CHLP_LOG, ATTR_VISIBLE_LINES, &visible);
    GetCtrlAttribute(chlp, CHLP_LOG, ATTR_FIRST_VISIBLE_LINE, &first);
    EXPECT_EQ(first, 300 - visible);
    // Scrolled elsewhere, it stays where it was.
    SetCtrlAttribute(chlp, CHLP_LOG, ATTR_FIRST_VISIBLE_LINE, 10);
    SetCtrlAttribute(chlp, CHLP_LOG, ATTR_HEIGHT, 300);
    GetCtrlAttribute(chlp, CHLP_LOG, ATTR_FIRST_VISIBLE_LINE, &first);
    EXPECT_EQ(first, 10);
}

// Lines written while the program does not wait for the operator: the scroll
// bar appears as soon as the lines overflow the box, and at once disappears
// when the box is emptied, with the queue of posted events never drained.
TEST_F(UiTest, ATextBoxShowsItsScrollBarWithoutWaiting) {
    const int chlp = load(CHLP);
    DisplayPanel(chlp);
    ProcessDrawEvents();
    auto* box = static_cast<QAbstractScrollArea*>(op::widgetOf(chlp, CHLP_LOG));
    // isVisibleTo asks whether the bar would show if the box did, so the answer does not depend on
    // whether the windows around the box are on the screen.
    EXPECT_FALSE(box->verticalScrollBar()->isVisibleTo(box));
    for (int i = 0; i < 200; ++i)
        InsertTextBoxLine(chlp, CHLP_LOG, -1, "строка"_cp1251);
    ProcessDrawEvents();
    EXPECT_TRUE(box->verticalScrollBar()->isVisibleTo(box));
    ResetTextBox(chlp, CHLP_LOG, "");
    ProcessDrawEvents();
    EXPECT_FALSE(box->verticalScrollBar()->isVisibleTo(box));
}

TEST_F(UiTest, TheOperatorCopiesTheLinesOfATextBox) {
    const int chlp = load(CHLP);
    DisplayPanel(chlp);
    InsertTextBoxLine(chlp, CHLP_LOG, -1, "Канал 1"_cp1251);
    InsertTextBoxLine(chlp, CHLP_LOG, -1, "Норма"_cp1251);
    QWidget* box = op::widgetOf(chlp, CHLP_LOG);
    // Emptied first, so that text left by another test or program cannot satisfy the comparison.
    QApplication::clipboard()->clear();
    // A scroll area gets its mouse events through the viewport, while the keys go to the box
    // itself. The point lies near the top, on the first line, and the click selects that line for
    // copying.
    QTest::mouseClick(static_cast<QAbstractScrollArea*>(box)->viewport(), Qt::LeftButton, {}, QPoint(10, 3));
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Канал 1"));
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    // Lines are joined by a line break with none after the last. The clipboard holds Unicode, so
    // the comparison uses QString literals and not Windows-1251 bytes.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Канал 1\nНорма"));
}

TEST_F(UiTest, RestoringTheMainPanelsDefaultsEmptiesTheStatusLine) {
    const int mp = load(MP);
    SetCtrlVal(mp, MP_ERROR_MESSAGE, "Ошибка"_cp1251);
    SetCtrlAttribute(mp, MP_ERROR_MESSAGE, ATTR_TEXT_COLOR, VAL_RED);
    // These values differ from the defaults 1, 1 and 0.0002, and the ring is set to its second
    // item. DefaultPanel must change them all, or the checks below fail.
    SetCtrlVal(mp, MP_S, 5);
    SetCtrlVal(mp, MP_K, 6);
    SetCtrlVal(mp, MP_SAMPLE_P, 2.5e-05);
    InsertListItem(mp, MP_MEZ_NUM, -1, "2", 2);
    InsertListItem(mp, MP_MEZ_NUM, -1, "4", 4);
    SetCtrlVal(mp, MP_MEZ_NUM, 4);
    ASSERT_EQ(DefaultPanel(mp), 0);
    char text[MAX_TEXT_LEN + 1];
    uint16_t s = 0, k = 0, slot = 0;
    double period = 0;
    int colour = 0, count = 0;
    GetCtrlVal(mp, MP_ERROR_MESSAGE, text);
    GetCtrlVal(mp, MP_S, &s);
    GetCtrlVal(mp, MP_K, &k);
    GetCtrlVal(mp, MP_SAMPLE_P, &period);
    GetCtrlVal(mp, MP_MEZ_NUM, &slot);
    GetNumListItems(mp, MP_MEZ_NUM, &count);
    GetCtrlAttribute(mp, MP_ERROR_MESSAGE, ATTR_TEXT_COLOR, &colour);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(s, 1);
    EXPECT_EQ(k, 1);
    EXPECT_EQ(period, 0.0002);
    // Items and colours are not values: they stay; the ring shows its first item.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(slot, 2);
    EXPECT_EQ(colour, VAL_RED);
}

TEST_F(UiTest, RestoringOneControlLeavesTheOthers) {
    const int mp = load(MP), tp = load(TP), chlp = load(CHLP);
    SetCtrlVal(mp, MP_ERROR_MESSAGE, "x");
    SetCtrlVal(mp, MP_S, 5);
    // Only the status line is restored: MP_S keeps its 5, whereas DefaultPanel would set it back
    // to 1.
    ASSERT_EQ(DefaultCtrl(mp, MP_ERROR_MESSAGE), 0);
    char text[MAX_TEXT_LEN + 1];
    uint16_t s = 0;
    GetCtrlVal(mp, MP_ERROR_MESSAGE, text);
    GetCtrlVal(mp, MP_S, &s);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(s, 5);
    // Defaults restore values, not visibility.
    SetCtrlAttribute(tp, TP_INPUT8_1, ATTR_VISIBLE, 1);
    SetCtrlVal(tp, TP_INPUT8_1, 3.0);
    DefaultPanel(tp);
    int visible = 0;
    double t = 0;
    GetCtrlAttribute(tp, TP_INPUT8_1, ATTR_VISIBLE, &visible);
    GetCtrlVal(tp, TP_INPUT8_1, &t);
    EXPECT_EQ(visible, 1);
    EXPECT_EQ(t, 10);
    InsertTextBoxLine(chlp, CHLP_LOG, -1, "abc");
    // The default of a text box is to have no lines. The count starts at -1, so a getter that
    // wrote nothing would not pass for an empty box.
    DefaultCtrl(chlp, CHLP_LOG);
    int lines = -1;
    GetNumTextBoxLines(chlp, CHLP_LOG, &lines);
    EXPECT_EQ(lines, 0);
}

TEST_F(UiTest, AttributesChangeWhatTheControlShows) {
    const int mp = load(MP), tp = load(TP);
    int value = 0;
    ASSERT_EQ(SetCtrlAttribute(mp, MP_ERROR_MESSAGE, ATTR_TEXT_COLOR, VAL_YELLOW), 0);
    GetCtrlAttribute(mp, MP_ERROR_MESSAGE, ATTR_TEXT_COLOR, &value);
    EXPECT_EQ(value, VAL_YELLOW);
    // The attribute read back could be a stored number alone; the palette shows that the colour
    // reached the widget.
    EXPECT_EQ(op::widgetOf(mp, MP_ERROR_MESSAGE)->palette().color(QPalette::Text), QColor(0xFF, 0xFF, 0x00));
    // One above 0xFFFFFF, the largest colour of three bytes.
    EXPECT_EQ(SetCtrlAttribute(mp, MP_ERROR_MESSAGE, ATTR_TEXT_COLOR, 0x1000000), UIEBadAttributeValue);
    ASSERT_EQ(SetCtrlAttribute(tp, TP_INPUT8_2, ATTR_VISIBLE, 1), 0);
    // isHidden tells the widget's own state, while isVisible would also need its parents to be on
    // the screen.
    EXPECT_FALSE(op::widgetOf(tp, TP_INPUT8_2)->isHidden());
    ASSERT_EQ(SetCtrlAttribute(mp, MP_SELFTEST, ATTR_DIMMED, 1), 0);
    GetCtrlAttribute(mp, MP_SELFTEST, ATTR_DIMMED, &value);
    EXPECT_EQ(value, 1);
    EXPECT_FALSE(op::widgetOf(mp, MP_SELFTEST)->isEnabled());
    ASSERT_EQ(SetPanelAttribute(mp, ATTR_TITLE, "ТК6В N 2 на К.Б."_cp1251), 0);
    char title[MAX_TEXT_LEN + 1];
    GetPanelAttribute(mp, ATTR_TITLE, title);
    EXPECT_STREQ(title, "ТК6В N 2 на К.Б."_cp1251);
    // The title goes in as Windows-1251 bytes and comes back so, but Qt's window must hold it as
    // Unicode.
    EXPECT_EQ(op::windowOf(mp)->windowTitle(), QStringLiteral("ТК6В N 2 на К.Б."));
    ASSERT_EQ(SetCtrlAttribute(mp, MP_MP_EXIT, ATTR_LABEL_TEXT, "Выход"_cp1251), 0);
    EXPECT_EQ(shown(mp, MP_MP_EXIT), "Выход"_cp1251);
    EXPECT_EQ(SetCtrlAttribute(mp, MP_S, ATTR_MAX_ENTRY_LENGTH, 5), UIEBadAttribute);
    // An unknown attribute number gets the same error as a known one that does not belong to the
    // control, so a caller cannot tell the two apart.
    EXPECT_EQ(SetCtrlAttribute(mp, MP_S, 9999, 1), UIEBadAttribute);
    EXPECT_EQ(GetCtrlAttribute(mp, MP_S, ATTR_FIRST_VISIBLE_LINE, &value), UIEBadAttribute);
}

// Each attribute belongs to some control kinds, to panels, or both, and some
// are read-only: anything else is refused, whichever way it is asked.
TEST_F(UiTest, AnAttributeIsCarriedOnlyWhereItBelongs) {
    const int mp = load(MP), cp = load(CP), chlp = load(CHLP);
    int value = 0;
    double number = 0;
    char text[MAX_TEXT_LEN + 1] = {};
    // The calls run while the array is being filled, in the order listed, and the loop afterwards
    // merely compares. A wrong result is reported with its description and does not stop the
    // remaining cases.
    struct Call {
        const char* what;
        int result, expected;
    } calls[] = {
        {"minimum of a numeric", GetCtrlAttribute(mp, MP_S, ATTR_MIN_VALUE, &number), 0},
        {"minimum of a ring", GetCtrlAttribute(cp, CP_DIAP, ATTR_MIN_VALUE, &number), UIEBadAttribute},
        {"set the minimum of a ring", SetCtrlAttribute(cp, CP_DIAP, ATTR_MIN_VALUE, 1.0), UIEBadAttribute},
        {"button colour of a button", SetCtrlAttribute(mp, MP_ABOUT, ATTR_CMD_BUTTON_COLOR, VAL_RED), 0},
        {"button colour of a numeric", SetCtrlAttribute(mp, MP_S, ATTR_CMD_BUTTON_COLOR, VAL_RED), UIEBadAttribute},
        {"rows of a table", GetCtrlAttribute(cp, CP_TABLE, ATTR_NUM_ROWS, &value), 0},
        {"set the rows of a table", SetCtrlAttribute(cp, CP_TABLE, ATTR_NUM_ROWS, 3), UIEBadAttribute},
        {"lines of a text box", GetCtrlAttribute(chlp, CHLP_LOG, ATTR_TOTAL_LINES, &value), 0},
        {"lines of a table", GetCtrlAttribute(cp, CP_TABLE, ATTR_TOTAL_LINES, &value), UIEBadAttribute},
        {"set a control's kind", SetCtrlAttribute(mp, MP_S, ATTR_CTRL_STYLE, CTRL_STRING), UIEBadAttribute},
        {"set a callback name", SetCtrlAttribute(mp, MP_ABOUT, ATTR_CALLBACK_NAME, "x"), UIEBadAttribute},
        {"callback name of a control", GetCtrlAttribute(mp, MP_ABOUT, ATTR_CALLBACK_NAME, text), 0},
        {"title of a control", GetCtrlAttribute(mp, MP_S, ATTR_TITLE, text), UIEBadAttribute},
        {"dimmed panel", SetPanelAttribute(mp, ATTR_DIMMED, 1), UIEBadAttribute},
        {"panel's callback name", GetPanelAttribute(mp, ATTR_CALLBACK_NAME, text), 0},
        {"set a panel's callback name", SetPanelAttribute(mp, ATTR_CALLBACK_NAME, "x"), UIEBadAttribute},
        {"text length of a panel", GetPanelAttribute(mp, ATTR_STRING_TEXT_LENGTH, &value), UIEBadAttribute},
    };
    for (const auto& c : calls)
        EXPECT_EQ(c.result, c.expected) << c.what;
}

TEST_F(UiTest, BadHandlesAndIdsAreReportedByEveryCall) {
    const int mp = load(MP);
    // The handle is kept after its panel is discarded. No panel is loaded after that, so it stays
    // a handle of nothing for all calls below.
    const int gone = load(ST);
    ASSERT_EQ(DiscardPanel(gone), 0);
    uint16_t v = 0;
    char text[MAX_TEXT_LEN + 1];
    // "DiscardPanel twice" is the second time because the first call is the assertion above. The
    // remaining rows use a live panel or none, so that the unknown id, the wrong kind of control
    // or the missing buffer is what gets reported.
    struct Call {
        const char* what;
        int result, expected;
    } calls[] = {
        {"SetCtrlVal on a discarded panel", SetCtrlVal(gone, ST_RESULT, 1), UIEBadPanelHandle},
        {"GetCtrlVal of an unknown id", GetCtrlVal(mp, 99, &v), UIEBadControlId},
        {"DisplayPanel of a discarded panel", DisplayPanel(gone), UIEBadPanelHandle},
        {"DiscardPanel twice", DiscardPanel(gone), UIEBadPanelHandle},
        {"GetCtrlVal of a button", GetCtrlVal(mp, MP_ABOUT, text), UIEWrongControlKind},
        {"GetCtrlVal without a buffer", GetCtrlVal(mp, MP_S, nullptr), UIEBadArgument},
        {"ClearListCtrl of a numeric", ClearListCtrl(mp, MP_S), UIEWrongControlKind},
        {"InsertTextBoxLine into a string", InsertTextBoxLine(mp, MP_ERROR_MESSAGE, -1, "x"), UIEWrongControlKind},
        {"RemovePopup with none up", RemovePopup(0), UIEPopupNotInstalled},
        {"SetPanelAttribute unknown", SetPanelAttribute(mp, ATTR_FORMAT, 1), UIEBadAttribute},
    };
    for (const auto& c : calls)
        EXPECT_EQ(c.result, c.expected) << c.what;
}

} // namespace
} // namespace tk6v::ui::testing
