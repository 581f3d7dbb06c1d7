/*
 * Carries out calibrator steps by asking the operator through one popup. setVoltage and setOutput
 * put their request to ask, which builds the panel when needed, shows it and runs events until the
 * button handler stores the answer in the shared prompt. That answer becomes the step's result.
 * Because there is one prompt, only one request can be open at a time.
 */
#include "app/procedure/manual_calibrator.h"

#include <cstdio>
#include <string>

#include "app/code_panel.h"
#include "platform/text/cp1251.h"
#include "platform/ui/ui.h"

using namespace tk6v::literals;

namespace tk6v::procedure {

namespace {

constexpr int kWidth = 460;
constexpr int kHeight = 110;

struct Prompt {
    int panel = 0;
    int text = 0;
    int proceed = 0;
    int abort = 0;
    bool answered = false;
    bool continued = false;
};
Prompt prompt;

int answer(int panel, int control, int event, void*, int, int) {
    if (event == EVENT_COMMIT || event == EVENT_DISCARD) {
        prompt.answered = true;
        // Only the continue button counts as consent; the abort button and a discarded panel both
        // leave continued false.
        prompt.continued = event == EVENT_COMMIT && control == prompt.proceed;
        RemovePopup(0);
        HidePanel(panel);
    }
    return 0;
}

int button(int panel, const char* name, const char* label, int left) {
    return codepanel::addButton(panel, name, label, 70, left, 110, 0, answer);
}

void build() {
    const int panel = codepanel::newPanel("Калибратор"_cp1251, "CAL_PROMPT", kHeight, kWidth);
    if (panel < 0)
        return;
    prompt.panel = panel;
    prompt.text = codepanel::addControl(panel, CTRL_TEXT_MSG, "TEXT", "", 20, 16, kWidth - 32);
    prompt.proceed = button(panel, "CONTINUE", "Продолжить"_cp1251, kWidth / 2 - 120);
    prompt.abort = button(panel, "ABORT", "Прервать"_cp1251, kWidth / 2 + 10);
    // Closing the window is routed to the abort button, so the wait ends through the same handler.
    SetPanelAttribute(panel, ATTR_CLOSE_CTRL, prompt.abort);
}

// Shows the request and waits for the operator's answer in the event loop.
bool ask(const std::string& request) {
    if (!codepanel::exists(prompt.panel))
        build();
    if (prompt.panel <= 0)
        return false;
    SetCtrlVal(prompt.panel, prompt.text, request.c_str());
    // The prompt is reused, so an answer left from the last request would end the wait at once.
    prompt.answered = false;
    prompt.continued = false;
    codepanel::waitForAnswer(prompt.panel, prompt.answered);
    return prompt.continued;
}

CalibratorStep cancelled() {
    return CalibratorStep::failed("Прервано оператором"_cp1251);
}

} // namespace

ManualPrompt manualPrompt() {
    if (!codepanel::exists(prompt.panel))
        return {};
    return {prompt.panel, prompt.text, prompt.proceed, prompt.abort};
}

std::string ManualCalibrator::name() const {
    return "Ручной калибратор"_cp1251;
}

CalibratorStep ManualCalibrator::setVoltage(double volts) {
    char level[32];
    std::snprintf(level, sizeof level, "%+.6f", volts);
    // Only a level the operator confirmed needs switching off afterwards.
    levelAsked_ =
        ask(text::fromUtf8("Установите на калибраторе ") + level + text::fromUtf8(" В и нажмите «Продолжить»"));
    return levelAsked_ ? CalibratorStep::ok() : cancelled();
}

CalibratorStep ManualCalibrator::setOutput(bool on) {
    if (on || !levelAsked_)
        return CalibratorStep::ok();
    // Cleared before asking, so a switch-off is requested once per confirmed level, even if the
    // operator aborts it.
    levelAsked_ = false;
    return ask(text::fromUtf8("Выключите выход калибратора и нажмите «Продолжить»")) ? CalibratorStep::ok()
                                                                                     : cancelled();
}

} // namespace tk6v::procedure
