/*
 * Shows the session popup and records its answer. askSessionStart fetches the start into asked,
 * builds the panel on first use, refills it and waits until a button handler sets answered. The
 * handlers pass their result through the variables here: onEnter leaves an accepted entry in
 * taken, onSkip leaves taken empty, and that difference decides after the wait whether anything is
 * recorded.
 */
#include "app/session/session_start_dialog.h"

#include <optional>
#include <string>
#include <vector>

#include "app/code_panel.h"
#include "app/session/session_entry.h"
#include "app/t_tk6v/status_line.h"
#include "platform/text/cp1251.h"
#include "platform/ui/ui.h"
#include "records/records.h"

using namespace tk6v::literals;

namespace {

constexpr int kWidth = 460;
constexpr int kHeight = 250;
constexpr int kNoStandard = 0; // the ring's value for none named; a standard's is its index + 1

SessionStartDialog dialog;
// Kept for the whole wait, because the ring's values index its standards when the entry is read.
tk6v::records::SessionStart asked;
std::optional<tk6v::session::SessionEntry> taken;
// Set by closeDialog to end the wait; askSessionStart clears it before each showing.
bool answered = false;
std::string chosenStandard;

std::string typed(int control) {
    char text[MAX_TEXT_LEN + 1] = {};
    GetCtrlVal(dialog.panel, control, text);
    return text;
}

// The number is read only when asked for, since otherwise its control shows the known number or a
// placeholder text. The ring's value is shifted back to an index: 0 becomes -1 for none, 3 becomes
// standard 2.
tk6v::session::SessionFields fields() {
    tk6v::session::SessionFields f;
    if (asked.askNumber)
        f.moduleNumber = typed(dialog.number);
    int value = kNoStandard;
    GetCtrlVal(dialog.panel, dialog.standard, &value);
    f.standard = value - 1;
    f.temperature = typed(dialog.temperature);
    f.humidity = typed(dialog.humidity);
    return f;
}

// The panel is hidden, not discarded, so that the next session can reuse it with its handles.
void closeDialog() {
    answered = true;
    RemovePopup(0);
    HidePanel(dialog.panel);
}

int onEnter(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT)
        return 0;
    auto entry = tk6v::session::readSessionEntry(fields(), asked, tk6v::records::today());
    if (!entry.conditions) {
        // The popup stays with what was typed, for the operator to correct.
        MessagePopup("Начало сеанса"_cp1251, entry.refusal.c_str());
        return 0;
    }
    // Stored before the popup closes, so the entry is in place when the wait ends.
    taken = std::move(entry);
    closeDialog();
    return 0;
}

// Leaves taken empty, so nothing is recorded. A discard ends the wait too, as the button can no
// longer be pressed.
int onSkip(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT || event == EVENT_DISCARD)
        closeDialog();
    return 0;
}

int control(int style, const char* name, const char* label, int top, int left, int width) {
    return tk6v::codepanel::addControl(dialog.panel, style, name, label, top, left, width);
}

int button(const char* name, const char* label, int left, CtrlCallbackPtr handler) {
    return tk6v::codepanel::addButton(dialog.panel, name, label, kHeight - 38, left, 120, 26, handler);
}

// On failure the panel handle stays negative, which askSessionStart checks before filling it.
void build() {
    dialog = {};
    dialog.panel = tk6v::codepanel::newPanel("Начало сеанса"_cp1251, "SESSION", kHeight, kWidth);
    if (dialog.panel < 0)
        return;
    dialog.number = control(CTRL_STRING, "NUMBER", "Заводской (инв.) № модуля"_cp1251, 24, 12, kWidth - 24);
    SetCtrlAttribute(dialog.panel, dialog.number, ATTR_MAX_ENTRY_LENGTH, 64);
    dialog.standard = control(CTRL_RING, "STANDARD", "Эталон"_cp1251, 70, 12, kWidth - 24);
    dialog.temperature = control(CTRL_STRING, "TEMPERATURE", "Температура, °C"_cp1251, 116, 12, 140);
    dialog.humidity = control(CTRL_STRING, "HUMIDITY", "Влажность, %"_cp1251, 116, 170, 140);
    for (int c : {dialog.temperature, dialog.humidity})
        SetCtrlAttribute(dialog.panel, c, ATTR_MAX_ENTRY_LENGTH, 16);
    dialog.limits = control(CTRL_TEXT_MSG, "LIMITS", "", 150, 12, kWidth - 24);
    SetCtrlAttribute(dialog.panel, dialog.limits, ATTR_HEIGHT, 40);
    dialog.enter = button("ENTER", "Ввести"_cp1251, kWidth / 2 - 130, onEnter);
    dialog.skip = button("SKIP", "Пропустить"_cp1251, kWidth / 2 + 10, onSkip);
    // Closing the window counts as pressing "Пропустить".
    SetPanelAttribute(dialog.panel, ATTR_CLOSE_CTRL, dialog.skip);
}

