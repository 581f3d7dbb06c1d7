/*
 * Runs the module's self-test when its button is committed and shows the outcome in a window whose
 * close button stays dimmed until the result is in. Without a driver session it waits a second and
 * shows the demo text instead. Either way the outcome is recorded before it reaches the window.
 */
#include "app/t_tk6v/selftest_panel.h"

#include <cstdint>
#include <cstdio>

#include "app/t_tk6v/state.h"
#include "driver/vortk6v.h"
#include "platform/text/cp1251.h"
#include "platform/ui/ui.h"
#include "platform/ui/utility.h"
#include "records/records.h"
#include "resources/t_tk6v.h"

using namespace tk6v::literals;

namespace {

const char* const kDemoAnswer = "Демо режим"_cp1251;
constexpr double kDemoSeconds = 1.0;

} // namespace

int Selftest(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT)
        return 0;
    // Without a session nothing changes this, so a demo run shows and records 0.
    ViInt16 result = 0;
    char message[VORTK6V_TEXT_SIZE] = {};
    std::snprintf(message, sizeof message, "%s", kDemoAnswer);

    DefaultPanel(panels.st);
    SetCtrlAttribute(panels.st, ST_CLOSE, ATTR_DIMMED, 1);
    DisplayPanel(panels.st);
    // The test holds the program until it ends: the operator sees the
    // waiting text now, not the window's previous outcome.
    ProcessDrawEvents();
    if (mezSession != VI_NULL)
        vortk6v_self_test(mezSession, &result, message);
    else
        Delay(kDemoSeconds);
    tk6v::records::selfTest(result, message);

    SetCtrlVal(panels.st, ST_RESULT, static_cast<int>(result));
    SetCtrlVal(panels.st, ST_MSG, message);
    SetCtrlAttribute(panels.st, ST_CLOSE, ATTR_DIMMED, 0);
    return 0;
}
