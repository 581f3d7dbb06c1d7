// A module's history: its sessions read in one indexed pass, every column
// taken as it is stored. The statement runs on the connection's own handle
// (SQLite's, or libpq's that Qt's PostgreSQL driver loaded), so that the texts
// and images are read in place, not copied through a QVariant and UTF-16 each.

#include "records/store.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <type_traits>

namespace tk6v::records {

namespace {

constexpr const char* kHistorySql =
    "SELECT id, opened_at, closed_at, os_user, program_version, math_crc, summary, as_found, as_left, verdict"
    " FROM sessions WHERE module_id = ? ORDER BY id";

// The columns of kHistorySql after id.
enum Column { kOpenedAt = 1, kClosedAt, kUser, kProgramVersion, kMathCrc, kSummary, kAsFound, kAsLeft, kVerdict };

std::optional<CoefficientImage> imageFrom(const void* bytes, std::size_t size) {
    if (bytes == nullptr || size != kImageSize)
        return std::nullopt;
    CoefficientImage image{};
    std::memcpy(image.data(), bytes, kImageSize);
    return image;
}

// The session's stage and verdict as the store keeps them with each record:
// as left once an image was written, the verdict none while the column is empty.
SessionState stateOf(const std::optional<CoefficientImage>& asLeft, std::string_view verdict) {
    SessionState state;
    state.stage = asLeft ? Stage::AsLeft : Stage::AsFound;
    if (!verdict.empty())
        state.verdict = verdict == verdictText(true);
    return state;
}

// The summary's lines "time<TAB>kind<TAB>outcome"; a line without its two tabs is skipped.
void outcomesFrom(std::string_view text, std::vector<HistoryRow::Outcome>& outcomes) {
    std::size_t n = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::size_t tab1 = text.find('\t', at);
        const std::size_t tab2 = tab1 < end ? text.find('\t', tab1 + 1) : std::string_view::npos;
        if (tab2 < end) {
            if (n == outcomes.size())
                outcomes.emplace_back();
            // Assigned in place: the strings keep their room from row to row.
            HistoryRow::Outcome& o = outcomes[n++];
            o.at.assign(text.substr(at, tab1 - at));
            o.kind.assign(text.substr(tab1 + 1, tab2 - tab1 - 1));
            o.outcome.assign(text.substr(tab2 + 1, end - tab2 - 1));
        }
        at = end + 1;
    }
    outcomes.resize(n);
}

// One session of the history from a driver's row: text(column) and
// image(column) read each column of kHistorySql where the driver holds it.
template <class Text, class Image>
void fillRow(HistoryRow& row, long long id, const Text& text, const Image& image) {
    row.id = id;
    row.stamp.at.assign(text(kOpenedAt));
    row.closedAt.assign(text(kClosedAt));
    row.stamp.user.assign(text(kUser));
    row.stamp.programVersion.assign(text(kProgramVersion));
    row.stamp.mathCrc.assign(text(kMathCrc));
    outcomesFrom(text(kSummary), row.outcomes);
    row.asFound = image(kAsFound).value_or(CoefficientImage{});
    row.asLeft = image(kAsLeft);
    row.state = stateOf(row.asLeft, text(kVerdict));
}

std::string_view textOf(sqlite3_stmt* st, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
    return text == nullptr ? std::string_view{}
                           : std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(st, column)));
}

std::optional<CoefficientImage> imageOf(sqlite3_stmt* st, int column) {
    const void* bytes = sqlite3_column_blob(st, column);
    return imageFrom(bytes, static_cast<std::size_t>(sqlite3_column_bytes(st, column)));
}

// The SQLite connection under Qt's, or nullptr when the driver gives none.
sqlite3* sqliteHandle(QSqlDatabase& db) {
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || std::strcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

bool sqliteHistory(sqlite3* db, long long moduleId, const std::function<void(const HistoryRow&)>& each) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, kHistorySql, -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return false;
    }
    sqlite3_bind_int64(st, 1, moduleId);
    HistoryRow row;
    int step = SQLITE_ROW;
    const auto text = [st](int column) { return textOf(st, column); };
    const auto image = [st](int column) { return imageOf(st, column); };
    while ((step = sqlite3_step(st)) == SQLITE_ROW) {
        fillRow(row, sqlite3_column_int64(st, 0), text, image);
        each(row);
    }
    sqlite3_finalize(st);
    return step == SQLITE_DONE;
}

