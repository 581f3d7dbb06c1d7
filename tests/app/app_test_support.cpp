#include "tests/app/app_test_support.h"

#include "sim/bench/bench.h"

#include <QTimer>

#include "tests/qt_message_filter.h"

#include <algorithm>
#include <iterator>

#include "app/si/instruments.h"
#include "app/t_tk6v/frame.h"
#include "app/t_tk6v/state.h"
#include "platform/text/cp1251.h"
#include "platform/ui/operator.h"
#include "platform/ui/ui.h"

// Before main: the expected notes of Qt stay out of every run's output.
[[maybe_unused]] static const bool kQtNotesFiltered = tk6v::testsupport::installQtNoteFilter();

// Fontconfig, which Qt uses to find fonts, keeps what it allocated while
// reading its configuration for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer looks this function up by its exact C name, hence the extern "C".
    return "leak:libfontconfig.so";
}

namespace tk6v::apptest {

namespace {

std::unique_ptr<sim::Bench> benchFrom(sim::BenchWorld world) {
    return std::make_unique<sim::Bench>(std::move(world), std::filesystem::path{});
}

} // namespace

AppTest::AppTest() {
    // A bench of the test's own, so no test reads or writes the user's bench state.
    useDefaultBench();
    InitPanelRunTime(0, nullptr);
    resetAppState();
}

AppTest::~AppTest() {
    // The program shuts down first, while the bench is still installed: bench_ is a member and
    // goes after this body.
    shutDown();
    ui::op::discardAll();
    resetAppState();
    std::fill(std::begin(Instruments), std::end(Instruments), InstrRecord{});
    CurrentInstr = nullptr;
}

void AppTest::useBench(const std::string& json) {
    // The old bench is released before the new one is built; assignment alone would construct the
    // new one first and tear down the old one after it.
    bench_.reset();
    bench_ = std::make_unique<sim::ScopedBench>(benchFrom(sim::parseBench(json, "app-test.json")));
}

void AppTest::useBenchFiles(const std::filesystem::path& benchFile, const std::filesystem::path& stateFile) {
    bench_.reset();
    bench_ = std::make_unique<sim::ScopedBench>(sim::Bench::open({benchFile, stateFile}));
}

void AppTest::useDefaultBench() {
    bench_.reset();
    bench_ = std::make_unique<sim::ScopedBench>(benchFrom(sim::defaultWorld()));
}

void AppTest::useBenchOfTheEnvironment() {
    bench_.reset();
}

sim::Bench& AppTest::bench() {
    // Must not be called after useBenchOfTheEnvironment, which leaves bench_ null.
    return bench_->bench();
}

void AppTest::later(std::function<void()> act) {
    QTimer::singleShot(0, std::move(act));
}

std::string textOf(int panel, int control) {
    char text[MAX_TEXT_LEN + 1] = {};
    EXPECT_GE(GetCtrlVal(panel, control, text), 0);
    return utf8(text);
}

int textColorOf(int panel, int control) {
    // Stays -1 if the attribute cannot be read.
    int color = -1;
    EXPECT_GE(GetCtrlAttribute(panel, control, ATTR_TEXT_COLOR, &color), 0);
    return color;
}

bool isVisible(int panel) {
    int visible = 0;
    return GetPanelAttribute(panel, ATTR_VISIBLE, &visible) >= 0 && visible != 0;
}

std::string utf8(const std::string& cp1251) {
    return text::toUtf8(cp1251);
}

} // namespace tk6v::apptest
