#pragma once
// The lab's commands of tk6v-records: its reference standards, the modules'
// calibration intervals and the modules that are due.

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "records/due.h"
#include "records/lab.h"
#include "records/store.h"

namespace tk6v::recordstool {

// The options a command was given, by name without "--"; a flag's value is empty.
using Named = std::map<std::string, std::string>;

struct CommandFailure {
    int code; // 1: not there or cannot be done, 2: bad arguments
    std::string message;
};

bool isLabCommand(const std::string& command);
// Why the arguments do not make the command, before any database is opened.
std::optional<CommandFailure> checkLabArguments(const std::string& command, const std::vector<std::string>& operands,
                                                const Named& named);
// Runs a command its check passed; output on out.
std::optional<CommandFailure> runLabCommand(records::Store& store, const records::LabSettings& lab,
                                            const std::string& command, const std::vector<std::string>& operands,
                                            const Named& named, std::ostream& out);

// "± (20 ppm + 1e-05 В), k = 2"
std::string accuracyText(const records::StandardAccuracy& a);

} // namespace tk6v::recordstool
