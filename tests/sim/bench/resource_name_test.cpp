// The spellings of one VISA resource name that meet in one canonical form,
// and the names that stay apart.

#include <gtest/gtest.h>

#include <string>

#include "sim/bench/resource_name.h"

namespace tk6v::sim {
namespace {

// Checks canonicalResourceName by comparing the canonical forms of two spellings, without fixing
// what the canonical text looks like. Each Spelling pairs two names with the expected verdict, and
// the parameterized test runs once per pair. Pairs expected to differ matter as much as equal
// ones, since a form that merged too much would confuse two instruments.
struct Spelling {
    const char* name;
    const char* as; // a name of the same resource
    bool same;      // false: the two name different resources
};

void PrintTo(const Spelling& c, std::ostream* os) {
    *os << c.name << (c.same ? " == " : " != ") << c.as;
}

class ResourceSpelling : public ::testing::TestWithParam<Spelling> {};

TEST_P(ResourceSpelling, MeetsTheOtherNameOnlyWhenItNamesTheSameResource) {
    // Comparing the equality with the flag lets one test cover both directions: a false row fails
    // if the two forms meet.
    EXPECT_EQ(canonicalResourceName(GetParam().name) == canonicalResourceName(GetParam().as), GetParam().same);
}

// Letter case, a missing board number, leading zeros and a missing INSTR suffix make no
// difference. USB ids compare by value: 6699 is 0x1A2B and 4100 is 0x1004. A trailing 0 is dropped
// for GPIB, GPIB-VXI, USB and PXI, but VXI0::3::0 stays apart from VXI0::3. Tests are named by
// index because the spellings hold characters such as colons that a GoogleTest name can't contain.
INSTANTIATE_TEST_SUITE_P(
    Names, ResourceSpelling,
    ::testing::Values(
        Spelling{"VXI::3::INSTR", "VXI0::3::INSTR", true}, Spelling{"vxi0::3::instr", "VXI0::3::INSTR", true},
        Spelling{"VXI0::3", "VXI0::3::INSTR", true}, Spelling{"VXI0::03::INSTR", "VXI0::3::INSTR", true},
        Spelling{"VXI1::3::INSTR", "VXI0::3::INSTR", false}, Spelling{"VXI0::4::INSTR", "VXI0::3::INSTR", false},
        Spelling{"gpib-vxi1::24", "GPIB-VXI1::24::INSTR", true},
        Spelling{"GPIB-VXI1::24::INSTR", "VXI1::24::INSTR", false},
        Spelling{"GPIB-VXI1::24::0::INSTR", "GPIB-VXI1::24::INSTR", true},
        Spelling{"gpib-vxi1::24::00", "GPIB-VXI1::24::INSTR", true},
        Spelling{"GPIB-VXI1::24::5::INSTR", "GPIB-VXI1::24::INSTR", false},
        Spelling{"GPIB-VXI1::24::x::INSTR", "GPIB-VXI1::24::INSTR", false},
        Spelling{"VXI0::3::0::INSTR", "VXI0::3::INSTR", false}, Spelling{"GPIB0::22", "GPIB0::22::INSTR", true},
        Spelling{"GPIB0::22::0::INSTR", "GPIB0::22::INSTR", true}, Spelling{"GPIB::22::0", "GPIB0::22::INSTR", true},
        Spelling{"GPIB0::22::5::INSTR", "GPIB0::22::INSTR", false},
        Spelling{"USB0::0x1A2B::0x1004::RQ0522::0::INSTR", "USB0::0x1A2B::0x1004::RQ0522::INSTR", true},
        Spelling{"usb::6699::4100::rq0522", "USB0::0x1A2B::0x1004::RQ0522::INSTR", true},
        Spelling{"USB0::0x1a2b::0x1004::RQ0522::1::INSTR", "USB0::0x1A2B::0x1004::RQ0522::INSTR", false},
        Spelling{"USB0::0x1A2B::0x1004::RQ0523::INSTR", "USB0::0x1A2B::0x1004::RQ0522::INSTR", false},
        Spelling{"TCPIP::10.0.0.7::INSTR", "TCPIP0::10.0.0.7::inst0::INSTR", true},
        Spelling{"TCPIP0::10.0.0.7::inst1::INSTR", "TCPIP0::10.0.0.7::inst0::INSTR", false},
        Spelling{"tcpip0::10.0.0.7::5025::socket", "TCPIP0::10.0.0.7::5025::SOCKET", true},
        Spelling{"TCPIP0::10.0.0.7::5025::SOCKET", "TCPIP0::10.0.0.7::5025::INSTR", false},
        Spelling{"PXI0::14", "PXI0::14::0::INSTR", true}, Spelling{"asrl1::instr", "ASRL1::INSTR", true},
        Spelling{"ASRL1::INSTR", "ASRL2::INSTR", false}, Spelling{"PXI0::3-1::INSTR", "pxi0::3-1::instr", true},
        Spelling{"U", "u", true}),
    [](const ::testing::TestParamInfo<Spelling>& info) { return "Case" + std::to_string(info.index); });

} // namespace
} // namespace tk6v::sim
