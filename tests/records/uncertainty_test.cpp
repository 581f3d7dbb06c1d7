// The uncertainty budget of a channel against a worked example, and the
// verdicts of the two decision rules.

#include <gtest/gtest.h>

#include <cmath>

#include "records/uncertainty.h"
#include "records_fixture.h"

namespace tk6v::records {
namespace {

// Channel 1 of a 1 V block reads 1.0010, 1.0012, 1.0011, 1.0013 V (the
// other channels 1.0 V). By hand:
//   mean 1.00115 V; deviations -0.15, +0.05, -0.05, +0.15 mV; population
//   sigma sqrt(0.05e-6 / 4) = 0.1118 mV, so 1.96 sigma = 0.219 mV keeps all four.
//   type A: s = sqrt(0.05e-6 / 3) = 0.12910 mV, over sqrt(4): 6.4550e-5 V,
//     squared 4.16667e-9 V^2
//   standard ± (20 ppm + 10 uV) at k = 2 at 1 V: (20e-6 + 10e-6) / 2 = 1.5e-5 V,
//     squared 0.225e-9
//   resolution, code step 1.2e-4 V: 1.2e-4 / sqrt(12) = 3.4641e-5 V, squared 1.2e-9
//   dUs = 1.1e-3 V rounded at its second digit, step 1e-4: 1e-4 / sqrt(12) =
//     2.8868e-5 V, squared 0.83333e-9
//   sum 6.425e-9 V^2: u_c = 8.01561e-5 V, U = 2 u_c = 1.603122e-4 V
MeasurementBlock workedBlock() {
    MeasurementBlock b;
    b.rangeCode = 2;
    b.applied = 1.0;
    b.permErr = {0.003, 0.003, 0.003, 0.003};
    for (double v : {1.0010, 1.0012, 1.0011, 1.0013})
        b.readings.insert(b.readings.end(), {v, 1.0, 1.0, 1.0});
    b.channels[0].dus = 1.1e-3;
    b.channels[0].pass = true;
    return b;
}

TEST(UncertaintyTest, TheBudgetOfTheWorkedExample) {
    const Budget b = budgetOf(workedBlock(), 0, StandardAccuracy{20, 10e-6, 2}, 1.2e-4);
    ASSERT_EQ(b.parts.size(), 4u);
    EXPECT_NEAR(b.parts[0].u, 6.4550e-5, 1e-9);
    EXPECT_NEAR(b.parts[1].u, 1.5e-5, 1e-12);
    EXPECT_NEAR(b.parts[2].u, 3.4641e-5, 1e-9);
    EXPECT_NEAR(b.parts[3].u, 2.8868e-5, 1e-9);
    EXPECT_NEAR(b.combined, 8.01561e-5, 1e-9);
    EXPECT_NEAR(b.expanded, 1.603122e-4, 1e-9);
    EXPECT_EQ(b.parts[1].name, "эталон (тип B)");
}

TEST(UncertaintyTest, WithoutAStandardItsPartIsAbsent) {
    const Budget b = budgetOf(workedBlock(), 0, std::nullopt, 1.2e-4);
    ASSERT_EQ(b.parts.size(), 3u);
    // 4.16667e-9 + 1.2e-9 + 0.83333e-9 = 6.2e-9
    EXPECT_NEAR(b.combined, std::sqrt(6.2e-9), 1e-10);
}

TEST(UncertaintyTest, AnOutlierBeyond196SigmaIsNotKept) {
    MeasurementBlock b;
    // Nine samples at 1.0 and one at 2.0: mean 1.1, sigma 0.3, the 2.0 is 0.9 away.
    for (int i = 0; i < 10; ++i)
        b.readings.insert(b.readings.end(), {i == 9 ? 2.0 : 1.0, 0.0, 0.0, 0.0});
    EXPECT_EQ(keptSamples(b, 0), std::vector<double>(9, 1.0));
    // Every sample equal: sigma 0 keeps none by the band, so all are kept.
    EXPECT_EQ(keptSamples(b, 1).size(), 10u);
}

TEST(UncertaintyTest, TheCodeStepIsTheGainOfTheRangeAndPolarity) {
    const CoefficientImage image = testing::defaultImage();
    MeasurementBlock b;
    b.rangeCode = 3;
    b.applied = -10;
    EXPECT_EQ(codeStep(image, b, 2), std::fabs(static_cast<double>(gainOf(image, 2, 2, 1))));
    b.applied = 10;
    EXPECT_EQ(codeStep(image, b, 2), std::fabs(static_cast<double>(gainOf(image, 2, 2, 0))));
    EXPECT_GT(codeStep(image, b, 2), 0);
}

struct DecisionCase {
    const char* name;
    DecisionRule rule;
    double dus;
    bool protocolPass;
    Decision expected;
};

class DecisionTest : public ::testing::TestWithParam<DecisionCase> {};

// Permissible error 3 mV, U = 0.2 mV: pass to 2.8 mV, fail beyond 3.2 mV.
TEST_P(DecisionTest, TheRuleGivesTheVerdict) {
    ChannelResult r;
    r.dus = GetParam().dus;
    r.pass = GetParam().protocolPass;
    EXPECT_EQ(decide(GetParam().rule, r, 0.003, 0.0002), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, DecisionTest,
    ::testing::Values(
        DecisionCase{"simple_pass", DecisionRule::Simple, 0.0029, true, Decision::Pass},
        DecisionCase{"simple_fail", DecisionRule::Simple, 0.0001, false, Decision::Fail},
        DecisionCase{"guarded_inside", DecisionRule::Guarded, 0.00279, true, Decision::Pass},
        DecisionCase{"guarded_negative_inside", DecisionRule::Guarded, -0.0027, true, Decision::Pass},
        DecisionCase{"guarded_in_band", DecisionRule::Guarded, 0.0029, true, Decision::Conditional},
        DecisionCase{"guarded_at_outer_edge", DecisionRule::Guarded, -0.00319, false, Decision::Conditional},
        DecisionCase{"guarded_beyond", DecisionRule::Guarded, 0.00321, false, Decision::Fail},
        DecisionCase{"guarded_protocol_failed", DecisionRule::Guarded, 0.0001, false, Decision::Conditional}),
    [](const ::testing::TestParamInfo<DecisionCase>& info) { return std::string(info.param.name); });

TEST(UncertaintyTest, TheDecisionTexts) {
    EXPECT_STREQ(decisionText(Decision::Pass), "Норма");
    EXPECT_STREQ(decisionText(Decision::Fail), "Не норма");
    EXPECT_STREQ(decisionText(Decision::Conditional), "условно");
}

} // namespace
} // namespace tk6v::records
