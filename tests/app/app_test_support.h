#pragma once
// What the application tests share: a bench of their own, the manual clock,
// the panel run time, a clean application state before and after each test,
// and reading controls as the operator sees them.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/clock/clock.h"

namespace tk6v::sim {
class Bench;
class ScopedBench;
} // namespace tk6v::sim

namespace tk6v::apptest {

// A bench of resources that holds no carrier.
inline const std::string kNoCarrierBench = R"({"instruments": [{"interface": "GPIB", "resource": "GPIB0::5::INSTR"}]})";

class AppTest : public testing::Test {
protected:
    AppTest();
    ~AppTest() override;

    void useBench(const std::string& json);
    void useDefaultBench();
    // The bench of a bench file and its state file, as a starting program
    // opens them: what an earlier run stored there is read back.
    void useBenchFiles(const std::filesystem::path& benchFile, const std::filesystem::path& stateFile);
    // Installs no bench: the program loads the one the environment names.
    void useBenchOfTheEnvironment();
    sim::Bench& bench();

    // Runs act when the next event loop turns: inside a popup, the carrier
    // dialog's wait or a pass of the main loop.
    static void later(std::function<void()> act);

    clock::ManualClock clock_;

private:
    clock::ScopedClock useClock_{clock_};
    std::unique_ptr<sim::ScopedBench> bench_;
};

// A string control's text, in UTF-8.
std::string textOf(int panel, int control);
int textColorOf(int panel, int control);
bool isVisible(int panel);
// Windows-1251 to UTF-8.
std::string utf8(const std::string& cp1251);

} // namespace tk6v::apptest
