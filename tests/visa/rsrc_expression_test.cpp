/*
 * Checks the resource expressions that viFindRsrc takes, as compiled by ResourceExpression.
 * Compiling either gives a matcher or nothing, so well-formed and malformed expressions have
 * separate tables, and two further tests bound nesting depth and matching time.
 */
#include "sim/visa/rsrc_expression.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tk6v::visa::ResourceExpression;

struct MatchCase {
    const char* expression;
    const char* name;
    bool matches;
};

// Makes GoogleTest show the expression and name of a failing case instead of its raw bytes.
void PrintTo(const MatchCase& c, std::ostream* os) {
    *os << '"' << c.expression << "\" on \"" << c.name << '"';
}

class ResourceExpressionMatch : public testing::TestWithParam<MatchCase> {};

TEST_P(ResourceExpressionMatch, DecidesWholeNameCaseInsensitively) {
    const auto& c = GetParam();
    const auto expr = ResourceExpression::compile(c.expression);
    // Stops here on a refused expression, since the next line dereferences the result.
    ASSERT_TRUE(expr.has_value()) << c.expression;
    EXPECT_EQ(expr->matches(c.name), c.matches) << c.expression << " against " << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResourceExpressionMatch,
    testing::Values(
        MatchCase{"?*INSTR", "VXI0::5::INSTR", true}, MatchCase{"?*INSTR", "USB0::0x1234::0x0001::SN7::INSTR", true},
        MatchCase{"?*INSTR", "vxi0::5::instr", true}, MatchCase{"?*INSTR", "VXI0::5::INSTR0", false},
        MatchCase{"?*INSTR", "VXI0::MEMACC", false}, MatchCase{"?*INSTR", "INSTR", true}, // '*' allows no '?' at all
        MatchCase{"??*INSTR", "INSTR", false}, MatchCase{"VXI?*", "GPIB-VXI0::3::INSTR", false},
        MatchCase{"GPIB?*", "GPIB-VXI0::3::INSTR", true}, MatchCase{"VXI[0-9]::?*", "VXI1::7::INSTR", true},
        MatchCase{"VXI[0-9]::?*", "VXIa::7::INSTR", false},
        MatchCase{"[a-c]*", "AbCa", true}, // ranges ignore case in both directions
        MatchCase{"[A-C]*", "abcd", false}, MatchCase{"[^0-9]+", "TCPIP", true}, MatchCase{"[^0-9]+", "TCPIP0", false},
        MatchCase{"[^u]SB?*", "USB0::1::INSTR", false}, MatchCase{"(GPIB|VXI)?*INSTR", "VXI0::1::INSTR", true},
        MatchCase{"(GPIB|VXI)?*INSTR", "USB0::1::INSTR", false},
        MatchCase{"USB?*|TCPIP?*", "TCPIP0::10.0.0.2::inst0::INSTR", true}, MatchCase{"(ab)+", "ababab", true},
        MatchCase{"(ab)+", "", false}, MatchCase{"a(b)*c", "ac", true}, MatchCase{"a\\*b", "a*b", true},
        MatchCase{"a\\*b", "aab", false}, MatchCase{"[\\]x]+", "]x]", true}, MatchCase{"[a-]+", "a-a", true},
        MatchCase{"?", "", false}));

class ResourceExpressionMalformed : public testing::TestWithParam<const char*> {};

TEST_P(ResourceExpressionMalformed, IsRefused) {
    EXPECT_FALSE(ResourceExpression::compile(GetParam()).has_value()) << GetParam();
}

// Refused are repeats with nothing to repeat or stacked on another, empty alternatives and groups,
// unbalanced brackets, empty classes, a range running backwards, a trailing backslash, and an
// attribute clause in braces.
INSTANTIATE_TEST_SUITE_P(Cases, ResourceExpressionMalformed,
                         testing::Values("", "*INSTR", "+", "a**", "a|", "|a", "(a", "a)", "()", "[abc", "[]", "[^]",
                                         "[z-a]", "a\\", "?*INSTR{VI_ATTR_SLOT==1}", "(|a)"));

TEST(ResourceExpression, GroupsNestUpToSixtyFourDeepAndNoDeeper) {
    // Wraps a valid expression in depth pairs of parentheses, so the depth alone decides the
    // outcome.
    const auto nested = [](std::size_t depth) { return std::string(depth, '(') + "?*INSTR" + std::string(depth, ')'); };
    const auto deepest = ResourceExpression::compile(nested(64));
    ASSERT_TRUE(deepest.has_value());
    EXPECT_TRUE(deepest->matches("VXI0::3::INSTR"));
    EXPECT_FALSE(ResourceExpression::compile(nested(65)).has_value());
    EXPECT_FALSE(ResourceExpression::compile(nested(200000)).has_value()) << "refused, not a stack overflow";
}

TEST(ResourceExpression, MatchesLongNamesWithoutBlowingUp) {
    // Nested repeats can split a run of a's in a great many ways, and a matcher that tried them
    // one by one would not finish on 200 of them. The first name fails just for want of the final
    // x.
    const auto expr = ResourceExpression::compile("(?*)*(a|b)*?*x");
    ASSERT_TRUE(expr.has_value());
    EXPECT_FALSE(expr->matches(std::string(200, 'a')));
    EXPECT_TRUE(expr->matches(std::string(200, 'a') + "x"));
}

} // namespace
