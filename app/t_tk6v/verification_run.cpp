// writeProt: the start of every run, the checks that the operator measures
// with external instruments (insulation, supply power), the self-test check,
// and the two ways a run ends. The sampling-period check is in
// verification_period.cpp.

#include "app/t_tk6v/verification_run.h"

#include <cstddef>
#include <cstring>
#include <string>

#include "app/chklog/chklog.h"
#include "app/t_tk6v/measurement_panel.h"
#include "app/t_tk6v/state.h"
#include "app/t_tk6v/status_line.h"
#include "app/t_tk6v/verification_panel.h"
#include "driver/vortk6v.h"
#include "platform/text/cp1251.h"
#include "platform/ui/ui.h"
#include "records/records.h"
#include "resources/t_tk6v.h"

using namespace tk6v::literals;

namespace {

// Four channels give 4 * 3 / 2 = 6 pairs, one table row each.
constexpr int kChannelPairs = 6;
constexpr int kP2ValueColumn = 2;
constexpr int kVpPairColumn = 1;
constexpr int kVpValueColumn = 3;

constexpr ViInt16 kAllChannels = 0;
constexpr ViInt16 kRange10V = VORTK6V_RANGE_10V;
constexpr ViInt16 kInputLines = 1;
constexpr ViInt16 kRelayOpen = 0;
constexpr ViInt32 kCycleLength = 1000;
constexpr double kAmperesPerMilliampere = 0.001;

constexpr const char* kStrengthHeading = "\nПроверка электрической прочности и сопротивления изоляции\n"_cp1251;
constexpr const char* kFromCrateHeading =
    "гальванической развязки измерительных частей канала от корпуса крейта.\n"_cp1251;
constexpr const char* kFromCrateLine = "Канал %d сопротивление изоляции не менее %d мОм U испыт. 200 В\n"_cp1251;
constexpr const char* kBetweenInputsHeading =
    "гальванической развязки входных линий в выключенном состоянии.\n\n"_cp1251;
constexpr const char* kBetweenInputsLine =
    "между каналами %s сопротивление изоляции не менее %d мОм  U испыт. 150 В\n"_cp1251;
constexpr const char* kMainHeading = "\nПроверка основных технических характеристик.\n"_cp1251;
constexpr const char* kNoSession = "Сеанс не открыт"_cp1251;
constexpr const char* kSupplyHeading =
    "\nПроверка токов, потребляемых по цепям питания\nи суммарной потребляемой мощности.\n"_cp1251;
constexpr const char* kSupply5Line = "Iп(5В)=%g А, Uп(5В)=%g B\n"_cp1251;
constexpr const char* kSupply12Line = "Iп(12В)=%g А, Uп(12В)=%g B\n"_cp1251;
constexpr const char* kPowerLine = "Pсум=%g Вт\n"_cp1251;

// Every formatted line fits the protocol's message buffer: the longest is a
// channel pair as long as a table cell holds, the self-test text is cut to its
// own buffer.
constexpr std::size_t kIntDigits = 11;
// The bound is generous, as the length of the format still counts its own %s and %d. Eleven
// characters hold the longest 32-bit number, -2147483648.
static_assert(std::char_traits<char>::length(kBetweenInputsLine) + MAX_TEXT_LEN + kIntDigits < kChlpMessageSize);
static_assert(VORTK6V_TEXT_SIZE < kChlpMessageSize);

// A panel whose attribute cannot be read counts as hidden, so the loop in operatorConfirms ends
// instead of waiting forever.
bool isShown(int panel) {
    int visible = 0;
    return GetPanelAttribute(panel, ATTR_VISIBLE, &visible) >= 0 && visible != 0;
}

// logFileName doubles as the mark that the protocol is set up: while it is not empty, later runs
// skip the setup and keep writing to the same log slot.
void openProtocolIfClosed() {
    if (logFileName[0] != '\0')
        return;
    char fileName[MAX_TEXT_LEN + 1] = {};
    GetCtrlVal(panels.tp, TP_FILE_NAME, fileName);
    std::strncpy(logFileName, fileName, kLogFileNameSize - 1);
    // strncpy writes no terminator when the name fills the whole count, so the last byte is set by
    // hand.
    logFileName[kLogFileNameSize - 1] = '\0';
    SetupChlp(kUirFile, kLogSlot, protTitle, kChannels, logFileName);
}

// The value starts at 0, so a cell whose read stores nothing is treated like an empty one, and the
// checks write no protocol line for it.
int cellInt(int panel, int control, int column, int row) {
    int value = 0;
    GetTableCellVal(panel, control, MakePoint(column, row), &value);
    return value;
}

double numberOf(int panel, int control) {
    double value = 0.0;
    GetCtrlVal(panel, control, &value);
    return value;
}

// Puts the module to work, as it runs while the operator measures its supply.
bool startCyclicAcquisition() {
    // The chain stops at the first call that fails, leaving its message on the status line. The
    // start comes last, once range, trigger, period, mode and interrupt mask have been accepted.
    return driverOk(vortk6v_diap(mezSession, kAllChannels, kRange10V)) &&
           driverOk(vortk6v_input_trigger_s(mezSession, kInputLines)) &&
           driverOk(vortk6v_sample_period(mezSession, kCheckSamplePeriod, kCheckSumCount)) &&
           driverOk(vortk6v_mode_cycle(mezSession, kCycleLength)) &&
           driverOk(vortk6v_mask_interrupt(mezSession, 0, nullptr, 0)) && driverOk(vortk6v_start(mezSession));
}

} // namespace

