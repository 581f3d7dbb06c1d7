#pragma once
// The popup "Начало сеанса", shown when a module has been opened and the
// program keeps records: the module's serial or asset number the first time
// the records meet its position, the reference standard that supplies the
// voltages (the bench's last one offered first) and the temperature and
// humidity, each of which the operator may leave out. "Ввести" records them
// as the session's conditions; "Пропустить" records nothing.

#include <string>

// The handles of the popup and its controls; panel 0 while it is not built.
struct SessionStartDialog {
    int panel = 0;
    int number = 0, standard = 0, temperature = 0, humidity = 0, limits = 0;
    int enter = 0, skip = 0;
};

SessionStartDialog sessionStartDialog();

// Asks the start of the session just opened and waits for the operator's
// answer; does nothing when the program keeps no records.
void askSessionStart();

// The standard the open session named, as the choice listed it
// (Windows-1251), or empty when it named none.
const std::string& sessionStandard();
