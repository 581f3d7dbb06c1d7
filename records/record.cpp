/*
 * Converts records and their bodies between structs and JSON, and checks what comes in. Incoming
 * text passes a depth check, the parser, a check of the stamp fields and then the check of the
 * body for its kind. The functions that turn a body back into a struct run that same body check
 * first, so they read fields whose presence and type are already known. The layout of a body is
 * therefore written down in three places, its builder, its check and its reader, which have to
 * change together.
 */
#include "records/record.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "protocol/result_line.h"

namespace tk6v::records {

namespace {
// These words are stored in the records and bodyProblem accepts no others, so changing one would
// make records already written fail the check.
constexpr const char* kFromEeprom = "eeprom";
constexpr const char* kFromDriver = "driver";
} // namespace

namespace {

using nlohmann::json;

// JSON has no NaN or infinity: such a reading travels as null and comes back NaN.
json number(double v) {
    return std::isfinite(v) ? json(v) : json(nullptr);
}

// Anything that is not a number becomes NaN. Its callers have run bodyProblem first, so in
// practice that is null.
double numberOf(const json& j) {
    return j.is_number() ? j.get<double>() : std::numeric_limits<double>::quiet_NaN();
}

json entries(const std::vector<Entry>& list) {
    json out = json::array();
    for (const Entry& e : list)
        out.push_back({{"name", e.name}, {"value", e.value}});
    return out;
}

// at() and get() throw when an entry has the wrong shape; checkOf checks the entries beforehand
// and catches what is thrown.
std::vector<Entry> entriesOf(const json& j) {
    std::vector<Entry> out;
    for (const json& e : j)
        out.push_back({e.at("name").get<std::string>(), e.at("value").get<std::string>()});
    return out;
}

// A record as the program writes it is nested four deep; a text nested far
// deeper is not one, and is refused before it is parsed.
bool nestedTooDeep(const std::string& text) {
    // Sixteen open brackets pass and the seventeenth refuses the text. The scan uses a counter and
    // no recursion, so its own stack use does not grow with the nesting.
    constexpr int kDeepest = 16;
    int depth = 0;
    bool inText = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Brackets inside a string do not nest. The character after a backslash is skipped, so an
        // escaped quote does not end the string.
        if (inText) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inText = false;
        } else if (c == '"') {
            inText = true;
        } else if (c == '{' || c == '[') {
            if (++depth > kDeepest)
                return true;
        } else if (c == '}' || c == ']') {
            // The kinds of bracket are not matched against each other here; the parser refuses
            // text where they do not pair up.
            --depth;
        }
    }
    return false;
}

constexpr long long kLargest16 = 65535;

// Without control characters: a key is a UUID, and every reason naming it
// stays on its line.
bool plain(const std::string& s) {
    // Reading the bytes as unsigned keeps UTF-8 bytes from 0x80 up from turning negative where
    // char is signed, which would make Cyrillic text look like control characters.
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F)
            return false;
    return true;
}

bool integerWithin(const json& j, long long lo, long long hi) {
    // Unsigned values are compared as unsigned, because one above the signed 64-bit range would
    // not survive a cast. A negative hi admits none of them, and a lo of zero or less needs no
    // test.
    if (j.is_number_unsigned()) {
        const std::uint64_t v = j.get<std::uint64_t>();
        return hi >= 0 && v <= static_cast<std::uint64_t>(hi) && (lo <= 0 || v >= static_cast<std::uint64_t>(lo));
    }
    // is_number_integer() is also true for unsigned values, so this branch has to come second. A
    // number written as 3.0 is a floating-point value, matches neither branch and is refused.
    if (j.is_number_integer()) {
        const std::int64_t v = j.get<std::int64_t>();
        return v >= lo && v <= hi;
    }
    return false;
}

// Degrees Celsius: no temperature is below it.
constexpr double kAbsoluteZero = -273.15;

bool isText(const json& j) {
    // JSON can carry a NUL as an escape, but a PostgreSQL TEXT column cannot hold one.
    return j.is_string() && j.get_ref<const std::string&>().find('\0') == std::string::npos;
}

// The fields of one object checked one after another; the first problem found
// is kept, naming the field.
struct Fields {
    Fields(const json& o, std::string at) : object(o), where(std::move(at)) {
        if (!o.is_object())
            fail("", "is not an object");
    }

