/*
 * Turns the program's calls about modules, measurements and checks into records handed to one
 * Recorder, reached through an atomic pointer. ProgramRecords builds that recorder from the
 * configured target, installs it, and reads the choices for session starts on a separate thread.
 * The order per module is moduleOpened, sessionStart, then sessionStarted: the first adds the
 * position to starts, the second builds the questions from it, and the third puts the operator's
 * answers back there for later sessions. Notices from the recorder's callbacks are queued to the
 * application's thread.
 */
#include "records/records.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

#include <dlfcn.h>

#include "driver/vortk6v.h"
#include "integrity/QvantCRC32.h"
#include "math/vortk6v_math.h"
#include "platform/text/cp1251.h"
#include "records/lab.h"
#include "records/recorder.h"
#include "records/store.h"
#include "records/spool.h"
#include "vortuna.h"

namespace tk6v::records {

namespace {

// Not owned here. Each call loads it once into a local, so that the null test and the use see the
// same pointer.
std::atomic<Recorder*> current{nullptr};

// The program's records, for the session starts (the program's thread only).
struct SessionStarts {
    // Names the owner, so that a ProgramRecords being destroyed clears only its own state; while
    // it is null no positions are collected.
    ProgramRecords* records = nullptr;
    // Borrowed, as lab is: both point at members of the ProgramRecords object and hold only until
    // its destructor resets starts.
    SessionChoiceCache* choices = nullptr;
    const LabSettings* lab = nullptr;
    std::vector<PositionRow> opened; // the positions opened in this run with the numbers given, the last one now
    std::string chosen;              // the standard chosen last in this run
};
SessionStarts starts;

// The longest a session's start waits for the first read of its choices: a
// PostgreSQL server's connection time-out and the read.
constexpr std::chrono::milliseconds kFirstReadWait{3500};

constexpr std::chrono::milliseconds kNoticeDelay{1500};

std::string utf8(const char* cp1251) {
    return cp1251 != nullptr ? text::toUtf8(cp1251) : std::string{};
}

// Copies out.size() bytes, so the source must hold at least that many; a null source gives an
// image of zeros.
CoefficientImage imageAt(const void* image) {
    CoefficientImage out{};
    if (image != nullptr)
        std::memcpy(out.data(), image, out.size());
    return out;
}

// Records an earlier version spooled name no database: they are left where
// they are, never stored into one they may not belong to, and the operator is
// told where they wait.
void tellOfUnboundRecords(const std::filesystem::path& oldSpool, const std::filesystem::path& spool) {
    // Making the Spool also removes temporary files left there by processes that have ended; the
    // pending records are only counted.
    const std::size_t left = Spool(oldSpool).pending().size();
    if (left > 0)
        std::fprintf(stderr,
                     "p_tk6v: %zu records in %s were spooled by an earlier version without naming their database;"
                     " they are not stored: move them into the spool of their database (for this setting %s)\n",
                     left, oldSpool.c_str(), spool.c_str());
}

// The opened module's row among those stored: the same bench and identity.
std::optional<ModuleRow> rowOf(Store& store, const Record& opened) {
    const auto m = moduleOf(opened.body);
    if (!m)
        return std::nullopt;
    // All six fields must agree, or another module's due date would be shown to the operator. The
    // first match wins, and no match gives nullopt.
    for (ModuleRow& row : store.modules())
        if (row.bench == opened.stamp.bench && row.identity.carrierText == m->carrierText &&
            row.identity.resource == m->resource && row.identity.crateLA == m->crateLA &&
            row.identity.carrierSlot == m->carrierSlot && row.identity.slot == m->slot)
            return row;
    return std::nullopt;
}

} // namespace

std::string loadedMathCrc() {
    Dl_info info{};
    // Asks the loader which file holds a function of the library, so the CRC is of the file really
    // loaded and not of one searched for by name. dladdr returns 0 when it finds none.
    if (dladdr(reinterpret_cast<void*>(&vortk6vMath_translateResults), &info) == 0 || info.dli_fname == nullptr)
        return "00000000";
    // Eight digits and the terminating zero; the padding keeps the width, so 0x1A2B gives
    // 00001A2B.
    char text[9];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(GetFileCRC32(info.dli_fname)));
    return text;
}

