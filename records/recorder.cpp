/*
 * Turns calls about an open module into numbered, stamped records and stores them in the database
 * from a worker thread. submit() builds each record, appends it to the spool and queues it; run()
 * takes the queue from the front, and a record leaves it once it is stored, found gone from the
 * spool or judged unfit. The mutex guards the queue, the stop and outage flags and the last error.
 * The session key, sequence number and EEPROM image are used without it, so the calls that make
 * records must come from one thread.
 */
#include "records/recorder.h"

#include <QThread>
#include <QUuid>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <pwd.h>
#include <unistd.h>

#include "records/store.h"

namespace tk6v::records {

namespace {

std::string newKey() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

} // namespace

std::string utcNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The remainder is the part within the second: 1234567 ms since the epoch gives 567, printed
    // as .567.
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
    return text;
}

// The name of the effective user comes from the password database, then from USER; with neither,
// the numeric id stands in as text, such as "1000".
std::string osUser() {
    if (const passwd* pw = getpwuid(geteuid()); pw != nullptr && pw->pw_name != nullptr)
        return pw->pw_name;
    const char* user = std::getenv("USER");
    return user != nullptr ? user : std::to_string(geteuid());
}

std::string hostName() {
    // The zeroed buffer and the length one short of it keep the name terminated even when
    // gethostname cuts it.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return "localhost";
    return name;
}

Recorder::Recorder(RecorderConfig config) : config_(std::move(config)), spool_(config_.spoolDir) {
    // What an earlier run left in the spool is queued ahead of new records. No lock is needed, as
    // the worker does not exist yet.
    for (const auto& file : spool_.pending())
        queue_.push_back({file, {}});
    worker_.reset(QThread::create([this] { run(); }));
    worker_->start();
}

Recorder::~Recorder() {
    if (sessionOpen())
        moduleClosed();
    bool healthy = false;
    {
        std::lock_guard lock(mutex_);
        healthy = !outage_;
    }
    // During an outage the grace period would only delay the exit, so it is skipped.
    if (healthy)
        waitStored(config_.shutdownGrace);
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // What the spool could not take gets one more chance to wait there.
        for (Item& item : queue_)
            if (!item.file) {
                std::string error;
                spool_.append(item.text, error);
            }
    }
    changed_.notify_all();
    // The worker uses the queue, spool and configuration, so it must have ended before the members
    // are destroyed.
    worker_->wait();
}

void Recorder::moduleOpened(const ModuleIdentity& module, const CoefficientImage& asFound, AsFoundSource source) {
    if (sessionOpen())
        moduleClosed();
    session_ = newKey();
    seq_ = 0;
    eeprom_ = asFound;
    submit(kOpened, openedBody(module, asFound, source));
}

void Recorder::measurement(const MeasurementBlock& block) {
    submit(kMeasurement, measurementBody(block));
}

void Recorder::coefficientsWritten(const CoefficientImage& written, int status) {
    // The record needs the image being replaced, so it is made before eeprom_ moves on. A failed
    // write (status below 0) leaves eeprom_ as it was for the next record.
    submit(kCoefficients, coefficientsBody(eeprom_, written, status));
    if (status >= 0)
        eeprom_ = written;
}

void Recorder::selfTest(int code, const std::string& text) {
    submit(kSelfTest, selfTestBody(code, text));
}

void Recorder::check(const CheckSection& section) {
    submit(kCheck, checkBody(section));
}

void Recorder::conditions(const SessionConditions& given) {
    submit(kConditions, conditionsBody(given));
}

void Recorder::moduleClosed() {
    submit(kClosed, nlohmann::json::object());
    // Cleared only after the closing record is submitted, since submit() drops anything without a
    // session.
    session_.clear();
}

void Recorder::submit(const char* kind, nlohmann::json body) {
    if (!sessionOpen())
        return;
    Record r;
    // The opening's key names its session.
    r.key = seq_ == 0 ? session_ : newKey();
    r.session = session_;
    r.seq = seq_++;
    r.kind = kind;
    r.stamp = {utcNow(), config_.user, config_.bench, config_.programVersion, config_.mathCrc};
    r.body = std::move(body);
    Item item;
    item.text = r.toJson();
    std::string error;
    // Held over both the append and the push, so the queue keeps the order in which the spool took
    // the records.
    std::lock_guard lock(mutex_);
    if (auto file = spool_.append(item.text, error)) {
        item.file = std::move(file);
        item.text.clear();
    } else {
        lastError_ = error;
    }
    queue_.push_back(std::move(item));
    changed_.notify_all();
}

bool Recorder::waitStored(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return queue_.empty(); });
}

