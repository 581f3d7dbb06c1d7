/*
 * Carries the program from the choice of backend to the release of its panels. Start-up needs its
 * order: the backend before the run time, the run time before the panels, and the main panel
 * before a carrier is opened, because opening one fills controls on that panel. The loop then
 * dispatches events to the callbacks below, and the exit callbacks answer it through two shared
 * flags, one asking for the confirmation and one ending the loop. Shutdown goes from the protocols
 * to the driver session, then the carrier, then the panels.
 */
#include "app/t_tk6v/frame.h"

#include "app/procedure/procedure_window.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/callbacks.h"
#include "app/chklog/chklog.h"
#include "app/si/instruments.h"
#include "app/si/select_dialog.h"
#include "app/t_tk6v/about_box.h"
#include "app/t_tk6v/bench_title.h"
#include "app/t_tk6v/mezzanine.h"
#include "app/t_tk6v/state.h"
#include "app/t_tk6v/status_line.h"
#include "driver/vortk6v.h"
#include "platform/text/cp1251.h"
#include "platform/ui/easytab.h"
#include "platform/ui/ui.h"
#include "platform/vortuna/backend_choice.h"
#include "records/records.h"
#include "resources/t_tk6v.h"
#include "vortuna.h"

using namespace tk6v::literals;

namespace {

const char* const kDemoTitle = "ТК6В"_cp1251;
const char* const kDemoText = "Инструмент не найден.\nПанель запускается в демо-режиме."_cp1251;
const char* const kSelectTitle = "Выбор носителя"_cp1251;
const char* const kProtocolWriteFailed = "Ошибка записи в файл протокола: "_cp1251;
constexpr int kOneRowOfTabs = 0;
constexpr const char* kPanelResourceName = "t_tk6v.uir";

// Pairs a resource id with the AppPanels member that receives its handle, so one loop can load
// them all.
struct PanelLoad {
    int id;
    int AppPanels::*handle;
};
// The order in which start-up loads the panels.
constexpr PanelLoad kPanelLoads[] = {
    {ST, &AppPanels::st}, {ABOUT, &AppPanels::about}, {EXIT_POPUP, &AppPanels::exitPopup},
    {P1, &AppPanels::p1}, {P2, &AppPanels::p2},       {VP, &AppPanels::vp},
    {MP, &AppPanels::mp},
};
// The order in which shutdown releases them.
constexpr int AppPanels::*kPanelReleases[] = {
    &AppPanels::st, &AppPanels::about, &AppPanels::exitPopup, &AppPanels::p1,
    &AppPanels::p2, &AppPanels::vp,    &AppPanels::mp,
};

// Stops at the first panel that fails. The tab is built on a canvas of MP, so MP has to be loaded
// before the conversion; CP, PP and TP are missing from kPanelLoads because the tab control loads
// them.
bool loadPanels() {
    for (const PanelLoad& load : kPanelLoads) {
        panels.*load.handle = LoadPanel(0, kPanelResourceName, load.id);
        if (panels.*load.handle < 0)
            return false;
    }
    // TP joins as the third page, after calibration and measurement.
    panels.tab = EasyTab_ConvertFromCanvas(panels.mp, MP_CANVAS);
    // The arguments after the file name run in pairs, a panel id and where its handle goes, and
    // the closing 0 ends the list.
    if (panels.tab < 0 || EasyTab_LoadPanels(panels.mp, panels.tab, kOneRowOfTabs, kPanelResourceName, CP, &panels.cp,
                                             PP, &panels.pp, TP, &panels.tp, 0) < 0)
        return false;
    // The procedure window, beside the pages' own commands.
    addProcedureButton(panels.mp);
    return true;
}

// The simulated bench or the machine's libraries, as the command line or the
// environment chooses; a choice that cannot be served stops the start with one line.
bool chooseIo(const std::optional<std::string>& option) {
    const tk6v::io::BackendChoice choice = tk6v::io::chooseBackend(option);
    // The backend is put in use only when the choice itself carries no error; in both cases an
    // empty string means success.
    const std::string error = choice.error.empty() ? tk6v::io::useBackend(choice.backend) : choice.error;
    if (!error.empty())
        std::fprintf(stderr, "p_tk6v: %s\n", error.c_str());
    return error.empty();
}

// A protocol that misses messages is said once per opening, on standard error
// with the file's name and on the status line.
void protocolWriteFailed(int, const char* fileName, int error) {
    const char* reason = std::strerror(error);
    // The two texts cross over: the file name arrives in Windows-1251 and goes out as UTF-8 on
    // standard error, while the system's reason is turned into Windows-1251 for the status line.
    std::fprintf(stderr, "p_tk6v: cannot write the protocol file %s: %s\n", tk6v::text::toUtf8(fileName).c_str(),
                 reason);
    showRefusal((kProtocolWriteFailed + tk6v::text::fromUtf8(reason)).c_str());
}

} // namespace

