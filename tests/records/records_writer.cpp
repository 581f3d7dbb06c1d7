// A bench writing records as fast as it can, for scripts/records-stress: the
// kill -9 and two-writer measurements. Every record is acknowledged on
// standard output once it is in the spool, every waiting notice too.
//
//   records_writer write SETTING SPOOL SESSIONS CARRIER   record SESSIONS sessions of one module
//   records_writer count SETTING ACKS                     lost and duplicated of the acknowledged

#include <QCoreApplication>
#include <QSqlQuery>
#include <QVariant>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <string>

#include "tests/records/records_fixture.h"

namespace {

using namespace tk6v::records;
namespace fixture = tk6v::records::testing;

int write(const Target& target, const char* spool, long sessions, const char* carrier) {
    RecorderConfig config = fixture::configFor(target, spool);
    config.onWaiting = [](const std::string& notice) {
        std::printf("notice %s\n", notice.c_str());
        std::fflush(stdout);
    };
    Recorder recorder(config);
    ModuleIdentity module = fixture::testModule();
    module.carrierText = carrier;
    // Each line is flushed at once: one left in the buffer would vanish with kill -9, and count
    // would never look for its record. The line is printed after the recorder's call has returned,
    // so a kill in between leaves a record without an acknowledgement, not the reverse.
    auto ack = [&](int seq) {
        std::printf("ack %s %d\n", recorder.sessionKey().c_str(), seq);
        std::fflush(stdout);
    };
    for (long s = 0; s < sessions; ++s) {
        recorder.moduleOpened(module, fixture::defaultImage());
        ack(0);
        recorder.measurement(fixture::makeBlock(2, 1.0, 0, static_cast<unsigned>(s)));
        ack(1);
        // Taken while the session is open, for the acknowledgement printed after moduleClosed.
        // Records 0, 1 and 2 of a session are its opening, its block and its closing.
        const std::string key = recorder.sessionKey();
        recorder.moduleClosed();
        std::printf("ack %s 2\n", key.c_str());
        std::fflush(stdout);
    }
    return recorder.waitStored(std::chrono::seconds(60)) ? 0 : 1;
}

int count(const Target& target, const char* acks) {
    std::string error;
    auto store = Store::open(target, error);
    if (!store) {
        std::cerr << "records_writer: " << error << "\n";
        return 1;
    }
    std::set<std::pair<std::string, int>> acknowledged;
    std::ifstream in(acks);
    // Lines that do not start with ack, such as notices, are skipped whole, with key as the
    // throwaway buffer. A last ack line cut off before its number fails to read and ends the loop
    // without adding anything.
    for (std::string word, key; in >> word;) {
        int seq = 0;
        if (word == "ack" && in >> key >> seq)
            acknowledged.insert({key, seq});
        else if (word != "ack")
            std::getline(in, key);
    }
    std::set<std::pair<std::string, int>> stored;
    long rows = 0;
    QSqlQuery q(store->database());
    q.exec("SELECT s.session_key, r.seq FROM records r JOIN sessions s ON s.id = r.session_id");
    while (q.next()) {
        ++rows;
        stored.insert({q.value(0).toString().toStdString(), q.value(1).toInt()});
    }
    // Lost are acknowledged pairs without a row; rows nobody acknowledged are not held against the
    // run. Duplicated is rows less distinct pairs: 301 rows over 300 pairs give 1.
    long lost = 0;
    for (const auto& a : acknowledged)
        lost += stored.count(a) == 0;
    std::printf("acknowledged %zu, stored %ld, lost %ld, duplicated %ld\n", acknowledged.size(), rows, lost,
                rows - static_cast<long>(stored.size()));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    std::string error;
    const auto target = argc > 2 ? parseTarget(argv[2], error) : std::nullopt;
    // argc includes the program's name, so write with its four arguments makes 6 and count with
    // its two makes 4.
    if (target && mode == "write" && argc == 6)
        return write(*target, argv[3], std::stol(argv[4]), argv[5]);
    if (target && mode == "count" && argc == 4)
        return count(*target, argv[3]);
    std::cerr << "usage: records_writer write SETTING SPOOL SESSIONS CARRIER | count SETTING ACKS\n";
    return 2;
}
