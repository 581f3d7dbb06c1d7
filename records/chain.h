#pragma once
// The hash chain over the stored records: every record carries the SHA-256
// of its content and a link, the SHA-256 of the record before's link, its
// place in the chain and its content's hash. One chain a database, in the
// order the records were stored; a record changed, removed or slipped in
// behind the store's back breaks it where it happened.

#include <string>

namespace tk6v::records {

// The columns of a records row that its content hash covers, as stored.
struct StoredContent {
    std::string key;
    long long sessionId = 0;
    long long seq = 0;
    std::string kind;
    std::string at;
    std::string user;
    std::string bench;
    std::string programVersion;
    std::string mathCrc;
    std::string outcome;
    std::string body;
};

// 64 lower-case hexadecimal digits.
std::string contentHash(const StoredContent& content);
// The link of the record at position (from 1) after the link previous ("" before the first).
std::string chainLink(const std::string& previous, long long position, const std::string& contentHash);

} // namespace tk6v::records
