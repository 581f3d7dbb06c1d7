#pragma once
// The program started on a bench of its own with one carrier and the module
// in slot 1, the carrier picked in the dialog; and what the operator does on
// the measurement, calibration and self-test pages.

#include "tests/app/app_test_support.h"

#include <QString>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/ui/operator.h"

namespace tk6v::sim {
class Module;
}

namespace tk6v::apptest {

class BenchSession : public AppTest {
protected:
    BenchSession();
    ~BenchSession() override;

    // Writes a bench file with one VXI carrier in slot 5 of a crate at
    // crateLA whose slot 1 holds moduleJson (a module object of the bench
    // file), starts the program on it and opens the module. The protocol file
    // field points into the test's own directory.
    void startOn(const std::string& moduleJson, int crateLA = 0);
    // The same with the carrier's calibrator as the bench file gives it (a
    // number of volts, or a calibrator on the bus).
    void startOn(const std::string& moduleJson, const std::string& calibratorJson, int crateLA = 0);
    // Ends the program as the operator does: its records close the session.
    void endProgram();
    // Starts the program again on the same bench and state files, as the
    // operator does after closing it.
    void restart();
    // Starts the program in demo mode: a bench without carriers.
    void startInDemoMode();

    sim::Module& module();
    void setCalibrator(double volts);

    // The operator's actions; each fails the test when it could not be done.
    void press(int panel, int control);
    void enter(int panel, int control, double value);
    void enterText(int panel, int control, const std::string& utf8Text);
    void pickRange(int panel, int rangeCode);

    // One calibration point at volts from the calibrator: relay on, START,
    // INPUT_VAL on CP.
    void calibratePoint(double volts);
    // One measurement on PP at volts on the given range: relay on, START.
    void measure(double volts, int rangeCode);

    float coefficient(int row, int column);
    std::string statusLine();
    // The protocol file's bytes, Windows-1251.
    std::string protocolFile();
    // The lines of the LOG box of the protocol window, in UTF-8.
    std::vector<std::string> logBox();
    std::filesystem::path logPath() const { return dir_ / "tk6v.log"; }
    const std::filesystem::path& dir() const { return dir_; }

    // Lets the one-second hold of the status line pass.
    void letMessagesAge();

    ui::op::PopupScript popups_;

private:
    void startProgram();
    // Brings CP or PP to the front of the tab control, as the operator does
    // before using it.
    void showPage(int panel);
    std::filesystem::path dir_;
};

// The verdicts of a protocol text, in order ("Норма", "Не норма"), UTF-8.
std::vector<std::string> verdictsOf(const std::string& utf8Text);

} // namespace tk6v::apptest