// Resets every field, because the panel still holds what was typed for the previous session.
void fill() {
    const auto today = tk6v::records::today();
    if (asked.askNumber) {
        SetCtrlAttribute(dialog.panel, dialog.number, ATTR_CTRL_MODE, VAL_HOT);
        SetCtrlVal(dialog.panel, dialog.number, "");
    } else {
        // Known already, or left out the first time: `tk6v-records number` sets it.
        SetCtrlAttribute(dialog.panel, dialog.number, ATTR_CTRL_MODE, VAL_INDICATOR);
        SetCtrlVal(dialog.panel, dialog.number,
                   asked.knownNumber.empty() ? "не присвоен"_cp1251 : tk6v::text::fromUtf8(asked.knownNumber).c_str());
    }
    ClearListCtrl(dialog.panel, dialog.standard);
    // Goes in first, so that each item's position equals its value: standard 0 stands at position
    // 1 with value 1. That lets index below serve as a ring position.
    InsertListItem(dialog.panel, dialog.standard, -1, "не указан"_cp1251, kNoStandard);
    // Stays on "не указан" when the default standard is not in the list.
    int index = 0;
    for (std::size_t i = 0; i < asked.standards.size(); ++i) {
        const auto& s = asked.standards[i];
        InsertListItem(dialog.panel, dialog.standard, -1, tk6v::session::standardLabel(s, today).c_str(),
                       static_cast<int>(i) + 1);
        if (s.serial == asked.defaultStandard)
            index = static_cast<int>(i) + 1;
    }
    SetCtrlIndex(dialog.panel, dialog.standard, index);
    SetCtrlVal(dialog.panel, dialog.temperature, "");
    SetCtrlVal(dialog.panel, dialog.humidity, "");
    const std::string limits = "Пределы лаборатории: "_cp1251 + tk6v::session::limitsText(asked.lab.temperature) +
                               " °C, "_cp1251 + tk6v::session::limitsText(asked.lab.humidity) + " %";
    // The joined text is a temporary that lives until this call ends, so its c_str() must not be
    // kept beyond it.
    SetCtrlVal(dialog.panel, dialog.limits,
               asked.standardsKnown
                   ? limits.c_str()
                   : (limits + "\nЭталоны лаборатории недоступны: база данных не ответила"_cp1251).c_str());
    // The number can take the focus only when it is editable; otherwise the operator starts at the
    // standard.
    SetActiveCtrl(dialog.panel, asked.askNumber ? dialog.number : dialog.standard);
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines)
        out += (out.empty() ? "" : "\n") + line;
    return out;
}

} // namespace

SessionStartDialog sessionStartDialog() {
    return tk6v::codepanel::exists(dialog.panel) ? dialog : SessionStartDialog{};
}

const std::string& sessionStandard() {
    return chosenStandard;
}

void askSessionStart() {
    // Cleared before any early return, so a session that is skipped or not recorded does not show
    // the previous one's standard.
    chosenStandard.clear();
    auto start = tk6v::records::sessionStart();
    if (!start)
        return;
    asked = std::move(*start);
    if (!tk6v::codepanel::exists(dialog.panel))
        build();
    if (dialog.panel <= 0)
        return;
    fill();
    // Without this reset, a skip would record the previous session's entry again.
    taken.reset();
    answered = false;
    tk6v::codepanel::waitForAnswer(dialog.panel, answered);
    if (!taken)
        return;
    // onEnter stores only entries that have conditions, so the optional is filled here.
    const tk6v::records::SessionConditions& given = *taken->conditions;
    tk6v::records::sessionStarted(given);
    // The entry keeps just the serial, so the label is found again by it.
    for (const auto& s : asked.standards)
        if (s.serial == given.standard)
            chosenStandard = tk6v::session::standardLabel(s, tk6v::records::today());
    // The status line gets the first warning alone, the popup all of them, one per line. An
    // expired standard comes before temperature and humidity.
    if (!taken->warnings.empty()) {
        const std::string warning = joined(taken->warnings);
        showWarning(taken->warnings.front().c_str());
        MessagePopup("ВНИМАНИЕ!"_cp1251, warning.c_str());
    }
}
