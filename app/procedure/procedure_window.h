#pragma once
// The procedure window ("Процедура калибровки и поверки"), reached from the
// main window: the procedure, the calibrator, the reference standard, the
// commands "Калибровка", "Поверка" and "Калибровка и поверка", the progress,
// the steps with their states, the elapsed and remaining time and "Стоп".
// While a procedure runs the window is modal and answers "Стоп" between the
// steps and during the settling waits.

#include <string>

// The handles of the window and its controls; panel 0 before it is built.
struct ProcedureWindow {
    int panel = 0;
    int procedure = 0, calibrator = 0, standard = 0;
    int calibrate = 0, verify = 0, both = 0, stop = 0;
    int progress = 0, steps = 0, elapsed = 0, remaining = 0, result = 0;
};

ProcedureWindow procedureWindow();

// Builds the window when it does not exist, loads the procedure (TK6V_PROCEDURE
// or the built-in one), offers the calibrators found and shows it.
void showProcedureWindow();

// Adds the main window's button that opens it ("Процедура"); its control id.
int addProcedureButton(int mainPanel);
// That button's control id on the main panel, 0 before it was added.
int procedureButton();

// The calibrator choice of the manual calibrator in the window's ring.
inline constexpr int kManualCalibratorChoice = 0;
