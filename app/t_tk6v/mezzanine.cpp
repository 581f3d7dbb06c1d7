/*
 * Opens a carrier and then a driver session on one of its slots. Opening the carrier scans the
 * slots, lists those with the right module and calls the slot callback as if the operator had
 * committed the list. That callback closes the former session with its protocol and records,
 * connects the new one, sets the titles, reserves memory, reads the EEPROM, registers the module
 * with the records and refills the main panel. The two session handles are shared state, and
 * VI_NULL in either means it is not open.
 */
#include "app/t_tk6v/mezzanine.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/chklog/chklog.h"
#include "app/session/session_start_dialog.h"
#include "app/si/instruments.h"
#include "app/t_tk6v/bench_title.h"
#include "app/t_tk6v/calibration_panel.h"
#include "app/t_tk6v/measurement_panel.h"
#include "app/t_tk6v/state.h"
#include "app/t_tk6v/status_line.h"
#include "driver/vortk6v.h"
#include "platform/text/cp1251.h"
#include "platform/ui/ui.h"
#include "records/records.h"
#include "resources/t_tk6v.h"
#include "vortuna.h"

using namespace tk6v::literals;

namespace {

constexpr ViBoolean kIdQuery = 1;
constexpr ViBoolean kReset = 1;
constexpr ViInt16 kDriverIdQuery = 1;
constexpr ViInt16 kDriverReset = 1;
// The driver gets a quarter of the carrier memory, counted in 16-byte samples.
constexpr ViInt32 kMemoryShare = 4;
constexpr ViInt32 kBytesPerSample = 16;

const char* const kInitText = "Идет инициализация"_cp1251;
const char* const kCarrierInitFailed =
    "          Ошибка инициализации.\nУстройство занято либо не сконфигурировано\n          Менеджером Ресурсов."_cp1251;
const char* const kNoModuleOnCarrier = "нет наших мезонинов на базе"_cp1251;
const char* const kSessionInitFailed = "Ошибка инициализации"_cp1251;
const char* const kConnectFailed = "Ошибка инициализации. Проведите самоконтроль"_cp1251;
const char* const kMezTitleFmt = "ТК6В N %d на %s"_cp1251;
const char* const kProtTitleFmt = "Протокол поверки мезонина %s"_cp1251;

// Null when no carrier has been chosen; the init calls receive it as it is.
const char* currentResource() {
    return CurrentInstr != nullptr ? CurrentInstr->rsrcName : nullptr;
}

// The carrier's crate address and slot as discovery read them from its VISA
// resource. The carrier library's session is its own handle, not a VISA
// session, so nothing is asked of it here.
void takeCratePlace() {
    if (CurrentInstr == nullptr)
        return;
    crateLA = static_cast<std::uint16_t>(CurrentInstr->mainframeLA);
    slotNum = CurrentInstr->vxiSlot;
}

void setTitles(int slot) {
    char carrierText[kTitleSize] = {};
    vortuna_m_get_attribute(baseSession, VORTUNA_ATTR_CARRIER_NAME, carrierText);
    // Guarantees a terminated string for the formatting below, whatever the attribute call wrote.
    carrierText[kTitleSize - 1] = '\0';
    std::snprintf(mezTitle, kTitleSize, kMezTitleFmt, slot, carrierText);
    // Built from mezTitle, so that one has to be formatted first.
    std::snprintf(protTitle, kTitleSize, kProtTitleFmt, mezTitle);
    setMainTitle(mezTitle);
}

} // namespace

ViStatus defMezonin(ViSession session, int codes[4]) {
    for (ViInt16 slot = 1; slot <= kCarrierSlots; ++slot) {
        ViInt16 fitted = 0;
        ViInt16 type = 0;
        const ViStatus status = vortuna_m_type_q(session, slot, &fitted, &type);
        if (status < VI_SUCCESS)
            return status;
        // Slots count from 1 and the array from 0, so slot 4 lands in codes[3]. A type reported
        // for an empty slot is ignored.
        codes[slot - 1] = fitted != 0 ? type : 0;
    }
    return VI_SUCCESS;
}

