// The self-test window through its widgets: the waiting text painted before
// the test holds the program, the outcome of a good module and of each module
// fault the self-test finds, and the demo answer.

// Before Qt, whose slots keyword would break it.
#include "sim/bench/bench.h"
#include "tests/app/bench_session.h"

#include <QApplication>
#include <QEvent>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>

#include "app/t_tk6v/state.h"
#include "platform/clock/clock.h"
#include "platform/ui/ui.h"
#include "platform/ui/utility.h"
#include "resources/t_tk6v.h"
#include "sim/module/module.h"
#include "sim/module/registers.h"

namespace tk6v::apptest {
namespace {

namespace op = ui::op;
namespace reg = sim::reg;
const std::string kCalibrated = R"({"seed": 14, "eeprom": "calibrated"})";

// The manual clock of the test, with a look at the program the first time
// anything waits on it.
class WatchedClock final : public clock::Clock {
public:
    WatchedClock(clock::ManualClock& base, std::function<void()> firstWait)
        : base_(base), firstWait_(std::move(firstWait)) {}
    clock::Duration now() const override { return base_.now(); }
    void sleepFor(clock::Duration d) override {
        // The look is moved out and the member cleared before the call, so a wait made from inside
        // the look just advances the clock instead of looking again. It runs before the time
        // moves, while the program is entering its first wait.
        if (firstWait_) {
            auto look = std::move(firstWait_);
            firstWait_ = nullptr;
            look();
        }
        base_.advance(d);
    }
    bool isManual() const override { return true; }

private:
    clock::ManualClock& base_;
    std::function<void()> firstWait_;
};

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    // The widget has to outlive the counter, whose destructor takes the filter off again.
    explicit PaintCounter(QWidget* w) : widget_(w) { w->installEventFilter(this); }
    ~PaintCounter() override { widget_->removeEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            ++paints;
        // False passes the event on, so the widget still paints itself while being counted.
        return false;
    }

private:
    QWidget* widget_;
};

class SelfTestWindow : public BenchSession {
protected:
    int result() {
        // Starts at -1, so a read that stores nothing is not taken for the 0 of a pass.
        std::int16_t r = -1;
        GetCtrlVal(panels.st, ST_RESULT, &r);
        return r;
    }
    bool closeDimmed() {
        // A read that stores nothing leaves -1, which counts as dimmed, so a check for an enabled
        // button fails on it.
        int dimmed = -1;
        GetCtrlAttribute(panels.st, ST_CLOSE, ATTR_DIMMED, &dimmed);
        return dimmed != 0;
    }
    // What the window shows when the self-test first waits on the module.
    struct Seen {
        // These defaults fail the good-module test: if the self-test never waits, the window
        // counts as hidden and unpainted, with no text and result -1.
        bool visible = false;
        bool painted = false;
        std::string msg;
        int result = -1;
        bool closeDimmed = false;
    };
    // The self-test runs inside the press, and the look takes its snapshot from within it. The
    // locals refer to one another, so their order matters: the scoped clock is destroyed first,
    // then the watched clock, then the counter and its event filter.
    Seen pressWatchingTheFirstWait() {
        Seen seen;
        PaintCounter paints(op::widgetOf(panels.st, ST_MSG));
        WatchedClock watched(clock_, [&] {
            seen.visible = isVisible(panels.st);
            seen.painted = paints.paints > 0;
            seen.msg = textOf(panels.st, ST_MSG);
            seen.result = result();
            seen.closeDimmed = closeDimmed();
        });
        clock::ScopedClock use(watched);
        press(panels.mp, MP_SELFTEST);
        return seen;
    }
};

TEST_F(SelfTestWindow, AGoodModulePassesAfterTheWaitingTextWasPainted) {
    startOn(kCalibrated);

    const Seen seen = pressWatchingTheFirstWait();

    EXPECT_TRUE(seen.visible);
    EXPECT_TRUE(seen.painted) << "the waiting text is on the screen before the test holds the program";
    EXPECT_EQ(seen.msg, "Идёт самоконтроль. Ждите ...");
    EXPECT_EQ(seen.result, 0);
    EXPECT_TRUE(seen.closeDimmed);
    // The snapshot above is the window in mid-run; from here on the window is read after the press
    // has returned.
    EXPECT_EQ(result(), 0);
    EXPECT_EQ(textOf(panels.st, ST_MSG), "Самоконтроль завершен успешно");
    EXPECT_FALSE(closeDimmed());
    press(panels.st, ST_CLOSE);
    EXPECT_FALSE(isVisible(panels.st));
}

// Fills a format that takes a channel number, fixed here at 1, and a voltage. With %6.2g the
// voltage keeps two significant digits in six columns: 9.52 becomes "   9.5" and 0.097 becomes "
// 0.097".
std::string formatted(const char* fmt, double volts) {
    char text[256];
    std::snprintf(text, sizeof text, fmt, 1, volts);
    return text;
}

struct ModuleFaultCase {
    const char* name;
    std::function<void(sim::Module&)> inject;
    int code;
    std::string text;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ModuleFaultCase. Without it a failing case would be listed as raw bytes.
void PrintTo(const ModuleFaultCase& c, std::ostream* os) {
    *os << c.name;
}

class SelfTestFault : public SelfTestWindow, public testing::WithParamInterface<ModuleFaultCase> {};

TEST_P(SelfTestFault, ShowsTheCodeAndTextOfTheFault) {
    startOn(kCalibrated);
    // The fault goes in after the start, so the program opens a good module and the self-test is
    // the first to meet the fault.
    GetParam().inject(module());

    press(panels.mp, MP_SELFTEST);

    EXPECT_EQ(result(), GetParam().code);
    EXPECT_EQ(textOf(panels.st, ST_MSG), GetParam().text);
    EXPECT_FALSE(closeDimmed());
    EXPECT_EQ(statusLine(), "") << "nothing on the status line";
}

// The last three cases move a reference of the module rather than a channel, and the expected text
// names channel 1 with the moved voltage. The case names become part of the test names, so they
// must be unique and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Faults, SelfTestFault,
    testing::Values(
        ModuleFaultCase{"ModelCode", [](sim::Module& m) { m.setModelCode(2); }, 3, "Не соответствует код модели"},
        ModuleFaultCase{"RGsumStuckLow", [](sim::Module& m) { m.faults().at(reg::RGsum).stuckLow = 0x100; }, 4,
                        "Ошибка в регистре RGsum"},
        ModuleFaultCase{"RGCOM1StuckLow", [](sim::Module& m) { m.faults().at(reg::RGCOM1).stuckLow = 0x80; }, 5,
                        "Ошибка в регистре RGCOM1"},
        ModuleFaultCase{"RGCOM2StuckHigh", [](sim::Module& m) { m.faults().at(reg::RGCOM2).stuckHigh = 0x200; }, 7,
                        "Ошибка в регистре RGCOM2"},
        ModuleFaultCase{"Reference10High", [](sim::Module& m) { m.analog().references.ref10 = 9.52; }, 9,
                        formatted("Не верный результат измерения на %d канале в диапазоне до 10В %6.2g В", 9.52)},
        ModuleFaultCase{"Reference1Low", [](sim::Module& m) { m.analog().references.ref1 = 0.94; }, 14,
                        formatted("Не верный результат измерения на %d канале в диапазоне до 1В %6.2g В", 0.94)},
        ModuleFaultCase{"Reference01High", [](sim::Module& m) { m.analog().references.ref01 = 0.097; }, 18,
                        formatted("Не верный результат измерения на %d канале в диапазоне до 0.1В %6.2g В", 0.097)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SelfTestWindow, ASecondRunStartsFromTheWaitingTextAgain) {
    startOn(kCalibrated);
    module().setModelCode(2);
    press(panels.mp, MP_SELFTEST);
    // Without a 3 left by the first run, the 0 seen below would not show that the window was
    // reset.
    ASSERT_EQ(result(), 3);
    module().setModelCode(1);

    const Seen seen = pressWatchingTheFirstWait();

    EXPECT_EQ(seen.msg, "Идёт самоконтроль. Ждите ...");
    // The old code must be gone by the first wait, not just replaced when the second run ends.
    EXPECT_EQ(seen.result, 0);
    EXPECT_EQ(result(), 0);
}

TEST_F(SelfTestWindow, DemoModeAnswersAfterASecond) {
    startInDemoMode();
    const double before = Timer();

    press(panels.mp, MP_SELFTEST);

    // The two bounds catch both a missing wait and a second one added to it.
    EXPECT_GE(Timer() - before, 1.0);
    EXPECT_LT(Timer() - before, 1.1);
    EXPECT_TRUE(isVisible(panels.st));
    EXPECT_EQ(result(), 0);
    EXPECT_EQ(textOf(panels.st, ST_MSG), "Демо режим");
    EXPECT_FALSE(closeDimmed());
}

} // namespace
} // namespace tk6v::apptest