ProgramRecords::ProgramRecords(std::function<void(const std::string& notice)> onWaiting,
                               std::function<void(DueLevel level, const std::string& text)> onDue) {
    auto target = configuredTarget(problem_);
    // Here construction ends with nothing installed: recorder_ and firstRead_ stay null, which the
    // destructor allows for.
    if (!target || target->kind == Target::Kind::Off)
        return;
    RecorderConfig config;
    config.target = *target;
    config.spoolDir = spoolDirOf(*target);
    tellOfUnboundRecords(dataDir() / "spool", config.spoolDir);
    config.user = osUser();
    config.bench = hostName();
    config.programVersion = TK6V_PROGRAM_VERSION;
    config.mathCrc = loadedMathCrc();
    config.onWaiting = [onWaiting](const std::string& notice) {
        if (!onWaiting)
            return;
        // On the program's thread, and only once the message of the action
        // that made the record has stood its second on the status line.
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [onWaiting, text = text::fromUtf8(notice)] {
                    // The timer is started inside the queued call because it needs the event loop
                    // of the thread that starts it.
                    QTimer::singleShot(kNoticeDelay, [onWaiting, text] { onWaiting(text); });
                },
                Qt::QueuedConnection);
    };
    std::string why;
    // A wrong lab setting does not stop the recording. This must come before afterOpening is made,
    // which copies the interval out of lab_.
    if (const auto lab = labSettings(why))
        lab_ = *lab;
    else
        std::fprintf(stderr, "p_tk6v: %s; the lab's defaults hold\n", why.c_str());
    // Copied out because both lambdas below need it and config is moved into the recorder.
    const std::string bench = config.bench;
    // Opens a store of its own, so that a slow connection holds up neither the program's thread
    // nor the recorder. It captures this, so the destructor has to wait for it.
    firstRead_.reset(QThread::create([this, target = *target, bench] {
        std::string error;
        auto store = Store::open(target, error);
        auto choices = store ? readSessionChoices(*store, bench, error) : std::nullopt;
        if (!choices)
            std::fprintf(stderr, "p_tk6v: the lab's standards and positions are not known: %s\n", error.c_str());
        // Called after a failure too, with nullopt: it ends the wait in get, which would otherwise
        // last its full limit.
        choices_.firstRead(std::move(choices));
    }));
    firstRead_->start();
    config.afterOpening = [this, onDue, bench, months = lab_.intervalMonths](Store& store, const Record& opened) {
        std::string error;
        // Done before the due date, since the return below leaves the whole lambda.
        if (auto choices = readSessionChoices(store, bench, error))
            choices_.refresh(std::move(*choices));
        if (onDue) {
            const auto row = rowOf(store, opened);
            const auto due = row ? store.dueDate(*row, months) : std::nullopt;
            QCoreApplication* app = QCoreApplication::instance();
            if (!due || app == nullptr)
                return;
            const DueLevel level = dueLevel(*due, today());
            const std::string text = text::fromUtf8("Поверка действительна до " + russianText(*due));
            QMetaObject::invokeMethod(
                app,
                [onDue, level, text] {
                    QTimer::singleShot(kNoticeDelay, [onDue, level, text] { onDue(level, text); });
                },
                Qt::QueuedConnection);
        }
    };
    recorder_ = std::make_unique<Recorder>(std::move(config));
    install(recorder_.get());
    // Also empties the opened positions and the chosen standard that an earlier object may have
    // left.
    starts = {this, &choices_, &lab_, {}, {}};
}

ProgramRecords::~ProgramRecords() {
    Recorder* mine = recorder_.get();
    // Clears the pointer only while it still names this object's recorder; one installed since
    // then stays. A failed exchange overwrites mine, hence the local copy.
    if (mine != nullptr)
        current.compare_exchange_strong(mine, nullptr);
    if (starts.records == this)
        starts = {};
    // The recorder's thread reads the choices into this object too.
    recorder_.reset();
    // The read writes into choices_, so it must end before the members go; a QThread must not be
    // destroyed while running either.
    if (firstRead_)
        firstRead_->wait();
}

// Ownership does not move: the caller keeps recorder alive while it is installed, and the one
// returned is not destroyed.
Recorder* install(Recorder* recorder) {
    return current.exchange(recorder);
}

void moduleOpened(ViSession mez, ViSession carrier, const char* resource, unsigned crateLA, unsigned carrierSlot,
                  unsigned slot, const void* eepromImage) {
    Recorder* r = current.load();
    CoeffImage* image = nullptr;
    // Negative VISA statuses are errors; positive ones are warnings and pass.
    if (r == nullptr || vortk6v_getFlashS(mez, &image) < VI_SUCCESS || image == nullptr)
        return;
    const AsFoundSource source = eepromImage != nullptr ? AsFoundSource::Eeprom : AsFoundSource::Driver;
    char carrierText[VORTK6V_TEXT_SIZE] = {};
    vortuna_m_get_attribute(carrier, VORTUNA_ATTR_CARRIER_NAME, carrierText);
    carrierText[sizeof carrierText - 1] = '\0';
    // slot goes before carrierSlot here, the reverse of this function's parameters. Both are
    // unsigned, so the compiler would not notice a swap.
    const ModuleIdentity module{utf8(carrierText), utf8(resource), crateLA, slot, carrierSlot};
    r->moduleOpened(module, imageAt(eepromImage != nullptr ? eepromImage : image), source);
    // The number stays empty until sessionStarted fills it in.
    if (starts.records != nullptr)
        starts.opened.push_back({0, module, {}});
}