void SelMez() {
    if (vortuna_init(currentResource(), kIdQuery, kReset, &baseSession) < VI_SUCCESS) {
        // Marks the carrier as absent, so later tests of the handle, such as the one in shutDown,
        // skip it.
        baseSession = VI_NULL;
        MessagePopup("", kCarrierInitFailed);
        return;
    }
    if (CurrentInstr != nullptr)
        CurrentInstr->baseHandle = baseSession;
    defMezonin(baseSession, mezonin);

    ClearListCtrl(panels.mp, MP_MEZ_NUM);
    int listed = 0;
    for (int slot = 1; slot <= kCarrierSlots; ++slot) {
        if (mezonin[slot - 1] != kMezzanineTk6v)
            continue;
        char label[8];
        std::snprintf(label, sizeof label, "%d", slot);
        // The item's value is the slot number, not its position: with modules in slots 2 and 4 the
        // list holds the values 2 and 4, and selMezonin reads the slot straight from it.
        InsertListItem(panels.mp, MP_MEZ_NUM, -1, label, slot);
        ++listed;
    }
    // With no module listed there is no slot to open; the carrier session stays open until
    // shutDown.
    if (listed == 0) {
        MessagePopup("", kNoModuleOnCarrier);
        return;
    }
    SetActiveCtrl(panels.mp, MP_MEZ_NUM);
    showInfoUnheld(kInitText);
    DisplayPanel(panels.mp);
    selMezonin(panels.mp, MP_MEZ_NUM, EVENT_COMMIT, nullptr, 0, 0);
}

// Runs both as a panel callback and as a direct call from SelMez, which passes EVENT_COMMIT to get
// past the event test.
int selMezonin(int panel, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT)
        return 0;
    showInfo(kInitText);
    DisplayPanel(panels.mp);
    if (mezSession != VI_NULL) {
        // If the old session does not close, its handle is kept and the new slot is not opened, so
        // two sessions cannot overlap.
        if (checkErr(vortk6v_close(mezSession)) < VI_SUCCESS)
            return 0;
        mezSession = VI_NULL;
        pointMeasured = false;
        tk6v::records::moduleClosed();
        DiscardChlp(kLogSlot);
        // The old protocol carries the former module's title; an empty name makes the next
        // measurement open a new one.
        logFileName[0] = '\0';
    }

    std::uint16_t slot = 0;
    GetCtrlVal(panel, MP_MEZ_NUM, &slot);
    if (vortk6v_init(currentResource(), kDriverIdQuery, kDriverReset, &mezSession) != VI_SUCCESS)
        MessagePopup("", kSessionInitFailed);
    // A failed connection is reported and the opening goes on, so the panel is still filled for
    // the self-test the message asks for.
    if (vortk6v_connect(mezSession, baseSession, static_cast<ViInt16>(slot), kDriverIdQuery, kDriverReset) !=
        VI_SUCCESS)
        MessagePopup("", kConnectFailed);

    if (baseSession != VI_NULL) {
        takeCratePlace();
        // The protocol title must be ready before a measurement opens the protocol, because it is
        // passed on at that moment.
        setTitles(slot);
        if (mezSession != VI_NULL) {
            ViInt32 memory = 0;
            if (const ViStatus status = checkErr(vortuna_mem_q(baseSession, &memory)); status < VI_SUCCESS)
                return status;
            // For example, 1048576 bytes of carrier memory give 1048576 / 4 / 16 = 16384 samples.
            if (checkErr(vortk6v_alloc(mezSession, memory / kMemoryShare / kBytesPerSample)) < VI_SUCCESS)
                return 0;
        }
        // Must come before moduleOpened, whose last argument is the image this read leaves behind,
        // or null if the read failed.
        readEEPROM(panels.cp, CP_READ_EEPROM, EVENT_COMMIT, nullptr, 0, 0);
        tk6v::records::moduleOpened(mezSession, baseSession, currentResource(), crateLA, slotNum, slot,
                                    eepromImageRead());
    }
    if (checkErr(vortk6v_mask_interrupt(mezSession, 0, nullptr, 0)) < VI_SUCCESS)
        return 0;

    // Resets every control on MP, MEZ_NUM included, so the crate address and slots are written
    // after it. The slot comes from the copy taken before the reset.
    DefaultPanel(panels.mp);
    SetCtrlVal(panels.mp, MP_K, static_cast<int>(crateLA));
    SetCtrlVal(panels.mp, MP_S, static_cast<int>(slotNum));
    SetCtrlVal(panel, MP_MEZ_NUM, static_cast<int>(slot));
    logFileName[0] = '\0';
    // The popup only says to run the self-test; a blank EEPROM's reason stands.
    restateEepromRefusal();
    askSessionStart();
    return 0;
}
