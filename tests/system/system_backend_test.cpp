// The program's system backend: VISA and the carrier library loaded at run time
// from the stand-in libraries on the loader's search path, and the choice of
// backend at start.

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "platform/visa/visa_backend.h"
#include "platform/vortuna/backend_choice.h"
#include "platform/vortuna/vortuna_backend.h"
#include "tests/driver/driver_fixture.h"

namespace tk6v::driver::test {
namespace {

using namespace std::chrono_literals;

// Calls the stand-in library of that file forwarded so far (it must be loaded).
unsigned long standinCalls(const char* file) {
    // RTLD_NOLOAD finds the copy already in the process and loads nothing, so the count read is
    // the one the backend's calls have raised.
    void* handle = dlopen(file, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return 0;
    using Count = unsigned long (*)();
    const auto count = reinterpret_cast<Count>(dlsym(handle, "tk6v_standin_calls"));
    const unsigned long calls = count == nullptr ? 0 : count();
    // Gives back the reference dlopen took above; the library stays loaded as it was found.
    dlclose(handle);
    return calls;
}

// Switches to the system backend before the fixture opens the carrier, and
// back to the simulated bench after it closed it.
struct SystemBackend {
    SystemBackend() : error(io::useBackend(io::Backend::System)) {}
    ~SystemBackend() { io::useBackend(io::Backend::Simulated); }
    // Empty when the switch succeeded. A constructor cannot end a test, so the tests check this
    // first.
    std::string error;
};

// Bases are constructed left to right and destroyed in reverse, which puts the backend switch
// around DriverTest. Swapped, the fixture would open its carrier before the libraries are loaded.
class ThroughLoadedLibraries : public SystemBackend, public DriverTest {};

TEST_F(ThroughLoadedLibraries, BindingTheEepromAndABlockGoThroughTheLoadedCalls) {
    ASSERT_EQ(error, "");
    // The built-in simulated bench would pass the checks on values below just as well, so first
    // make sure the libraries are in use.
    ASSERT_FALSE(visa::backend().usesSimulated());
    ASSERT_FALSE(vortuna::backend().usesSimulated());
    // The counters run from the loading of each library, so the test looks at their growth from
    // here on.
    const unsigned long visaBefore = standinCalls("libvisa.so");
    const unsigned long carrierBefore = standinCalls("libvortuna_32.so");

    bindReady();
    std::vector<ViByte> image(104);
    // The step of 5 shares no factor with 256, so the 104 bytes all differ and a shifted or
    // swapped byte shows. The values wrap: index 50 gives 251, index 51 gives 0.
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<ViByte>(i * 5 + 1);
    ASSERT_EQ(mspd_write(vi_, image.data(), 104), VI_SUCCESS);
    std::vector<ViByte> back(104);
    ASSERT_EQ(mspd_read(vi_, back.data(), 104), VI_SUCCESS);
    EXPECT_EQ(back, image);
    // Looks into the simulated memory itself, past the driver's own read path.
    const sim::EepromImage stored = bench().eeprom(0, kCalibratedSlot);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), stored.begin()));

    // Back to the stored coefficients, then the measurement panel's block at 5 V.
    ASSERT_EQ(mspd_write(vi_, bench().calibratedImage(0, kCalibratedSlot).data(), 104), VI_SUCCESS);
    closeSession();
    bindReady();
    bench().setCalibratorVolts(0, 5.0);
    ASSERT_EQ(vortk6v_diap(vi_, 0, VORTK6V_RANGE_10V), VI_SUCCESS);
    ASSERT_EQ(vortk6v_mode_block(vi_, 100), VI_SUCCESS);
    ASSERT_EQ(vortk6v_sample_period(vi_, 0.2e-3, 1), VI_SUCCESS);
    ASSERT_EQ(vortk6v_input_trigger(vi_, 1), VI_SUCCESS);
    ASSERT_EQ(vortk6v_start(vi_), VI_SUCCESS);
    // A hundred results at 0.2 ms take about 20 ms, so the block is long over after this second.
    clock_.sleepFor(1s);
    // Four channels lie side by side for each result: the third result of channel 2 is at 2 * 4 +
    // 1 = 9.
    std::vector<ViReal64> block(100 * 4);
    ASSERT_EQ(vortk6v_read_block(vi_, 1, 100, block.data()), VI_SUCCESS);
    for (int channel = 0; channel < 4; ++channel) {
        double sum = 0;
        for (int i = 0; i < 100; ++i)
            sum += block[i * 4 + channel];
        EXPECT_NEAR(sum / 100, 5.0, 0.02) << "channel " << channel + 1;
    }

