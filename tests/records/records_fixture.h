#pragma once
// What the records tests share: a scratch directory, a database of its own on
// either backend (SQLite in the scratch directory, or a fresh database on the
// PostgreSQL server scripts/test starts and names in TK6V_TEST_PG), the
// records of a scripted bench session, and a private PostgreSQL server for
// the tests that stop it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "records/recorder.h"
#include "records/store.h"
#include "records/target.h"

namespace tk6v::records::testing {

enum class Backend { Sqlite, Postgres };
std::string backendName(const ::testing::TestParamInfo<Backend>& info);
void PrintTo(Backend backend, std::ostream* os);

class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// What a shell command writes on its standard output, whole.
std::string commandOutput(const std::string& command);

// Why PostgreSQL tests cannot run here, or empty when TK6V_TEST_PG names a server.
std::string postgresUnavailable();

// A database of its own for one test; dropped afterwards.
class TestDatabase {
public:
    TestDatabase(Backend backend, const std::filesystem::path& dir);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    const Target& target() const { return target_; }
    // The same as a setting for TK6V_RECORDS or --database.
    std::string setting() const;

private:
    Target target_;
};

// A PostgreSQL server of its own (tests/records/pg_server.sh), for a test
// that stops and starts it.
class PrivateServer {
public:
    explicit PrivateServer(const std::filesystem::path& dir);
    ~PrivateServer();
    bool ok() const { return ok_; }
    bool stop();
    bool start();
    Target target() const;

private:
    std::filesystem::path dir_;
    int port_ = 0;
    bool ok_ = false;
};

// Runs statements on the database as its owner, past the records layer (no
// migration); a statement that fails is a test failure.
void execOn(const Target& target, const std::vector<std::string>& statements);

RecorderConfig configFor(const Target& target, const std::filesystem::path& spool);

// A block of 100 samples around applied with the given offset and spread per
// channel, its results worked out as the protocol works them.
MeasurementBlock makeBlock(int rangeCode, double applied, double offset, unsigned seed);
CoefficientImage defaultImage();
// The image after the six calibration points: every gain a little changed.
CoefficientImage calibratedImage();

ModuleIdentity testModule();

// Records the scripted session: opened, as-found block at 1 V, the coefficients
// written, as-left blocks at 1 V and 10 V, the self-test, checks 1, 2, 3, 4 and
// 8, closed. Returns the kinds recorded, in order.
std::vector<std::string> recordScriptedSession(Recorder& recorder);

// Waits for the recorder to store everything (true), at most a few seconds.
bool stored(Recorder& recorder);

// A whole calibration: the standard and the conditions given, a failing as-found
// block, coefficients written, then every range at both polarities measured
// and passing, the module closed.
void recordCalibrationSession(Recorder& recorder);
// The standard that session names, as the lab keeps it.
StandardRow calibrationStandard();

} // namespace tk6v::records::testing
