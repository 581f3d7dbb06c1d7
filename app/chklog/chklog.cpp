// Protocol slots: their CHLP panels and files, the message writer every
// protocol text goes through, and the per-channel result tables of a block.

#include "app/chklog/chklog.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/chklog/protocol_file.h"
#include "protocol/result_line.h"
#include "platform/text/cp1251.h"
#include "platform/ui/ui.h"
#include "resources/t_tk6v.h"

using namespace tk6v::literals;

ChlpSlot chlpSlots[kChlpSlots];
// Shared by all slots: DoChlp takes both its table count and its stride from the latest set-up
// whose panel loaded.
int chlpChannels = 0;

namespace {

// Shared by all slots, so WriteLOG is not reentrant (one thread only).
char message[kChlpMessageSize];

const char* const kOpenFailedTitle = "Ошибка открытия файла протокола."_cp1251;
const char* const kOpenFailedText = "Сообщения будут выводиться только на экран"_cp1251;
const char* const kTableHeader =
    "         Канал %d\n   Un,        Ux,       dUs,      dUmax,    Axs,   Axmax,     An,   Результат\n"_cp1251;
const std::string kPassed = tk6v::text::fromUtf8(tk6v::protocol::verdictText(true));
const std::string kFailed = tk6v::text::fromUtf8(tk6v::protocol::verdictText(false));

ChlpWriteFailureHook writeFailureHook = nullptr;
// Each slot's file name, and whether a write to it failed since it was opened.
std::string fileNames[kChlpSlots];
bool writeFailed[kChlpSlots] = {};

bool isSlot(int slot) {
    return slot >= 0 && slot < kChlpSlots;
}

void setTitle(ChlpSlot& s, const char* title) {
    std::snprintf(s.title, sizeof s.title, "%s", title);
    if (s.panel > 0)
        SetPanelAttribute(s.panel, ATTR_TITLE, s.title);
}

// The message in the buffer goes to the file as it is, and to the LOG box
// without its one final line end, scrolled so that its last line shows.
void writeMessage(int slot) {
    ChlpSlot& s = chlpSlots[slot];
    std::size_t length = std::strlen(message);
    if (s.file > 0) {
        const int error = chklog::appendToProtocolFile(s.file, message, length);
        if (error != 0 && !writeFailed[slot]) {
            writeFailed[slot] = true;
            if (writeFailureHook != nullptr)
                writeFailureHook(slot, fileNames[slot].c_str(), error);
        }
    }
    if (s.panel <= 0)
        return;
    // Stripping must follow the file write, since it shortens the shared buffer in place. Only one
    // line end goes: "a\n\n" reaches the box as "a\n", and a lone "\n" as an empty line.
    if (length > 0 && message[length - 1] == '\n')
        message[--length] = '\0';
    InsertTextBoxLine(s.panel, CHLP_LOG, -1, message);
    int lines = 0, visible = 0;
    GetNumTextBoxLines(s.panel, CHLP_LOG, &lines);
    GetCtrlAttribute(s.panel, CHLP_LOG, ATTR_VISIBLE_LINES, &visible);
    // With 50 lines of which 20 are visible the box starts at line index 30; with fewer lines than
    // fit, max keeps the index at 0.
    SetCtrlAttribute(s.panel, CHLP_LOG, ATTR_FIRST_VISIBLE_LINE, std::max(lines - visible, 0));
}

void writeResultLine(int slot, double nominal, double mean, double maxDev, double limitPct, double sysPct,
                     double maxPct, int digits, bool failed) {
    const auto f = tk6v::protocol::resultFigures(nominal, mean, maxDev, limitPct, sysPct, maxPct, digits);
    // The seven figures stand under the seven numeric columns of kTableHeader and the verdict
    // under the last, so a change of either order must be made in both.
    WriteLOG(slot, "%s, %s, %s, %s, %s, %s, %s   %s\n", f[0].c_str(), f[1].c_str(), f[2].c_str(), f[3].c_str(),
             f[4].c_str(), f[5].c_str(), f[6].c_str(), (failed ? kFailed : kPassed).c_str());
}

// The callback data is the slot number itself cast to a pointer, as SetupChlp stores it, not an
// address. Slot 0 therefore equals null, and null cannot mean that no slot was given.
ChlpSlot* slotOf(void* callbackData) {
    const auto slot = static_cast<int>(reinterpret_cast<std::intptr_t>(callbackData));
    return isSlot(slot) ? &chlpSlots[slot] : nullptr;
}

} // namespace