    // The driver's VISA session and every slot call came through the libraries.
    EXPECT_GT(standinCalls("libvisa.so"), visaBefore);
    // The margin of a hundred shows that the slot traffic itself went through the library, not
    // just a few calls such as opening a session.
    EXPECT_GT(standinCalls("libvortuna_32.so"), carrierBefore + 100);
}

TEST_F(ThroughLoadedLibraries, TheRecordStaysWholeInTheLoadedVisasStandardWidths) {
    ASSERT_EQ(error, "");
    ASSERT_FALSE(visa::backend().usesSimulated());
    bindReady();
    expectUserDataHoldsTheRecord();
}

// The system backend with the foreign carrier library: handles of its own,
// generic texts for what it does not know.
struct ForeignCarrierBackend {
    ForeignCarrierBackend() {
        ::setenv(vortuna::kLibraryVariable, kForeignLibrary, 1);
        // The variable is set for this one switch and unset right after, so later switches in the
        // same process do not pick the foreign library.
        error = io::useBackend(io::Backend::System);
        ::unsetenv(vortuna::kLibraryVariable);
    }
    ~ForeignCarrierBackend() {
        // The flag lives inside the library, and the lookup needs it still loaded, so it is
        // cleared before the backend goes back.
        unterminatedTexts(false);
        io::useBackend(io::Backend::Simulated);
    }
    // Asks the loaded foreign library to give its texts without a terminator.
    static void unterminatedTexts(bool on) {
        // Reaches the copy the backend already uses; its flag is the one that matters.
        void* handle = dlopen(kForeignLibrary, RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(handle, nullptr);
        const auto set = reinterpret_cast<void (*)(int)>(dlsym(handle, "tk6v_foreign_unterminated_texts"));
        ASSERT_NE(set, nullptr);
        set(on ? 1 : 0);
        dlclose(handle);
    }
    static constexpr const char* kForeignLibrary = TK6V_FOREIGN_DIR "/libvortuna_32.so";
    std::string error;
};

// The backend base comes first here too, so the carrier handle the fixture opens is one of the
// foreign library's own.
class ThroughAForeignCarrierLibrary : public ForeignCarrierBackend, public DriverTest {};

TEST_F(ThroughAForeignCarrierLibrary, BindsOnACarrierHandleThatIsNoVisaSession) {
    ASSERT_EQ(error, "");
    ViInt16 slot = 0;
    // Settles the premise: the foreign handles count up from 0x7C000001 and are mapped to bench
    // sessions inside that library, so VISA does not know them. The binding below has to work
    // without asking VISA about the carrier handle.
    EXPECT_EQ(viGetAttribute(carrier_, VI_ATTR_SLOT, &slot), VI_ERROR_INV_OBJECT);
    bindReady();
    expectUserDataHoldsTheRecord();
}

TEST_F(ThroughAForeignCarrierLibrary, AStatusTheLibraryCallsUnknownGetsTheDriversText) {
    ASSERT_EQ(error, "");
    char text[VORTK6V_TEXT_SIZE] = {};
    char library[256] = {};
    // First what the library itself answers: a warning and a generic text with the code in it.
    ASSERT_EQ(vortuna_error_message(VI_NULL, VORTK6V_ERROR_EEPROM_NACK, library), VI_WARN_UNKNOWN_STATUS);
    ASSERT_STREQ(library, "Unknown status 0xBFFC080E");

    // The driver puts its own unknown-status text in place of the library's English one and keeps
    // the warning. A status it has a text for, as the busy one below, comes back with VI_SUCCESS.
    EXPECT_EQ(vortk6v_error_message(VI_NULL, VORTK6V_ERROR_EEPROM_NACK, text), VI_WARN_UNKNOWN_STATUS);
    EXPECT_EQ(utf8(text), "Неизвестный код статуса");
    EXPECT_EQ(vortk6v_error_message(VI_NULL, VORTK6V_ERROR_BUSY, text), VI_SUCCESS);
    EXPECT_EQ(utf8(text), "Мезонин занят");
    EXPECT_EQ(vortk6v_error_message(VI_NULL, VI_ERROR_INV_OBJECT, text), VI_SUCCESS);
    EXPECT_EQ(utf8(text), "Неверный дескриптор сеанса") << "a status the library knows keeps its text";
}

TEST_F(ThroughAForeignCarrierLibrary, ALibraryTextWithoutTerminatorIsCutToTheBuffer) {
    ASSERT_EQ(error, "");
    unterminatedTexts(true);
    // Two char arrays lie next to each other without padding, so a write past the text lands in
    // after.
    struct {
        char text[VORTK6V_TEXT_SIZE];
        char after[8];
    } buffer;
    // With x everywhere, a terminator found later was written by the driver and was not there by
    // chance.
    std::memset(&buffer, 'x', sizeof buffer);
    ASSERT_EQ(vortk6v_error_message(VI_NULL, VI_ERROR_INV_OBJECT, buffer.text), VI_SUCCESS);
    ASSERT_EQ(buffer.text[VORTK6V_TEXT_SIZE - 1], '\0');
    // The foreign library pads with dots when it leaves out the terminator, so the dots prove that
    // such a text really arrived. rfind from position 0 can match at the start alone.
    EXPECT_EQ(utf8(buffer.text).rfind("Неверный дескриптор сеанса...", 0), 0u) << utf8(buffer.text);
    EXPECT_EQ(std::string(buffer.after, sizeof buffer.after), std::string(sizeof buffer.after, 'x'));
}

class LoadingFails : public ::testing::Test {
protected:
    // Should a load that is meant to fail succeed, the tests after it still get the simulated
    // bench.
    ~LoadingFails() override { io::useBackend(io::Backend::Simulated); }
};

// The wording of the glibc loader, which these tests compare to the letter.
constexpr const char* kAbsent = "cannot open shared object file: No such file or directory";

TEST_F(LoadingFails, AMissingLibraryIsNamedWithTheLoadersReasonAndTheSimulatedBenchStays) {
    EXPECT_EQ(visa::backend().useSystem({"libtk6v-absent-visa.so"}),
              std::string("no VISA library found (tried libtk6v-absent-visa.so: ") + kAbsent + ")");
    // With several candidates the message lists them in the order tried, each with its own reason.
    EXPECT_EQ(vortuna::backend().useSystem({"libtk6v-absent-a.so", "libtk6v-absent-b.so"}),
              std::string("no carrier library found (tried libtk6v-absent-a.so: ") + kAbsent +
                  "; libtk6v-absent-b.so: " + kAbsent + ")");
    // A failed load must leave the backend in force as it was.
    EXPECT_TRUE(visa::backend().usesSimulated());
    EXPECT_TRUE(vortuna::backend().usesSimulated());
}

struct UnloadableCase {
    const char* name;
    std::string bytes;  // the file's content; empty with a path of its own
    const char* path;   // a built file instead of bytes, or null
    const char* reason; // what the loader says after the file's name
};

void PrintTo(const UnloadableCase& c, std::ostream* os) {
    *os << c.name;
}

// The ELF header of a 32-bit x86 library: the loader refuses it by its class.
std::string elf32Header() {
    // A 64-bit loader wants the 64 bytes of its own header before it looks at the class; a shorter
    // file would be refused as too short instead.
    std::string h(64, '\0');
    // The literal is split after \x7f because E is a hex digit and would be taken into the escape.
    // The three ones mean 32-bit class, little-endian and version 1.
    h.replace(0, 7,
              "\x7f"
              "ELF\x01\x01\x01");
    // These header fields are little-endian, so setting the low byte is enough and the zeros after
    // it complete the value.
    h[16] = 3; // ET_DYN
    h[18] = 3; // EM_386
    h[20] = 1; // EV_CURRENT
    return h;
}

// Each entry is refused for a different reason. The explicit length 4 keeps the zero byte in the
// second one, and its 200 filler bytes take it past the length check to the header check. In the
// last one the loader names the missing dependency, not the file asked for.
const UnloadableCase kUnloadable[] = {
    {"Empty", "", nullptr, "file too short"},
    {"NotAnElfFile", std::string("MZ\x90\0", 4) + std::string(200, 'x'), nullptr, "invalid ELF header"},
    {"ThirtyTwoBits", elf32Header(), nullptr, "wrong ELF class: ELFCLASS32"},
    {"MissingDependency", "", TK6V_NEEDS_GONE_DIR "/libvisa.so",
     "libtk6v-gone.so: cannot open shared object file: No such file or directory"},
};

class Unloadable : public LoadingFails, public ::testing::WithParamInterface<UnloadableCase> {};

TEST_P(Unloadable, LibraryIsNamedWithTheLoadersReason) {
    const UnloadableCase& c = GetParam();
    std::string file = c.path != nullptr ? c.path : "";
    if (file.empty()) {
        // The case name in the path keeps the cases from sharing a file, and the slash makes the
        // loader open that path without searching.
        file = ::testing::TempDir() + "/tk6v-unloadable-" + c.name + ".so";
        std::FILE* f = std::fopen(file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(c.bytes.data(), 1, c.bytes.size(), f), c.bytes.size());
        // Until the close, bytes may still sit in the stream's buffer and the loader would see a
        // shorter file.
        std::fclose(f);
    }
    EXPECT_EQ(visa::backend().useSystem({file}), "no VISA library found (tried " + file + ": " + c.reason + ")");
    EXPECT_TRUE(visa::backend().usesSimulated());
    // Removes just what this test wrote; a file given by path belongs to the build.
    if (c.path == nullptr)
        std::remove(file.c_str());
}

INSTANTIATE_TEST_SUITE_P(Files, Unloadable, ::testing::ValuesIn(kUnloadable),
                         [](const auto& info) { return std::string(info.param.name); });

// These libraries do load, but each lacks one function, so the message names the function and not
// a loader's reason.
TEST_F(LoadingFails, ALibraryLackingOneFunctionNamesLibraryAndFunction) {
    const std::string visaFile = TK6V_BROKEN_DIR "/libvisa.so";
    const std::string carrierFile = TK6V_BROKEN_DIR "/libvortuna_32.so";
    EXPECT_EQ(visa::backend().useSystem({visaFile}), "VISA library " + visaFile + " has no function viClear");
    EXPECT_EQ(vortuna::backend().useSystem({carrierFile}),
              "carrier library " + carrierFile + " has no function vortuna_m_clock");
    // A table with a gap must not come into force, not even for the functions that were found.
    EXPECT_TRUE(visa::backend().usesSimulated());
    EXPECT_TRUE(vortuna::backend().usesSimulated());
}

TEST_F(LoadingFails, ACarrierLibraryThatFailsTakesVisaBackToTheSimulatedBench) {
    ::setenv(vortuna::kLibraryVariable, TK6V_BROKEN_DIR "/libvortuna_32.so", 1);
    const std::string error = io::useBackend(io::Backend::System);
    ::unsetenv(vortuna::kLibraryVariable);
    // The message is about the carrier library, so VISA was not what failed. Its half has to be
    // undone all the same, or a loaded VISA would work beside a simulated carrier.
    EXPECT_EQ(error, "carrier library " TK6V_BROKEN_DIR "/libvortuna_32.so has no function vortuna_m_clock");
    EXPECT_TRUE(visa::backend().usesSimulated());
    EXPECT_TRUE(vortuna::backend().usesSimulated());
}

struct ChoiceCase {
    const char* name;
    // Optional, because an option left out and an option with an empty word are different cases.
    std::optional<std::string> option; // the word of --backend, when given
    const char* variable;              // TK6V_BACKEND, or null for none
    io::Backend backend;
    // Empty for a valid choice; with an error the backend is expected to be the simulated one.
    std::string error;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << c.name;
}

class BackendChoice : public ::testing::TestWithParam<ChoiceCase> {
protected:
    // Clears the variable after each case, since cases with a null variable count on finding none.
    ~BackendChoice() override { ::unsetenv(io::kBackendVariable); }
};

TEST_P(BackendChoice, FromTheOptionElseTheVariableElseSimulated) {
    const ChoiceCase& c = GetParam();
    if (c.variable != nullptr)
        ::setenv(io::kBackendVariable, c.variable, 1);
    const io::BackendChoice choice = io::chooseBackend(c.option);
    EXPECT_EQ(choice.backend, c.backend);
    EXPECT_EQ(choice.error, c.error);
}

// The option decides even when it is wrong: an empty word is an error although the variable says
// system. An empty variable, in contrast, counts as none. Case matters, so SIM is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, BackendChoice,
    ::testing::Values(ChoiceCase{"Neither", std::nullopt, nullptr, io::Backend::Simulated, ""},
                      ChoiceCase{"OptionSystem", "system", nullptr, io::Backend::System, ""},
                      ChoiceCase{"OptionBeforeVariable", "sim", "system", io::Backend::Simulated, ""},
                      ChoiceCase{"VariableSystem", std::nullopt, "system", io::Backend::System, ""},
                      ChoiceCase{"VariableEmpty", std::nullopt, "", io::Backend::Simulated, ""},
                      ChoiceCase{"OptionNamingNone", "real", nullptr, io::Backend::Simulated,
                                 "--backend: \"real\" is neither sim nor system"},
                      ChoiceCase{"OptionEmpty", "", "system", io::Backend::Simulated,
                                 "--backend: \"\" is neither sim nor system"},
                      ChoiceCase{"VariableNamingNone", std::nullopt, "SIM", io::Backend::Simulated,
                                 "TK6V_BACKEND: \"SIM\" is neither sim nor system"}),
    [](const auto& info) { return std::string(info.param.name); });