    // Gives null for a missing field and also once any problem has been found. The checks do
    // nothing on null, so after the first problem the remaining calls run through without effect.
    const json* field(const char* name) {
        if (!problem.empty() || !object.is_object())
            return nullptr;
        const auto it = object.find(name);
        if (it == object.end()) {
            fail(name, "is missing");
            return nullptr;
        }
        return &*it;
    }
    void fail(const std::string& name, const std::string& what) {
        if (!problem.empty())
            return;
        // With where "body." and name "slot" the message begins with "body.slot" in quotes. An
        // empty name stands for the object itself and leaves "body", and with both empty it says
        // "the record".
        std::string label = where + name;
        if (name.empty() && !label.empty())
            label.pop_back(); // the trailing '.' of "body."
        problem = (label.empty() ? std::string("the record") : "\"" + label + "\"") + " " + what;
    }
    void text(const char* name) {
        if (const json* j = field(name); j != nullptr && !isText(*j))
            fail(name, "is not a text");
    }
    void isObject(const char* name) {
        if (const json* j = field(name); j != nullptr && !j->is_object())
            fail(name, "is not an object");
    }
    void integer(const char* name, long long lo, long long hi) {
        if (const json* j = field(name); j != nullptr && !integerWithin(*j, lo, hi))
            fail(name, "is not a whole number " + std::to_string(lo) + " to " + std::to_string(hi));
    }
    // A number, or null for a reading that was not a number.
    void number(const char* name) {
        if (const json* j = field(name); j != nullptr && !j->is_number() && !j->is_null())
            fail(name, "is not a number");
    }
    // A number from lo to hi, or null for one not given; what names the range.
    void numberWithin(const char* name, double lo, double hi, const char* what) {
        // The field has to be present even when no value was given: null passes, a missing field
        // does not. Both bounds are included.
        if (const json* j = field(name);
            j != nullptr && !j->is_null() && !(j->is_number() && j->get<double>() >= lo && j->get<double>() <= hi))
            fail(name, std::string("is not ") + what);
    }
    void image(const char* name) {
        // imageOf takes the length from kImageSize, while the 208 in the message is written out
        // and has to follow it.
        if (const json* j = field(name); j != nullptr && !(j->is_string() && imageOf(j->get<std::string>())))
            fail(name, "is not a coefficient image of 208 hexadecimal digits");
    }
    void readings(const char* name) {
        const json* j = field(name);
        if (j == nullptr)
            return;
        // An empty array passes, since zero is a multiple of kChannels: a measurement may hold no
        // readings. Five readings would leave a remainder and be refused.
        if (!j->is_array() || j->size() % kChannels != 0)
            return fail(name, "is not an array of whole samples of four readings");
        for (const json& v : *j)
            if (!v.is_number() && !v.is_null())
                return fail(name, "holds a reading that is not a number");
    }
    void channels(const char* name) {
        const json* j = field(name);
        if (j == nullptr)
            return;
        if (!j->is_array() || j->size() != kChannels)
            return fail(name, "is not an array of four channels");
        for (std::size_t c = 0; c < j->size() && problem.empty(); ++c) {
            // Each channel gets its own checker with a longer prefix, so a message names the exact
            // place, such as "body.channels[2].un", with the index counted from 0.
            Fields channel((*j)[c], where + name + "[" + std::to_string(c) + "].");
            for (const char* figure : {"perm_err", "un", "ux", "dus", "dumax", "axs", "axmax", "an"})
                channel.number(figure);
            // The bounds are those of a 32-bit integer because measurementOf reads the value with
            // get<int>().
            channel.integer("digits", std::numeric_limits<std::int32_t>::min(),
                            std::numeric_limits<std::int32_t>::max());
            // The verdict is stored as the text shown to people, so the exact strings of
            // verdictText are part of the record format.
            if (const json* v = channel.field("verdict");
                v != nullptr && !(v->is_string() && (*v == verdictText(true) || *v == verdictText(false))))
                channel.fail("verdict", "is neither of the verdicts");
            // The loop runs only while problem is empty, so this assignment cannot drop an earlier
            // one.
            problem = channel.problem;
        }
    }
    void entries(const char* name) {
        const json* j = field(name);
        if (j == nullptr)
            return;
        if (!j->is_array())
            return fail(name, "is not an array");
        for (std::size_t i = 0; i < j->size() && problem.empty(); ++i) {
            Fields entry((*j)[i], where + name + "[" + std::to_string(i) + "].");
            entry.text("name");
            entry.text("value");
            problem = entry.problem;
        }
    }

