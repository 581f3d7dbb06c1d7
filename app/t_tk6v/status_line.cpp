/*
 * Writes messages to one control of the main panel and decides by their age which may replace
 * which. Errors, warnings and refusals go up at once and restart the hold by setting msgTime.
 * Information texts respect the hold: they are dropped, or parked in waiting until a delayed call
 * shows them. Every write passes through putOnStatusLine, which discards the parked text.
 */
#include "app/t_tk6v/status_line.h"

#include "app/t_tk6v/state.h"
#include "driver/vortk6v.h"
#include "platform/ui/ui.h"
#include "platform/ui/utility.h"
#include "resources/t_tk6v.h"

#include <string>

namespace {

unsigned long failures = 0;

// The text showInfoAfterHold keeps until the standing message has had its time.
std::string waiting;

void showWaiting(void*);

// Asks for showWaiting when the standing message's hold ends.
void callAtHoldEnd(double now) {
    // With a message from 10.0 s and now at 10.3 s, the call is due in 1.0 - 0.3 = 0.7 s.
    PostDelayedCall(showWaiting, nullptr, kMessageHoldSeconds - (now - msgTime));
}

void putOnStatusLine(const char* text, unsigned color) {
    waiting.clear(); // a newer message takes the place of the waiting text
    SetCtrlVal(panels.mp, MP_ERROR_MESSAGE, text);
    SetCtrlAttribute(panels.mp, MP_ERROR_MESSAGE, ATTR_TEXT_COLOR, static_cast<int>(color));
}

void showWaiting(void*) {
    if (waiting.empty())
        return;
    const double now = Timer();
    // A newer message may have restarted the hold since this call was requested, so the rest is
    // waited for again.
    if (now - msgTime < kMessageHoldSeconds) {
        callAtHoldEnd(now);
        return;
    }
    // The copy is needed because putOnStatusLine clears waiting before it uses the text.
    const std::string text = waiting;
    putOnStatusLine(text.c_str(), kInfoColor);
    msgTime = now;
}

} // namespace

ViStatus checkErr(ViStatus status) {
    const double now = Timer();
    char text[kStatusTextSize] = {};
    if (status != VI_SUCCESS)
        vortk6v_error_message(VI_NULL, status, text);
    if (GetActivePanel() > 0 && (text[0] != '\0' || now - msgTime >= kMessageHoldSeconds)) {
        putOnStatusLine(text, status < VI_SUCCESS ? kErrorColor : kWarningColor);
        // Clearing the line does not start a hold, so the next information text need not wait for
        // it.
        if (text[0] != '\0')
            msgTime = now;
    }
    SetWaitCursor(0);
    if (status < VI_SUCCESS)
        ++failures;
    return status;
}

void showInfoAfterHold(const char* text) {
    const double now = Timer();
    if (now - msgTime > kMessageHoldSeconds) {
        putOnStatusLine(text, kInfoColor);
        msgTime = now;
        return;
    }
    waiting = text;
    callAtHoldEnd(now);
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

void showWarning(const char* text) {
    putOnStatusLine(text, kWarningColor);
    msgTime = Timer();
}

void showInfoUnheld(const char* text) {
    putOnStatusLine(text, kInfoColor);
}

unsigned long statusFailures() {
    return failures;
}