// What the program prints and answers when it is started with a command.
struct ProgramRun {
    std::string output;
    // The wait status from pclose, not the bare exit code, so the tests just compare it with zero;
    // -1 when no pipe could be opened.
    int status;
};

ProgramRun runProgram(const std::string& command) {
    ProgramRun run{{}, -1};
    // popen runs the command in a shell, which lets it begin with variable assignments. The pipe
    // carries standard output alone, so standard error is joined to it.
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return run;
    // A line longer than the buffer arrives in pieces, which are joined again in the output.
    std::array<char, 256> chunk{};
    while (std::fgets(chunk.data(), chunk.size(), pipe) != nullptr)
        run.output += chunk.data();
    // Waits for the program to end before giving its status.
    run.status = ::pclose(pipe);
    return run;
}

TEST(ProgramStart, ALibraryLackingAFunctionStopsTheStartWithOneLine) {
    // The option's two forms choose the same backend.
    for (const char* option : {" --backend=system", " --backend system"}) {
        // The assignment before the program's path holds for that one process and leaves the
        // test's own environment alone.
        const ProgramRun run =
            runProgram(std::string("TK6V_VISA_LIBRARY=" TK6V_BROKEN_DIR "/libvisa.so " TK6V_P_TK6V) + option);
        EXPECT_NE(run.status, 0) << option;
        EXPECT_EQ(run.output, "p_tk6v: VISA library " TK6V_BROKEN_DIR "/libvisa.so has no function viClear\n")
            << option;
    }
}

TEST(ProgramStart, AWordNamingNoBackendStopsTheStartWithOneLine) {
    const ProgramRun run = runProgram("TK6V_BACKEND=hardware " TK6V_P_TK6V);
    EXPECT_NE(run.status, 0);
    // Comparing the whole output also catches anything printed before or after the one line.
    EXPECT_EQ(run.output, "p_tk6v: TK6V_BACKEND: \"hardware\" is neither sim nor system\n");
}

} // namespace
} // namespace tk6v::driver::test
