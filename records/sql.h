#pragma once
// What the records' SQL shares: one line for a database's error, and a
// prepared statement with its values bound in order.

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <initializer_list>
#include <string>

namespace tk6v::records {

// One line: a server's message comes on two or three, indented.
inline std::string errorOf(const QSqlError& e) {
    const std::string text = e.text().simplified().toStdString();
    return text.empty() ? "unknown database error" : text;
}

// A prepared statement with its values bound in order. One without values is
// run as it stands: on PostgreSQL, Qt prepares a statement on the server
// (PREPARE, EXECUTE, DEALLOCATE: three round trips), which only values need.
class Statement {
public:
    Statement(QSqlDatabase& db, const char* sql, std::initializer_list<QVariant> values = {}) : query_(db) {
        query_.setForwardOnly(true);
        if (values.size() == 0) {
            direct_ = QString::fromUtf8(sql);
            return;
        }
        ok_ = query_.prepare(QString::fromUtf8(sql));
        for (const QVariant& v : values)
            query_.addBindValue(v);
    }
    bool exec(std::string& error) {
        if (direct_.isEmpty() ? ok_ && query_.exec() : query_.exec(direct_))
            return true;
        error = errorOf(query_.lastError());
        return false;
    }
    bool next() { return query_.next(); }
    QVariant value(int i) const { return query_.value(i); }

private:
    QSqlQuery query_;
    QString direct_; // the statement without values, run unprepared
    bool ok_ = false;
};

} // namespace tk6v::records