// The popup's buttons are served inside this loop: ProcessSystemEvents lets vpOk or CancelVP run,
// either one removes the popup, and the loop then ends. The caller's check stays suspended on the
// stack meanwhile.
bool operatorConfirms(int popup) {
    InstallPopup(popup);
    while (isShown(popup))
        ProcessSystemEvents();
    if (vpConfirmed == 0)
        return false;
    // Left set, the flag would make the next cancelled popup count as confirmed.
    vpConfirmed = 0;
    return true;
}

bool driverOk(ViStatus status) {
    return checkErr(status) >= VI_SUCCESS;
}

int endRun(int result) {
    DefaultCtrl(panels.mp, MP_SAMPLE_P);
    return result;
}

// The return value is kCheckNotDone whatever the relay call gives, so a check can return this
// directly. Without a session there is no relay to open, and only the period control is reset.
int failRun() {
    if (mezSession != VI_NULL) {
        checkErr(vortk6v_input_trigger(mezSession, kRelayOpen));
        SetReleSwitch(0);
    }
    return endRun(kCheckNotDone);
}

// With size 8 and the text "abcdefg", length 7 is cut to 6, the line end goes to index 6 and the
// terminator to index 7. The size must be at least 2, since size - 2 is unsigned and would wrap. A
// text without a terminator is handled too, as strnlen stops at size.
void withLineEnd(char* text, std::size_t size) {
    std::size_t length = strnlen(text, size);
    if (length > size - 2)
        length = size - 2;
    text[length] = '\n';
    text[length + 1] = '\0';
}

// The figures come from the table of popup P2, where the row number is the channel number.
// Cancelling returns before anything is written to the protocol.
int checkInsulationFromCrate() {
    if (!operatorConfirms(panels.p2))
        return kCheckNotDone;
    WriteLOG(kLogSlot, "%s", kStrengthHeading);
    WriteLOG(kLogSlot, "%s", kFromCrateHeading);
    for (int channel = 1; channel <= kChannels; ++channel) {
        const int megaohms = cellInt(panels.p2, P2_TABLE, kP2ValueColumn, channel);
        // Zero or negative entries get no protocol line, while the record below takes the four
        // cells as they are.
        if (megaohms > 0)
            WriteLOG(kLogSlot, kFromCrateLine, channel, megaohms);
    }
    tk6v::records::check(1, {{"канал 1, МОм", cellInt(panels.p2, P2_TABLE, kP2ValueColumn, 1)},
                             {"канал 2, МОм", cellInt(panels.p2, P2_TABLE, kP2ValueColumn, 2)},
                             {"канал 3, МОм", cellInt(panels.p2, P2_TABLE, kP2ValueColumn, 3)},
                             {"канал 4, МОм", cellInt(panels.p2, P2_TABLE, kP2ValueColumn, 4)}});
    return endRun(0);
}

