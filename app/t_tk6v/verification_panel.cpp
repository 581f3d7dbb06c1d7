// The callbacks of the verification page TP and of the entry popups.

#include "app/t_tk6v/verification_panel.h"

#include "app/t_tk6v/measurement_panel.h"
#include "app/t_tk6v/state.h"
#include "app/t_tk6v/status_line.h"
#include "app/t_tk6v/verification_run.h"
#include "driver/vortk6v.h"
#include "platform/text/cp1251.h"
#include "platform/ui/ui.h"
#include "resources/t_tk6v.h"

using namespace tk6v::literals;

namespace {

constexpr int kCrateInsulation = 1;
constexpr int kInputInsulation = 2;
constexpr int kSamplePeriodCheck = 8;
constexpr ViInt16 kRelayOpen = 0;

constexpr const char* kCheckDone = "проверка выполнена"_cp1251;
constexpr const char* kCheckNotDoneText = "проверка не выполнена"_cp1251;

void showCtrl(int panel, int control, bool on) {
    SetCtrlAttribute(panel, control, ATTR_VISIBLE, on ? 1 : 0);
}

} // namespace

// Until GetCtrlVal overwrites it, testType holds the previous choice: the fields of check 8 are
// hidden by the old value and shown by the new one. The new choice stands even when the relay call
// fails.
int chTest(int panel, int control, int event, void*, int, int) {
    if (event != EVENT_COMMIT)
        return 0;
    showInfo("");
    if (testType == kSamplePeriodCheck) {
        showCtrl(panel, TP_INPUT8_1, false);
        showCtrl(panel, TP_INPUT8_2, false);
    }
    GetCtrlVal(panel, control, &testType);
    if (testType == kCrateInsulation || testType == kInputInsulation) {
        // The insulation is measured with the inputs disconnected.
        if (checkErr(vortk6v_input_trigger(mezSession, kRelayOpen)) < VI_SUCCESS)
            return 0;
        // Reached only after the driver accepted the opening, so the switches do not show off
        // after a failed call.
        SetReleSwitch(0);
    }
    if (testType == kSamplePeriodCheck) {
        showCtrl(panel, TP_INPUT8_1, true);
        // Shows the period that checks 4 and 8 work with; endRun puts the default back.
        SetCtrlVal(panels.mp, MP_SAMPLE_P, kCheckSamplePeriod);
    }
    return 0;
}

int input(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT)
        return 0;
    // The outcome follows an error the run left standing, once it has had its time.
    showInfoAfterHold(writeProt() < 0 ? kCheckNotDoneText : kCheckDone);
    return 0;
}

// The flag must be set as well as the popup removed: operatorConfirms waits for the popup to
// vanish and then reads vpConfirmed.
int vpOk(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT)
        return 0;
    vpConfirmed = 1;
    RemovePopup(0);
    return 0;
}

// Leaves vpConfirmed at 0, which operatorConfirms returns as false.
int CancelVP(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT)
        RemovePopup(0);
    return 0;
}
