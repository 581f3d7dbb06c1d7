/*
 * Keeps records in an SQLite file or a PostgreSQL database behind one Store. open() connects and
 * brings the schema to the last version in the migrations given. put() then stores one record in
 * one transaction: it locks the chain head, passes over a key already stored, finds or creates the
 * session, appends the record and updates the session's row. Each appended record is hashed and
 * linked to the hash before it, and the chain_head row holds the position and hash of the last
 * link. verifyChain() walks that chain again from its start, while the other readers turn rows
 * back into structs.
 */
#include "records/store.h"

#include "records/sql.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <system_error>

#include <unistd.h>

#include "records/chain.h"

namespace tk6v::records {

namespace {

// Held by every program migrating a shared server, so that two benches
// starting at once do not both create the tables.
constexpr const char* kPostgresMigrationLock = "SELECT pg_advisory_xact_lock(716600011)";
// In milliseconds: a statement that meets another connection's lock waits this long before it
// fails as locked.
constexpr const char* kSqliteBusyOptions = "QSQLITE_BUSY_TIMEOUT=2000";
constexpr const char* kPostgresOptions = "connect_timeout=3";

// Qt registers connections by name for the whole process, and adding a name twice replaces the
// first connection. The counter gives each Store its own name, and being atomic it does so for
// stores opened on different threads too.
std::atomic<int> nextConnection{0};

QString q(const std::string& s) {
    return QString::fromStdString(s);
}
// NULL and an empty text both come out as an empty string. Where the difference matters the caller
// tests isNull() first, as verdictIn() and verifyChain() do.
std::string s(const QVariant& v) {
    return v.isNull() ? std::string{} : v.toString().toStdString();
}

// A coefficient image as stored: its 104 bytes.
QByteArray bytesOf(const std::string& hex) {
    const auto image = imageOf(hex);
    // This QByteArray constructor copies the bytes, so the result outlives the local image. Text
    // that imageOf() does not accept gives an empty array, not an error.
    return image ? QByteArray(reinterpret_cast<const char*>(image->data()), static_cast<qsizetype>(image->size()))
                 : QByteArray();
}

std::optional<CoefficientImage> imageIn(const QVariant& v) {
    const QByteArray bytes = v.toByteArray();
    // A value of any other length counts as no image; the check also keeps the copy below within
    // the fixed-size array.
    if (v.isNull() || bytes.size() != static_cast<qsizetype>(kImageSize))
        return std::nullopt;
    CoefficientImage image{};
    std::copy(bytes.begin(), bytes.end(), image.begin());
    return image;
}

// A file name as an SQLite URI: "file:" and the path, '%', '?' and '#' escaped.
std::string uriOf(const std::filesystem::path& file) {
    std::string out = "file:";
    for (char c : std::filesystem::absolute(file).string()) {
        // '?' would begin the URI's parameters and '#' its fragment. '%' has to be escaped as
        // well, or a file really named "a%3F.db" would be opened as "a?.db". For example "a#1.db"
        // becomes "a%231.db"; one escape is three characters and the terminator, which fills hex
        // exactly.
        if (c == '%' || c == '?' || c == '#') {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

// Stops at the first statement that fails and leaves the earlier ones in effect, so undoing them
// is up to the caller's transaction.
bool execAll(QSqlDatabase& db, const std::vector<std::string>& statements, std::string& error) {
    for (const std::string& sql : statements) {
        QSqlQuery query(db);
        if (!query.exec(q(sql))) {
            error = errorOf(query.lastError());
            return false;
        }
    }
    return true;
}

// A database that has passed version 1 does not run these statements again, so an edit here
// reaches new databases only; a change to the tables belongs in a further migration. The order
// matters too: modules, sessions and records each refer to the table created before.
std::vector<std::string> schemaV1(bool postgres) {
    const std::string id = postgres ? "BIGSERIAL PRIMARY KEY" : "INTEGER PRIMARY KEY AUTOINCREMENT";
    const std::string ref = postgres ? "BIGINT" : "INTEGER";
    const std::string bytes = postgres ? "BYTEA" : "BLOB";
    return {
        "CREATE TABLE modules (id " + id +
            ", bench TEXT NOT NULL, carrier TEXT NOT NULL, resource TEXT NOT NULL,"
            " crate_la INTEGER NOT NULL, carrier_slot INTEGER NOT NULL, slot INTEGER NOT NULL,"
            " UNIQUE (bench, carrier, resource, crate_la, carrier_slot, slot))",
        "CREATE TABLE sessions (id " + id + ", session_key TEXT NOT NULL UNIQUE, module_id " + ref +
            " NOT NULL REFERENCES modules (id),"
            " opened_at TEXT NOT NULL, closed_at TEXT, os_user TEXT NOT NULL, bench TEXT NOT NULL,"
            " program_version TEXT NOT NULL, math_crc TEXT NOT NULL,"
            " as_found " +
            bytes + " NOT NULL, as_left " + bytes +
            ", verdict TEXT,"
            // One line a record: time, kind and outcome, tab-separated, for the history.
            " summary TEXT NOT NULL DEFAULT '')",
        // A module's history reads its sessions in order without a scan; on
        // SQLite from the index alone, however its sessions lie among others.
        postgres ? "CREATE INDEX sessions_of_module ON sessions (module_id, id)"
                 : "CREATE INDEX sessions_of_module ON sessions (module_id, id, opened_at, closed_at, os_user,"
                   " program_version, math_crc, as_found, as_left, summary, verdict)",
        "CREATE TABLE records (id " + id + ", record_key TEXT NOT NULL UNIQUE, session_id " + ref +
            " NOT NULL REFERENCES sessions (id),"
            " seq INTEGER NOT NULL, kind TEXT NOT NULL, recorded_at TEXT NOT NULL, os_user TEXT NOT NULL,"
            " bench TEXT NOT NULL, program_version TEXT NOT NULL, math_crc TEXT NOT NULL,"
            " outcome TEXT NOT NULL, body TEXT NOT NULL)",
        "CREATE INDEX records_of_session ON records (session_id, id)",
    };
}

// The hash chain: each record's place, content hash and link, and the head
// every writer locks. The records stored before have no place in it; the head
// keeps how many there were and the last of their ids, so that one slipped
// in later is told from them.
std::vector<std::string> schemaV2(bool postgres) {
    // PostgreSQL's INTEGER has 32 bits, too few for ids that are BIGSERIAL; SQLite's INTEGER holds
    // 64.
    const std::string number = postgres ? "BIGINT" : "INTEGER";
    // The last statement counts the records already there. With five records left whose highest id
    // is 7, the head starts at position 0 with an empty hash, unchained_through 7 and unchained 5.
    // On an empty table MAX(id) is NULL, which COALESCE turns into 0 for the NOT NULL column.
    return {
        "ALTER TABLE records ADD COLUMN chain_position " + number,
        "ALTER TABLE records ADD COLUMN content_hash TEXT",
        "ALTER TABLE records ADD COLUMN chain_hash TEXT",
        "CREATE TABLE chain_head (id INTEGER PRIMARY KEY CHECK (id = 1), last_position " + number +
            " NOT NULL, last_hash TEXT NOT NULL, unchained_through " + number + " NOT NULL, unchained " + number +
            " NOT NULL)",
        "INSERT INTO chain_head (id, last_position, last_hash, unchained_through, unchained)"
        " SELECT 1, 0, '', COALESCE(MAX(id), 0), COUNT(*) FROM records",
    };
}

// "time<TAB>kind<TAB>outcome<LF>", the outcome kept on its one line.
std::string summaryLine(const Record& r) {
    // A tab separates the fields of a line and a line feed separates the records in
    // sessions.summary, so either one inside an outcome would split it. "a<TAB>b" is therefore
    // kept as "a b", and one record adds exactly one line.
    std::string outcome = outcomeOf(r);
    std::replace(outcome.begin(), outcome.end(), '\t', ' ');
    std::replace(outcome.begin(), outcome.end(), '\n', ' ');
    return r.stamp.at + "\t" + r.kind + "\t" + outcome + "\n";
}

// Reads five neighbouring columns from first on: time, user, bench, program version and math CRC.
// A query whose rows come here must select them side by side in that order.
Stamp stampOf(const Statement& st, int first) {
    return {s(st.value(first)), s(st.value(first + 1)), s(st.value(first + 2)), s(st.value(first + 3)),
            s(st.value(first + 4))};
}

} // namespace

// Each entry holds a version, its SQLite statements and its PostgreSQL statements. Versions must
// ascend: migrate() takes the last entry's as the newest, and applySteps() runs the entries in
// list order.
const std::vector<Migration>& schemaMigrations() {
    static const std::vector<Migration> migrations = {
        {1, schemaV1(false), schemaV1(true)}, {2, schemaV2(false), schemaV2(true)}, labMigration()};
    return migrations;
}

// The text is stored in records.outcome and is part of the content hash. verifyChain() hashes the
// stored column and does not call this again, so new wording here leaves the records already
// stored valid. A kind without a branch gives an empty outcome.
std::string outcomeOf(const Record& r) {
    if (r.kind == kMeasurement) {
        const auto block = measurementOf(r.body);
        return block ? std::string(rangeName(block->rangeCode)) + ": " + verdictText(blockPasses(*block)) : "?";
    }
    if (r.kind == kSelfTest)
        return std::to_string(r.body.value("code", 0));
    // Zero and above count as written, and a body without a status reads as 0. A status of -3
    // gives "не записаны (-3)".
    if (r.kind == kCoefficients)
        return r.body.value("status", 0) >= 0 ? "записаны"
                                              : "не записаны (" + std::to_string(r.body.value("status", 0)) + ")";
    if (r.kind == kCheck)
        return std::to_string(r.body.value("check", 0)) + " " + r.body.value("title", std::string{});
    if (r.kind == kConditions) {
        const auto c = conditionsOf(r.body);
        if (!c)
            return "?";
        // The number is formatted before it is known to exist; value_or() only gives snprintf
        // something to print, and that text is dropped when there is no value. 21.46 with "°C"
        // becomes "21.5 °C".
        const auto figure = [](const std::optional<double>& v, const char* unit) {
            char text[32];
            std::snprintf(text, sizeof text, "%.1f %s", v.value_or(0.0), unit);
            return v ? std::string(text) : std::string("не записана");
        };
        return "эталон " + (c->standard.empty() ? std::string("не указан") : c->standard) + ", " +
               figure(c->temperature, "°C") + ", " + figure(c->humidity, "%") +
               (c->moduleNumber.empty() ? std::string{} : ", заводской (инв.) № модуля " + c->moduleNumber);
    }
    return {};
}

// Opens nothing: connect() creates the handle in db_ before the Store reaches anyone else.
Store::Store(std::string connection, Target::Kind kind) : connection_(std::move(connection)), kind_(kind) {}

// A failed open ends here as well, since connect() and open() drop the Store they were building,
// and its connection name is unregistered. Qt wants no query of the connection alive at that
// point, so a Statement must not outlive its Store.
Store::~Store() {
    if (db_) {
        db_->close();
        db_.reset(); // the last handle goes before the connection is removed
    }
    QSqlDatabase::removeDatabase(q(connection_));
}

// Requires db_ to be set, which connect() does before anything calls this.
QSqlDatabase& Store::database() {
    return *db_;
}

// Returns a Store whose schema is at the last version of migrations, or nullptr with error filled.
// An SQLite file whose folder cannot be written gets a second, read-only attempt after the
// ordinary one fails.
std::unique_ptr<Store> Store::open(const Target& target, std::string& error, const std::vector<Migration>& migrations) {
    if (target.kind == Target::Kind::Off) {
        error = "records are off";
        return nullptr;
    }
    const bool postgres = target.kind == Target::Kind::Postgres;
    const char* driver = postgres ? "QPSQL" : "QSQLITE";
    if (!QSqlDatabase::isDriverAvailable(driver)) {
        error = std::string("the Qt SQL driver ") + driver +
                " is not installed (Debian: " + (postgres ? "libqt6sql6-psql" : "libqt6sql6-sqlite") + ")";
        return nullptr;
    }
    // A failure to connect already names the target in its error, so it is returned as it is; the
    // line at the end adds the name to migrate()'s errors.
    auto store = connect(target, {}, error);
    if (!store)
        return nullptr;
    if (store->migrate(migrations, error))
        return store;
    // A reader in a folder it may not write to: SQLite cannot make the WAL's
    // shared-memory file there, so the file is read as it stands (while a
    // writer has it open, through the writer's shared memory).
    if (target.kind == Target::Kind::Sqlite &&
        ::access(std::filesystem::absolute(target.file).parent_path().c_str(), W_OK) != 0) {
        // With an error code exists() does not throw; a folder that cannot be examined then counts
        // as having no writer.
        std::error_code ec;
        std::filesystem::path shm = target.file;
        shm += "-shm";
        // SQLite names the shared-memory file by adding "-shm" to the database's name.
        // "immutable=1" makes SQLite skip locking and the watch for changes, which holds only
        // while nobody writes, so a file that is present selects "mode=ro" instead.
        const bool writerThere = std::filesystem::exists(shm, ec);
        // Closes the first connection before the same file is opened again.
        store.reset();
        std::string again;
        // A read-only connection cannot apply steps, so migrate() succeeds here only when the file
        // is already at the newest version.
        store = connect(target, uriOf(target.file) + (writerThere ? "?mode=ro" : "?immutable=1"), again);
        if (store && store->migrate(migrations, again))
            return store;
        // If even the second connection failed, store is null and the first attempt's error is the
        // one reported.
        if (store)
            error = again; // what reading the file as it stands met
    }
    error = target.describe() + ": " + error;
    return nullptr;
}

// An empty readOnlyUri opens an SQLite file for writing, creating it if needed; otherwise the URI
// is opened read-only. PostgreSQL ignores it. The schema is not looked at here: migrate() has to
// succeed before the Store is used.
std::unique_ptr<Store> Store::connect(const Target& target, const std::string& readOnlyUri, std::string& error) {
    const bool postgres = target.kind == Target::Kind::Postgres;
    std::string name = "tk6v-records-" + std::to_string(nextConnection++);
    std::unique_ptr<Store> store(new Store(name, target.kind));
    store->db_ = std::make_unique<QSqlDatabase>(QSqlDatabase::addDatabase(postgres ? "QPSQL" : "QSQLITE", q(name)));
    QSqlDatabase& db = *store->db_;
    if (postgres) {
        db.setHostName(q(target.host));
        db.setPort(target.port);
        db.setDatabaseName(q(target.database));
        db.setUserName(q(target.user));
        db.setPassword(q(target.password));
        db.setConnectOptions(kPostgresOptions);
    } else if (!readOnlyUri.empty()) {
        db.setDatabaseName(q(readOnlyUri));
        db.setConnectOptions(QString(kSqliteBusyOptions) + ";QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI");
    } else {
        // A folder that cannot be made is not reported here: ec swallows the error and db.open()
        // then fails with its own. A bare file name has no parent folder to create.
        std::error_code ec;
        if (target.file.has_parent_path())
            std::filesystem::create_directories(target.file.parent_path(), ec);
        db.setDatabaseName(QString::fromStdString(target.file.string()));
        db.setConnectOptions(kSqliteBusyOptions);
    }
    if (!db.open()) {
        error = target.describe() + ": " + errorOf(db.lastError());
        return nullptr;
    }
    // Neither setting decides whether the connection is returned; where one fails, migrate() is
    // the first step whose failure counts. The journal mode is left alone on a read-only
    // connection because changing it writes to the file.
    QSqlQuery setup(db);
    if (postgres)
        setup.exec("SET client_min_messages TO WARNING"); // no notice for a table that exists
    else if (readOnlyUri.empty())
        setup.exec("PRAGMA journal_mode=WAL"); // the tool's reads and the program's writes do not block
    return store;
}

// Reads the version, and then either refuses a newer database, accepts an equal one without
// writing, or hands an older or unversioned one to applySteps().
bool Store::migrate(const std::vector<Migration>& migrations, std::string& error) {
    const int latest = migrations.empty() ? 0 : migrations.back().version;
    // Read first: a database already at this program's version is not written
    // to, so a read-only file or a role that may only read opens it.
    std::string readError;
    bool read = false;
    int current = 0;
    {
        // The block ends the query before applySteps() begins its transaction on the same
        // connection. A new database has no such table, so read stays false and readError keeps
        // the reason for the message at the end.
        Statement st(database(), "SELECT version FROM schema_version", {});
        read = st.exec(readError);
        current = read && st.next() ? st.value(0).toInt() : 0;
    }
    if (read && current > latest) {
        error = "the database has schema version " + std::to_string(current) + ", newer than this program's " +
                std::to_string(latest) + "; use a newer program";
        return false;
    }
    // With an empty migration list latest is 0 and this way out is not taken; applySteps() then
    // only sets up the version table.
    if (read && current == latest && latest > 0)
        return true;
    if (applySteps(migrations, error))
        return true;
    error = read ? "the schema is at version " + std::to_string(current) + ", older than this program's " +
                       std::to_string(latest) + ", and cannot be brought up to date here: " + error
                 : "the database has no schema this program can read (" + readError +
                       "), and cannot be given one here: " + error;
    return false;
}

// Runs all missing steps in one transaction. Both databases can roll back CREATE and ALTER, so a
// step that fails leaves the schema and its version as they were.
bool Store::applySteps(const std::vector<Migration>& migrations, std::string& error) {
    QSqlDatabase& db = database();
    if (!begin(error))
        return false;
    // Every failure after begin() has to leave through here, or the transaction would stay open on
    // the connection. Passing error itself as what is fine, as it is then assigned to itself.
    auto fail = [&](const std::string& what) {
        db.rollback();
        error = what;
        return false;
    };
    // The lock belongs to the transaction, so commit or rollback releases it. SQLite needs none,
    // because begin() has already taken the write lock.
    if (kind_ == Target::Kind::Postgres && !execAll(db, {kPostgresMigrationLock}, error))
        return fail(error);
    if (!execAll(db, {"CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"}, error))
        return fail(error);
    int current = 0;
    bool hasRow = false;
    {
        // migrate() read the version without a lock, and another program may have migrated the
        // database since. This second read, made under the lock, is the one that decides which
        // steps run.
        Statement st(db, "SELECT version FROM schema_version");
        if (!st.exec(error))
            return fail(error);
        if (st.next()) {
            current = st.value(0).toInt();
            hasRow = true;
        }
    }
    const int latest = migrations.empty() ? 0 : migrations.back().version;
    if (current > latest)
        return fail("the database has schema version " + std::to_string(current) + ", newer than this program's " +
                    std::to_string(latest) + "; use a newer program");
    for (const Migration& m : migrations) {
        // A database at version 1 skips step 1 and runs step 2 and those after it.
        if (m.version <= current)
            continue;
        if (!execAll(db, kind_ == Target::Kind::Postgres ? m.postgres : m.sqlite, error))
            return fail("migrating to schema version " + std::to_string(m.version) + ": " + error);
        current = m.version;
    }
    // The row is inserted the first time and updated afterwards, so the table keeps the single row
    // that the version queries read.
    Statement set(db,
                  hasRow ? "UPDATE schema_version SET version = ?" : "INSERT INTO schema_version (version) VALUES (?)",
                  {current});
    if (!set.exec(error))
        return fail(error);
    // The error text is taken before fail() rolls back, so the rollback cannot replace it.
    if (!db.commit())
        return fail(errorOf(db.lastError()));
    return true;
}

// After true the caller must end the transaction with commit() or rollback(). On SQLite these work
// although Qt's transaction() was not used, since Qt's driver simply sends COMMIT or ROLLBACK.
bool Store::begin(std::string& error) {
    QSqlDatabase& db = database();
    if (kind_ == Target::Kind::Sqlite) {
        // Qt's transaction() is a deferred BEGIN: in WAL mode a second writer
        // then fails with "database is locked" at its first write, past the
        // busy timeout's help.
        QSqlQuery query(db);
        if (query.exec("BEGIN IMMEDIATE"))
            return true;
        error = errorOf(query.lastError());
        return false;
    }
    if (db.transaction())
        return true;
    error = errorOf(db.lastError());
    return false;
}

// 0 stands for a table that is missing, unreadable or empty.
int Store::schemaVersion() {
    std::string error;
    Statement st(database(), "SELECT version FROM schema_version");
    return st.exec(error) && st.next() ? st.value(0).toInt() : 0;
}

// On failure, refused tells whether trying again can help: true when the record has a problem of
// its own or its session is not stored, false when the database could not take it now. On success
// it is left untouched.
bool Store::put(const Record& record, std::string& error, bool* refused) {
    bool never = false;
    if (const std::string problem = record.problem(); !problem.empty()) {
        error = "record " + record.key + ": " + problem;
        never = true;
    } else if (begin(error)) {
        // putIn() is also true for a record stored before; the commit then ends a transaction that
        // changed nothing.
        if (putIn(record, error, never) && database().commit())
            return true;
        // Every failure inside putIn() fills error, so an empty one points to the commit. It is
        // read before the rollback, which may set an error of its own.
        if (error.empty())
            error = errorOf(database().lastError());
        database().rollback();
    }
    if (refused != nullptr)
        *refused = never;
    return false;
}

namespace {

// NULL means not judged yet. Any text other than the passing one reads as failed.
std::optional<bool> verdictIn(const QVariant& v) {
    if (v.isNull())
        return std::nullopt;
    return s(v) == verdictText(true);
}

// Without a verdict this is a null of string type, which is bound as SQL NULL and comes back
// through verdictIn() as nullopt.
QVariant verdictValue(const std::optional<bool>& verdict) {
    return verdict ? QVariant(q(verdictText(*verdict))) : QVariant(QMetaType::fromType<QString>());
}

// What a record of each kind changes in its session's row, the state after
// it given; the record's own row is already written.
using SessionUpdate = bool (*)(QSqlDatabase&, const Record&, long long sessionId, const SessionState&, std::string&);

// Sets the closing time only; like the opening, closing adds no line to the summary.
bool closeSession(QSqlDatabase& db, const Record& r, long long sessionId, const SessionState&, std::string& error) {
    return Statement(db, "UPDATE sessions SET closed_at = ? WHERE id = ?", {q(r.stamp.at), sessionId}).exec(error);
}

// Joining text to NULL with || gives NULL, so this relies on summary being NOT NULL with an empty
// default.
bool summarise(QSqlDatabase& db, const Record& r, long long sessionId, const SessionState&, std::string& error) {
    return Statement(db, "UPDATE sessions SET summary = summary || ? WHERE id = ?", {q(summaryLine(r)), sessionId})
        .exec(error);
}

// The verdict is the one after() worked out with this record included, not the one found in the
// row.
bool judge(QSqlDatabase& db, const Record& r, long long sessionId, const SessionState& state, std::string& error) {
    return Statement(db, "UPDATE sessions SET summary = summary || ?, verdict = ? WHERE id = ?",
                     {q(summaryLine(r)), verdictValue(state.verdict), sessionId})
        .exec(error);
}

// A write that failed leaves only its summary line; as_left and the verdict stay. After a good
// write as_left is no longer NULL, and from then on findSession() reports the session's stage as
// AsLeft.
bool leave(QSqlDatabase& db, const Record& r, long long sessionId, const SessionState& state, std::string& error) {
    if (!writtenWithoutError(r))
        return summarise(db, r, sessionId, state, error);
    // Blocks measured before the write judged the image it replaced.
    return Statement(db, "UPDATE sessions SET summary = summary || ?, as_left = ?, verdict = ? WHERE id = ?",
                     {q(summaryLine(r)), bytesOf(r.body.value("written", std::string{})), verdictValue(state.verdict),
                      sessionId})
        .exec(error);
}

// The conditions of a session; a module number given with them becomes its
// position's number, as `tk6v-records number` would set it.
bool condition(QSqlDatabase& db, const Record& r, long long sessionId, const SessionState& state, std::string& error) {
    if (!summarise(db, r, sessionId, state, error))
        return false;
    const auto c = conditionsOf(r.body);
    if (!c || c->moduleNumber.empty())
        return true;
    // The module is looked up through the session, and a later number replaces an earlier one. The
    // SELECT's WHERE also matters to SQLite's parser: without it, the ON of ON CONFLICT could be
    // taken for a join condition.
    return Statement(db,
                     "INSERT INTO module_numbers (module_id, serial, given_at)"
                     " SELECT module_id, ?, ? FROM sessions WHERE id = ?"
                     " ON CONFLICT (module_id) DO UPDATE SET serial = excluded.serial, given_at = excluded.given_at",
                     {q(c->moduleNumber), q(r.stamp.at), sessionId})
        .exec(error);
}

struct KindUpdate {
    const char* kind;
    SessionUpdate update; // nullptr: the session's row stays as it is
};
// putIn() uses the first entry whose kind matches, so one kind belongs here once. A kind without
// an entry is still stored, and its session's row stays as it is.
constexpr KindUpdate kSessionUpdates[] = {{kOpened, nullptr},     {kMeasurement, judge}, {kCoefficients, leave},
                                          {kSelfTest, summarise}, {kCheck, summarise},   {kConditions, condition},
                                          {kClosed, closeSession}};

} // namespace

// Runs inside put()'s transaction, and the order counts. With the head locked first, writers on
// PostgreSQL go one after another, so the key check and the new position take in what the writer
// before committed. False leaves partial changes for put() to roll back.
bool Store::putIn(const Record& r, std::string& error, bool& refused) {
    ChainHead head;
    if (!lockChainHead(head, error))
        return false;
    {
        Statement known(database(), "SELECT 1 FROM records WHERE record_key = ?", {q(r.key)});
        if (!known.exec(error))
            return false;
        // Answering true lets a repeated attempt count as stored without a second row or a second
        // link in the chain.
        if (known.next())
            return true; // stored before; the answer to that attempt was lost
    }
    // An opening record creates its own session, so this must come before findSession(), which
    // turns down a record whose session is absent.
    if (r.kind == kOpened && !addSession(r, error))
        return false;
    long long sessionId = 0;
    SessionState state;
    if (!findSession(r, sessionId, state, error, refused))
        return false;
    if (!addRecord(r, sessionId, head, error))
        return false;
    // state is the session as it was before this record; after() adds the record's effect for the
    // update.
    for (const KindUpdate& k : kSessionUpdates)
        if (r.kind == k.kind)
            return k.update == nullptr || k.update(database(), r, sessionId, after(state, r), error);
    return true;
}

// Must be called within a transaction: outside one, PostgreSQL gives up the row lock as soon as
// the statement ends.
bool Store::lockChainHead(ChainHead& head, std::string& error) {
    // On PostgreSQL the row stays locked to the commit: the next writer reads
    // the head this one leaves. On SQLite the write lock already is.
    Statement st(database(), kind_ == Target::Kind::Postgres
                                 ? "SELECT last_position, last_hash FROM chain_head WHERE id = 1 FOR UPDATE"
                                 : "SELECT last_position, last_hash FROM chain_head WHERE id = 1");
    if (!st.exec(error))
        return false;
    if (!st.next()) {
        error = "the records chain has no head (table chain_head is empty)";
        return false;
    }
    head = {st.value(0).toLongLong(), s(st.value(1))};
    return true;
}

bool Store::addSession(const Record& r, std::string& error) {
    QSqlDatabase& db = database();
    const auto m = moduleOf(r.body); // the record's problem() has checked it
    // These six values are the UNIQUE key of modules, in the column order of both statements
    // below. Sharing one list keeps the search looking for exactly the row that was inserted or
    // already there.
    const std::initializer_list<QVariant> identity = {q(r.stamp.bench), q(m->carrierText), q(m->resource),
                                                      m->crateLA,       m->carrierSlot,    m->slot};
    // A module another bench adds at the same moment is not a failure: its
    // row is found once that bench commits.
    Statement add(db,
                  "INSERT INTO modules (bench, carrier, resource, crate_la, carrier_slot, slot)"
                  " VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING",
                  identity);
    if (!add.exec(error))
        return false;
    // The id has to be looked up even after an insert, because DO NOTHING does not tell whether a
    // row was added or which one stood in the way.
    Statement find(db,
                   "SELECT id FROM modules WHERE bench = ? AND carrier = ? AND resource = ? AND crate_la = ?"
                   " AND carrier_slot = ? AND slot = ?",
                   identity);
    if (!find.exec(error))
        return false;
    if (!find.next()) {
        error = "record " + r.key + ": its module was neither added nor found";
        return false;
    }
    const long long moduleId = find.value(0).toLongLong();
    // closed_at, as_left and verdict start as NULL and summary as an empty text; the updates of
    // later records fill them.
    Statement session(db,
                      "INSERT INTO sessions (session_key, module_id, opened_at, os_user, bench, program_version,"
                      " math_crc, as_found) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                      {q(r.session), moduleId, q(r.stamp.at), q(r.stamp.user), q(r.stamp.bench),
                       q(r.stamp.programVersion), q(r.stamp.mathCrc),
                       bytesOf(r.body.value("as_found", std::string{}))});
    return session.exec(error);
}

bool Store::findSession(const Record& r, long long& sessionId, SessionState& state, std::string& error, bool& refused) {
    Statement find(database(), "SELECT id, as_left IS NOT NULL, verdict FROM sessions WHERE session_key = ?",
                   {q(r.session)});
    if (!find.exec(error))
        return false;
    // A missing session is final for the record, hence refused. A query that fails is not, and the
    // record may be tried again.
    if (!find.next()) {
        error = "record " + r.key + ": its session " + r.session + " is not stored";
        refused = true;
        return false;
    }
    sessionId = find.value(0).toLongLong();
    // The query asks only whether as_left is there, so the image itself is not fetched.
    state.stage = find.value(1).toBool() ? Stage::AsLeft : Stage::AsFound;
    state.verdict = verdictIn(find.value(2));
    return true;
}

bool Store::addRecord(const Record& r, long long sessionId, const ChainHead& head, std::string& error) {
    QSqlDatabase& db = database();
    // The values are positional and must stay in the order verifyChain() uses, or the hashes will
    // not match. The outcome and body hashed here are the very strings bound below. The replace
    // handler turns invalid UTF-8 in the body into U+FFFD where dump() would otherwise throw.
    const StoredContent content{r.key,
                                sessionId,
                                r.seq,
                                r.kind,
                                r.stamp.at,
                                r.stamp.user,
                                r.stamp.bench,
                                r.stamp.programVersion,
                                r.stamp.mathCrc,
                                outcomeOf(r),
                                r.body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
    const std::string hash = contentHash(content);
    // With the head at position 41, this record takes 42 and its link is made from the head's
    // hash, 42 and its own content hash. The first record takes 1 and links to the empty hash.
    const long long position = head.position + 1;
    const std::string link = chainLink(head.hash, position, hash);
    Statement add(db,
                  "INSERT INTO records (record_key, session_id, seq, kind, recorded_at, os_user, bench,"
                  " program_version, math_crc, outcome, body, chain_position, content_hash, chain_hash)"
                  " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                  {q(content.key), sessionId, r.seq, q(content.kind), q(content.at), q(content.user), q(content.bench),
                   q(content.programVersion), q(content.mathCrc), q(content.outcome), q(content.body), position,
                   q(hash), q(link)});
    if (!add.exec(error))
        return false;
    // The head moves in the same transaction as the insert. If only one of them took effect,
    // verifyChain() would report records removed or inserted at the end.
    return Statement(db, "UPDATE chain_head SET last_position = ?, last_hash = ? WHERE id = 1", {position, q(link)})
        .exec(error);
}

// Joins each module to its newest session that has a verdict or a written image: if session 4 was
// judged and session 7 has neither, 4 is shown. A module without such a session is listed too,
// with empty texts and the stage AsFound. An empty result means no modules only if failure was not
// filled.
std::vector<ModuleRow> Store::modules(std::string* failure) {
    std::vector<ModuleRow> out;
    std::string error;
    Statement st(database(), "SELECT m.id, m.bench, m.carrier, m.resource, m.crate_la, m.slot, m.carrier_slot,"
                             " s.opened_at, s.verdict, s.as_left IS NOT NULL"
                             " FROM modules m LEFT JOIN sessions s ON s.id = (SELECT MAX(t.id) FROM sessions t"
                             "  WHERE t.module_id = m.id AND (t.verdict IS NOT NULL OR t.as_left IS NOT NULL))"
                             " ORDER BY m.id");
    if (!st.exec(error)) {
        if (failure != nullptr)
            *failure = error;
        return out;
    }
    while (st.next()) {
        // The initialisers go by position, and the query selects slot before carrier_slot, unlike
        // the table and addSession(). Reordering the columns would swap the two without a compile
        // error.
        ModuleRow row{
            st.value(0).toLongLong(),
            s(st.value(1)),
            {s(st.value(2)), s(st.value(3)), st.value(4).toUInt(), st.value(5).toUInt(), st.value(6).toUInt()},
            s(st.value(7)),
            s(st.value(8)),
            {}};
        row.lastState.stage = st.value(9).toBool() ? Stage::AsLeft : Stage::AsFound;
        row.lastState.verdict = verdictIn(st.value(8));
        out.push_back(std::move(row));
    }
    return out;
}

// Searches the full list, so the last state is found just as modules() finds it. For an unknown id
// the result is nullopt and error stays untouched.
std::optional<ModuleRow> Store::module(long long id, std::string* error) {
    for (ModuleRow& m : modules(error))
        if (m.id == id)
            return m;
    return std::nullopt;
}

namespace {
// The trailing space lets a WHERE clause be appended, and sessionOf() reads the columns by their
// place here.
constexpr const char* kSessionColumns =
    "SELECT id, module_id, session_key, opened_at, os_user, bench, program_version, math_crc, closed_at,"
    " as_found, as_left FROM sessions ";

SessionRow sessionOf(const Statement& st) {
    SessionRow row;
    row.id = st.value(0).toLongLong();
    row.moduleId = st.value(1).toLongLong();
    row.key = s(st.value(2));
    row.stamp = stampOf(st, 3);
    row.closedAt = s(st.value(8));
    // as_found is required in a session, so a value of the wrong size is shown as a zeroed image;
    // as_left may be absent and stays nullopt.
    row.asFound = imageIn(st.value(9)).value_or(CoefficientImage{});
    row.asLeft = imageIn(st.value(10));
    return row;
}
} // namespace

std::vector<SessionRow> Store::sessions(long long moduleId) {
    std::vector<SessionRow> out;
    std::string error;
    // The joined string lives only to the end of this statement, which is enough: the Statement
    // constructor copies the text into a QString. A query that fails gives an empty list, as does
    // a module without sessions.
    Statement st(database(), (std::string(kSessionColumns) + "WHERE module_id = ? ORDER BY id").c_str(), {moduleId});
    if (!st.exec(error))
        return out;
    while (st.next())
        out.push_back(sessionOf(st));
    return out;
}

// nullopt means either no such session or a failed query; only the second fills failure.
std::optional<SessionRow> Store::session(long long id, std::string* failure) {
    std::string error;
    Statement st(database(), (std::string(kSessionColumns) + "WHERE id = ?").c_str(), {id});
    if (!st.exec(error)) {
        if (failure != nullptr)
            *failure = error;
        return std::nullopt;
    }
    if (!st.next())
        return std::nullopt;
    return sessionOf(st);
}

std::vector<RecordRow> Store::records(long long sessionId, std::string* failure) {
    std::vector<RecordRow> out;
    std::string error;
    Statement st(database(),
                 "SELECT r.id, r.record_key, s.session_key, r.seq, r.kind, r.recorded_at, r.os_user, r.bench,"
                 " r.program_version, r.math_crc, r.outcome, r.body, r.chain_hash"
                 " FROM records r JOIN sessions s ON s.id = r.session_id WHERE r.session_id = ? ORDER BY r.id",
                 {sessionId});
    if (!st.exec(error)) {
        if (failure != nullptr)
            *failure = error;
        return out;
    }
    while (st.next()) {
        RecordRow row;
        row.id = st.value(0).toLongLong();
        row.record.key = s(st.value(1));
        row.record.session = s(st.value(2));
        row.record.seq = st.value(3).toInt();
        row.record.kind = s(st.value(4));
        row.record.stamp = stampOf(st, 5);
        row.outcome = s(st.value(10));
        // With exceptions turned off, a body that is not valid JSON becomes a discarded value, and
        // its row is still listed.
        row.record.body = nlohmann::json::parse(s(st.value(11)), nullptr, false);
        // Empty for a record stored before the chain began.
        row.chainHash = s(st.value(12));
        out.push_back(std::move(row));
    }
    return out;
}

// False means only that a query failed. A broken chain returns true with report.broken describing
// the first break met, and an intact one returns true with it empty.
bool Store::verifyChain(ChainReport& report, std::string& error) {
    report = {};
    long long headPosition = 0;
    long long unchainedKept = 0;
    {
        // Has no WHERE, unlike lockChainHead(), so that a second row can be noticed.
        Statement head(database(), "SELECT last_position, last_hash, unchained_through, unchained FROM chain_head");
        if (!head.exec(error))
            return false;
        if (!head.next()) {
            report.broken = "the chain's head (table chain_head) was removed";
            return true;
        }
        headPosition = head.value(0).toLongLong();
        report.head = s(head.value(1));
        report.unchainedThrough = head.value(2).toLongLong();
        unchainedKept = head.value(3).toLongLong();
        if (head.next()) {
            report.broken = "the chain's head (table chain_head) has a second row";
            return true;
        }
    }
    Statement st(database(), "SELECT id, record_key, session_id, seq, kind, recorded_at, os_user, bench,"
                             " program_version, math_crc, outcome, body, chain_position, content_hash, chain_hash"
                             " FROM records ORDER BY id");
    if (!st.exec(error))
        return false;
    // The walk starts as the chain does, with an empty hash and position 1. It goes by id, since
    // addRecord() hands out positions in the order it inserts.
    std::string previous;
    long long expected = 1;
    while (st.next()) {
        const long long id = st.value(0).toLongLong();
        const std::string name = "record " + std::to_string(id) + " (" + s(st.value(1)) + ")";
        if (st.value(12).isNull()) {
            // With unchained_through at 7, record 5 without a position is an old one and is
            // counted; record 9 without one cannot be.
            if (id <= report.unchainedThrough) {
                ++report.unchained;
                continue;
            }
            report.broken = name + " was inserted: it carries no hash, and the chain began after record " +
                            std::to_string(report.unchainedThrough);
            return true;
        }
        const long long position = st.value(12).toLongLong();
        const std::string hash = s(st.value(13));
        // When position 5 is expected, a row claiming 3 repeats a place already walked. An old id
        // that carries a position is just as wrong, since the migration gave old records none.
        if (id <= report.unchainedThrough || position < expected) {
            report.broken = name + " was inserted: it claims position " + std::to_string(position) +
                            (position < expected ? ", which the chain has passed"
                                                 : " among the records stored before the chain began");
            return true;
        }
        // Built from the columns as stored, in addRecord()'s order; nothing is worked out anew.
        const StoredContent content{s(st.value(1)), st.value(2).toLongLong(), st.value(3).toLongLong(), s(st.value(4)),
                                    s(st.value(5)), s(st.value(6)),           s(st.value(7)),           s(st.value(8)),
                                    s(st.value(9)), s(st.value(10)),          s(st.value(11))};
        if (contentHash(content) != hash) {
            report.broken = name + " was altered: its content no longer matches its hash";
            return true;
        }
        // If 5 is expected and 8 comes, the report says 3 records at position 5 to 7 were removed.
        // This is tested before the link, which would fail as well but with a less exact message.
        if (position > expected) {
            report.broken = std::to_string(position - expected) + " record(s) at position " + std::to_string(expected) +
                            (position - expected > 1 ? " to " + std::to_string(position - 1) : std::string{}) +
                            ", before " + name + ", were removed";
            return true;
        }
        // Catches a row whose content and content hash were changed together: the link was made
        // from the old hash. If the link was rewritten too, the next record or the head no longer
        // fits.
        if (chainLink(previous, position, hash) != s(st.value(14))) {
            report.broken = name + " was altered or inserted: its link does not follow the record before";
            return true;
        }
        previous = s(st.value(14));
        ++expected;
        ++report.chained;
    }
    // The loop lets no gap through, so chained is also the last position reached. With 8 records
    // walked and the head at 10, the last 2 are gone, which the links alone could not show.
    if (report.chained < headPosition) {
        report.broken = "the last " + std::to_string(headPosition - report.chained) +
                        " record(s) of the chain were removed: it ends at position " + std::to_string(report.chained) +
                        ", its head at " + std::to_string(headPosition);
    } else if (report.chained > headPosition || previous != report.head) {
        // Either the table holds more links than the head counts, or the count agrees and the last
        // link differs from the head's hash.
        report.broken = "the chain's head does not name its last record (position " + std::to_string(report.chained) +
                        "): records were inserted at its end or the head was altered";
    } else if (report.unchained != unchainedKept) {
        // Old records carry no hashes, so their number is all that can be compared; a change to
        // the content of one of them does not show here.
        report.broken = std::to_string(report.unchained) + " record(s) stored before the chain began are left of " +
                        std::to_string(unchainedKept) + ": records among them were removed or inserted";
    }
    return true;
}

} // namespace tk6v::records
