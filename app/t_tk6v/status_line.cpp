#include "app/t_tk6v/status_line.h"

#include "app/t_tk6v/state.h"
#include "driver/vortk6v.h"
#include "platform/ui/ui.h"
#include "platform/ui/utility.h"
#include "resources/t_tk6v.h"

namespace {

unsigned long failures = 0;

void putOnStatusLine(const char* text, unsigned color) {
    SetCtrlVal(panels.mp, MP_ERROR_MESSAGE, text);
    SetCtrlAttribute(panels.mp, MP_ERROR_MESSAGE, ATTR_TEXT_COLOR, static_cast<int>(color));
}

} // namespace

ViStatus checkErr(ViStatus status) {
    const double now = Timer();
    char text[kStatusTextSize] = {};
    if (status != VI_SUCCESS)
        vortk6v_error_message(VI_NULL, status, text);
    if (GetActivePanel() > 0 && (text[0] != '\0' || now - msgTime >= kMessageHoldSeconds)) {
        putOnStatusLine(text, status < VI_SUCCESS ? kErrorColor : kWarningColor);
        if (text[0] != '\0')
            msgTime = now;
    }
    SetWaitCursor(0);
    if (status < VI_SUCCESS)
        ++failures;
    return status;
}

void showInfo(const char* text) {
    const double now = Timer();
    if (now - msgTime > kMessageHoldSeconds) {
        putOnStatusLine(text, kInfoColor);
        msgTime = now;
    }
}

void showRefusal(const char* text) {
    ++failures;
    putOnStatusLine(text, kErrorColor);
    msgTime = Timer();
}

void showInfoUnheld(const char* text) {
    putOnStatusLine(text, kInfoColor);
}

unsigned long statusFailures() {
    return failures;
}
