// The lab's part of the records database: its reference standards, the
// certificates issued with their numbers, and the modules' calibration
// intervals.

#include "records/sql.h"
#include "records/store.h"

#include <cstdio>

namespace tk6v::records {

namespace {

// Held while a certificate number is allocated, so that two benches of one
// server never take the same one.
constexpr const char* kPostgresNumberLock = "SELECT pg_advisory_xact_lock(716600012)";

// Both conversions treat std::string as UTF-8, so Cyrillic text comes back unchanged.
QString q(const std::string& s) {
    return QString::fromStdString(s);
}
// NULL and empty text both come out as an empty string. The replaces column and the serial of a
// position without a number depend on this.
std::string s(const QVariant& v) {
    return v.isNull() ? std::string{} : v.toString().toStdString();
}

// Only the key, reference and floating-point types differ between the databases; the rest of the
// text is shared. The tables refer to sessions and modules, so those have to exist before these
// statements run.
std::vector<std::string> labSchema(bool postgres) {
    const std::string id = postgres ? "BIGSERIAL PRIMARY KEY" : "INTEGER PRIMARY KEY AUTOINCREMENT";
    const std::string ref = postgres ? "BIGINT" : "INTEGER";
    const std::string real = postgres ? "DOUBLE PRECISION" : "REAL";
    return {
        "CREATE TABLE standards (id " + id +
            ", serial TEXT NOT NULL UNIQUE, name TEXT NOT NULL, certificate TEXT NOT NULL, issuer TEXT NOT NULL,"
            " calibrated_on TEXT NOT NULL, due_on TEXT NOT NULL, ppm " +
            real + " NOT NULL, floor_v " + real + " NOT NULL, coverage " + real + " NOT NULL)",
        "CREATE TABLE certificates (id " + id + ", number TEXT NOT NULL UNIQUE, prefix TEXT NOT NULL," +
            " year INTEGER NOT NULL, seq INTEGER NOT NULL, session_id " + ref +
            " NOT NULL REFERENCES sessions (id), issued_at TEXT NOT NULL, issued_by TEXT NOT NULL,"
            " sha256 TEXT NOT NULL DEFAULT '', replaces TEXT, UNIQUE (prefix, year, seq))",
        "CREATE INDEX certificates_of_session ON certificates (session_id, id)",
        "CREATE TABLE module_intervals (module_id " + ref +
            " PRIMARY KEY REFERENCES modules (id), months INTEGER NOT NULL)",
        // A module moved to another position is a second row of modules under
        // the same number: the number links their histories.
        "CREATE TABLE module_numbers (module_id " + ref +
            " PRIMARY KEY REFERENCES modules (id), serial TEXT NOT NULL, given_at TEXT NOT NULL)",
        "CREATE INDEX modules_by_number ON module_numbers (serial)",
    };
}

// standardOf reads these columns by position, so any change of order has to be made in both
// places. The trailing space lets the callers append their WHERE or ORDER BY clause.
constexpr const char* kStandardColumns =
    "SELECT id, name, serial, certificate, issuer, calibrated_on, due_on, ppm, floor_v, coverage FROM standards ";

// Needs a statement already standing on a row. The name is column 1 and the serial column 2, the
// reverse of the insert in addStandard.
StandardRow standardOf(const Statement& st) {
    return {st.value(0).toLongLong(), s(st.value(1)),
            s(st.value(2)),           s(st.value(3)),
            s(st.value(4)),           s(st.value(5)),
            s(st.value(6)),           {st.value(7).toDouble(), st.value(8).toDouble(), st.value(9).toDouble()}};
}

// Reached on the failure paths only, so after a successful read the caller's string still holds
// whatever it held before.
void report(std::string* failure, const std::string& error) {
    if (failure != nullptr)
        *failure = error;
}

} // namespace

Migration labMigration() {
    return {kLabSchemaVersion, labSchema(false), labSchema(true)};
}

// The values are bound in the order of the column list, serial before name. The serial is UNIQUE,
// so adding one that is already there fails instead of replacing the stored row.
bool Store::addStandard(const StandardRow& r, std::string& error) {
    Statement add(database(),
                  "INSERT INTO standards (serial, name, certificate, issuer, calibrated_on, due_on, ppm, floor_v,"
                  " coverage) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                  {q(r.serial), q(r.name), q(r.certificate), q(r.issuer), q(r.calibratedOn), q(r.dueOn), r.accuracy.ppm,
                   r.accuracy.floorV, r.accuracy.coverage});
    return add.exec(error);
}

// An empty list can mean no standards or a failed query; the failure text is what tells them
// apart.
std::vector<StandardRow> Store::standards(std::string* failure) {
    std::vector<StandardRow> out;
    std::string error;
    Statement st(database(), (std::string(kStandardColumns) + "ORDER BY id").c_str());
    if (!st.exec(error)) {
        report(failure, error);
        return out;
    }
    while (st.next())
        out.push_back(standardOf(st));
    return out;
}

