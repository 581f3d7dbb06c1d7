// The operator's whole session on the system backend, with the simulated bench
// as the libraries another program would load: libtk6v-visa-sim.so as VISA and
// libvortuna_32.so as the carrier library, each named by its setting. They
// carry the bench themselves, read from the bench and state files; the
// program's own simulated bench only sets the calibrator, through the state
// file, as tk6v-bench does.

// Before Qt, whose slots keyword would break it.
#include "sim/bench/bench.h"
#include "tests/app/bench_session.h"

#include <dlfcn.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/t_tk6v/frame.h"
#include "app/t_tk6v/state.h"
#include "driver/vortk6v.h"
#include "driver/vortuna.h"
#include "platform/ui/ui.h"
#include "platform/visa/visa_backend.h"
#include "platform/vortuna/backend_choice.h"
#include "platform/vortuna/vortuna_backend.h"
#include "resources/t_tk6v.h"

namespace tk6v::apptest {
namespace {

class SimulatedLibrarySession : public BenchSession {
protected:
    SimulatedLibrarySession() {
        ::setenv(io::kBackendVariable, "system", 1);
        ::setenv(visa::kLibraryVariable, TK6V_VISA_SIM_LIBRARY, 1);
        ::setenv(vortuna::kLibraryVariable, TK6V_CARRIER_SIM_LIBRARY, 1);
        ::setenv("TK6V_SIM_BENCH", (dir() / "bench.json").c_str(), 1);
        ::setenv("TK6V_SIM_STATE", (dir() / "state.json").c_str(), 1);
        // The library's bench waits on the test's manual clock, as the program does.
        library_ = dlopen(TK6V_VISA_SIM_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (library_ != nullptr) {
            useClock_ = reinterpret_cast<void (*)(clock::Clock*)>(dlsym(library_, "tk6v_visa_sim_use_clock"));
            getAttribute_ = reinterpret_cast<ViStatus (*)(ViObject, ViAttr, void*)>(dlsym(library_, "viGetAttribute"));
        }
        if (useClock_ != nullptr)
            useClock_(&clock_);
    }
    ~SimulatedLibrarySession() override {
        // The program closes its sessions in the libraries that opened them.
        shutDown();
        if (useClock_ != nullptr)
            useClock_(nullptr);
        if (library_ != nullptr)
            dlclose(library_);
        for (const char* name : {io::kBackendVariable, visa::kLibraryVariable, vortuna::kLibraryVariable,
                                 "TK6V_SIM_BENCH", "TK6V_SIM_STATE"})
            ::unsetenv(name);
        io::useBackend(io::Backend::Simulated);
    }

    // The EEPROM of the module as the state file keeps it.
    sim::EepromImage storedEeprom() {
        return sim::Bench::open({dir() / "bench.json", dir() / "state.json"})->eeprom(0, 1);
    }

    // The driver keeps its record's address in the handle's user data at the
    // id as wide as a pointer: read through the library, the 64-bit id gives
    // all 8 bytes of it, the 32-bit id writes its low 4 bytes and no more.
    void expectUserDataHoldsTheRecord() {
        ASSERT_NE(getAttribute_, nullptr) << dlerror();
        ViAttrState record = 0;
        ASSERT_EQ(vortuna_m_get_attribute(mezSession, VORTUNA_ATTR_DRIVER_RECORD, &record), VI_SUCCESS);
        EXPECT_GT(record, ViAttrState{0xFFFFFFFF}) << "a record below 4 GiB would not show a halved address";
        for (const auto& [id, width] : {std::pair{VI_ATTR_USER_DATA_64, 8}, std::pair{VI_ATTR_USER_DATA_32, 4}}) {
            std::array<unsigned char, 16> written;
            written.fill(0xEE);
            std::array<unsigned char, 16> expected = written;
            std::memcpy(expected.data(), &record, static_cast<std::size_t>(width));
            ASSERT_EQ(getAttribute_(mezSession, id, written.data()), VI_SUCCESS);
            EXPECT_EQ(written, expected) << "user data id 0x" << std::hex << id;
        }
    }

    void* library_ = nullptr;
    void (*useClock_)(clock::Clock*) = nullptr;
    ViStatus (*getAttribute_)(ViObject, ViAttr, void*) = nullptr;
};

TEST_F(SimulatedLibrarySession, CalibratesSelfTestsAndMeasuresThroughTheLibraries) {
    ASSERT_NE(useClock_, nullptr) << dlerror();
    startOn(R"({"seed": 14, "eeprom": "blank"})");
    ASSERT_FALSE(visa::backend().usesSimulated());
    ASSERT_FALSE(vortuna::backend().usesSimulated());
    expectUserDataHoldsTheRecord();
    char title[MAX_TEXT_LEN + 1] = {};
    GetPanelAttribute(panels.mp, ATTR_TITLE, title);
    EXPECT_EQ(utf8(title).find("симулированный"), std::string::npos) << utf8(title);
    const sim::EepromImage blank = bench().eeprom(0, 1);

    for (const double volts : {0.1, 1.0, 10.0, -0.1, -1.0, -10.0})
        calibratePoint(volts);
    letMessagesAge();
    press(panels.cp, CP_WRITE_EEPROM);
    EXPECT_EQ(statusLine(), "Коэффициенты записаны успешно");
    // The coefficients went to the library's module and from there to the state
    // file; the program's own bench was never written.
    EXPECT_EQ(bench().eeprom(0, 1), blank);
    EXPECT_NE(storedEeprom(), blank);

    restart();
    setCalibrator(0.0);
    press(panels.mp, MP_SELFTEST);
    EXPECT_EQ(textOf(panels.st, ST_MSG), "Самоконтроль завершен успешно");
    press(panels.st, ST_CLOSE);
    measure(1.0, VORTK6V_RANGE_1V);

    EXPECT_EQ(verdictsOf(utf8(protocolFile())), std::vector<std::string>(4, "Норма"));
}

} // namespace
} // namespace tk6v::apptest
