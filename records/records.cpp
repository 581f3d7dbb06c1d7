#include "records/records.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <cstdio>
#include <cstring>

#include <dlfcn.h>

#include "integrity/QvantCRC32.h"
#include "math/vortk6v_math.h"
#include "platform/text/cp1251.h"
#include "records/recorder.h"

namespace tk6v::records {

namespace {

std::atomic<Recorder*> current{nullptr};

std::string utf8(const char* cp1251) { return cp1251 != nullptr ? text::toUtf8(cp1251) : std::string{}; }

CoefficientImage imageAt(const void* image) {
    CoefficientImage out{};
    if (image != nullptr)
        std::memcpy(out.data(), image, out.size());
    return out;
}

std::vector<Entry> entriesOf(const char* const* list) {
    std::vector<Entry> out;
    for (; list != nullptr && list[0] != nullptr; list += 2)
        out.push_back({utf8(list[0]), utf8(list[1])});
    return out;
}

} // namespace

std::string loadedMathCrc() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&vortk6vMath_translateResults), &info) == 0 || info.dli_fname == nullptr)
        return "00000000";
    char text[9];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(GetFileCRC32(info.dli_fname)));
    return text;
}

ProgramRecords::ProgramRecords(std::function<void()> onWaiting) {
    auto target = configuredTarget(problem_);
    if (!target || target->kind == Target::Kind::Off)
        return;
    RecorderConfig config;
    config.target = *target;
    config.spoolDir = dataDir() / "spool";
    config.user = osUser();
    config.bench = hostName();
    config.programVersion = TK6V_PROGRAM_VERSION;
    config.mathCrc = loadedMathCrc();
    config.onWaiting = [onWaiting] {
        if (!onWaiting)
            return;
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, onWaiting, Qt::QueuedConnection);
    };
    recorder_ = std::make_unique<Recorder>(std::move(config));
    install(recorder_.get());
}

ProgramRecords::~ProgramRecords() {
    Recorder* mine = recorder_.get();
    if (mine != nullptr)
        current.compare_exchange_strong(mine, nullptr);
}

Recorder* install(Recorder* recorder) { return current.exchange(recorder); }

void moduleOpened(const char* carrierText, const char* resource, unsigned crateLA, unsigned slot,
                  const void* coefficientImage) {
    if (Recorder* r = current.load())
        r->moduleOpened({utf8(carrierText), utf8(resource), crateLA, slot}, imageAt(coefficientImage));
}

void measurement(int rangeCode, double applied, const double* permErr, const double* samples, int n,
                 const ChannelResult* results) {
    Recorder* r = current.load();
    if (r == nullptr)
        return;
    MeasurementBlock block;
    block.rangeCode = rangeCode;
    block.applied = applied;
    for (int c = 0; c < kChannels; ++c) {
        block.permErr[c] = permErr != nullptr ? permErr[c] : 0.0;
        if (results != nullptr)
            block.channels[c] = results[c];
    }
    if (samples != nullptr && n > 0)
        block.readings.assign(samples, samples + static_cast<std::size_t>(n) * kChannels);
    r->measurement(block);
}

void coefficientsWritten(const void* replacedImage, const void* writtenImage, int status) {
    if (Recorder* r = current.load())
        r->coefficientsWritten(imageAt(replacedImage), imageAt(writtenImage), status);
}

void selfTest(int code, const char* text) {
    if (Recorder* r = current.load())
        r->selfTest(code, utf8(text));
}

void check(int kind, const char* title, const char* const* entries, const char* const* measured) {
    if (Recorder* r = current.load())
        r->check({kind, utf8(title), entriesOf(entries), entriesOf(measured)});
}

void moduleClosed() {
    if (Recorder* r = current.load())
        r->moduleClosed();
}

} // namespace tk6v::records