// The calls of the libpq Qt's driver loaded, found in it at run time: the
// program itself needs no libpq, since PostgreSQL is only one choice of
// database.
struct Libpq {
    decltype(&PQexec) exec = nullptr;
    decltype(&PQexecParams) execParams = nullptr;
    decltype(&PQsendQueryParams) sendQueryParams = nullptr;
    decltype(&PQgetResult) getResult = nullptr;
    decltype(&PQtransactionStatus) transactionStatus = nullptr;
    decltype(&PQresultStatus) resultStatus = nullptr;
    decltype(&PQntuples) ntuples = nullptr;
    decltype(&PQgetvalue) getvalue = nullptr;
    decltype(&PQgetlength) getlength = nullptr;
    decltype(&PQgetisnull) getisnull = nullptr;
    decltype(&PQclear) clear = nullptr;

    // Null members when libpq is not loaded.
    static const Libpq& loaded() {
        static const Libpq calls = [] {
            Libpq l;
            void* lib = ::dlopen("libpq.so.5", RTLD_LAZY | RTLD_NOLOAD);
            if (lib == nullptr)
                return l;
            const auto find = [lib](auto& call, const char* name) {
                call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(::dlsym(lib, name));
            };
            find(l.exec, "PQexec");
            find(l.execParams, "PQexecParams");
            find(l.sendQueryParams, "PQsendQueryParams");
            find(l.getResult, "PQgetResult");
            find(l.transactionStatus, "PQtransactionStatus");
            find(l.resultStatus, "PQresultStatus");
            find(l.ntuples, "PQntuples");
            find(l.getvalue, "PQgetvalue");
            find(l.getlength, "PQgetlength");
            find(l.getisnull, "PQgetisnull");
            find(l.clear, "PQclear");
            return l;
        }();
        return calls;
    }
    bool complete() const {
        return exec && execParams && sendQueryParams && getResult && transactionStatus && resultStatus && ntuples &&
               getvalue && getlength && getisnull && clear;
    }
};

PGconn* postgresHandle(QSqlDatabase& db) {
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || std::strcmp(handle.typeName(), "pg_conn*") != 0)
        return nullptr;
    return *static_cast<PGconn* const*>(handle.constData());
}

// Read through a cursor, a batch at a time, so that a long history is never
// held whole. The server plans a cursor for its first rows: it reads the
// sessions through an index in order and sends at once. The query on its own
// is planned on a table without statistics yet as a scan and a sort of the
// whole module before the first row, and batches by "id > last" as that sort
// of the rest of the module again for each batch.
constexpr const char* kPostgresDeclare =
    "DECLARE tk6v_history NO SCROLL CURSOR FOR"
    " SELECT id, opened_at, closed_at, os_user, program_version, math_crc, summary, as_found, as_left, verdict"
    " FROM sessions WHERE module_id = $1 ORDER BY id";
constexpr const char* kPostgresClose = "CLOSE tk6v_history";
constexpr int kPostgresBatch = 500;

std::int64_t bigEndian64(const char* bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = v << 8 | static_cast<unsigned char>(bytes[i]);
    return static_cast<std::int64_t>(v);
}

// The cursor's life on the connection: opened in a read-only transaction of
// its own (or in the caller's, which it leaves open), and whatever stops the
// reading, its answers taken to their end and the cursor gone, so that the
// connection is ready for the next statement.
class HistoryCursor {
public:
    HistoryCursor(const Libpq& pq, PGconn* conn) : pq_(pq), conn_(conn) {}
    ~HistoryCursor() {
        drain();
        if (ownTransaction_)
            run("ROLLBACK");
        else if (open_)
            run(kPostgresClose);
    }
    HistoryCursor(const HistoryCursor&) = delete;
    HistoryCursor& operator=(const HistoryCursor&) = delete;

