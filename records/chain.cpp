/*
 * Reduces a record's content, and its place after the record before, to SHA-256 digests. Both
 * hashes first join their fields into one byte string in a fixed order.
 */
#include "records/chain.h"

#include <QByteArray>
#include <QCryptographicHash>

namespace tk6v::records {

namespace {

// Each field with its length before it: no two contents give the same text.
void append(QByteArray& out, const std::string& field) {
    // The length counts bytes, not letters: "abc" goes in as 3:abc; and a Cyrillic letter counts
    // as two.
    out += QByteArray::number(static_cast<qulonglong>(field.size()));
    out += ':';
    out.append(field.data(), static_cast<qsizetype>(field.size()));
    out += ';';
}

std::string sha256(const QByteArray& text) {
    return QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex().toStdString();
}

} // namespace

std::string contentHash(const StoredContent& c) {
    QByteArray text;
    // The order and the set of fields are part of the hash: changing either makes stored hashes
    // stop matching.
    for (const std::string* field :
         {&c.key, &c.kind, &c.at, &c.user, &c.bench, &c.programVersion, &c.mathCrc, &c.outcome, &c.body})
        append(text, *field);
    append(text, std::to_string(c.sessionId));
    append(text, std::to_string(c.seq));
    return sha256(text);
}

std::string chainLink(const std::string& previous, long long position, const std::string& contentHash) {
    QByteArray text;
    append(text, previous);
    append(text, std::to_string(position));
    append(text, contentHash);
    return sha256(text);
}

} // namespace tk6v::records
