// A module's history: its sessions read in one indexed pass, every column
// taken as it is stored. On SQLite the statement runs on the connection's own
// handle, so that the texts and images are read in place, not copied through
// a QVariant and UTF-16 each.

#include "records/store.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace tk6v::records {

namespace {

constexpr const char* kHistorySql =
    "SELECT id, opened_at, closed_at, os_user, program_version, math_crc, summary, as_found, as_left"
    " FROM sessions WHERE module_id = ? ORDER BY id";

// The columns of kHistorySql after id.
enum Column { kOpenedAt = 1, kClosedAt, kUser, kProgramVersion, kMathCrc, kSummary, kAsFound, kAsLeft };

std::optional<CoefficientImage> imageFrom(const void* bytes, std::size_t size) {
    if (bytes == nullptr || size != kImageSize)
        return std::nullopt;
    CoefficientImage image{};
    std::memcpy(image.data(), bytes, kImageSize);
    return image;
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
    while ((step = sqlite3_step(st)) == SQLITE_ROW) {
        row.id = sqlite3_column_int64(st, 0);
        row.stamp.at.assign(textOf(st, kOpenedAt));
        row.closedAt.assign(textOf(st, kClosedAt));
        row.stamp.user.assign(textOf(st, kUser));
        row.stamp.programVersion.assign(textOf(st, kProgramVersion));
        row.stamp.mathCrc.assign(textOf(st, kMathCrc));
        outcomesFrom(textOf(st, kSummary), row.outcomes);
        row.asFound = imageOf(st, kAsFound).value_or(CoefficientImage{});
        row.asLeft = imageOf(st, kAsLeft);
        each(row);
    }
    sqlite3_finalize(st);
    return step == SQLITE_DONE;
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
    while (st.next()) {
        row.id = st.value(0).toLongLong();
        row.stamp.at = utf8Of(st.value(kOpenedAt));
        row.closedAt = utf8Of(st.value(kClosedAt));
        row.stamp.user = utf8Of(st.value(kUser));
        row.stamp.programVersion = utf8Of(st.value(kProgramVersion));
        row.stamp.mathCrc = utf8Of(st.value(kMathCrc));
        outcomesFrom(utf8Of(st.value(kSummary)), row.outcomes);
        const QVariant found = st.value(kAsFound);
        const QVariant left = st.value(kAsLeft);
        const QByteArray foundBytes = found.toByteArray();
        const QByteArray leftBytes = left.toByteArray();
        row.asFound =
            imageFrom(found.isNull() ? nullptr : foundBytes.constData(), static_cast<std::size_t>(foundBytes.size()))
                .value_or(CoefficientImage{});
        row.asLeft =
            imageFrom(left.isNull() ? nullptr : leftBytes.constData(), static_cast<std::size_t>(leftBytes.size()));
        each(row);
    }
    return st.lastError().type() == QSqlError::NoError;
}

} // namespace

bool Store::history(long long moduleId, const std::function<void(const HistoryRow&)>& each) {
    if (kind_ == Target::Kind::Sqlite)
        if (sqlite3* handle = sqliteHandle(database()))
            return sqliteHistory(handle, moduleId, each);
    return sqlHistory(database(), moduleId, each);
}

} // namespace tk6v::records
