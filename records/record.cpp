/*
 * Turns the records of a module's history into JSON and back. The body functions build the part
 * that differs by kind, and Record::toJson puts it beside the key, session and stamp.
 * Record::fromJson undoes that and leaves the body as JSON for moduleOf, measurementOf or checkOf
 * to read. Writer and reader agree only through the spelling of the JSON names, so a name must
 * change on both sides at once. Nothing here keeps state between calls.
 */
#include "records/record.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace tk6v::records {

namespace {

using nlohmann::json;

// JSON has no NaN or infinity: such a reading travels as null and comes back NaN.
json number(double v) {
    return std::isfinite(v) ? json(v) : json(nullptr);
}

// Whatever is not a number, a text as much as null, reads as NaN without an error. A missing name
// is different: at() in the caller throws, and the whole body is refused.
double numberOf(const json& j) {
    return j.is_number() ? j.get<double>() : std::numeric_limits<double>::quiet_NaN();
}

json entries(const std::vector<Entry>& list) {
    // Created as an array so that an empty list is stored as [] and not as null.
    json out = json::array();
    for (const Entry& e : list)
        out.push_back({{"name", e.name}, {"value", e.value}});
    return out;
}

std::vector<Entry> entriesOf(const json& j) {
    std::vector<Entry> out;
    // There is no handler here: an element without a name or value throws, and checkOf turns that
    // into nullopt for the whole section.
    for (const json& e : j)
        out.push_back({e.at("name").get<std::string>(), e.at("value").get<std::string>()});
    return out;
}

} // namespace

