// Pictures of the running program, as an operator sees it on the simulated
// bench: the carrier dialog over the main window, the main window with each
// of its tab pages once the first carrier is open, the self-test window, a
// calibration point at 1 V, a measurement of 1 V with its protocol window,
// the procedure window in the middle of "Калибровка и поверка", the about
// box and the exit confirmation. Run from the math library's
// directory so the about box finds it, on a state file of its own (the
// calibrator is set to 1 V), on the real clock.
//
//   p_tk6v_screenshots OUTPUT_DIRECTORY

// Before Qt, whose slots keyword would break it.
#include "sim/bench/bench.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

#include "app/procedure/procedure_window.h"
#include "app/si/select_dialog.h"
#include "app/t_tk6v/frame.h"
#include "app/t_tk6v/state.h"
#include "platform/ui/operator.h"
#include "platform/ui/ui.h"
#include "resources/t_tk6v.h"

namespace {

namespace op = tk6v::ui::op;

QString outputDir;
int failures = 0;

void save(int panel, const char* name) {
    ProcessDrawEvents();
    const QString file = QDir(outputDir).filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
    const bool ok = op::grab(panel).save(file);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", file.toLocal8Bit().constData());
    failures += ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: p_tk6v_screenshots OUTPUT_DIRECTORY\n");
        return 2;
    }
    outputDir = QString::fromLocal8Bit(argv[1]);
    if (InitPanelRunTime(argc, argv) < 0 || !QDir().mkpath(outputDir))
        return 1;
    QTimer::singleShot(0, [] {
        save(siDialog().panel, "carrier_dialog");
        save(panels.mp, "main_behind_dialog");
        op::enterOnItem(siDialog().panel, siDialog().list, 0);
    });
    if (startUp(argc, argv) < 0)
        return 1;

    const char* pages[] = {"main_calibration", "main_measurement", "main_verification"};
    for (int i = 0; i < 3; ++i) {
        op::selectTab(panels.mp, panels.tab, i);
        save(panels.mp, pages[i]);
    }
    op::press(panels.mp, MP_SELFTEST);
    save(panels.st, "selftest");
    op::press(panels.st, ST_CLOSE);

    tk6v::sim::activeBench().setCalibratorVolts(0, 1.0);
    op::selectTab(panels.mp, panels.tab, 0);
    op::press(panels.cp, CP_RELE_SWITCH);
    op::type(panels.cp, CP_U, QStringLiteral("1.0"));
    op::press(panels.cp, CP_START);
    op::press(panels.cp, CP_INPUT_VAL);
    save(panels.mp, "calibration_point");

    op::selectTab(panels.mp, panels.tab, 1);
    const QTemporaryDir protocolDir;
    op::type(panels.pp, PP_FILE_NAME, QDir(protocolDir.path()).filePath(QStringLiteral("tk6v.log")));
    op::pick(panels.pp, PP_DIAP, 1);
    op::press(panels.pp, PP_RELE_SWITCH);
    op::type(panels.pp, PP_U, QStringLiteral("1.0"));
    op::press(panels.pp, PP_START);
    save(panels.mp, "measurement");
    op::press(panels.pp, PP_SHOW_LOG);
    save(op::panelNamed("CHLP"), "protocol");

    op::press(panels.mp, procedureButton());
    // Half way through the run, while it waits for a point to settle.
    QTimer::singleShot(9000, [] { save(procedureWindow().panel, "procedure_running"); });
    op::press(procedureWindow().panel, procedureWindow().both);
    op::closeWindow(procedureWindow().panel);

    op::press(panels.mp, MP_ABOUT);
    save(panels.about, "about");
    op::press(panels.about, ABOUT_COMMANDBUTTON);
    op::press(panels.mp, MP_MP_EXIT);
    // One pass of the loop serves the exit request; the timer makes sure it does not wait.
    QTimer::singleShot(0, [] {});
    mainLoopPass();
    save(panels.exitPopup, "exit_popup");
    shutDown();
    ClosePanelRunTime();
    return failures == 0 ? 0 : 1;
}