// At most one row can match, because serial is UNIQUE. An unknown serial gives nullopt and leaves
// failure untouched.
std::optional<StandardRow> Store::standard(const std::string& serial, std::string* failure) {
    std::string error;
    Statement st(database(), (std::string(kStandardColumns) + "WHERE serial = ?").c_str(), {q(serial)});
    if (!st.exec(error)) {
        report(failure, error);
        return std::nullopt;
    }
    if (!st.next())
        return std::nullopt;
    return standardOf(st);
}

// A session may have several certificates, since the table does not limit them to one; the highest
// id is the one issued last. Its sha256 is empty until setCertificateHash has stored one.
std::optional<CertificateRow> Store::certificateOf(long long sessionId, std::string* failure) {
    std::string error;
    Statement st(database(),
                 "SELECT id, number, session_id, issued_at, issued_by, sha256, replaces FROM certificates"
                 " WHERE session_id = ? ORDER BY id DESC LIMIT 1",
                 {sessionId});
    if (!st.exec(error)) {
        report(failure, error);
        return std::nullopt;
    }
    if (!st.next())
        return std::nullopt;
    return CertificateRow{
        st.value(0).toLongLong(), s(st.value(1)), st.value(2).toLongLong(), s(st.value(3)), s(st.value(4)),
        s(st.value(5)),           s(st.value(6))};
}

// Allocates the next number and stores the certificate within one transaction: lock, read the
// highest number, insert, read the id back, commit. The row returned has no hash, and
// setCertificateHash adds it afterwards using the id.
std::optional<CertificateRow> Store::issueCertificate(long long sessionId, const std::string& prefix, int year,
                                                      const std::string& issuedBy, const std::string& issuedAt,
                                                      const std::string& replaces, std::string& error) {
    QSqlDatabase& db = database();
    if (!begin(error))
        return std::nullopt;
    // Failures after begin leave through here, so no transaction stays open. On PostgreSQL the
    // rollback also releases the advisory lock.
    auto fail = [&]() -> std::optional<CertificateRow> {
        db.rollback();
        return std::nullopt;
    };
    // The lock has to be taken before the highest number is read. It lasts until commit or
    // rollback, so a second bench waits here and then sees the number this one has used.
    if (kind_ == Target::Kind::Postgres) {
        Statement lock(db, kPostgresNumberLock);
        if (!lock.exec(error))
            return fail();
    }
    long long seq = 1;
    {
        // Numbers run separately for each prefix and year, so a new year or a new prefix starts
        // again at 1.
        Statement last(db, "SELECT MAX(seq) FROM certificates WHERE prefix = ? AND year = ?", {q(prefix), year});
        if (!last.exec(error))
            return fail();
        // MAX over no rows still returns one row, holding NULL, so next() alone does not show that
        // a number exists. With 7 as the highest, seq becomes 8.
        if (last.next() && !last.value(0).isNull())
            seq = last.value(0).toLongLong() + 1;
    }
    char tail[32];
    // The widths are minimums, not limits: seq 7 in 2026 gives "-2026-00007", and 123456 is
    // printed in full.
    std::snprintf(tail, sizeof tail, "-%04d-%05lld", year, seq);
    CertificateRow row{0, prefix + tail, sessionId, issuedAt, issuedBy, {}, replaces};
    // An empty replaces is stored as NULL, and sha256 is left to its default of empty text. The
    // UNIQUE constraints on number and on prefix, year and seq refuse a number that is already
    // taken.
    Statement add(db,
                  "INSERT INTO certificates (number, prefix, year, seq, session_id, issued_at, issued_by, replaces)"
                  " VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                  {q(row.number), q(prefix), year, seq, sessionId, q(issuedAt), q(issuedBy),
                   replaces.empty() ? QVariant() : QVariant(q(replaces))});
    if (!add.exec(error))
        return fail();
    // The number is unique, so it finds the row just inserted, with the same query on both
    // databases.
    Statement id(db, "SELECT id FROM certificates WHERE number = ?", {q(row.number)});
    if (!id.exec(error) || !id.next())
        return fail();
    row.id = id.value(0).toLongLong();
    // The certificate counts as issued only after the commit. The error is copied first because
    // the rollback in fail() can change what lastError() returns.
    if (!db.commit()) {
        error = errorOf(db.lastError());
        return fail();
    }
    return row;
}

// An UPDATE that matches no row is not an SQL error, so true does not prove that the certificate
// exists.
bool Store::setCertificateHash(long long certificateId, const std::string& sha256, std::string& error) {
    Statement set(database(), "UPDATE certificates SET sha256 = ? WHERE id = ?", {q(sha256), certificateId});
    return set.exec(error);
}

