#include "platform/ui/ui.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>

namespace {

// Sets (or, given null, removes) an environment variable for one test and
// puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

struct LocaleCase {
    const char* name;
    const char* locale;
};

void PrintTo(const LocaleCase& c, std::ostream* os) {
    *os << c.name;
}

class PanelRunTime : public ::testing::TestWithParam<LocaleCase> {};

// Qt adopts the environment's locale when the run time starts; the formatted
// texts of the program must still use a decimal point.
TEST_P(PanelRunTime, StartsWithTheDecimalPointWhateverTheEnvironmentLocale) {
    ClosePanelRunTime();
    // A locale with a decimal comma, compiled by the build into a directory of its own.
    const ScopedEnv localePath("LOCPATH", TK6V_TEST_LOCALE_DIR);
    // Without the locale at hand the case would prove nothing.
    ASSERT_NE(std::setlocale(LC_NUMERIC, GetParam().locale), nullptr) << TK6V_TEST_LOCALE_DIR;
    std::setlocale(LC_NUMERIC, "C");
    const ScopedEnv locale("LC_ALL", GetParam().locale);
    ASSERT_EQ(InitPanelRunTime(0, nullptr), 0);
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    char text[32] = {};
    std::snprintf(text, sizeof text, "%g %.4f", 0.0002, 1.5);
    EXPECT_STREQ(text, "0.0002 1.5000");
    ClosePanelRunTime();
}

INSTANTIATE_TEST_SUITE_P(Environments, PanelRunTime,
                         ::testing::Values(LocaleCase{"DecimalComma", "ru_RU.UTF-8"},
                                           LocaleCase{"SystemUtf8", "C.UTF-8"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct DisplayCase {
    const char* name;
    const char* platform;
    const char* display;
    const char* waylandDisplay;
    const char* runtimeDir;
    int result;
    std::string failure; // PanelRunTimeStartFailure() afterwards
};

void PrintTo(const DisplayCase& c, std::ostream* os) {
    *os << c.name;
}

class PanelRunTimeDisplay : public ::testing::TestWithParam<DisplayCase> {};

// Without a window system Qt would end the whole process; the program must
// get an error it can end with instead, and the reason to print.
TEST_P(PanelRunTimeDisplay, StartsOnlyWhereAWindowSystemAnswers) {
    const DisplayCase& c = GetParam();
    ClosePanelRunTime();
    const ScopedEnv platform("QT_QPA_PLATFORM", c.platform);
    const ScopedEnv display("DISPLAY", c.display);
    const ScopedEnv wayland("WAYLAND_DISPLAY", c.waylandDisplay);
    const ScopedEnv runtimeDir("XDG_RUNTIME_DIR", c.runtimeDir);
    EXPECT_EQ(InitPanelRunTime(0, nullptr), c.result);
    EXPECT_EQ(std::string(PanelRunTimeStartFailure()), c.failure);
    if (c.result != 0) {
        EXPECT_EQ(ProcessSystemEvents(), UIENotInitialized);
    }
    ClosePanelRunTime();
}

const std::string kNoWayland = "no Wayland compositor answers at /nonexistent/tk6v-none (WAYLAND_DISPLAY=tk6v-none)";

INSTANTIATE_TEST_SUITE_P(
    Environments, PanelRunTimeDisplay,
    ::testing::Values(
        DisplayCase{"NoneNamed", nullptr, nullptr, nullptr, nullptr, UIENotInitialized,
                    "no display: DISPLAY is not set"},
        DisplayCase{"EmptyDisplay", nullptr, "", nullptr, nullptr, UIENotInitialized, "no display: DISPLAY is not set"},
        DisplayCase{"UnreachableDisplay", nullptr, ":4711", nullptr, nullptr, UIENotInitialized,
                    "no display: the X server of DISPLAY=:4711 does not answer"},
        DisplayCase{"XcbNamedOnAnUnreachableDisplay", "xcb", ":4711", nullptr, nullptr, UIENotInitialized,
                    "no display: the X server of DISPLAY=:4711 does not answer"},
        DisplayCase{"WaylandDisplayWithoutCompositor", nullptr, nullptr, "tk6v-none", "/nonexistent", UIENotInitialized,
                    "no display: " + kNoWayland + "; DISPLAY is not set"},
        DisplayCase{"WaylandDisplayWithoutRuntimeDir", nullptr, ":4711", "tk6v-none", nullptr, UIENotInitialized,
                    "no display: WAYLAND_DISPLAY=tk6v-none but XDG_RUNTIME_DIR is not set; "
                    "the X server of DISPLAY=:4711 does not answer"},
        DisplayCase{"WaylandNamedWithoutCompositor", "wayland", nullptr, "tk6v-none", "/nonexistent", UIENotInitialized,
                    "no display: " + kNoWayland},
        DisplayCase{"PlatformNamed", "offscreen", nullptr, nullptr, nullptr, 0, ""},
        DisplayCase{"FirstOfAListThatStarts", "offscreen;xcb", nullptr, nullptr, nullptr, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Run by ctest under xvfb-run: the look for an answering X server must not
// refuse one that answers.
TEST(PanelRunTimeOnX, StartsOnAnXServerThatAnswers) {
    if (!std::getenv("TK6V_TEST_ON_X"))
        GTEST_SKIP() << "runs under xvfb-run only";
    ClosePanelRunTime();
    EXPECT_EQ(InitPanelRunTime(0, nullptr), 0);
    ClosePanelRunTime();
}

} // namespace
