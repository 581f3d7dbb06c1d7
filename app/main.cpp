// p_tk6v: the ТК6В bench program.
#include <cstdio>
#include <string>

#include "app/t_tk6v/frame.h"
#include "app/t_tk6v/status_line.h"
#include "platform/text/cp1251.h"
#include "records/records.h"

using namespace tk6v::literals;

int main(int argc, char** argv) {
    // Each module's history, beside the protocol (docs/records.md).
    const tk6v::records::ProgramRecords records([](const std::string& notice) {
        showInfo((std::string("Записи ждут сохранения в базе данных"_cp1251) + ": " + notice).c_str());
    });
    if (!records.problem().empty())
        std::fprintf(stderr, "p_tk6v: no records kept: %s\n", records.problem().c_str());
    return runTk6v(argc, argv);
}
