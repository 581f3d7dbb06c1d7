// The tk6v-bench tool, run as built against a temporary bench and state file.

#include "sim/bench/bench.h"
#include "tests/sim/bench/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string_view>

namespace tk6v::sim {
namespace {

using testing::TempDir;

// Runs the built command-line tool as a separate process and checks its exit code, output and
// effect on the state file. The Tool fixture writes this bench into a temporary directory, run
// passes both file paths through the environment, and reopen loads the same pair in-process to see
// what was stored. Every run is a new process, so a change seen by a later run must have gone
// through the state file. The parameterized fixtures reuse this setup for bad bench files and bad
// arguments.
constexpr const char* kBench = R"({
  "crates": [{ "devices": [
    { "logicalAddress": 8, "slot": 2, "modelCode": "0x010D",
      "carrier": { "name": "К.Б. тест", "slots": {
        "2": { "module": { "seed": 11, "eeprom": "calibrated" } },
        "4": { "module": { "seed": 12, "eeprom": "blank" } } } } } ] }],
  "boxes": [
    { "interface": "USB", "resource": "USB0::7::RQ1::INSTR", "identification": "QUORVANTIS,VORTUNA,RQ1,1.0",
      "carrier": { "signExtendedWords": true, "slots": { "1": { "type": 3 } } } } ],
  "instruments": [ { "interface": "GPIB", "resource": "GPIB0::5::INSTR" } ]
}
)";