    // Held by reference, so the JSON has to outlive the checker.
    const json& object;
    // Either empty or ending in "."; fail() relies on this when it removes the last character.
    std::string where;
    std::string problem;
};

// Why body is not a body of its kind, or empty.
std::string bodyProblem(const std::string& kind, const json& body) {
    // A body that is no object is recorded as the problem right here, and the checks below then do
    // nothing. Fields that are not named below are ignored, not refused.
    Fields f(body, "body.");
    if (kind == kOpened) {
        f.text("carrier");
        f.text("resource");
        f.integer("crate_la", 0, kLargest16);
        f.integer("slot", 0, kLargest16);
        if (body.is_object() && body.contains("carrier_slot")) // absent in records of earlier versions
            f.integer("carrier_slot", 0, kLargest16);
        f.image("as_found");
        if (body.is_object() && body.contains("as_found_from")) { // absent in records of earlier versions
            const json& from = body.at("as_found_from");
            if (!from.is_string() || (from != kFromEeprom && from != kFromDriver))
                f.fail("as_found_from", std::string("is neither \"") + kFromEeprom + "\" nor \"" + kFromDriver + "\"");
        }
    } else if (kind == kMeasurement) {
        // These are the codes that rangeName has names for.
        f.integer("range", 1, 3);
        f.number("applied");
        f.readings("readings");
        f.channels("channels");
    } else if (kind == kCoefficients) {
        f.image("replaced");
        f.image("written");
        f.integer("status", std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
    } else if (kind == kSelfTest) {
        f.integer("code", std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
        f.text("text");
    } else if (kind == kCheck) {
        f.integer("check", std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
        f.text("title");
        f.entries("entries");
        f.entries("measured");
    } else if (kind == kConditions) {
        f.text("standard");
        f.numberWithin("temperature", kAbsoluteZero, std::numeric_limits<double>::max(),
                       "a temperature in degrees Celsius, -273.15 or more");
        f.numberWithin("humidity", 0, 100, "a relative humidity 0 to 100 per cent");
        if (body.is_object() && body.contains("module_number")) // given only at a position's first session
            f.text("module_number");
    } else if (kind != kClosed) {
        // The unknown kind is quoted only when it has no control characters, so the message stays
        // on one line.
        return plain(kind) ? "\"kind\" \"" + kind + "\" is none of the kinds of record"
                           : "\"kind\" is none of the kinds of record";
    }
    return f.problem;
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
    // Invalid UTF-8 is replaced by U+FFFD; with the library's default handler dump() would throw
    // instead. The indent of -1 keeps the text on one line.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Returns a record only when every check has passed, and then why is empty. Otherwise why holds
// the first reason found.
std::optional<Record> Record::fromJson(const std::string& text, std::string& why) {
    if (nestedTooDeep(text)) {
        why = "nested deeper than a record is";
        return std::nullopt;
    }
    // With exceptions turned off, a syntax error gives a discarded value, which has to be tested
    // before anything is read from it.
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded()) {
        why = "not JSON";
        return std::nullopt;
    }
    Fields f(j, "");
    for (const char* name : {"key", "session", "kind", "at", "user", "bench", "version", "math_crc"})
        f.text(name);
    // The upper bound is that of int because seq is read with get<int>() below.
    f.integer("seq", 0, std::numeric_limits<int>::max());
    f.isObject("body");
    // The get calls below throw on a wrong type, so they may run only after this test.
    if (!f.problem.empty()) {
        why = f.problem;
        return std::nullopt;
    }
    Record r;
    r.key = j["key"].get<std::string>();
    r.session = j["session"].get<std::string>();
    r.seq = j["seq"].get<int>();
    r.kind = j["kind"].get<std::string>();
    r.stamp = {j["at"].get<std::string>(), j["user"].get<std::string>(), j["bench"].get<std::string>(),
               j["version"].get<std::string>(), j["math_crc"].get<std::string>()};
    // The body is moved out of j, so j["body"] must not be read after this line.
    r.body = std::move(j["body"]);
    why = r.problem();
    if (!why.empty())
        return std::nullopt;
    return r;
}

std::optional<Record> Record::fromJson(const std::string& text) {
    std::string why;
    return fromJson(text, why);
}

// Repeats some checks of fromJson because a Record can also be filled in by code without passing
// through text. The stamp comes first, then the body according to its kind.
std::string Record::problem() const {
    if (key.empty())
        return "\"key\" is empty";
    if (session.empty())
        return "\"session\" is empty";
    if (!plain(key) || !plain(session))
        return "\"key\" or \"session\" holds control characters";
    if (seq < 0)
        return "\"seq\" is negative";
    for (const std::string* t :
         {&key, &session, &kind, &stamp.at, &stamp.user, &stamp.bench, &stamp.programVersion, &stamp.mathCrc})
        if (t->find('\0') != std::string::npos)
            return "a stamp field holds a NUL character";
    return bodyProblem(kind, body);
}

json openedBody(const ModuleIdentity& m, const CoefficientImage& asFound, AsFoundSource source) {
    return {{"carrier", m.carrierText},
            {"resource", m.resource},
            {"crate_la", m.crateLA},
            {"slot", m.slot},
            {"carrier_slot", m.carrierSlot},
            {"as_found", hexOf(asFound)},
            {"as_found_from", source == AsFoundSource::Eeprom ? kFromEeprom : kFromDriver}};
}

// A missing field or any other word reads as Driver, so records without the field count as read
// from the driver. A field that is present has to be a string, as bodyProblem demands, because
// value() throws on another type.
AsFoundSource asFoundSourceOf(const json& j) {
    return j.is_object() && j.value("as_found_from", std::string{}) == kFromEeprom ? AsFoundSource::Eeprom
                                                                                   : AsFoundSource::Driver;
}

json measurementBody(const MeasurementBlock& b) {
    json readings = json::array();
    // A reading that is NaN or infinite becomes null, so it keeps its place and the array still
    // divides into whole samples.
    for (double v : b.readings)
        readings.push_back(number(v));
    json channels = json::array();
    for (int c = 0; c < kChannels; ++c) {
        const ChannelResult& r = b.channels[c];
        // The channel number counts from 1 for whoever reads the JSON. measurementOf does not use
        // it: there the position in the array decides the channel.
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
    return {{"replaced", hexOf(replaced)}, {"written", hexOf(written)}, {"status", status}};
}

json selfTestBody(int code, const std::string& text) {
    return {{"code", code}, {"text", text}};
}

json checkBody(const CheckSection& c) {
    return {{"check", c.kind}, {"title", c.title}, {"entries", entries(c.entries)}, {"measured", entries(c.measured)}};
}

json conditionsBody(const SessionConditions& c) {
    // A condition that was not given is written as null and not left out, because the check of
    // this body requires the field to be present.
    const auto number = [](const std::optional<double>& v) { return v ? json(*v) : json(nullptr); };
    json body = {{"standard", c.standard}, {"temperature", number(c.temperature)}, {"humidity", number(c.humidity)}};
    // Left out when empty; conditionsOf reads a missing number back as empty text.
    if (!c.moduleNumber.empty())
        body["module_number"] = c.moduleNumber;
    return body;
}

std::optional<ModuleIdentity> moduleOf(const json& j) {
    if (!bodyProblem(kOpened, j).empty())
        return std::nullopt;
    try {
        // A body without carrier_slot gives 0 for it, the same as a body that states 0.
        return ModuleIdentity{j.at("carrier").get<std::string>(), j.at("resource").get<std::string>(),
                              j.at("crate_la").get<unsigned>(), j.at("slot").get<unsigned>(),
                              j.value("carrier_slot", 0u)};
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

std::optional<MeasurementBlock> measurementOf(const json& j) {
    if (!bodyProblem(kMeasurement, j).empty())
        return std::nullopt;
    try {
        MeasurementBlock b;
        b.rangeCode = j.at("range").get<int>();
        b.applied = numberOf(j.at("applied"));
        for (const json& v : j.at("readings"))
            b.readings.push_back(numberOf(v));
        const json& channels = j.at("channels");
        if (channels.size() != kChannels || b.readings.size() % kChannels != 0)
            return std::nullopt;
        for (int c = 0; c < kChannels; ++c) {
            const json& r = channels[c];
            b.permErr[c] = numberOf(r.at("perm_err"));
            // The values are matched by position, so they have to stay in the order of
            // ChannelResult's members, with the verdict turned back into a bool at the end.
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
    if (!bodyProblem(kCheck, j).empty())
        return std::nullopt;
    try {
        return CheckSection{j.at("check").get<int>(), j.at("title").get<std::string>(), entriesOf(j.at("entries")),
                            entriesOf(j.at("measured"))};
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

std::optional<SessionConditions> conditionsOf(const json& j) {
    if (!bodyProblem(kConditions, j).empty())
        return std::nullopt;
    // A null gives an empty optional, so one missing reading does not cost the rest of the
    // conditions. Only a body that fails the check gives nullopt as a whole.
    const auto number = [&](const char* name) {
        const json& v = j.at(name);
        return v.is_number() ? std::optional<double>(v.get<double>()) : std::nullopt;
    };
    return SessionConditions{j.at("standard").get<std::string>(), number("temperature"), number("humidity"),
                             j.value("module_number", std::string{})};
}

// Writes two upper-case digits a byte, the high half first, so 0x3F becomes "3F". imageOf reverses
// it.
std::string hexOf(const CoefficientImage& image) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(2 * image.size());
    for (std::uint8_t b : image) {
        out += kDigits[b >> 4];
        out += kDigits[b & 0xF];
    }
    return out;
}

std::optional<CoefficientImage> imageOf(const std::string& hex) {
    // Tested first, so the indices 2 * i and 2 * i + 1 below stay within the text.
    if (hex.size() != 2 * kImageSize)
        return std::nullopt;
    CoefficientImage image{};
    // Digits of either case are accepted, although hexOf writes upper case. The -1 marks a
    // character that is no hexadecimal digit.
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < kImageSize; ++i) {
        const int hi = digit(hex[2 * i]);
        const int lo = digit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        // For "3F" hi is 3 and lo is 15, and 3 << 4 | 15 is 63, which is 0x3F.
        image[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    return image;
}

namespace {
std::uint32_t wordAt(const CoefficientImage& image, std::size_t word) {
    const std::size_t offset = 4 * word; // little-endian
    // Each byte is widened before the shift: left as a byte it would be promoted to a signed int,
    // and a value from 0x80 up shifted by 24 would not fit. Word 3 starts at byte 12.
    return static_cast<std::uint32_t>(image[offset]) | static_cast<std::uint32_t>(image[offset + 1]) << 8 |
           static_cast<std::uint32_t>(image[offset + 2]) << 16 | static_cast<std::uint32_t>(image[offset + 3]) << 24;
}
} // namespace

// Looks at the marker word alone; the coefficients themselves are not checked.
bool holdsCoefficients(const CoefficientImage& image) {
    return wordAt(image, coeff::kMarkerWord) == coeff::kValidMarker;
}

// Does not look at the marker, so for an image that may hold no coefficients holdsCoefficients has
// to be asked first.
float gainOf(const CoefficientImage& image, int channel, int range, int polarity) {
    const std::uint32_t bits = wordAt(image, coeff::gainWord(channel, range, polarity));
    float gain = 0;
    // Copying the bytes reads the word as a float without breaking the aliasing rules, as a
    // pointer cast would. The bits 0x3F800000 give 1.0.
    std::memcpy(&gain, &bits, sizeof gain);
    return gain;
}

const char* verdictText(bool pass) {
    return protocol::verdictText(pass);
}

// One failed channel fails the whole block.
bool blockPasses(const MeasurementBlock& block) {
    for (const ChannelResult& r : block.channels)
        if (!r.pass)
            return false;
    return true;
}

const char* rangeName(int rangeCode) {
    switch (rangeCode) {
    case 1: return "до 0.1B";
    case 2: return "до 1B";
    case 3: return "до 10B";
    // An unknown code still gives a printable text, so callers need no null check.
    default: return "?";
    }
}

} // namespace tk6v::records
