/*
 * Finds calibrators on the VISA bus and drives one by text messages in its dialect.
 * findCalibrators opens each candidate briefly, keeps those whose identification is known and
 * closes them; RemoteCalibrator::open later makes a new session, checks the identity again and
 * brings the instrument to a known start. After that, setVoltage and setOutput go through setting,
 * which sends the message and then asks the error queue. VISA failures become Russian reason texts
 * in Windows-1251 inside a failed CalibratorStep or the reason string.
 */
#include "app/procedure/remote_calibrator.h"

#include <cstdio>
#include <cstdlib>

#include "platform/text/cp1251.h"

namespace tk6v::procedure {

namespace {

// Short enough that a calibrator gone quiet stops a procedure within seconds.
constexpr ViUInt32 kTimeoutMs = 3000;
// Limits the opening of a resource, both in the search and in open; replies have their own
// timeout.
constexpr ViUInt32 kOpenTimeoutMs = 2000;

// Two common failures get words of their own; others show the status as eight hex digits, so
// VI_ERROR_RSRC_NFOUND appears as 0xBFFF0011. The argument what names the message or resource that
// failed.
std::string visaReason(const char* what, ViStatus status) {
    if (status == VI_ERROR_TMO)
        return text::fromUtf8("Калибратор не отвечает: ") + what;
    if (status == VI_ERROR_NLISTENERS)
        return text::fromUtf8("Калибратор не найден на шине: ") + what;
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(status));
    return text::fromUtf8("Ошибка связи с калибратором (") + code + "): " + what;
}

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    return s;
}

// Adds the line feed that ends a message, so callers pass the text without one.
ViStatus writeMessage(ViSession vi, const std::string& message) {
    const std::string line = message + "\n";
    ViUInt32 written = 0;
    return viWrite(vi, reinterpret_cast<ViConstBuf>(line.data()), static_cast<ViUInt32>(line.size()), &written);
}

// Reads one whole reply, piece by piece.
ViStatus readReply(ViSession vi, std::string& reply) {
    reply.clear();
    for (;;) {
        char piece[256];
        ViUInt32 n = 0;
        const ViStatus status = viRead(vi, reinterpret_cast<ViBuf>(piece), sizeof piece, &n);
        // VISA errors are negative; zero and positive values are completions or warnings. The
        // pieces read before an error stay in reply, so callers must look at the status first.
        if (status < 0)
            return status;
        reply.append(piece, n);
        // VI_SUCCESS_MAX_CNT means that the buffer was filled before the reply ended. A reply of
        // 300 bytes comes as 256 and then 44, and the second status ends the loop.
        if (status != VI_SUCCESS_MAX_CNT)
            return VI_SUCCESS;
    }
}

// No value means that the exchange failed; an empty reply is still a value.
std::optional<std::string> identify(ViSession vi) {
    std::string reply;
    if (writeMessage(vi, "*IDN?") < 0 || readReply(vi, reply) < 0)
        return std::nullopt;
    return trimmed(reply);
}

} // namespace

// Takes over both sessions, which have to be open already, and keeps its own copies of the
// resource name and the dialect.
RemoteCalibrator::RemoteCalibrator(ViSession rm, ViSession vi, std::string resource, const CalibratorDialect& dialect)
    : rm_(rm), vi_(vi), resource_(std::move(resource)), dialect_(dialect) {}

RemoteCalibrator::~RemoteCalibrator() {
    // Closing the resource manager session also closes the sessions opened through it, so vi_
    // needs no call of its own.
    viClose(rm_);
}

std::unique_ptr<RemoteCalibrator> RemoteCalibrator::open(const std::string& resource, const CalibratorDialect& dialect,
                                                         std::string* reason) {
    ViSession rm = VI_NULL;
    ViSession vi = VI_NULL;
    ViStatus status = viOpenDefaultRM(&rm);
    if (status >= 0)
        status = viOpen(rm, resource.c_str(), VI_NO_LOCK, kOpenTimeoutMs, &vi);
    if (status >= 0)
        status = viSetAttribute(vi, VI_ATTR_TMO_VALUE, kTimeoutMs);
    // The manager may be open although a later call failed, so it is closed here before the reason
    // is reported.
    if (status < 0) {
        if (rm != VI_NULL)
            viClose(rm);
        if (reason)
            *reason = visaReason(resource.c_str(), status);
        return nullptr;
    }
    const auto idn = identify(vi);
    // The instrument may have been exchanged since the search, so its reply must still begin with
    // the dialect's identification.
    if (!idn || !idn->starts_with(dialect.identification)) {
        viClose(rm);
        if (reason)
            *reason = text::fromUtf8("Калибратор не отвечает как ") + dialect.name + ": " + resource;
        return nullptr;
    }
    // A known start: the output off, and no error of an earlier user left to
    // fail the first setting.
    for (const char* message : {dialect.reset, dialect.clearErrors})
        if (const ViStatus sent = writeMessage(vi, message); sent < 0) {
            // These two messages are only written and their error queue is not read, so a failure
            // here is one of the bus.
            viClose(rm);
            if (reason)
                *reason = visaReason(message, sent);
            return nullptr;
        }
    // The constructor is private, which std::make_unique cannot reach.
    return std::unique_ptr<RemoteCalibrator>(new RemoteCalibrator(rm, vi, resource, dialect));
}

