// Records the tests' whole calibration session into an SQLite file, for the
// README's picture of a certificate (scripts/certificate-picture).

#include <QCoreApplication>

#include <iostream>

#include "records/records.h"
#include "tests/records/records_fixture.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::cerr << "usage: demo_records DATABASE.sqlite SPOOL_DIR\n";
        return 2;
    }
    using namespace tk6v::records;
    Target target;
    target.kind = Target::Kind::Sqlite;
    target.file = argv[1];
    RecorderConfig config = tk6v::records::testing::configFor(target, argv[2]);
    config.mathCrc = loadedMathCrc();
    Recorder recorder(config);
    tk6v::records::testing::recordCalibrationSession(recorder);
    if (!tk6v::records::testing::stored(recorder)) {
        std::cerr << "demo_records: " << recorder.lastError() << "\n";
        return 1;
    }
    return 0;
}