std::string Record::toJson() const {
    const json j = {{"key", key},
                    {"session", session},
                    {"seq", seq},
                    {"kind", kind},
                    {"at", stamp.at},
                    {"user", stamp.user},
                    {"bench", stamp.bench},
                    {"version", stamp.programVersion},
                    {"math_crc", stamp.mathCrc},
                    {"body", body}};
    // Indent -1 gives compact text on a single line. The replace handler puts U+FFFD where a text
    // holds invalid UTF-8; the default handler would throw and the record would be lost.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<Record> Record::fromJson(const std::string& text) {
    try {
        // Text that is not JSON, a missing name and a value of the wrong type all throw types
        // derived from json::exception, so the one handler below covers them.
        const json j = json::parse(text);
        Record r;
        r.key = j.at("key").get<std::string>();
        r.session = j.at("session").get<std::string>();
        r.seq = j.at("seq").get<int>();
        r.kind = j.at("kind").get<std::string>();
        r.stamp.at = j.at("at").get<std::string>();
        r.stamp.user = j.at("user").get<std::string>();
        r.stamp.bench = j.at("bench").get<std::string>();
        r.stamp.programVersion = j.at("version").get<std::string>();
        r.stamp.mathCrc = j.at("math_crc").get<std::string>();
        r.body = j.at("body");
        // An empty key or session parses well but could not identify the record or its session, so
        // it is refused like damaged text.
        if (r.key.empty() || r.session.empty() || !r.body.is_object())
            return std::nullopt;
        return r;
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

json openedBody(const ModuleIdentity& m, const CoefficientImage& asFound) {
    return {{"carrier", m.carrierText}, {"resource", m.resource},        {"crate_la", m.crateLA},
            {"slot", m.slot},           {"carrier_slot", m.carrierSlot}, {"as_found", hexOf(asFound)}};
}

json measurementBody(const MeasurementBlock& b) {
    json readings = json::array();
    for (double v : b.readings)
        readings.push_back(number(v));
    json channels = json::array();
    // Channels are numbered from 1 in the stored body and from 0 in memory. measurementOf goes by
    // position in the array and does not read the number, so the order must stay.
    for (int c = 0; c < kChannels; ++c) {
        const ChannelResult& r = b.channels[c];
        channels.push_back({{"channel", c + 1},
                            {"perm_err", number(b.permErr[c])},
                            {"un", number(r.un)},
                            {"ux", number(r.ux)},
                            {"dus", number(r.dus)},
                            {"dumax", number(r.dumax)},
                            {"axs", number(r.axs)},
                            {"axmax", number(r.axmax)},
                            {"an", number(r.an)},
                            {"digits", r.digits},
                            {"verdict", verdictText(r.pass)}});
    }
    return {{"range", b.rangeCode}, {"applied", number(b.applied)}, {"readings", readings}, {"channels", channels}};
}

json coefficientsBody(const CoefficientImage& replaced, const CoefficientImage& written, int status) {
    // The status is stored beside both images, so a failed write leaves a record too and can be
    // told from a successful one.
    return {{"replaced", hexOf(replaced)}, {"written", hexOf(written)}, {"status", status}};
}

json selfTestBody(int code, const std::string& text) {
    return {{"code", code}, {"text", text}};
}

json checkBody(const CheckSection& c) {
    return {{"check", c.kind}, {"title", c.title}, {"entries", entries(c.entries)}, {"measured", entries(c.measured)}};
}

std::optional<ModuleIdentity> moduleOf(const json& j) {
    try {
        // Every name but carrier_slot is required; a body without that one still reads, with slot
        // 0. The stored image is not part of the identity and is left to imageOf.
        return ModuleIdentity{j.at("carrier").get<std::string>(), j.at("resource").get<std::string>(),
                              j.at("crate_la").get<unsigned>(), j.at("slot").get<unsigned>(),
                              j.value("carrier_slot", 0u)};
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

std::optional<MeasurementBlock> measurementOf(const json& j) {
    try {
        MeasurementBlock b;
        b.rangeCode = j.at("range").get<int>();
        b.applied = numberOf(j.at("applied"));
        for (const json& v : j.at("readings"))
            b.readings.push_back(numberOf(v));
        const json& channels = j.at("channels");
        // Checked before the loop because indexing past the end of a const JSON array is
        // undefined. Readings must form whole samples: 12 values are 3 samples of 4 channels, 10
        // leave a remainder of 2 and are refused, and an empty list passes.
        if (channels.size() != kChannels || b.readings.size() % kChannels != 0)
            return std::nullopt;
        for (int c = 0; c < kChannels; ++c) {
            const json& r = channels[c];
            b.permErr[c] = numberOf(r.at("perm_err"));
            // The values follow the field order of ChannelResult. The verdict is recovered by
            // comparing with the passing text, so any other text reads as a failure.
            b.channels[c] = {numberOf(r.at("un")),
                             numberOf(r.at("ux")),
                             numberOf(r.at("dus")),
                             numberOf(r.at("dumax")),
                             numberOf(r.at("axs")),
                             numberOf(r.at("axmax")),
                             numberOf(r.at("an")),
                             r.at("digits").get<int>(),
                             r.at("verdict").get<std::string>() == verdictText(true)};
        }
        return b;
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

std::optional<CheckSection> checkOf(const json& j) {
    try {
        return CheckSection{j.at("check").get<int>(), j.at("title").get<std::string>(), entriesOf(j.at("entries")),
                            entriesOf(j.at("measured"))};
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

std::string hexOf(const CoefficientImage& image) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(2 * image.size());
    // High half first, as imageOf expects: 0xA5 gives 10 and 5, written "A5".
    for (std::uint8_t b : image) {
        out += kDigits[b >> 4];
        out += kDigits[b & 0xF];
    }
    return out;
}

std::optional<CoefficientImage> imageOf(const std::string& hex) {
    // With the exact length known, the loop below can index both digits of each byte without
    // further checks.
    if (hex.size() != 2 * kImageSize)
        return std::nullopt;
    CoefficientImage image{};
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        // hexOf writes capitals; small letters are accepted as well.
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < kImageSize; ++i) {
        const int hi = digit(hex[2 * i]);
        const int lo = digit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        // The shift binds tighter than the OR: digits A and 5 give 10 * 16 + 5 = 165.
        image[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    return image;
}

// The indices are used unchecked, so the caller must keep them in range. Channel 2, range 1,
// polarity 1 is word 1 + 1 + 2 + 12 = 16, at byte 64. The highest valid indices reach word 24,
// bytes 96 to 99, still inside the 104-byte image.
float gainOf(const CoefficientImage& image, int channel, int range, int polarity) {
    // Little-endian words; word 1 + p + 2r + 6c holds the gain.
    const std::size_t offset = 4 * static_cast<std::size_t>(1 + polarity + 2 * range + 6 * channel);
    // Each byte is widened to unsigned before its shift, since a byte of 0x80 or more shifted by
    // 24 as a signed int would run into the sign bit. Bytes 00 00 80 3F become 0x3F800000, which
    // memcpy reinterprets as the float 1.0 on a host of either byte order.
    const std::uint32_t bits =
        static_cast<std::uint32_t>(image[offset]) | static_cast<std::uint32_t>(image[offset + 1]) << 8 |
        static_cast<std::uint32_t>(image[offset + 2]) << 16 | static_cast<std::uint32_t>(image[offset + 3]) << 24;
    float gain = 0;
    std::memcpy(&gain, &bits, sizeof gain);
    return gain;
}

// These words are stored in measurement bodies and compared on reading. If the passing word
// changes, blocks already stored with the old one read back as failed.
const char* verdictText(bool pass) {
    return pass ? "Норма" : "Не норма";
}

bool blockPasses(const MeasurementBlock& block) {
    // A channel that was never filled in counts as failed, because ChannelResult starts with pass
    // false.
    for (const ChannelResult& r : block.channels)
        if (!r.pass)
            return false;
    return true;
}

const char* rangeName(int rangeCode) {
    // A code outside 1 to 3 still gives printable text, never a null pointer.
    switch (rangeCode) {
    case 1: return "до 0.1B";
    case 2: return "до 1B";
    case 3: return "до 10B";
    default: return "?";
    }
}

} // namespace tk6v::records
