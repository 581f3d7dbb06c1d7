// The spool's records on any bytes, one record a line, stored in order into a
// fresh database: each line is either refused with one line saying why, or a
// record that reads back unchanged and is stored or refused by the store with
// a reason. Never a crash, an exception or undefined behaviour.

#include "records/record.h"
#include "records/store.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

constexpr int kMostRecords = 16;

bool oneLine(const std::string& text) {
    return !text.empty() && text.find('\n') == std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Qt SQL finds its drivers through the application.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tk6v::records;
    const std::string input(reinterpret_cast<const char*>(data), size);
    Target memory;
    memory.kind = Target::Kind::Sqlite;
    memory.file = ":memory:";
    std::string error;
    auto store = Store::open(memory, error);
    if (!store)
        __builtin_trap();
    std::size_t at = 0;
    for (int n = 0; n < kMostRecords && at <= input.size(); ++n) {
        const std::size_t end = std::min(input.find('\n', at), input.size());
        const std::string line = input.substr(at, end - at);
        at = end + 1;
        std::string why;
        const auto record = Record::fromJson(line, why);
        if (!record) {
            if (!oneLine(why))
                __builtin_trap();
            continue;
        }
        if (!record->problem().empty())
            __builtin_trap();
        const auto again = Record::fromJson(record->toJson());
        if (!again || again->toJson() != record->toJson())
            __builtin_trap();
        error.clear();
        if (!store->put(*record, error) && !oneLine(error))
            __builtin_trap();
    }
    return 0;
}
