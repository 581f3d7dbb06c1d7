// The operator's calibration session of a blank module, from start-up to the
// protocol file, with the program started on the system backend: VISA and the
// carrier library are the stand-in libraries on the loader's search path,
// loaded at run time, serving the simulated bench.

// Before Qt, whose slots keyword would break it.
#include "sim/bench/bench.h"
#include "tests/app/bench_session.h"

#include <dlfcn.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/t_tk6v/state.h"
#include "app/t_tk6v/status_line.h"
#include "driver/vortk6v.h"
#include "platform/visa/visa_backend.h"
#include "platform/vortuna/backend_choice.h"
#include "platform/vortuna/vortuna_backend.h"
#include "platform/ui/ui.h"
#include "resources/t_tk6v.h"

namespace tk6v::apptest {
namespace {

// Calls the loaded stand-in of that file forwarded so far.
unsigned long standinCalls(const char* file) {
    void* handle = dlopen(file, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return 0;
    const auto count = reinterpret_cast<unsigned long (*)()>(dlsym(handle, "tk6v_standin_calls"));
    const unsigned long calls = count == nullptr ? 0 : count();
    dlclose(handle);
    return calls;
}

// The program reads the setting at start, as on a bench PC.
class SystemBackendSession : public BenchSession {
protected:
    SystemBackendSession() { ::setenv(io::kBackendVariable, "system", 1); }
    ~SystemBackendSession() override {
        ::unsetenv(io::kBackendVariable);
        io::useBackend(io::Backend::Simulated);
    }
};

TEST_F(SystemBackendSession, CalibratingABlankModuleThroughTheLoadedLibraries) {
    startOn(R"({"seed": 14, "eeprom": "blank"})");
    ASSERT_FALSE(visa::backend().usesSimulated());
    ASSERT_FALSE(vortuna::backend().usesSimulated());
    char title[MAX_TEXT_LEN + 1] = {};
    GetPanelAttribute(panels.mp, ATTR_TITLE, title);
    EXPECT_EQ(utf8(title).find("симулированный"), std::string::npos) << utf8(title);

    for (const double volts : {0.1, 1.0, 10.0, -0.1, -1.0, -10.0})
        calibratePoint(volts);
    letMessagesAge();
    press(panels.cp, CP_WRITE_EEPROM);
    EXPECT_EQ(statusLine(), "Коэффициенты записаны успешно");
    const unsigned long carrierCalls = standinCalls("libvortuna_32.so");

    restart();
    measure(1.0, VORTK6V_RANGE_1V);

    EXPECT_EQ(verdictsOf(utf8(protocolFile())), std::vector<std::string>(4, "Норма"));
    EXPECT_GT(carrierCalls, 1000u) << "the EEPROM alone is thousands of register writes";
    EXPECT_GT(standinCalls("libvortuna_32.so"), carrierCalls);
    EXPECT_GT(standinCalls("libvisa.so"), 0u);
}

// The same with a carrier library whose handles are numbers of its own.
class ForeignCarrierSession : public SystemBackendSession {
protected:
    ForeignCarrierSession() { ::setenv(vortuna::kLibraryVariable, TK6V_FOREIGN_VORTUNA, 1); }
    ~ForeignCarrierSession() override {
        unterminatedTexts(false);
        ::unsetenv(vortuna::kLibraryVariable);
    }
    // Makes the loaded library give its texts without a terminator.
    static void unterminatedTexts(bool on) {
        void* handle = dlopen(TK6V_FOREIGN_VORTUNA, RTLD_NOW | RTLD_NOLOAD);
        if (handle == nullptr)
            return;
        if (const auto set = reinterpret_cast<void (*)(int)>(dlsym(handle, "tk6v_foreign_unterminated_texts")))
            set(on ? 1 : 0);
        dlclose(handle);
    }
};

TEST_F(ForeignCarrierSession, CrateAndSlotAreTheOnesDiscoveryRead) {
    startOn(R"({"eeprom": "calibrated"})", 0x21);
    ASSERT_FALSE(vortuna::backend().usesSimulated());
    ViInt16 slot = 0;
    ASSERT_LT(viGetAttribute(baseSession, VI_ATTR_SLOT, &slot), VI_SUCCESS) << "the carrier handle is no VISA session";

    std::uint16_t crate = 0;
    std::uint16_t shownSlot = 0;
    GetCtrlVal(panels.mp, MP_K, &crate);
    GetCtrlVal(panels.mp, MP_S, &shownSlot);
    EXPECT_EQ(crate, 0x21);
    EXPECT_EQ(shownSlot, 5);
    EXPECT_EQ(crateLA, 0x21) << "what the records are given";
    EXPECT_EQ(slotNum, 5);
    EXPECT_EQ(statusLine(), "");
}

TEST_F(ForeignCarrierSession, AnUnterminatedLibraryTextIsCutOnTheStatusLine) {
    startOn(R"({"eeprom": "calibrated"})");
    letMessagesAge();
    unterminatedTexts(true);
    checkErr(VI_ERROR_INV_OBJECT);
    // The library's 26 characters and its filling, cut to the 255 a text of 256 bytes holds.
    const std::string text = "Неверный дескриптор сеанса";
    EXPECT_EQ(statusLine(), text + std::string(255 - 26, '.'));
}

} // namespace
} // namespace tk6v::apptest