// A module has at most one row here, so a second call overwrites the months. The value is stored
// as given, without a range check.
bool Store::setInterval(long long moduleId, int months, std::string& error) {
    Statement set(database(),
                  "INSERT INTO module_intervals (module_id, months) VALUES (?, ?)"
                  " ON CONFLICT (module_id) DO UPDATE SET months = excluded.months",
                  {moduleId, months});
    return set.exec(error);
}

// nullopt means the module has no interval of its own, or that the query failed and failure says
// why.
std::optional<int> Store::interval(long long moduleId, std::string* failure) {
    std::string error;
    Statement st(database(), "SELECT months FROM module_intervals WHERE module_id = ?", {moduleId});
    if (!st.exec(error)) {
        report(failure, error);
        return std::nullopt;
    }
    if (!st.next())
        return std::nullopt;
    return st.value(0).toInt();
}

std::optional<Date> Store::dueDate(const ModuleRow& module, int defaultMonths, std::string* error) {
    // A module whose last verification failed, or was written and not measured
    // since, is due now, as one never verified.
    const auto last = dateOf(module.lastVerified);
    // A missing verdict counts as a failed one. The nullopt returned here stands for "due now", so
    // callers must not read it as "no due date".
    if (!last || !module.lastState.verdict.value_or(false))
        return std::nullopt;
    // If reading the interval fails, the date is still worked out from defaultMonths and error is
    // filled in, so error matters even when a date comes back. A module verified on 2026-01-31
    // with an interval of 1 is due on 2026-02-28.
    return addMonths(*last, interval(module.id, error).value_or(defaultMonths));
}

// Giving a module a new number overwrites both the old number and the time it was given.
bool Store::setModuleNumber(long long moduleId, const std::string& serial, const std::string& at, std::string& error) {
    Statement set(database(),
                  "INSERT INTO module_numbers (module_id, serial, given_at) VALUES (?, ?, ?)"
                  " ON CONFLICT (module_id) DO UPDATE SET serial = excluded.serial, given_at = excluded.given_at",
                  {moduleId, q(serial), q(at)});
    return set.exec(error);
}

std::optional<std::string> Store::moduleNumber(long long moduleId, std::string* failure) {
    std::string error;
    Statement st(database(), "SELECT serial FROM module_numbers WHERE module_id = ?", {moduleId});
    if (!st.exec(error)) {
        report(failure, error);
        return std::nullopt;
    }
    if (!st.next())
        return std::nullopt;
    return s(st.value(0));
}

// One number can belong to several rows of modules, so the result is a list, in ascending order of
// id.
std::vector<long long> Store::modulesNumbered(const std::string& serial, std::string* failure) {
    std::vector<long long> out;
    std::string error;
    Statement st(database(), "SELECT module_id FROM module_numbers WHERE serial = ? ORDER BY module_id", {q(serial)});
    if (!st.exec(error)) {
        report(failure, error);
        return out;
    }
    while (st.next())
        out.push_back(st.value(0).toLongLong());
    return out;
}

std::vector<PositionRow> Store::positionsOn(const std::string& bench, std::string* failure) {
    std::vector<PositionRow> out;
    std::string error;
    // The left join keeps positions whose module has no number, and their serial comes out empty.
    // module_id is the primary key of module_numbers, so the join cannot repeat a position.
    Statement st(database(),
                 "SELECT m.id, m.carrier, m.resource, m.crate_la, m.slot, m.carrier_slot, n.serial FROM modules m"
                 " LEFT JOIN module_numbers n ON n.module_id = m.id WHERE m.bench = ? ORDER BY m.id",
                 {q(bench)});
    if (!st.exec(error)) {
        report(failure, error);
        return out;
    }
    while (st.next())
        out.push_back(
            {st.value(0).toLongLong(),
             {s(st.value(1)), s(st.value(2)), st.value(3).toUInt(), st.value(4).toUInt(), st.value(5).toUInt()},
             s(st.value(6))});
    return out;
}

std::string Store::lastStandardOn(const std::string& bench, std::string* failure) {
    std::string error;
    // Newest first: the conditions come at a session's start, so the read
    // stops after the few last sessions of the bench, however long its history.
    Statement st(database(), "SELECT body FROM records WHERE kind = ? AND bench = ? ORDER BY id DESC",
                 {q(kConditions), q(bench)});
    if (!st.exec(error)) {
        report(failure, error);
        return {};
    }
    while (st.next()) {
        // Parsing without exceptions turns a damaged body into a discarded value, which
        // conditionsOf refuses, so the loop goes on to the next older record.
        const auto body = nlohmann::json::parse(s(st.value(0)), nullptr, false);
        // Conditions that name no standard are skipped too, so the answer may come from an earlier
        // session than the last one.
        if (const auto c = conditionsOf(body); c && !c->standard.empty())
            return c->standard;
    }
    return {};
}

} // namespace tk6v::records