struct Result {
    // Stays -1 when the tool could not be started or did not exit normally, so it can't be
    // mistaken for one of the expected codes 0, 1 and 2.
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Makes one shell word of any text without NUL bytes. Inside single quotes the shell expands
// nothing, and a quote itself must close the string, be escaped and reopen it: it's becomes
// 'it'\''s'.
std::string shellQuoted(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class Tool : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so changes don't carry over. The state file
    // is not created here; tests start without one.
    void SetUp() override { benchFile = dir.write("lab.json", kBench); }

    // Reads benchFile at the time of the call, so a test can assign another bench before running.
    // A --bench argument takes precedence over the variable set here, as the bad bench tests show.
    Result run(const std::vector<std::string>& args) const {
        std::string cmd = "env " + std::string(kBenchFileVariable) + "=" + shellQuoted(benchFile.string()) + " " +
                          kStateFileVariable + "=" + shellQuoted(statePath().string()) + " " +
                          shellQuoted(TK6V_BENCH_TOOL);
        for (const auto& a : args)
            cmd += " " + shellQuoted(a);
        // popen gives back standard output only. Sending standard error to a file keeps the two
        // apart, so tests can compare error text exactly.
        cmd += " 2>" + shellQuoted((dir / "stderr").string());
        Result r;
        FILE* p = ::popen(cmd.c_str(), "r");
        if (!p)
            return r;
        char buf[4096];
        // Appends by byte count, so a NUL in the output would be kept. The loop reads to end of
        // file before pclose, so the tool can't block on a full pipe.
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
            r.out.append(buf, n);
        // pclose waits for the command to end, which is why the stderr file is read only after it.
        const int status = ::pclose(p);
        // The wait status is not the exit code itself. A command ended by a signal has no exit
        // code and gives -1.
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.err = TempDir::read(dir / "stderr");
        return r;
    }

    std::filesystem::path statePath() const { return dir / "lab.state.json"; }
    // Loads the stored result through the library instead of the tool's own output. Carriers are
    // counted from 0 here but from 1 on the command line, so "calibrator 1" is checked with
    // calibratorVolts(0).
    std::unique_ptr<Bench> reopen() const { return Bench::open({benchFile, statePath()}); }

    TempDir dir;
    std::filesystem::path benchFile;
};

// Resources are numbered across crates, boxes and instruments, while carriers have their own
// numbering. The manufacturer, memory size and calibrator voltage shown are not in the bench text,
// so these lines also pin the defaults.
TEST_F(Tool, ShowListsResourcesCarriersSlotsAndCoefficients) {
    const Result r = run({"show"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("bench: " + benchFile.string()), std::string::npos);
    EXPECT_NE(
        r.out.find("1. VXI0::8::INSTR  VXI  slot 2  manufacturer 0x0F5C  model 0x010D  crate LA 0  LA 8  -> carrier 1"),
        std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("2. USB0::7::RQ1::INSTR  USB  *IDN? \"QUORVANTIS,VORTUNA,RQ1,1.0\"  -> carrier 2"),
              std::string::npos);
    // The newline straight after GPIB proves that an instrument without an identification or
    // carrier gets no further columns.
    EXPECT_NE(r.out.find("3. GPIB0::5::INSTR  GPIB\n"), std::string::npos);
    EXPECT_NE(r.out.find("carrier 1: VXI0::8::INSTR  \"К.Б. тест\"  memory 4194304 bytes  calibrator 0 V\n"),
              std::string::npos);
    // This carrier has no name in the bench, so its resource name appears in the quotes. The
    // sign-extended note comes from signExtendedWords and is absent from the line of carrier 1.
    EXPECT_NE(r.out.find("carrier 2: USB0::7::RQ1::INSTR  \"USB0::7::RQ1::INSTR\"  memory 4194304 bytes  calibrator 0 V"
                         "  codes sign-extended\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("slot 2: ТК6В module\n      EEPROM marker 1, coefficients valid"), std::string::npos);
    EXPECT_NE(r.out.find("slot 4: ТК6В module\n      EEPROM blank (all bytes 0xFF)"), std::string::npos);
    EXPECT_NE(r.out.find("slot 1: mezzanine type 3"), std::string::npos);
    EXPECT_NE(r.out.find("carrier faults:\n  none"), std::string::npos);
}

TEST_F(Tool, ShowEscapesControlCharactersOfTheBenchFilesTexts) {
    benchFile = dir.write("controls.json", R"({
  "crates": [{ "devices": [
    { "logicalAddress": 8, "slot": 2, "modelCode": "0x010D",
      "carrier": { "name": "К.Б.\u001b]0;owned\u0007\r\nline", "slots": {} } } ] }],
  "boxes": [
    { "interface": "USB", "resource": "USB0::7::RQ1::INSTR", "identification": "QUORVANTIS,VORTUNA,\u001b[2J",
      "carrier": { "slots": {} } } ]
})");
    const Result r = run({"show"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The cast matters where char is signed: the UTF-8 bytes of the Cyrillic name would be
    // negative there and fail the comparison with 0x20.
    for (const char c : r.out)
        EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << "raw control character " << int(c);
    EXPECT_NE(r.out.find("carrier 1: VXI0::8::INSTR  \"К.Б.\\x1B]0;owned\\x07\\r\\nline\"  memory"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("*IDN? \"QUORVANTIS,VORTUNA,\\x1B[2J\""), std::string::npos) << r.out;
}

TEST_F(Tool, CalibratorVoltageReachesTheStateFile) {
    const Result r = run({"calibrator", "1", "-0.0875"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_DOUBLE_EQ(reopen()->calibratorVolts(0), -0.0875);
    // A carrier can be given by number or by resource name. This second change must also leave the
    // first one in place, which the last check confirms.
    ASSERT_EQ(run({"calibrator", "USB0::7::RQ1::INSTR", "9.5"}).exitCode, 0);
    EXPECT_DOUBLE_EQ(reopen()->calibratorVolts(1), 9.5);
    EXPECT_NE(run({"show"}).out.find("calibrator -0.0875 V"), std::string::npos);
}

TEST_F(Tool, CalibratorOutputOffAndOnAgain) {
    ASSERT_EQ(run({"calibrator", "1", "2.5"}).exitCode, 0);
    EXPECT_TRUE(reopen()->calibratorOutputOn(0));
    ASSERT_EQ(run({"calibrator", "1", "off"}).exitCode, 0);
    EXPECT_FALSE(reopen()->calibratorOutputOn(0));
    // Switching the output off keeps the set voltage, so "on" needs no new value.
    EXPECT_DOUBLE_EQ(reopen()->calibratorVolts(0), 2.5);
    EXPECT_NE(run({"show"}).out.find("calibrator 2.5 V (output off)"), std::string::npos);
    ASSERT_EQ(run({"calibrator", "1", "on"}).exitCode, 0);
    EXPECT_TRUE(reopen()->calibratorOutputOn(0));
}

// The bench starts slot 2 calibrated and slot 4 blank. Each command asks for the opposite, so a
// command that did nothing would fail the test.
TEST_F(Tool, EepromResetBlankAndCalibrated) {
    ASSERT_EQ(run({"eeprom", "1", "2", "blank"}).exitCode, 0);
    ASSERT_EQ(run({"eeprom", "VXI0::8::INSTR", "4", "calibrated"}).exitCode, 0);
    auto bench = reopen();
    const EepromImage blank = bench->eeprom(0, 2);
    EXPECT_TRUE(std::all_of(blank.begin(), blank.end(), [](std::uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(bench->eeprom(0, 4), bench->calibratedImage(0, 4));
}

TEST_F(Tool, FaultsAreInjectedAndCleared) {
    // Carrier 1 is stored under its resource name, and the vortuna_ prefix may be left out. The
    // status is given as an unsigned 32-bit value and kept as signed, so 0xBFFF0015 becomes
    // -1073807339.
    ASSERT_EQ(run({"fail", "m_in16", "0xBFFF0015", "nth", "4", "carrier", "1", "slot", "2"}).exitCode, 0);
    // Without options the fault gets nth 0, no carrier and slot 0, so it applies to every call of
    // this function.
    ASSERT_EQ(run({"fail", "vortuna_mem_q", "-1"}).exitCode, 0);
    ASSERT_EQ(run({"fail", "viOpen", "0xBFFF0072", "nth", "2", "carrier", "1"}).exitCode, 0);
    // The lower-case name must still find the box listed as USB0::7::RQ1::INSTR.
    ASSERT_EQ(run({"silence", "usb0::7::rq1::instr"}).exitCode, 0);
    ASSERT_EQ(run({"module-fault", "1", "4", "register", "4", "stuck-low", "0x1000"}).exitCode, 0);
    ASSERT_EQ(run({"module-fault", "1", "4", "eeprom-silent"}).exitCode, 0);
    {
        auto bench = reopen();
        ASSERT_EQ(bench->faults().faults().size(), 3u);
        EXPECT_EQ(bench->faults().faults()[0],
                  (CallFault{CarrierFunction::MIn16, static_cast<std::int32_t>(0xBFFF0015), 4, "VXI0::8::INSTR", 2}));
        EXPECT_EQ(bench->faults().faults()[1], (CallFault{CarrierFunction::MemQ, -1, 0, "", 0}));
        EXPECT_EQ(bench->faults().faults()[2],
                  (CallFault{CarrierFunction::ViOpen, static_cast<std::int32_t>(0xBFFF0072), 2, "VXI0::8::INSTR", 0}));
        // A silenced box yields no identification; index 1 is the USB box, second in the resource
        // list.
        EXPECT_FALSE(bench->identification(bench->resources()[1]));
        const ModuleFaultState f = bench->moduleFaults(0, 4);
        EXPECT_TRUE(f.eepromSilent);
        // Offset 4 on the command line is the key reg::RGCOM1. The at() call throws if no fault
        // was stored for that register, which also fails the test.
        EXPECT_EQ(f.registers.at(reg::RGCOM1).stuckLow, 0x1000);
    }
    const Result shown = run({"show"});
    EXPECT_NE(shown.out.find("vortuna_m_in16 -> 0xBFFF0015 on call 4 of VXI0::8::INSTR slot 2"), std::string::npos)
        << shown.out;
    // The newline right after the resource name shows that no slot is printed for a VISA call.
    EXPECT_NE(shown.out.find("viOpen -> 0xBFFF0072 on call 2 of VXI0::8::INSTR\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("USB0::7::RQ1::INSTR ignores *IDN?"), std::string::npos);
    EXPECT_NE(shown.out.find("fault: EEPROM acknowledges nothing"), std::string::npos);

    // Clearing narrows by kind: "call" removes the one m_in16 fault of the three, and "module"
    // empties both faults of slot 4. A bare "clear" then drops the remaining call faults and the
    // silenced box.
    ASSERT_EQ(run({"clear", "call", "m_in16"}).exitCode, 0);
    EXPECT_EQ(reopen()->faults().faults().size(), 2u);
    ASSERT_EQ(run({"clear", "module", "1", "4"}).exitCode, 0);
    EXPECT_TRUE(reopen()->moduleFaults(0, 4).empty());
    ASSERT_EQ(run({"clear"}).exitCode, 0);
    auto bench = reopen();
    EXPECT_TRUE(bench->faults().faults().empty());
    EXPECT_TRUE(bench->faults().silentBoxes().empty());
}

TEST_F(Tool, UnreadableStateIsShownAndReplacedByTheNextChange) {
    // The temporary stream is destroyed at the end of the statement, so the text is flushed and
    // closed before the tool runs. The JSON breaks off inside an object, which makes it a syntax
    // error.
    std::ofstream(statePath()) << "{\"format\": 1, \"calibrators\": {";
    const Result shown = run({"show"});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_NE(shown.out.find("warning: state file not applied: " + statePath().string() + ":1: syntax error"),
              std::string::npos)
        << shown.out;
    // Showing only warns, but a change has to write a new state, so the unreadable file is first
    // moved to the .bad name. The later show without a warning proves that the new file parses.
    ASSERT_EQ(run({"calibrator", "1", "2"}).exitCode, 0);
    EXPECT_TRUE(std::filesystem::exists(statePath().string() + ".bad"));
    EXPECT_DOUBLE_EQ(reopen()->calibratorVolts(0), 2.0);
    EXPECT_EQ(run({"show"}).out.find("warning:"), std::string::npos);
}

TEST_F(Tool, HelpPrintsUsage) {
    const Result r = run({"help"});
    EXPECT_EQ(r.exitCode, 0);
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // output begins with the usage line.
    EXPECT_EQ(r.out.rfind("usage: tk6v-bench [--bench FILE] [--state FILE] COMMAND [ARGUMENTS]\n", 0), 0u);
}

TEST_F(Tool, BadBenchFileFailsWithItsError) {
    const auto bad = dir.write("bad.json", "{\n  \"boxes\": {}\n}\n");
    const Result r = run({"--bench", bad.string(), "show"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "tk6v-bench: " + bad.string() + ":2: boxes: expected an array\n");
}

// Bench files that once crashed the tool or hung it.
struct BadBenchInput {
    const char* name;
    // A string_view with its own length, because one case contains a NUL byte that would end a C
    // string early.
    std::string_view text; // empty: a FIFO
    const char* error;     // after "tk6v-bench: <file>"
};

void PrintTo(const BadBenchInput& c, std::ostream* os) {
    *os << c.name;
}

// Tool already derives from ::testing::Test, so the parameter comes from WithParamInterface.
// TestWithParam would bring in a second Test base.
class ToolBadBench : public Tool, public ::testing::WithParamInterface<BadBenchInput> {};

TEST_P(ToolBadBench, FailsWithOneLine) {
    const auto bad = dir / "bad.json";
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here. The
    // tool must refuse it by file type before opening it that way, or this test would hang.
    if (GetParam().text.empty())
        ASSERT_EQ(::mkfifo(bad.c_str(), 0644), 0);
    else
        dir.write("bad.json", std::string(GetParam().text));
    const Result r = run({"--bench", bad.string(), "show"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "tk6v-bench: " + bad.string() + GetParam().error + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ToolBadBench,
    ::testing::Values(BadBenchInput{"ByteOrderMarkOnly", "\xEF\xBB\xBF",
                                    ":1: syntax error while parsing value - "
                                    "unexpected end of input; expected '[', '{', "
                                    "or a literal"},
                      BadBenchInput{"ByteOrderMarkThenBraces", "\xEF\xBB\xBF{}\n{",
                                    ":2: syntax error while parsing "
                                    "value - unexpected '{'; expected "
                                    "end of input"},
                      BadBenchInput{"NulBeforeACloser", std::string_view("{}\0]", 4), ":1: NUL byte in the text"},
                      BadBenchInput{"NumberBeyondADouble", "{\"instruments\": [1e309]}",
                                    ":1: number overflow parsing '1e309'"},
                      BadBenchInput{"Fifo", "", ": cannot read the bench file: not a regular file"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Tool, StateWithANumberBeyondADoubleIsShownAndMovedAsideByTheNextChange) {
    // Well-formed JSON whose only trouble is the size of a number, so it takes another path to
    // rejection than the truncated state above.
    const std::string bad = "{\"format\": 1, \"generation\": 1, \"calibrators\": {\"USB0::7::RQ1::INSTR\": 1e309}}";
    std::ofstream(statePath()) << bad;
    const Result shown = run({"show"});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_NE(shown.out.find("warning: state file not applied: " + statePath().string() +
                             ":1: number overflow parsing '1e309'"),
              std::string::npos)
        << shown.out;
    ASSERT_EQ(run({"calibrator", "1", "2"}).exitCode, 0);
    // The old state must survive byte for byte under the new name, so that nothing in it is lost.
    EXPECT_EQ(TempDir::read(statePath().string() + ".bad"), bad);
    EXPECT_DOUBLE_EQ(reopen()->calibratorVolts(0), 2.0);
}

TEST_F(Tool, DirectoryAsStateFileIsAnErrorAndStaysWhereItIs) {
    std::filesystem::create_directory(statePath());
    // The file inside serves as a witness: if the directory were moved or replaced, the later read
    // would not return "kept".
    dir.write(statePath().filename().string() + "/inside", "kept");
    const std::string error = statePath().string() + ": cannot read the bench state: a directory, not a file";
    const Result shown = run({"show"});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_NE(shown.out.find("warning: state file not applied: " + error), std::string::npos) << shown.out;
    // Unlike an unreadable file, a directory is not moved aside. The change fails with 1 and the
    // same message that show gives as a warning.
    const Result changed = run({"calibrator", "1", "2"});
    EXPECT_EQ(changed.exitCode, 1);
    EXPECT_EQ(changed.err, "tk6v-bench: " + error + "\n");
    EXPECT_EQ(TempDir::read(statePath() / "inside"), "kept");
    EXPECT_FALSE(std::filesystem::exists(statePath().string() + ".bad"));
}

struct BadArguments {
    const char* name;
    std::vector<std::string> args;
    // Just the text between the program name and the help hint; the test adds the fixed parts
    // around it.
    const char* error;
};

void PrintTo(const BadArguments& c, std::ostream* os) {
    *os << c.name;
}

class ToolBadArguments : public Tool, public ::testing::WithParamInterface<BadArguments> {};

TEST_P(ToolBadArguments, ExitWithTwoAndOneLine) {
    const Result r = run(GetParam().args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, std::string("tk6v-bench: ") + GetParam().error +
                         " (tk6v-bench help lists the commands)\n"
                         "usage: tk6v-bench [--bench FILE] [--state FILE] COMMAND [ARGUMENTS]\n");
    // The fixture creates no state file, so its absence shows that the command was rejected before
    // anything was written.
    EXPECT_FALSE(std::filesystem::exists(statePath())); // nothing was changed
}

// Many rows depend on the shared bench. Carrier "3" is unknown because the third resource is a
// plain instrument and only two carriers exist. Slot 1 of carrier 1 is empty and slot 1 of carrier
// 2 holds another mezzanine, yet both give the same "holds no module" error. The status
// 0x1BFFF0015 needs 33 bits, one more than allowed.
const BadArguments kBadArguments[] = {
    {"NoCommand", {}, "missing command"},
    {"UnknownCommand", {"frobnicate"}, "unknown command \"frobnicate\""},
    {"UnknownOption", {"--verbose", "show"}, "unknown option \"--verbose\""},
    {"OptionWithoutFile", {"--state"}, "--state needs a value (FILE)"},
    {"ShowTakesNothing", {"show", "all"}, "show: unexpected argument \"all\""},
    {"CalibratorWithoutVoltage", {"calibrator", "1"}, "calibrator: missing voltage"},
    {"VoltageNotANumber", {"calibrator", "1", "1.5V"}, "voltage \"1.5V\" is not a number"},
    {"VoltageNotFinite", {"calibrator", "1", "nan"}, "voltage \"nan\" is not a number"},
    {"UnknownCarrier", {"calibrator", "3", "1"}, "no carrier \"3\" on this bench"},
    {"SlotOutOfRange", {"eeprom", "1", "5", "blank"}, "slot \"5\" is not an integer from 1 to 4"},
    {"EmptySlot", {"eeprom", "1", "1", "blank"}, "slot 1 of VXI0::8::INSTR holds no module"},
    {"OtherMezzanine", {"eeprom", "2", "1", "blank"}, "slot 1 of USB0::7::RQ1::INSTR holds no module"},
    {"EepromHow", {"eeprom", "1", "2", "zero"}, "eeprom: expected blank or calibrated, not \"zero\""},
    {"UnknownCall", {"fail", "m_explode", "-1"}, "unknown carrier call \"m_explode\""},
    {"StatusZero", {"fail", "m_in16", "0"}, "status 0 is success, not a fault"},
    {"StatusTooWide",
     {"fail", "m_in16", "0x1BFFF0015"},
     "status \"0x1BFFF0015\" is not an integer from 0 to 4294967295"},
    {"NthZero", {"fail", "m_in16", "-1", "nth", "0"}, "call number \"0\" is not an integer from 1 to 4294967295"},
    {"FailUnknownOption", {"fail", "m_in16", "-1", "often"}, "fail: unknown option \"often\""},
    {"SlotOfAVisaCall", {"fail", "viOpen", "-1", "slot", "2"}, "fail: viOpen is a VISA call, on no slot"},
    {"SlotOfACarrierCall",
     {"fail", "mem_q", "-1", "slot", "2"},
     "fail: vortuna_mem_q works on the carrier, not on a slot"},
    {"SilenceNotABox", {"silence", "VXI0::8::INSTR"}, "no carrier box \"VXI0::8::INSTR\" on this bench"},
    {"CalibratorFaultWithoutRemote",
     {"calibrator-fault", "1", "gone"},
     "carrier VXI0::8::INSTR has no calibrator on the bus"},
    {"CalibratorFaultUnknown",
     {"calibrator-fault", "1", "broken"},
     "calibrator-fault: expected silent, error, gone or none, not \"broken\""},
    {"OddRegister",
     {"module-fault", "1", "2", "register", "5", "ignore-writes"},
     "register offset \"5\" is not an even offset from 0 to 30"},
    {"RegisterWithoutFault",
     {"module-fault", "1", "2", "register", "4"},
     "module-fault register: missing ignore-writes, stuck-high or stuck-low"},
    {"UnknownModuleFault",
     {"module-fault", "1", "2", "melt"},
     "module-fault: unknown fault \"melt\", expected eeprom-silent, stall or register"},
    {"ClearWhat", {"clear", "everything"}, "clear: expected call, silence or module, not \"everything\""},
};

// The name field becomes part of the test name, so it must be unique in the table and use only
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Kinds, ToolBadArguments, ::testing::ValuesIn(kBadArguments),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tk6v::sim