std::size_t Recorder::waiting() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

std::string Recorder::lastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

void Recorder::markWaiting(const std::string& error) {
    const std::string which = config_.target.describe();
    // The database's name is cut from the front of the error because both messages below add it
    // again: "X: locked" becomes "locked" for a database described as "X".
    std::string why = error.rfind(which + ": ", 0) == 0 ? error.substr(which.size() + 2) : error;
    if (why.empty())
        why = "no reason given";
    bool tell = false;
    {
        std::lock_guard lock(mutex_);
        lastError_ = error;
        tell = !outage_;
        outage_ = true;
    }
    // From here the mutex is free, so onWaiting may call waiting() or lastError() without a
    // deadlock.
    if (!tell)
        return;
    std::fprintf(stderr, "%s: records wait for the database %s: %s\n", program_invocation_short_name, which.c_str(),
                 why.c_str());
    if (config_.onWaiting)
        config_.onWaiting(which + ": " + why);
}

// Stores one record: false with error filled when the database cannot take it
// now, true when it is stored or, with unfit filled, can never be.
bool Recorder::tryStoring(const Item& item, Store& store, std::string& error, std::string& unfit) {
    std::optional<std::string> read = item.file ? Spool::read(*item.file) : std::optional<std::string>(item.text);
    if (!read) {
        std::error_code ec;
        // Only a check that itself succeeded counts as gone; if exists() reports an error, the
        // file is treated as unreadable instead.
        if (item.file && !std::filesystem::exists(*item.file, ec) && !ec)
            return true; // another program on this spool has stored it
        unfit = "cannot be read";
        return true;
    }
    std::optional<Record> record = Record::fromJson(*read, unfit);
    if (!record)
        return true;
    bool refused = false;
    if (store.put(*record, error, &refused)) {
        if (record->kind == kOpened && config_.afterOpening) {
            // What it reads is the program's concern: the record stays stored.
            try {
                config_.afterOpening(store, *record);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s: after storing an opening: %s\n", program_invocation_short_name, e.what());
            }
        }
        return true;
    }
    // A refusal concerns the record itself, so it ends as unfit; any other failure returns false
    // and the record is tried again.
    if (refused)
        unfit = error;
    return refused;
}

bool Recorder::storeFront(std::unique_ptr<Store>& store, std::string& error) {
    Item item;
    {
        std::lock_guard lock(mutex_);
        // Copied so that the mutex is free during the database work. The item stays in front
        // meanwhile, as submit() adds only at the back and only this thread pops.
        item = queue_.front();
    }
    std::string unfit;
    try {
        if (!tryStoring(item, *store, error, unfit))
            return false;
    } catch (const std::exception& e) {
        // An exception counts against the record, not the connection, so one that throws each time
        // cannot block those behind it.
        unfit = std::string("storing it failed: ") + e.what();
    } catch (...) {
        unfit = "storing it failed";
    }
    if (!unfit.empty()) {
        // Not a record that can be stored: set aside for a person to look at,
        // not retried for ever, and the others go on.
        if (item.file) {
            Spool::setAside(*item.file);
            std::fprintf(stderr, "%s: spool file %s set aside as .bad: %s\n", program_invocation_short_name,
                         item.file->c_str(), unfit.c_str());
        } else {
            std::fprintf(stderr, "%s: a record the spool could not take is dropped: %s\n",
                         program_invocation_short_name, unfit.c_str());
        }
    }
    // The file goes only after the store has the record. If the program ends in between, the next
    // run submits it again under the same key, which stores nothing twice.
    if (item.file)
        Spool::remove(*item.file);
    std::lock_guard lock(mutex_);
    queue_.pop_front();
    if (queue_.empty()) {
        outage_ = false;
        lastError_.clear();
    }
    changed_.notify_all();
    return true;
}

void Recorder::run() {
    std::unique_ptr<Store> store;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // Stopping wins over a filled queue; spooled records wait for the next run.
            if (stopping_)
                return;
        }
        std::string error;
        try {
            if (!store)
                store = Store::open(config_.target, error);
            if (store && storeFront(store, error))
                continue;
        } catch (const std::exception& e) {
            error = std::string("opening the database failed: ") + e.what();
        }
        // The connection may be the fault; the next attempt opens a new one.
        store.reset();
        markWaiting(error);
        std::unique_lock lock(mutex_);
        // Only stopping ends this pause early; a new record wakes the predicate but does not
        // shorten the retry interval.
        changed_.wait_for(lock, config_.retry, [this] { return stopping_; });
        if (stopping_)
            return;
    }
}

} // namespace tk6v::records
