// Opening the chosen carrier and the slot holding the module: what the
// operator sees for each kind of carrier and failure.

#include "sim/bench/bench.h"
#include "tests/app/app_test_support.h"

#include <ostream>
#include <string>
#include <vector>

#include "app/si/instruments.h"
#include "app/si/select_dialog.h"
#include "app/t_tk6v/frame.h"
#include "app/t_tk6v/mezzanine.h"
#include "app/t_tk6v/state.h"
#include "app/t_tk6v/status_line.h"
#include "driver/vortk6v.h"
#include "platform/ui/operator.h"
#include "resources/t_tk6v.h"
#include "vortuna.h"

namespace {

namespace op = tk6v::ui::op;
using tk6v::apptest::kNoCarrierBench;
using tk6v::apptest::textColorOf;
using tk6v::apptest::textOf;
using tk6v::apptest::utf8;
using tk6v::ui::op::PopupScript;

// Takes the expected text from the driver itself, so the tests check which status is shown and not
// its wording. No session is needed for that.
std::string messageOf(ViStatus s) {
    char text[VORTK6V_TEXT_SIZE] = {};
    vortk6v_error_message(VI_NULL, s, text);
    return utf8(text);
}

// Keeps the order of appearance. Tests compare the whole list, so an extra popup fails them as
// surely as a missing one.
std::vector<std::string> textsOf(const PopupScript& s) {
    std::vector<std::string> out;
    for (const auto& shown : s.shown())
        out.push_back(utf8(shown.text));
    return out;
}

// A VXI carrier whose slots the bench file gives as slotsJson.
std::string carrierBench(const std::string& slotsJson) {
    // slotsJson must be a complete JSON object keyed by slot number, "{}" for an empty carrier.
    // The logical address 3 is the one the tests open as VXI0::3::INSTR.
    return R"({"crates": [{"devices": [{"slot": 5, "modelCode": "0x10D", "logicalAddress": 3,
               "carrier": {"name": "К.Б. №1", "slots": )" +
           slotsJson + "}}]}]}";
}

class Mezzanine : public tk6v::apptest::AppTest {
protected:
    // Starts the program and picks the first carrier in the dialog.
    void startPickingFirstCarrier(PopupScript& script) {
        // Handed over before startUp is called. The lambda asks for siDialog() only when it runs,
        // so it gets the panel and list of that moment.
        later([] { op::enterOnItem(siDialog().panel, siDialog().list, 0); });
        // A failed ASSERT returns from this helper only; the calling test carries on.
        ASSERT_EQ(startUp(0, nullptr), 0);
        static_cast<void>(script);
    }
};

// codes[i] belongs to slot i + 1. The name becomes part of the test's name, so it may hold only
// letters, digits and underscores.
struct SlotCase {
    const char* name;
    std::string slotsJson;
    std::vector<int> codes;
};

// An empty slot reads 0, the module 1, and another mezzanine its own type: with the module in slot
// 1 and type 7 in slot 3 the scan gives 1, 0, 7, 0.
const SlotCase kSlotCases[] = {
    {"ModulesInSlots2And4",
     R"({"2": {"module": {"eeprom": "calibrated"}}, "4": {"module": {"eeprom": "calibrated"}}})",
     {0, 1, 0, 1}},
    {"OtherMezzanineKeepsItsType", R"({"1": {"module": {"eeprom": "calibrated"}}, "3": {"type": 7}})", {1, 0, 7, 0}},
    {"EmptyCarrier", "{}", {0, 0, 0, 0}},
};

// Cases print as their names in test listings.
void PrintTo(const SlotCase& c, std::ostream* os) {
    *os << c.name;
}

class SlotScan : public Mezzanine, public testing::WithParamInterface<SlotCase> {};

// Calls the scan directly on a carrier session of its own, without starting the program, and so
// closes that session itself.
TEST_P(SlotScan, ReadsTheTypeOfEachSlot) {
    useBench(carrierBench(GetParam().slotsJson));
    ViSession carrier = VI_NULL;
    // VISA reports errors as negative and warnings as positive values, so anything from VI_SUCCESS
    // up counts as opened.
    ASSERT_GE(vortuna_init("VXI0::3::INSTR", 1, 1, &carrier), VI_SUCCESS);
    // No case expects -1, so a slot the scan skipped would show.
    int codes[4] = {-1, -1, -1, -1};
    EXPECT_EQ(defMezonin(carrier, codes), VI_SUCCESS);
    EXPECT_EQ(std::vector<int>(codes, codes + 4), GetParam().codes);
    vortuna_close(carrier);
}

INSTANTIATE_TEST_SUITE_P(Carriers, SlotScan, testing::ValuesIn(kSlotCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The query of slot 3 fails. Slots 1 and 2 already hold 0 and 1, while 3 and 4 keep the 9 they
// were given, so a caller must not use the codes past a failure.
TEST_F(Mezzanine, FailingSlotQueryStopsTheScanAndKeepsTheLaterCodes) {
    useBench(carrierBench(R"({"2": {"module": {"eeprom": "calibrated"}}, "4": {"module": {"eeprom": "calibrated"}}})"));
    bench().addFault({tk6v::sim::CarrierFunction::MTypeQ, VI_ERROR_IO, 0, "", 3});
    ViSession carrier = VI_NULL;
    ASSERT_GE(vortuna_init("VXI0::3::INSTR", 1, 1, &carrier), VI_SUCCESS);
    int codes[4] = {9, 9, 9, 9};
    EXPECT_EQ(defMezonin(carrier, codes), VI_ERROR_IO);
    EXPECT_EQ(std::vector<int>(codes, codes + 4), (std::vector<int>{0, 1, 9, 9}));
    vortuna_close(carrier);
}

// The base session and the module session are separate: a carrier holding only a foreign mezzanine
// keeps the first, while the second stays VI_NULL and the slot ring stays empty.
TEST_F(Mezzanine, CarrierWithoutTheModuleStaysOpenWithoutSession) {
    useBench(carrierBench(R"({"3": {"type": 7}})"));
    PopupScript script;
    // Prepared before start-up, because the popup appears while startUp is still running.
    script.acknowledge();
    startPickingFirstCarrier(script);

    EXPECT_EQ(textsOf(script), (std::vector<std::string>{"нет наших мезонинов на базе"}));
    EXPECT_NE(baseSession, VI_NULL);
    EXPECT_EQ(mezSession, VI_NULL);
    // Not a possible count, so the 0 below must come from the call.
    int items = -1;
    GetNumListItems(panels.mp, MP_MEZ_NUM, &items);
    EXPECT_EQ(items, 0);
}

// Unlike a carrier without the module, a failed opening leaves neither session set.
TEST_F(Mezzanine, CarrierThatCannotBeOpenedLeavesDemoMode) {
    useBench(carrierBench(R"({"2": {"module": {"eeprom": "calibrated"}}})"));
    bench().addFault({tk6v::sim::CarrierFunction::Init, VI_ERROR_RSRC_BUSY, 0, "", 0});
    PopupScript script;
    script.acknowledge();
    startPickingFirstCarrier(script);

    EXPECT_EQ(textsOf(script), (std::vector<std::string>{"          Ошибка инициализации.\nУстройство занято либо "
                                                         "не сконфигурировано\n          Менеджером Ресурсов."}));
    EXPECT_EQ(baseSession, VI_NULL);
    EXPECT_EQ(mezSession, VI_NULL);
}

// Start-up shows one popup and the press two more, so the texts that belong to the press are at
// index 1 and 2.
TEST_F(Mezzanine, SelectingInDemoModeReportsBothFailuresAndTheInvalidSession) {
    useBench(kNoCarrierBench);
    PopupScript script;
    script.acknowledge();
    ASSERT_EQ(startUp(0, nullptr), 0);
    // Added only after start-up has used the first answer; these two are for the press.
    script.acknowledge().acknowledge();

    ASSERT_TRUE(op::press(panels.mp, MP_MEZ_SELECT));

    const std::vector<std::string> texts = textsOf(script);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[1], "Ошибка инициализации");
    EXPECT_EQ(texts[2], "Ошибка инициализации. Проведите самоконтроль");
    // With no module open mezSession is VI_NULL, which is not a valid VISA session, hence this
    // status.
    EXPECT_EQ(textOf(panels.mp, MP_ERROR_MESSAGE), messageOf(VI_ERROR_INV_OBJECT));
    EXPECT_EQ(textColorOf(panels.mp, MP_ERROR_MESSAGE), static_cast<int>(kErrorColor));
    EXPECT_EQ(mezSession, VI_NULL);
}

// The popup points at the self-test; the reason a blank module's EEPROM was not
// loaded stands on the status line once the panel is filled, and a calibrated
// module's opening leaves the line empty.
struct OpeningCase {
    // Put into the bench JSON and also used as the test's name, so it must suit both.
    const char* eeprom;
    std::vector<std::string> popups;
    std::string statusLine;
};

void PrintTo(const OpeningCase& c, std::ostream* os) {
    *os << c.eeprom;
}

class Opening : public Mezzanine, public testing::WithParamInterface<OpeningCase> {};

// Both cases must end with an open session: a blank EEPROM is reported but does not keep the
// module from being used.
TEST_P(Opening, LeavesTheReasonOfABlankEepromOnTheStatusLine) {
    const OpeningCase& c = GetParam();
    useBench(carrierBench(R"({"2": {"module": {"eeprom": ")" + std::string(c.eeprom) + R"("}}})"));
    PopupScript script;
    // Prepared for both cases, though only the blank module shows a popup to use it.
    script.acknowledge();
    startPickingFirstCarrier(script);

    EXPECT_EQ(textsOf(script), c.popups);
    EXPECT_EQ(textOf(panels.mp, MP_ERROR_MESSAGE), c.statusLine);
    // The colour matters only when there is a text to show.
    if (!c.statusLine.empty()) {
        EXPECT_EQ(textColorOf(panels.mp, MP_ERROR_MESSAGE), static_cast<int>(kErrorColor));
    }
    EXPECT_NE(mezSession, VI_NULL);
}

INSTANTIATE_TEST_SUITE_P(Eeproms, Opening,
                         testing::Values(OpeningCase{"blank",
                                                     {"Ошибка инициализации. Проведите самоконтроль"},
                                                     "Коэффициенты в EEPROM не верны и не загружены"},
                                         OpeningCase{"calibrated", {}, ""}),
                         [](const auto& info) { return std::string(info.param.eeprom); });

// A new session number alone would not prove that the old one was released. Closing the old one
// again must fail as an invalid object, which shows that the program had closed it.
TEST_F(Mezzanine, SelectingTheOpenSlotAgainClosesAndReopensIt) {
    useDefaultBench();
    PopupScript script;
    startPickingFirstCarrier(script);
    const ViSession first = mezSession;
    ASSERT_NE(first, VI_NULL);

    ASSERT_TRUE(op::press(panels.mp, MP_MEZ_SELECT));

    EXPECT_TRUE(script.shown().empty());
    EXPECT_NE(mezSession, VI_NULL);
    EXPECT_NE(mezSession, first);
    EXPECT_EQ(viClose(first), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(textOf(panels.mp, MP_ERROR_MESSAGE), "");
}

TEST_F(Mezzanine, PickingTheOtherSlotOpensIt) {
    useDefaultBench();
    PopupScript script;
    startPickingFirstCarrier(script);

    // The index counts the ring's items from 0, not slots: item 1 is the second entry, and its
    // value is slot 4.
    ASSERT_TRUE(op::pick(panels.mp, MP_MEZ_NUM, 1));

    std::uint16_t slot = 0;
    GetCtrlVal(panels.mp, MP_MEZ_NUM, &slot);
    EXPECT_EQ(slot, 4);
    char title[MAX_TEXT_LEN + 1] = {};
    GetPanelAttribute(panels.mp, ATTR_TITLE, title);
    // The number after N is the picked slot, so the title must follow the ring.
    EXPECT_EQ(utf8(title), "ТК6В N 4 на К.Б. №0417 — симулированный стенд");
    EXPECT_NE(mezSession, VI_NULL);
}

// The session is already open when the query fails and it stays open, so a valid mezSession does
// not mean that the panel has been filled. S is read to show that the filling was not reached.
TEST_F(Mezzanine, FailingMemoryQueryStopsBeforeThePanelIsReset) {
    useDefaultBench();
    bench().addFault({tk6v::sim::CarrierFunction::MemQ, VI_ERROR_IO, 0, "", 0});
    PopupScript script;
    startPickingFirstCarrier(script);

    EXPECT_NE(mezSession, VI_NULL);
    EXPECT_EQ(textOf(panels.mp, MP_ERROR_MESSAGE), messageOf(VI_ERROR_IO));
    std::uint16_t vxiSlot = 0;
    GetCtrlVal(panels.mp, MP_S, &vxiSlot);
    EXPECT_EQ(vxiSlot, 1) << "S keeps its initial value";
}

} // namespace