void measurement(ViSession mez, double applied, const double* permErr, const double* samples, int n,
                 DeviationCheck judge) {
    Recorder* r = current.load();
    if (r == nullptr || samples == nullptr || permErr == nullptr || judge == nullptr || n <= 0)
        return;
    MeasurementBlock block;
    ViInt16 code = 0;
    vortk6v_diap_q(mez, 1, &code);
    block.rangeCode = code;
    block.applied = applied;
    // samples must hold n values for each channel: with four channels, n = 100 copies 400 doubles.
    // The cast keeps the product out of int.
    block.readings.assign(samples, samples + static_cast<std::size_t>(n) * kChannels);
    for (int c = 0; c < kChannels; ++c) {
        ChannelResult& result = block.channels[c];
        block.permErr[c] = permErr[c];
        // judge returns 0 for a pass and fills the result through the pointers, so it runs before
        // dus is taken from ux: applied 5 and a mean of 5.002 give a dus of about 0.002.
        const int failed = judge(samples, n, kChannels, c, applied, permErr[c], &result.ux, &result.dumax, &result.an,
                                 &result.axs, &result.axmax, &result.digits);
        result.un = applied;
        result.dus = result.ux - applied; // as the protocol line prints it
        result.pass = failed == 0;
    }
    r->measurement(block);
}

// A failed write is recorded as well, with its status; writtenWithoutError later counts a status
// of 0 or above as success.
void coefficientsWritten(const void* image, int status) {
    if (Recorder* r = current.load(); r != nullptr && image != nullptr)
        r->coefficientsWritten(imageAt(image), status);
}

void selfTest(int code, const char* text) {
    if (Recorder* r = current.load())
        r->selfTest(code, utf8(text));
}

// %g keeps six significant digits: 0.25 stays 0.25, while 1234567 becomes 1.23457e+06.
Field::Field(const char* name, double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    entry = {name, text};
}

Field::Field(const char* name, int value) : entry{name, std::to_string(value)} {}

// A null text gives an empty value. "5 V\r\n" becomes "5 V", but line ends inside the text stay.
Field::Field(const char* name, const char* programText) : entry{name, utf8(programText)} {
    // A protocol text's own line end is not part of the value.
    while (!entry.value.empty() && (entry.value.back() == '\n' || entry.value.back() == '\r'))
        entry.value.pop_back();
}

void check(int kind, std::initializer_list<Field> entries, std::initializer_list<Field> measured) {
    Recorder* r = current.load();
    if (r == nullptr)
        return;
    // A kind that checkTitle does not list is still recorded, with its number and an empty title.
    CheckSection section{kind, checkTitle(kind), {}, {}};
    for (const Field& f : entries)
        section.entries.push_back(f.entry);
    for (const Field& f : measured)
        section.measured.push_back(f.entry);
    r->check(section);
}

void moduleClosed() {
    if (Recorder* r = current.load())
        r->moduleClosed();
}

std::optional<SessionStart> sessionStart() {
    Recorder* r = current.load();
    if (starts.records == nullptr || r == nullptr || !r->sessionOpen() || starts.opened.empty())
        return std::nullopt;
    // The last position is the session now starting. Left in, it would match itself and its number
    // would never be asked. After openings A, B, A this holds A and B, so the second A counts as
    // met before.
    const std::vector<PositionRow> before(starts.opened.begin(), starts.opened.end() - 1);
    return sessionStartOf(starts.choices->get(kFirstReadWait), starts.opened.back().identity, before, starts.chosen,
                          *starts.lab);
}

void sessionStarted(const SessionConditions& given) {
    Recorder* r = current.load();
    if (r == nullptr || !r->sessionOpen())
        return;
    r->conditions(given);
    // An empty answer keeps the earlier choice, so one session without a standard does not lose
    // the default for the next.
    if (!given.standard.empty())
        starts.chosen = given.standard;
    if (!given.moduleNumber.empty() && !starts.opened.empty())
        starts.opened.back().number = given.moduleNumber;
}

std::string checkTitle(int kind) {
    switch (kind) {
    case 1: return "R изоляции гальванической развязки измерит.частей кан.от корпуса крейта";
    case 2: return "R изоляции гальванической развязки входных линий в выкл.состоянии";
    case 3: return "основных технических характеристик";
    case 4: return "токов, потребляемых по цепям питания и суммарной потребляемой мощности";
    case 8: return "периода семплирования";
    default: return {};
    }
}

} // namespace tk6v::records
