#pragma once
// The records of one run of the program. Every call stamps its record, writes
// it to the spool and returns; a worker thread of its own stores the spool in
// the database, in order, and keeps retrying while the database is away, so
// the operator never waits on it and nothing is lost to it.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "records/record.h"
#include "records/spool.h"
#include "records/target.h"

class QThread;

namespace tk6v::records {
class Store;
}

namespace tk6v::records {

struct RecorderConfig {
    Target target;
    std::filesystem::path spoolDir;
    // Who and what makes the records; the time is taken per record.
    std::string user;
    std::string bench;
    std::string programVersion;
    std::string mathCrc;
    // Between attempts while the database is away.
    std::chrono::milliseconds retry{std::chrono::seconds(5)};
    // How long the end of the run waits for the last records to be stored,
    // when the database is there; what is left waits in the spool.
    std::chrono::milliseconds shutdownGrace{std::chrono::seconds(2)};
    // Called from the worker thread, once each time records start waiting,
    // with which database they wait for and why: "FILE: reason".
    std::function<void(const std::string& notice)> onWaiting;
    // Runs on the worker thread once a module's opening is stored, with the
    // store it went into.
    std::function<void(Store& store, const Record& opened)> afterOpening;
};

class Recorder {
public:
    explicit Recorder(RecorderConfig config);
    ~Recorder(); // closes an open session
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // A module opened: starts its session (closing one still open).
    void moduleOpened(const ModuleIdentity& module, const CoefficientImage& asFound,
                      AsFoundSource source = AsFoundSource::Eeprom);
    // The calls below belong to the open session and are dropped without one.
    void measurement(const MeasurementBlock& block);
    // An image written to the EEPROM (status < 0: the write failed), with the
    // image the EEPROM held before: the one found at opening or last written.
    void coefficientsWritten(const CoefficientImage& written, int status);
    void selfTest(int code, const std::string& text);
    void check(const CheckSection& check);
    // The standard and the ambient conditions, given once at the session's start.
    void conditions(const SessionConditions& conditions);
    void moduleClosed();

    bool sessionOpen() const { return !session_.empty(); }
    const std::string& sessionKey() const { return session_; }

    // Waits until nothing waits or timeout passes; true when nothing waits.
    bool waitStored(std::chrono::milliseconds timeout);
    std::size_t waiting() const;
    // The last reason a record could not be stored, empty once all are.
    std::string lastError() const;

private:
    struct Item {
        std::optional<std::filesystem::path> file; // in the spool
        std::string text;                          // kept here when the spool could not take it
    };

    void submit(const char* kind, nlohmann::json body);
    void run();
    bool storeFront(std::unique_ptr<class Store>& store, std::string& error);
    bool tryStoring(const Item& item, Store& store, std::string& error, std::string& unfit);
    void markWaiting(const std::string& error);

    RecorderConfig config_;
    Spool spool_;
    std::string session_;
    int seq_ = 0;
    CoefficientImage eeprom_{};

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Item> queue_;
    bool stopping_ = false;
    bool outage_ = false; // told once until the queue is empty again
    std::string lastError_;
    // A QThread, not a std::thread: Qt SQL runs on it, and Qt keeps (and frees)
    // its own record of the threads it starts.
    std::unique_ptr<QThread> worker_;
};

// Stamp helpers, also for the tests: the time now in UTC, the OS user, the host.
std::string utcNow();
std::string osUser();
std::string hostName();

} // namespace tk6v::records
