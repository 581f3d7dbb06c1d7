/*
 * Takes one block of samples at a known input voltage and sends it to the protocol and to the
 * records. The range ring sets both the module's range and the permissible errors in permErrCh,
 * which the protocol and the records then receive with the block. A run applies the range, opens
 * the protocol if none is open, starts the module, waits, reads the block and switches the input
 * off. The shared logFileName doubles as the sign that a protocol is open: empty means the next
 * run opens one.
 */
#include "app/t_tk6v/measurement_panel.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/chklog/chklog.h"
#include "app/t_tk6v/state.h"
#include "app/t_tk6v/status_line.h"
#include "driver/vortk6v.h"
#include "platform/text/cp1251.h"
#include "platform/ui/ui.h"
#include "platform/ui/utility.h"
#include "records/records.h"
#include "resources/t_tk6v.h"

using namespace tk6v::literals;

namespace {

const char* const kHeaderFmt = "                              Диапазон %s\n"_cp1251;
const char* const kFileTitle = "Файл протокола"_cp1251;

// The permissible errors follow the ring even with no module open; the module is told only when
// there is a session.
void applyRange(std::uint16_t code) {
    for (double& e : permErrCh)
        e = permErrDiap(code);
    if (mezSession != VI_NULL)
        checkErr(vortk6v_diap(mezSession, 0, static_cast<ViInt16>(code)));
}

std::uint16_t rangeOf(int panel, int ring) {
    std::uint16_t code = 0;
    GetCtrlVal(panel, ring, &code);
    return code;
}

int ringOf(int panel) {
    return panel == panels.cp ? CP_DIAP : PP_DIAP;
}

// The protocol line naming the range shown on the panel's ring.
void rangeHeader(int panel, char (&header)[kChlpMessageSize]) {
    // Stays -1 when no index is obtained, and the header then carries an empty label.
    int index = -1;
    char label[MAX_TEXT_LEN + 1] = {};
    GetCtrlIndex(panel, ringOf(panel), &index);
    if (index >= 0)
        GetLabelFromIndex(panel, ringOf(panel), index, label);
    std::snprintf(header, sizeof header, kHeaderFmt, label);
}

// The name is cut to kLogFileNameSize with its terminator, and the protocol is opened under that
// stored copy. protTitle must be set by then, since it is handed over here.
void openLog(const char* fileName) {
    std::snprintf(logFileName, kLogFileNameSize, "%s", fileName);
    SetupChlp(kUirFile, kLogSlot, protTitle, kChannels, logFileName);
}

} // namespace

// The error grows with the range but shrinks relative to it: 0.4 mV on 0.1 V is 0.4 %, 3 mV on 1 V
// is 0.3 %, and 20 mV on 10 V is 0.2 %.
double permErrDiap(int rangeCode) {
    switch (rangeCode) {
    case VORTK6V_RANGE_0V1: return 0.0004;
    case VORTK6V_RANGE_1V: return 0.003;
    case VORTK6V_RANGE_10V: return 0.02;
    default: return 0.0;
    }
}

int updateData(int panel) {
    applyRange(rangeOf(panel, ringOf(panel)));
    checkErr(VI_SUCCESS);
    return 0;
}

void SetReleSwitch(int value) {
    SetCtrlVal(panels.cp, CP_RELE_SWITCH, value);
    SetCtrlVal(panels.pp, PP_RELE_SWITCH, value);
}

// Any driver call that fails ends the run with 0 before anything is written to the protocol or the
// records.
int startTest(int panel, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT)
        return 0;
    // The ring on CP may have left the module on another range, so the one shown on PP is applied
    // again first.
    updateData(panels.pp);
    if (logFileName[0] == '\0') {
        char fileName[kLogFileNameSize] = {};
        GetCtrlVal(panels.pp, PP_FILE_NAME, fileName);
        openLog(fileName);
    }
    GetCtrlVal(panels.pp, PP_U, &inputU);

    // The calls are chained with ||, so the first failure skips the rest and the module is not
    // started half configured.
    if (checkErr(vortk6v_mode_block(mezSession, kBlockSamples)) < VI_SUCCESS ||
        checkErr(vortk6v_sample_period(mezSession, kSamplePeriod, 1)) < VI_SUCCESS ||
        checkErr(vortk6v_start(mezSession)) < VI_SUCCESS)
        return 0;
    Delay(kSettleSeconds);
    ViInt16 busy = 0;
    // The block itself lasts 100 x 0.2 ms = 20 ms, well within the second waited; a module still
    // busy by now gives no result.
    if (checkErr(vortk6v_state(mezSession, &busy)) < VI_SUCCESS || busy != 0)
        return 0;
    // Four doubles a sample: the driver widens the raw words in place.
    double block[kBlockSamples * kChannels] = {};
    if (checkErr(vortk6v_read_block(mezSession, 1, kBlockSamples, block)) < VI_SUCCESS ||
        checkErr(vortk6v_input_trigger(mezSession, 0)) < VI_SUCCESS)
        return 0;
    // The input has just been switched off in the module, so the switches on both pages are
    // brought into line.
    SetReleSwitch(0);

    char header[kChlpMessageSize];
    rangeHeader(panel, header);
    DoChlp(kLogSlot, header, block, kBlockSamples, inputU, permErrCh);
    tk6v::records::measurement(mezSession, inputU, permErrCh, block, kBlockSamples, ChkDeviation);
    // Back to the default, so the voltage of this run is not carried into the next.
    DefaultCtrl(panels.pp, PP_U);
    return 0;
}

// Reads the ring that raised the event, so the same callback serves the ring of either page.
int changeDiap(int panel, int control, int event, void*, int, int) {
    if (event == EVENT_COMMIT)
        applyRange(rangeOf(panel, control));
    return 0;
}

int releSwitch(int panel, int control, int event, void*, int, int) {
    if (event != EVENT_COMMIT)
        return 0;
    std::uint16_t on = 0;
    GetCtrlVal(panel, control, &on);
    checkErr(vortk6v_input_trigger(mezSession, static_cast<ViInt16>(on)));
    return 0;
}

int showLog(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT)
        DisplayChlp(kLogSlot, nullptr);
    return 0;
}

int selFName(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT)
        return 0;
    char path[MAX_PATHNAME_LEN] = {};
    // Zero or less covers a cancelled dialog as well as a failed one; the fields and the open
    // protocol stay as they were.
    if (FileSelectPopup("", "*.log", "*.log", kFileTitle, VAL_OK_BUTTON, 0, 0, 1, 1, path) <= 0)
        return 0;
    // An open protocol is replaced only when the path really changes. With none open, only the
    // fields are filled, and startTest opens the file later from PP_FILE_NAME.
    if (logFileName[0] != '\0' && std::strcmp(path, logFileName) != 0) {
        DiscardChlp(kLogSlot);
        openLog(path);
    }
    SetCtrlVal(panels.pp, PP_FILE_NAME, path);
    // The verification run opens the protocol from the field of its own page:
    // the file chosen there, from either page, is the one it writes to.
    SetCtrlVal(panels.tp, TP_FILE_NAME, path);
    return 0;
}
