// tk6v-records: each module's history, certificates and exports from the
// records database the program keeps.

#include <QGuiApplication>

#include <iostream>

#include "platform/cli/command_line.h"
#include "tools/tk6v-records/command_line.h"

namespace {

// Qt's own notes (no XDG_RUNTIME_DIR, a font cache) would stand beside the
// tool's one line; only its critical messages get through.
void criticalOnly(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::cerr << message.toStdString() << '\n';
}

} // namespace

int main(int argc, char** argv) {
    qInstallMessageHandler(criticalOnly);
    // The certificate is drawn without a window: no display needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return tk6v::recordstool::runCommandLine(tk6v::cli::argumentsOf(argc, argv), std::cout, std::cerr);
}