int startUp(int argc, char** argv, const std::optional<std::string>& backend) {
    if (!chooseIo(backend))
        return -1;
    if (InitPanelRunTime(argc, argv) < 0) {
        std::fprintf(stderr, "p_tk6v: %s\n", PanelRunTimeStartFailure());
        return -1;
    }
    // The resource binds callbacks by name, so they are registered before any panel is loaded.
    if (registerProgramCallbacks() < 0 || RegisterTk6vPanels() < 0)
        return -1;
    if (!loadPanels())
        return -1;
    // Set only once the panels exist, because the hook writes to the status line.
    SetChlpWriteFailureHook(protocolWriteFailed);
    char title[MAX_TEXT_LEN + 1] = {};
    GetPanelAttribute(panels.mp, ATTR_TITLE, title);
    setMainTitle(title);

    // A count below one, a negative status included, brings up the demo message and does not stop
    // the start.
    if (FindVISAinstruments() < 1)
        MessagePopup(kDemoTitle, kDemoText);
    DisplayPanel(panels.mp);
    CurrentInstr = SelectInstrument(kSelectTitle);
    // Null means no carrier was chosen: no session is opened, and the main panel still runs.
    if (CurrentInstr != nullptr)
        SelMez();
    fillAboutPanel();
    return 0;
}

bool mainLoopPass() {
    ProcessSystemEvents();
    // Tested after the events, so a request raised by a callback in this pass puts up the popup in
    // the same pass.
    if (exitRequest != 0)
        exitCalibr();
    return quitFlag == 0;
}

void mainLoop() {
    while (mainLoopPass()) {
    }
}

void shutDown() {
    // Syncs every open protocol to disk before the panels go.
    for (int slot = 0; slot < kChlpSlots; ++slot)
        DiscardChlp(slot);
    // The driver session was connected through the carrier session, so it closes first. Each
    // handle is cleared whatever the close reports, and a second call finds nothing to close.
    if (mezSession != VI_NULL) {
        checkErr(vortk6v_close(mezSession));
        mezSession = VI_NULL;
        tk6v::records::moduleClosed();
    }
    if (baseSession != VI_NULL) {
        checkErr(vortuna_close(baseSession));
        baseSession = VI_NULL;
    }
    for (const auto handle : kPanelReleases) {
        if (panels.*handle > 0)
            DiscardPanel(panels.*handle);
        // Zeroing the handle makes the test above skip this panel if shutdown runs again.
        panels.*handle = 0;
    }
}

int runTk6v(int argc, char** argv, const std::optional<std::string>& backend) {
    if (startUp(argc, argv, backend) < 0)
        return -1;
    mainLoop();
    shutDown();
    ClosePanelRunTime();
    return 0;
}

void exitCalibr() {
    InstallPopup(panels.exitPopup);
    // Without this the next pass would install the popup again.
    exitRequest = 0;
}

// Raises the request and leaves the popup to the main loop, outside this callback.
int mp_exit(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT)
        exitRequest = 1;
    return 0;
}

// Ends the loop at the quit test of the current pass; the panels are released afterwards by
// shutDown.
int exit_yes(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT)
        quitFlag = 1;
    return 0;
}

// Only the popup has to go: exitCalibr has already cleared the request, so the loop simply carries
// on.
int exit_no(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT)
        RemovePopup(0);
    return 0;
}

int aboutCB(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT)
        DisplayPanel(panels.about);
    return 0;
}

// Hides the panel and keeps it loaded, so its handle stays good for the next display and for
// shutDown.
int closeP(int panel, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT)
        HidePanel(panel);
    return 0;
}

int closeSp(int panel, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT)
        HidePanel(panel);
    return 0;
}

// Puts the message line back to its default value from the resource.
int okCB(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT)
        DefaultCtrl(panels.mp, MP_ERROR_MESSAGE);
    return 0;
}
