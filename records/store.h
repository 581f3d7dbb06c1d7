#pragma once
// The records database over Qt SQL: SQLite or PostgreSQL, its schema brought
// to the current version when opened, every statement with bound parameters.
// One Store is one connection, used from the thread that opened it.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "records/due.h"
#include "records/record.h"
#include "records/session_stage.h"
#include "records/target.h"
#include "records/uncertainty.h"

class QSqlDatabase;

namespace tk6v::records {

// One step of the schema: the statements that take it from version - 1 to version.
struct Migration {
    int version;
    std::vector<std::string> sqlite;
    std::vector<std::string> postgres;
};

// The schema of this program, oldest step first.
const std::vector<Migration>& schemaMigrations();

// The step that adds the lab's standards, issued certificates and calibration
// intervals; it needs only the first step's tables and follows the chain step.
inline constexpr int kLabSchemaVersion = 3;
Migration labMigration();

struct ModuleRow {
    long long id = 0;
    std::string bench;
    ModuleIdentity identity;
    // Its last session that judged or changed it (a block measured, an image
    // written): the opening time, or empty when none did, and where it ended.
    std::string lastVerified;
    std::string lastVerdict; // "Норма" / "Не норма", or empty when nothing was measured since the last write
    SessionState lastState;
};

struct SessionRow {
    long long id = 0;
    long long moduleId = 0;
    std::string key;
    Stamp stamp; // of the opening
    std::string closedAt;
    CoefficientImage asFound{};
    std::optional<CoefficientImage> asLeft; // the last image written without error
};

// What a module's history shows of a session.
struct HistoryRow {
    struct Outcome {
        std::string at;
        std::string kind;
        std::string outcome;
    };
    long long id = 0;
    Stamp stamp; // of the opening (bench not filled)
    std::string closedAt;
    CoefficientImage asFound{};
    std::optional<CoefficientImage> asLeft;
    SessionState state;            // stage and verdict, as stored (judged not kept)
    std::vector<Outcome> outcomes; // what was recorded between opening and closing
};

// A reference standard of the lab. Dates are "YYYY-MM-DD".
struct StandardRow {
    long long id = 0;
    std::string name;
    std::string serial; // unique in the lab
    std::string certificate;
    std::string issuer;
    std::string calibratedOn;
    std::string dueOn;
    StandardAccuracy accuracy;
};

// A certificate issued for a session; number is "PREFIX-YEAR-SEQUENCE".
struct CertificateRow {
    long long id = 0;
    std::string number;
    long long sessionId = 0;
    std::string issuedAt; // UTC
    std::string issuedBy;
    std::string sha256;   // of the PDF as first issued
    std::string replaces; // the number this one replaces, or empty
};

// A module's position on a bench as the records know it, with the number its
// module was given (empty when none).
struct PositionRow {
    long long id = 0;
    ModuleIdentity identity;
    std::string number;
};

struct RecordRow {
    long long id = 0; // store order
    Record record;
    std::string outcome;
    std::string chainHash; // its link in the chain, empty for a record stored before the chain began
};

// What walking the chain found.
struct ChainReport {
    std::string broken;             // the first record altered, removed or inserted, and how; empty when whole
    long long chained = 0;          // records in the chain
    long long unchained = 0;        // records stored before the chain began, which it does not cover
    long long unchainedThrough = 0; // the last id of those
    std::string head;               // the last link
};

class Store {
public:
    // Connects and migrates when the schema is older than migrations (a
    // database already up to date is only read, so read access is enough);
    // nullptr with error filled when either fails.
    static std::unique_ptr<Store> open(const Target& target, std::string& error,
                                       const std::vector<Migration>& migrations = schemaMigrations());
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Stores a record once, in one transaction: true when it is stored now or
    // was already. On false, refused tells a record that can never be stored
    // (a field out of its range, its session not stored) from a database that
    // cannot take it now.
    bool put(const Record& record, std::string& error, bool* refused = nullptr);