// Works like checkInsulationFromCrate, but with popup VP and one row for each pair of channels.
int checkInsulationBetweenInputs() {
    if (!operatorConfirms(panels.vp))
        return kCheckNotDone;
    WriteLOG(kLogSlot, "%s", kStrengthHeading);
    WriteLOG(kLogSlot, "%s", kBetweenInputsHeading);
    for (int row = 1; row <= kChannelPairs; ++row) {
        const int megaohms = cellInt(panels.vp, VP_TABLE, kVpValueColumn, row);
        char pair[MAX_TEXT_LEN + 1] = {};
        // The protocol takes the pair's name from the table, whereas the record below has fixed
        // names by row. The rows must therefore keep the order 1-2, 1-3, 1-4, 2-3, 2-4, 3-4.
        GetTableCellVal(panels.vp, VP_TABLE, MakePoint(kVpPairColumn, row), pair);
        if (megaohms > 0)
            WriteLOG(kLogSlot, kBetweenInputsLine, pair, megaohms);
    }
    tk6v::records::check(2, {{"каналы 1 - 2, МОм", cellInt(panels.vp, VP_TABLE, kVpValueColumn, 1)},
                             {"каналы 1 - 3, МОм", cellInt(panels.vp, VP_TABLE, kVpValueColumn, 2)},
                             {"каналы 1 - 4, МОм", cellInt(panels.vp, VP_TABLE, kVpValueColumn, 3)},
                             {"каналы 2 - 3, МОм", cellInt(panels.vp, VP_TABLE, kVpValueColumn, 4)},
                             {"каналы 2 - 4, МОм", cellInt(panels.vp, VP_TABLE, kVpValueColumn, 5)},
                             {"каналы 3 - 4, МОм", cellInt(panels.vp, VP_TABLE, kVpValueColumn, 6)}});
    return endRun(0);
}

// Without a session the section is still written, with the reason in place of the self-test text,
// and the run ends normally. A failed driver call writes no section.
int checkMainCharacteristics() {
    char message[VORTK6V_TEXT_SIZE] = {};
    if (mezSession != VI_NULL) {
        ViInt16 result = 0;
        if (!driverOk(vortk6v_self_test(mezSession, &result, message)))
            return failRun();
        // Recorded before withLineEnd, so this record has the module's text without the added line
        // end.
        tk6v::records::selfTest(result, message);
    } else {
        // The buffer starts zeroed and its last byte is not touched, so the text stays terminated.
        std::strncpy(message, kNoSession, sizeof message - 1);
    }
    withLineEnd(message, sizeof message);
    WriteLOG(kLogSlot, "%s", kMainHeading);
    WriteLOG(kLogSlot, "%s", message);
    tk6v::records::check(3, {}, {{"самоконтроль", message}});
    return endRun(0);
}

// The module has to be running while the operator reads the supply currents, so acquisition starts
// before the popup and stops after it. Without a session the popup still appears and the entered
// figures are used.
int checkSupplyPower() {
    if (mezSession != VI_NULL && !startCyclicAcquisition())
        return failRun();
    const bool confirmed = operatorConfirms(panels.p1);
    // The module is stopped and its relay opened before the answer is looked at, so a cancelled
    // popup does not leave it running. Errors here reach the status line but do not discard the
    // operator's figures.
    if (mezSession != VI_NULL) {
        checkErr(vortk6v_stop(mezSession));
        checkErr(vortk6v_input_trigger(mezSession, kRelayOpen));
        SetReleSwitch(0);
    }
    if (!confirmed)
        return endRun(kCheckNotDone);
    WriteLOG(kLogSlot, "%s", kSupplyHeading);
    // Currents are entered in milliamperes and written to the protocol in amperes, 250 becoming
    // 0.25; the record keeps the milliamperes.
    const double i5 = numberOf(panels.p1, P1_I_5) * kAmperesPerMilliampere;
    const double u5 = numberOf(panels.p1, P1_U_5);
    WriteLOG(kLogSlot, kSupply5Line, i5, u5);
    const double i12 = numberOf(panels.p1, P1_I_12) * kAmperesPerMilliampere;
    const double u12 = numberOf(panels.p1, P1_U_12);
    WriteLOG(kLogSlot, kSupply12Line, i12, u12);
    // With 200 mA at 5 V and 100 mA at 12 V this gives 12 * 0.1 + 5 * 0.2 = 2.2 W.
    WriteLOG(kLogSlot, kPowerLine, u12 * i12 + u5 * i5);
    tk6v::records::check(4,
                         {{"Iп(5В), мА", numberOf(panels.p1, P1_I_5)},
                          {"Uп(5В), В", u5},
                          {"Iп(12В), мА", numberOf(panels.p1, P1_I_12)},
                          {"Uп(12В), В", u12}},
                         {{"Pсум, Вт", u12 * i12 + u5 * i5}});
    return endRun(0);
}

// The protocol is set up before the check is chosen, because the checks write to its log slot
// without testing it. A popup cancelled later thus still leaves logFileName set.
int writeProt() {
    openProtocolIfClosed();
    switch (testType) {
    case 1: return checkInsulationFromCrate();
    case 2: return checkInsulationBetweenInputs();
    case 3: return checkMainCharacteristics();
    case 4: return checkSupplyPower();
    case 8: return checkSamplePeriod();
    default: return endRun(0);
    }
}