    bool declare(long long moduleId) {
        if (pq_.transactionStatus(conn_) == PQTRANS_IDLE) {
            if (!run("BEGIN READ ONLY"))
                return false;
            ownTransaction_ = true;
        }
        const std::string module = std::to_string(moduleId);
        const char* values[] = {module.c_str()};
        PGresult* result = pq_.execParams(conn_, kPostgresDeclare, 1, nullptr, values, nullptr, nullptr, 0);
        open_ = pq_.resultStatus(result) == PGRES_COMMAND_OK;
        pq_.clear(result);
        return open_;
    }
    // Asks for the next batch; its rows come with next().
    bool ask() {
        static const std::string fetch = "FETCH " + std::to_string(kPostgresBatch) + " FROM tk6v_history";
        asked_ = pq_.sendQueryParams(conn_, fetch.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 1) == 1;
        return asked_;
    }
    using Batch = std::unique_ptr<PGresult, void (*)(PGresult*)>;
    // The batch asked for, every column in binary; empty when it failed.
    Batch next() {
        Batch batch(asked_ ? pq_.getResult(conn_) : nullptr, pq_.clear);
        drain();
        if (batch && pq_.resultStatus(batch.get()) != PGRES_TUPLES_OK)
            batch.reset();
        return batch;
    }
    // Ends the transaction (or the cursor in the caller's): true when all went well.
    bool close() {
        open_ = false;
        if (ownTransaction_) {
            ownTransaction_ = false;
            return run("COMMIT");
        }
        return run(kPostgresClose);
    }

private:
    bool run(const char* sql) {
        PGresult* result = pq_.exec(conn_, sql);
        const bool ok = pq_.resultStatus(result) == PGRES_COMMAND_OK;
        pq_.clear(result);
        return ok;
    }
    void drain() {
        if (!asked_)
            return;
        asked_ = false;
        while (PGresult* result = pq_.getResult(conn_))
            pq_.clear(result);
    }

    const Libpq& pq_;
    PGconn* conn_;
    bool ownTransaction_ = false;
    bool open_ = false;
    bool asked_ = false;
};

// The next batch is asked for before the one in hand is handed over, so
// that the server reads and sends it while this one is formatted. Every
// column in binary: the texts as their UTF-8, the images as their bytes.
bool postgresHistory(const Libpq& pq, PGconn* conn, long long moduleId,
                     const std::function<void(const HistoryRow&)>& each) {
    HistoryCursor cursor(pq, conn);
    if (!cursor.declare(moduleId) || !cursor.ask())
        return false;
    HistoryRow row;
    for (;;) {
        const HistoryCursor::Batch batch = cursor.next();
        if (!batch)
            return false;
        PGresult* result = batch.get();
        const int rows = pq.ntuples(result);
        if (rows == kPostgresBatch && !cursor.ask())
            return false;
        for (int r = 0; r < rows; ++r) {
            if (pq.getlength(result, r, 0) != 8)
                return false;
            const auto text = [&](int c) {
                return std::string_view(pq.getvalue(result, r, c),
                                        static_cast<std::size_t>(pq.getlength(result, r, c)));
            };
            const auto image = [&](int c) {
                return pq.getisnull(result, r, c)
                           ? std::nullopt
                           : imageFrom(pq.getvalue(result, r, c), static_cast<std::size_t>(pq.getlength(result, r, c)));
            };
            fillRow(row, bigEndian64(pq.getvalue(result, r, 0)), text, image);
            each(row);
        }
        if (rows < kPostgresBatch)
            return cursor.close();
    }
}

std::string utf8Of(const QVariant& v) {
    return v.isNull() ? std::string{} : v.toString().toStdString();
}

bool sqlHistory(QSqlDatabase& db, long long moduleId, const std::function<void(const HistoryRow&)>& each) {
    QSqlQuery st(db);
    st.setForwardOnly(true);
    if (!st.prepare(QString::fromUtf8(kHistorySql)))
        return false;
    st.addBindValue(moduleId);
    if (!st.exec())
        return false;
    HistoryRow row;
    const auto text = [&st](int column) { return utf8Of(st.value(column)); };
    const auto image = [&st](int column) {
        const QVariant value = st.value(column);
        const QByteArray bytes = value.toByteArray();
        return imageFrom(value.isNull() ? nullptr : bytes.constData(), static_cast<std::size_t>(bytes.size()));
    };
    while (st.next()) {
        fillRow(row, st.value(0).toLongLong(), text, image);
        each(row);
    }
    return st.lastError().type() == QSqlError::NoError;
}

} // namespace

bool Store::history(long long moduleId, const std::function<void(const HistoryRow&)>& each) {
    if (kind_ == Target::Kind::Sqlite)
        if (sqlite3* handle = sqliteHandle(database()))
            return sqliteHistory(handle, moduleId, each);
    if (kind_ == Target::Kind::Postgres && Libpq::loaded().complete())
        if (PGconn* handle = postgresHandle(database()))
            return postgresHistory(Libpq::loaded(), handle, moduleId, each);
    return sqlHistory(database(), moduleId, each);
}

} // namespace tk6v::records