    int schemaVersion();
    // The reads below fill error, when given, if the database cannot be read.
    std::vector<ModuleRow> modules(std::string* error = nullptr);
    std::optional<ModuleRow> module(long long id, std::string* error = nullptr);
    std::vector<SessionRow> sessions(long long moduleId);
    std::optional<SessionRow> session(long long id, std::string* error = nullptr);
    // A record whose body is not JSON comes with a discarded body.
    std::vector<RecordRow> records(long long sessionId, std::string* error = nullptr);
    // A module's sessions in order, as its history shows them, handed to each
    // as they are read (one indexed read, nothing kept); false when it fails.
    bool history(long long moduleId, const std::function<void(const HistoryRow&)>& each);

    // Walks the chain in store order; false, with error, when it cannot be read.
    bool verifyChain(ChainReport& report, std::string& error);

    // The lab's standards, unique by serial number.
    bool addStandard(const StandardRow& standard, std::string& error);
    std::vector<StandardRow> standards(std::string* error = nullptr);
    std::optional<StandardRow> standard(const std::string& serial, std::string* error = nullptr);

    // The session's latest certificate, or nullopt.
    std::optional<CertificateRow> certificateOf(long long sessionId, std::string* error = nullptr);
    // Allocates the next number of prefix and year in one transaction (held
    // against every other bench of the database) and stores the certificate
    // without its hash; nullopt with error when it cannot.
    std::optional<CertificateRow> issueCertificate(long long sessionId, const std::string& prefix, int year,
                                                   const std::string& issuedBy, const std::string& issuedAt,
                                                   const std::string& replaces, std::string& error);
    bool setCertificateHash(long long certificateId, const std::string& sha256, std::string& error);

    // A module's calibration interval in months, when the lab set one.
    bool setInterval(long long moduleId, int months, std::string& error);
    std::optional<int> interval(long long moduleId, std::string* error = nullptr);

    // When the module's calibration runs out: the opening of its last session
    // that judged or changed it plus its interval (defaultMonths without one of
    // its own), when that session's verdict is "Норма" by the session's stage
    // rule; nullopt when it was never verified, its last verification failed
    // or nothing was measured after its last write.
    std::optional<Date> dueDate(const ModuleRow& module, int defaultMonths, std::string* error = nullptr);

    // A module's serial or asset number, as the operator gave it; the modules
    // (positions) that carry a number, in order.
    bool setModuleNumber(long long moduleId, const std::string& serial, const std::string& at, std::string& error);
    std::optional<std::string> moduleNumber(long long moduleId, std::string* error = nullptr);
    std::vector<long long> modulesNumbered(const std::string& serial, std::string* error = nullptr);
    // The positions of a bench, with their numbers.
    std::vector<PositionRow> positionsOn(const std::string& bench, std::string* error = nullptr);
    // The serial of the standard the bench's latest session named, or empty.
    std::string lastStandardOn(const std::string& bench, std::string* error = nullptr);

    // The connection, for the tests and the benchmark that fill a database directly.
    QSqlDatabase& database();
    Target::Kind kind() const { return kind_; }

private:
    Store(std::string connection, Target::Kind kind);
    // A connection; an SQLite file read only, through readOnlyUri, when given.
    static std::unique_ptr<Store> connect(const Target& target, const std::string& readOnlyUri, std::string& error);
    bool migrate(const std::vector<Migration>& migrations, std::string& error);
    bool applySteps(const std::vector<Migration>& migrations, std::string& error);
    // A write transaction: on SQLite the write lock is taken at its start, so
    // that a second writer waits for it instead of failing at its first write.
    bool begin(std::string& error);
    struct ChainHead {
        long long position = 0; // of the last record chained, 0 before the first
        std::string hash;       // its link, "" before the first
    };
    bool putIn(const Record& record, std::string& error, bool& refused);
    bool lockChainHead(ChainHead& head, std::string& error);
    bool addSession(const Record& opening, std::string& error);
    bool findSession(const Record& record, long long& sessionId, SessionState& state, std::string& error,
                     bool& refused);
    bool addRecord(const Record& record, long long sessionId, const ChainHead& head, std::string& error);

    std::string connection_;
    Target::Kind kind_;
    std::unique_ptr<QSqlDatabase> db_;
};

// The outcome a history shows for a record: the verdict of a block, the code of
// a self-test, "записаны" for coefficients written, the check's title.
std::string outcomeOf(const Record& record);

} // namespace tk6v::records
