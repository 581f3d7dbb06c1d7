// Renders every panel of the resource to a PNG, as loaded, with the main
// panel's tab control built as the program builds it. Callbacks are bound to
// no-ops: the pictures show the layout, not the program.
//
//   tk6v_panel_shots OUTPUT_DIRECTORY

#include "platform/ui/easytab.h"
#include "platform/ui/operator.h"
#include "resources/t_tk6v.h"

#include <QDir>

#include <cstdio>

// The parameter list has to match the prototype the resource header declares for a control
// callback, because the definitions below complete those declarations.
#define TK6V_NO_OP_CTRL(name)                                                                                          \
    int name(int, int, int, void*, int, int) {                                                                         \
        return 0;                                                                                                      \
    }
#define TK6V_NO_OP_PANEL(name)                                                                                         \
    int name(int, int, void*, int, int) {                                                                              \
        return 0;                                                                                                      \
    }
// Each list macro expands to one definition per callback named in the resource, so a new callback
// there needs no edit here.
T_TK6V_CTRL_CALLBACKS(TK6V_NO_OP_CTRL)
T_TK6V_PANEL_CALLBACKS(TK6V_NO_OP_PANEL)

namespace {

// #name turns the identifier into the text the resource binds by; the pointer for the other
// callback kind stays null. The trailing comma lets the expansions follow one another in the
// array.
#define TK6V_BIND_CTRL(name) CallbackBinding{#name, name, nullptr},
#define TK6V_BIND_PANEL(name) CallbackBinding{#name, nullptr, name},
const CallbackBinding kBindings[] = {T_TK6V_CTRL_CALLBACKS(TK6V_BIND_CTRL) T_TK6V_PANEL_CALLBACKS(TK6V_BIND_PANEL)};

bool save(int panel, const QString& directory) {
    char name[MAX_TEXT_LEN + 1];
    GetPanelAttribute(panel, ATTR_CONSTANT_NAME, name);
    DisplayPanel(panel);
    // Pending drawing is carried out before the grab, so that the picture shows the panel just
    // displayed.
    ProcessDrawEvents();
    const QString file = QDir(directory).filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
    const bool ok = tk6v::ui::op::grab(panel).save(file);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", file.toLocal8Bit().constData());
    HidePanel(panel);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tk6v_panel_shots OUTPUT_DIRECTORY\n");
        return 2;
    }
    if (InitPanelRunTime(argc, argv) < 0 || RegisterCallbacks(kBindings, std::size(kBindings)) < 0 ||
        RegisterTk6vPanels() < 0)
        return 1;
    const QString directory = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(directory);
    bool ok = true;
    // Each number from ABOUT to VP has to be a loadable panel: a gap in the constants ends the run
    // with status 1.
    for (int id = ABOUT; id <= VP; ++id) {
        const int panel = LoadPanel(0, "t_tk6v.uir", id);
        if (panel < 0) {
            std::fprintf(stderr, "panel %d does not load (%d)\n", id, panel);
            return 1;
        }
        // The tab pages are loaded into the main panel before save, or the picture would lack
        // them. The final 0 ends the list of panel and handle pairs.
        if (id == MP) {
            int cp = 0, pp = 0, tp = 0;
            const int tab = EasyTab_ConvertFromCanvas(panel, MP_CANVAS);
            if (tab < 0 || EasyTab_LoadPanels(panel, tab, 0, "t_tk6v.uir", CP, &cp, PP, &pp, TP, &tp, 0) < 0)
                return 1;
        }
        // save comes first in the expression, so later panels are still rendered after a failure,
        // while ok stays false.
        ok = save(panel, directory) && ok;
    }
    ClosePanelRunTime();
    return ok ? 0 : 1;
}