std::string RemoteCalibrator::name() const {
    return std::string(dialect_.name) + " (" + resource_ + ")";
}

CalibratorStep RemoteCalibrator::send(const std::string& message) {
    const ViStatus status = writeMessage(vi_, message);
    return status < 0 ? CalibratorStep::failed(visaReason(message.c_str(), status)) : CalibratorStep::ok();
}

// On success reply holds the text without its line end; after a failure its contents have no
// meaning.
CalibratorStep RemoteCalibrator::query(const std::string& message, std::string& reply) {
    if (CalibratorStep sent = send(message); !sent.done)
        return sent;
    const ViStatus status = readReply(vi_, reply);
    if (status < 0)
        return CalibratorStep::failed(visaReason(message.c_str(), status));
    reply = trimmed(reply);
    return CalibratorStep::ok();
}

// A setting, then its error queue: the calibrator may have refused it.
CalibratorStep RemoteCalibrator::setting(const std::string& message) {
    if (CalibratorStep sent = send(message); !sent.done)
        return sent;
    std::string error;
    if (CalibratorStep asked = query(dialect_.errorQuery, error); !asked.done)
        return asked;
    // The queue's answer is compared by its beginning, so the text after the dialect's no-error
    // mark may vary. Any other answer fails the step and is quoted in the reason.
    if (!error.starts_with(dialect_.noError))
        return CalibratorStep::failed(text::fromUtf8("Калибратор отказал (") + message + "): " + error);
    return CalibratorStep::ok();
}

CalibratorStep RemoteCalibrator::setVoltage(double volts) {
    char message[64];
    // The dialect's text is the format itself, so it must contain exactly one conversion, and that
    // for a double.
    std::snprintf(message, sizeof message, dialect_.setVoltage, volts);
    return setting(message);
}

CalibratorStep RemoteCalibrator::setOutput(bool on) {
    return setting(on ? dialect_.outputOn : dialect_.outputOff);
}

std::vector<FoundCalibrator> findCalibrators() {
    std::vector<FoundCalibrator> found;
    ViSession rm = VI_NULL;
    // Without a resource manager the list is empty, and the window then offers just the manual
    // calibrator.
    if (viOpenDefaultRM(&rm) < 0)
        return found;
    std::vector<std::string> names;
    if (const char* named = std::getenv(kCalibratorSetting); named != nullptr && *named != '\0') {
        names.emplace_back(named);
    } else {
        ViFindList list = VI_NULL;
        ViUInt32 count = 0;
        char desc[VI_FIND_BUFLEN];
        // The search itself puts the first name in desc and viFindNext the following ones, so each
        // name is stored before the next is asked for: three resources need two calls.
        if (viFindRsrc(rm, "?*INSTR", &list, &count, desc) >= 0) {
            for (ViUInt32 i = 0; i < count; ++i) {
                names.emplace_back(desc);
                if (i + 1 < count && viFindNext(list, desc) < 0)
                    break;
            }
            // The find list is a VISA object of its own and is released as soon as the names are
            // copied.
            viClose(list);
        }
    }
    for (const std::string& name : names) {
        ViSession vi = VI_NULL;
        // A resource that cannot be opened, for example one locked by another program, is passed
        // over and the search goes on.
        if (viOpen(rm, name.c_str(), VI_NO_LOCK, kOpenTimeoutMs, &vi) < 0)
            continue;
        // A carrier or another instrument that does not answer costs a short wait only.
        viSetAttribute(vi, VI_ATTR_TMO_VALUE, 200);
        if (const auto idn = identify(vi))
            if (const auto dialect = dialectFor(*idn))
                found.push_back({name, *dialect});
        // The session served only to identify the instrument; RemoteCalibrator::open makes its
        // own.
        viClose(vi);
    }
    viClose(rm);
    return found;
}

} // namespace tk6v::procedure
