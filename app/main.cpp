// p_tk6v: the ТК6В bench program.
#include <cstdio>
#include <iostream>
#include <string>

#include "app/command_line.h"
#include "app/t_tk6v/frame.h"
#include "app/t_tk6v/status_line.h"
#include "app/t_tk6v/version.h"
#include "platform/cli/command_line.h"
#include "platform/text/cp1251.h"
#include "platform/ui/ui.h"
#include "records/records.h"

using namespace tk6v::literals;

int main(int argc, char** argv) {
    const tk6v::app::ProgramOptions options =
        tk6v::app::readCommandLine(tk6v::cli::argumentsOf(argc, argv), std::cout, std::cerr);
    if (options.exit)
        return *options.exit;
    // Answered at once: no display needed, no records opened.
    if (options.version)
        return printVersion(stdout, stderr);
    // Each module's history, beside the protocol (docs/records.md).
    // On opening a verified module: until when its calibration holds, a
    // warning in its last 30 days, past it an error and a popup that does not
    // stop the work.
    const auto onDue = [](tk6v::records::DueLevel level, const std::string& text) {
        using tk6v::records::DueLevel;
        if (level == DueLevel::Valid) {
            showInfoAfterHold(text.c_str());
        } else if (level == DueLevel::Soon) {
            showWarning(text.c_str());
        } else {
            showRefusal(text.c_str());
            MessagePopup("", (std::string("Срок поверки модуля истёк. "_cp1251) + text +
                              ". Работу с модулем можно продолжить."_cp1251)
                                 .c_str());
        }
    };
    const tk6v::records::ProgramRecords records(
        [](const std::string& notice) {
            showInfo((std::string("Записи ждут сохранения в базе данных"_cp1251) + ": " + notice).c_str());
        },
        onDue);
    if (!records.problem().empty())
        std::fprintf(stderr, "p_tk6v: no records kept: %s\n", records.problem().c_str());
    // Every argument was the program's own: the run time gets the program name only.
    return runTk6v(1, argv, options.backend);
}
