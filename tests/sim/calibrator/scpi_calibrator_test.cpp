// The calibrator's command set: replies, output changes and the error queue.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "sim/calibrator/scpi_calibrator.h"

namespace tk6v::sim {
namespace {

// A row holds one message and all it may cause. An empty optional means that no reply is produced.
struct MessageCase {
    const char* name;
    const char* message;
    std::optional<std::string> reply;
    CalibratorOutput after; // from 1 V, output off
    const char* firstError;
};

// The limit is 11 V, so 10 V passes while 11.01 V and -12 V are refused. A refused or misspelt
// command leaves the output at 1 V and off. In SeveralCommands the queries see the changes made
// earlier in the same message, hence "1;+2.000000E+00". Replies carry no line end at this level,
// even when the message has one.
const MessageCase kMessages[] = {
    {"Identification", "*IDN?\n", "MAKER,CAL,1,1.0", {1.0, false}, "0,\"No error\""},
    {"OperationComplete", "*opc?", "1", {1.0, false}, "0,\"No error\""},
    {"ShortVoltage", "SOUR:VOLT -9.5", std::nullopt, {-9.5, false}, "0,\"No error\""},
    {"LongVoltageLowerCase", ":source:voltage:level 2.5E-1", std::nullopt, {0.25, false}, "0,\"No error\""},
    {"VoltageWithoutSource", "VOLT +10", std::nullopt, {10.0, false}, "0,\"No error\""},
    {"VoltageQuery", "SOUR:VOLT?", "+1.000000E+00", {1.0, false}, "0,\"No error\""},
    {"OutputOn", "OUTP ON", std::nullopt, {1.0, true}, "0,\"No error\""},
    {"OutputStateOne", "OUTPUT:STATE 1", std::nullopt, {1.0, true}, "0,\"No error\""},
    {"OutputQuery", "OUTP?", "0", {1.0, false}, "0,\"No error\""},
    {"SeveralCommands", "SOUR:VOLT 2;OUTP ON;OUTP?;SOUR:VOLT?", "1;+2.000000E+00", {2.0, true}, "0,\"No error\""},
    {"Reset", "*RST", std::nullopt, {0.0, false}, "0,\"No error\""},
    {"BeyondTheLimitIsRefused", "SOUR:VOLT 11.01", std::nullopt, {1.0, false}, "-222,\"Data out of range\""},
    {"NegativeBeyondTheLimit", "SOUR:VOLT -12", std::nullopt, {1.0, false}, "-222,\"Data out of range\""},
    {"NotANumber", "SOUR:VOLT one", std::nullopt, {1.0, false}, "-104,\"Data type error\""},
    {"InfinityIsNoNumber", "SOUR:VOLT inf", std::nullopt, {1.0, false}, "-104,\"Data type error\""},
    {"MissingVoltage", "SOUR:VOLT", std::nullopt, {1.0, false}, "-109,\"Missing parameter\""},
    {"BadOutputWord", "OUTP MAYBE", std::nullopt, {1.0, false}, "-104,\"Data type error\""},
    {"UnknownHeader", "SOUR:CURR 1", std::nullopt, {1.0, false}, "-113,\"Undefined header\""},
    {"UnknownQueryHasNoReply", "MEAS:VOLT?", std::nullopt, {1.0, false}, "-113,\"Undefined header\""},
};

class Messages : public ::testing::TestWithParam<MessageCase> {};

// The output belongs to the caller and execute() changes it in place, while the calibrator keeps
// the error queue.
TEST_P(Messages, GiveTheirReplyOutputAndError) {
    const MessageCase& c = GetParam();
    ScpiCalibrator calibrator("MAKER,CAL,1,1.0", 11.0);
    CalibratorOutput output{1.0, false};
    EXPECT_EQ(calibrator.execute(c.message, output), c.reply);
    EXPECT_EQ(output, c.after);
    EXPECT_EQ(calibrator.execute("SYST:ERR?", output), std::string(c.firstError));
    // Reading an error takes it off the queue, so this second query, in the long spelling, shows
    // that the message left no more than one error.
    EXPECT_EQ(calibrator.execute("SYSTEM:ERROR:NEXT?", output), std::string("0,\"No error\""));
}

INSTANTIATE_TEST_SUITE_P(Calibrator, Messages, ::testing::ValuesIn(kMessages),
                         [](const auto& info) { return std::string(info.param.name); });

// Errors come out oldest first.
TEST(Calibrator, ErrorsQueueInOrderAndClearClearsThem) {
    ScpiCalibrator calibrator("X", 11.0);
    CalibratorOutput output;
    // A refused value does not end the message: FOO behind it is still looked at, so both errors
    // are queued.
    calibrator.execute("SOUR:VOLT 20;FOO", output);
    EXPECT_EQ(calibrator.queuedErrors(), 2u);
    EXPECT_EQ(calibrator.execute("SYST:ERR?;SYST:ERR?", output),
              std::string("-222,\"Data out of range\";-113,\"Undefined header\""));
    // *CLS also clears the error that FOO queued just before it in the same message.
    calibrator.execute("FOO;*CLS", output);
    EXPECT_EQ(calibrator.queuedErrors(), 0u);
}

// The queue stops growing at kQueueDepth. The 40 errors have to be more than that depth, or the
// overflow entry would not appear.
TEST(Calibrator, AFullQueueEndsInOverflow) {
    ScpiCalibrator calibrator("X", 11.0);
    CalibratorOutput output;
    for (int i = 0; i < 40; ++i)
        calibrator.execute("FOO", output);
    ASSERT_EQ(calibrator.queuedErrors(), ScpiCalibrator::kQueueDepth);
    std::string last;
    // Reads the queue to its end. The newest place holds the overflow entry instead of one more
    // undefined header, so a reader can tell that errors were lost.
    for (std::size_t i = 0; i < ScpiCalibrator::kQueueDepth; ++i)
        last = *calibrator.execute("SYST:ERR?", output);
    EXPECT_EQ(last, "-350,\"Queue overflow\"");
}

// Neither the voltage nor the switch changes while the calibrator refuses, not even to turn the
// output off. The refusal is reported through the error queue, as no setting has a reply.
TEST(Calibrator, ARefusingCalibratorKeepsItsOutputAndSaysWhy) {
    ScpiCalibrator calibrator("X", 11.0);
    calibrator.setRefusing(true);
    CalibratorOutput output{1.0, true};
    calibrator.execute("SOUR:VOLT 2;OUTP OFF", output);
    EXPECT_EQ(output, (CalibratorOutput{1.0, true}));
    EXPECT_EQ(calibrator.execute("SYST:ERR?", output), std::string("-300,\"Device-specific error\""));
    EXPECT_EQ(calibrator.execute("*IDN?", output), std::string("X")); // queries still answered
}

} // namespace
} // namespace tk6v::sim