int SetupChlp(const char* uirFile, int slot, const char* title, int channels, const char* fileName) {
    // Arguments are checked before the discard, so a refused call leaves the slot's present panel
    // and file as they were.
    if (!isSlot(slot) || uirFile == nullptr || channels < 1)
        return -1;
    // An open slot would otherwise leave its window and file open for good.
    DiscardChlp(slot);
    ChlpSlot& s = chlpSlots[slot];
    s.panel = LoadPanel(0, uirFile, CHLP);
    if (s.panel < 0)
        return -1;
    chlpChannels = channels;
    s.file = chklog::openProtocolFile(fileName);
    fileNames[slot] = fileName != nullptr ? fileName : "";
    writeFailed[slot] = false;
    if (s.file < 0)
        MessagePopup(kOpenFailedTitle, kOpenFailedText);
    if (title == nullptr)
        title = "";
    // The file and its failure flag must be ready by now, as the title is the first message
    // written. Passing it through "%s" keeps a per-cent sign in it from being read as a format.
    WriteLOG(slot, "%s", title);
    setTitle(s, title);
    SetPanelAttribute(s.panel, ATTR_CALLBACK_DATA, reinterpret_cast<void*>(static_cast<std::intptr_t>(slot)));
    return 0;
}

void DisplayChlp(int slot, const char* newTitle) {
    if (!isSlot(slot))
        return;
    ChlpSlot& s = chlpSlots[slot];
    if (newTitle != nullptr)
        setTitle(s, newTitle);
    if (s.panel > 0)
        DisplayPanel(s.panel);
}

void DiscardChlp(int slot) {
    if (!isSlot(slot))
        return;
    ChlpSlot& s = chlpSlots[slot];
    if (s.file > 0)
        chklog::closeProtocolFile(s.file);
    s.file = 0;
    // SetupChlp comes through here too, so a start hook has to be installed after the set-up, not
    // before.
    s.hookData = nullptr;
    s.startHook = nullptr;
    if (s.panel > 0)
        DiscardPanel(s.panel);
    s.panel = 0;
}

// samples holds n rows of chlpChannels readings and permErr one limit per channel. With 3
// channels, channel index 1 is judged on samples 1, 4, 7 and so on, and its table is headed as
// channel 2.
void DoChlp(int slot, const char* header, const double* samples, int n, double nominal, const double* permErr) {
    if (!isSlot(slot) || samples == nullptr || permErr == nullptr)
        return;
    WriteLOG(slot, "%s", header != nullptr ? header : "");
    for (int i = 0; i < chlpChannels; ++i) {
        double mean = 0, maxDev = 0, limitPct = 0, sysPct = 0, maxPct = 0;
        int digits = 0;
        const int failed = ChkDeviation(samples, n, chlpChannels, i, nominal, permErr[i], &mean, &maxDev, &limitPct,
                                        &sysPct, &maxPct, &digits);
        WriteLOG(slot, kTableHeader, i + 1);
        writeResultLine(slot, nominal, mean, maxDev, limitPct, sysPct, maxPct, digits, failed != 0);
    }
    WriteLOG(slot, "\n");
}

void WriteLOG(int slot, const char* format, ...) {
    if (!isSlot(slot) || format == nullptr)
        return;
    va_list args;
    va_start(args, format);
    // vsnprintf cuts a longer message to the buffer.
    if (std::vsnprintf(message, sizeof message, format, args) < 0)
        message[0] = '\0';
    va_end(args);
    writeMessage(slot);
}

void SetChlpWriteFailureHook(ChlpWriteFailureHook hook) {
    writeFailureHook = hook;
}

int chlpCB(int panel, int event, void*, int, int) {
    if (event != EVENT_PANEL_SIZE)
        return 0;
    int height = 0, width = 0, top = 0, left = 0;
    GetPanelAttribute(panel, ATTR_HEIGHT, &height);
    GetPanelAttribute(panel, ATTR_WIDTH, &width);
    GetCtrlAttribute(panel, CHLP_LOG, ATTR_TOP, &top);
    GetCtrlAttribute(panel, CHLP_LOG, ATTR_LEFT, &left);
    // The box keeps its top left corner and reaches to the panel's lower right edge: a height of
    // 400 with the box at top 40 gives 360.
    SetCtrlAttribute(panel, CHLP_LOG, ATTR_HEIGHT, height - top);
    SetCtrlAttribute(panel, CHLP_LOG, ATTR_WIDTH, width - left);
    return 0;
}

// The answer is stored before the popup is removed, so code that waited for the popup to go finds
// it in accepted.
int chlpvalOK(int, int, int event, void* callbackData, int, int) {
    ChlpSlot* s = slotOf(callbackData);
    if (event == EVENT_COMMIT && s != nullptr) {
        s->accepted = 1;
        RemovePopup(0);
    }
    return 0;
}

int chlpvalClose(int, int, int event, void* callbackData, int, int) {
    ChlpSlot* s = slotOf(callbackData);
    if (event == EVENT_COMMIT && s != nullptr) {
        s->accepted = 0;
        RemovePopup(0);
    }
    return 0;
}

int chlpStart(int, int, int event, void* callbackData, int, int) {
    ChlpSlot* s = slotOf(callbackData);
    // Subtracting the array start turns the slot pointer back into its number, 3 for
    // &chlpSlots[3]. Without a hook the button does nothing.
    if (event == EVENT_COMMIT && s != nullptr && s->startHook != nullptr)
        s->startHook(static_cast<int>(s - chlpSlots), s->hookData);
    return 0;
}

// Hiding keeps the panel and file open, so messages go on being logged and DisplayChlp can show
// the window again.
int chlpClose(int panel, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT)
        HidePanel(panel);
    return 0;
}
