// The vector forms of the conversion against the plain formula, one channel at
// a time: every form, with cached and streaming stores, over block lengths and
// buffer alignments, gives the same bits; and a block long enough for the
// library to stream converts as a short one does.

#include "math/in_place.h"
#include "math/vortk6v_math.h"
#include "tests/math/test_codes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using tk6v::math::kChannels;
using tk6v::math::VoltFactors;

using tk6v::mathtest::wordAt;

// Factors that are not exact in binary, so that a different rounding shows; the
// last channel has no defined conversion.
VoltFactors factors() {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    return {{1.19e-6 / 7, 2.38e-6 / 7, 3.57e-6 / 7, kNaN},
            {1.21e-6 / 7, 2.42e-6 / 7, 3.63e-6 / 7, kNaN},
            {1e-4, -2e-4, 3.3e-4, kNaN}};
}

// The volts of one word as the formula reads: v × k − z, k of the code's sign.
double expectedVolts(const VoltFactors& f, std::size_t c, uint32_t word) {
    const int32_t code = static_cast<int32_t>(word << tk6v::math::kIgnoredBits) >> tk6v::math::kIgnoredBits;
    const double v = static_cast<double>(code);
    return v * (v >= 0.0 ? f.positive[c] : f.negative[c]) - f.zero[c];
}

// count samples of codes at offset bytes into a buffer aligned to 64 bytes.
class Block {
public:
    Block(std::size_t count, std::size_t offset)
        : count_(count), storage_(count * kChannels * sizeof(double) + offset + 64) {
        const auto base = reinterpret_cast<std::uintptr_t>(storage_.data());
        data_ = storage_.data() + ((64 - base % 64) % 64) + offset;
        for (std::size_t k = 0; k < count * kChannels; ++k) {
            const uint32_t w = wordAt(k);
            std::memcpy(data_ + k * sizeof w, &w, sizeof w);
        }
    }
    void* data() { return data_; }

    // Where the volts differ in bits from the formula's: "" when nowhere.
    std::string firstDifference(const VoltFactors& f) const {
        for (std::size_t k = 0; k < count_ * kChannels; ++k) {
            const double expected = expectedVolts(f, k % kChannels, wordAt(k));
            double got = 0;
            std::memcpy(&got, data_ + k * sizeof got, sizeof got);
            if (std::memcmp(&got, &expected, sizeof got) != 0)
                return "sample " + std::to_string(k / kChannels) + " channel " + std::to_string(k % kChannels) + ": " +
                       std::to_string(got) + " instead of " + std::to_string(expected);
        }
        return "";
    }

private:
    std::size_t count_;
    std::vector<unsigned char> storage_;
    unsigned char* data_ = nullptr;
};

#if defined(__x86_64__)

using tk6v::math::Stores;
using Form = void (*)(const VoltFactors&, void*, std::size_t);

struct FormCase {
    const char* name;
    Form form;
    bool needsAvx2;
    bool streams; // takes a 16-byte aligned buffer only
};

const FormCase kForms[] = {
    {"Sse2Cached", tk6v::math::voltsInPlaceSse2<Stores::Cached>, false, false},
    {"Sse2Streaming", tk6v::math::voltsInPlaceSse2<Stores::Streaming>, false, true},
    {"Avx2Cached", tk6v::math::voltsInPlaceAvx2<Stores::Cached>, true, false},
    {"Avx2Streaming", tk6v::math::voltsInPlaceAvx2<Stores::Streaming>, true, true},
};

struct Layout {
    std::size_t count;
    std::size_t offset; // bytes past a 64-byte boundary
};

void PrintTo(const FormCase& f, std::ostream* os) {
    *os << f.name;
}
void PrintTo(const Layout& l, std::ostream* os) {
    *os << l.count << " samples at offset " << l.offset;
}

using FormAndLayout = std::tuple<FormCase, Layout>;

// Every form at every layout, but streaming stores only on the 16-byte aligned
// buffers they take.
std::vector<FormAndLayout> formsAndLayouts() {
    const Layout layouts[] = {{1, 0}, {2, 8}, {3, 16}, {100, 0}, {100, 4}, {1001, 48}};
    std::vector<FormAndLayout> all;
    for (const FormCase& f : kForms)
        for (const Layout& l : layouts)
            if (!f.streams || l.offset % 16 == 0)
                all.emplace_back(f, l);
    return all;
}

class VectorForm : public ::testing::TestWithParam<FormAndLayout> {};

TEST_P(VectorForm, GivesTheFormulasBitsInPlace) {
    const auto& [form, layout] = GetParam();
    if (form.needsAvx2 && !__builtin_cpu_supports("avx2"))
        GTEST_SKIP() << "the processor has no AVX2";
    Block block(layout.count, layout.offset);
    const VoltFactors f = factors();

    form.form(f, block.data(), layout.count);

    EXPECT_EQ(block.firstDifference(f), "");
}

INSTANTIATE_TEST_SUITE_P(Forms, VectorForm, ::testing::ValuesIn(formsAndLayouts()), [](const auto& info) {
    const Layout& l = std::get<1>(info.param);
    return std::string(std::get<0>(info.param).name) + "_" + std::to_string(l.count) + "Samples_Offset" +
           std::to_string(l.offset);
});

#endif

// Past the length from which the library streams, aligned or not, the volts
// are still the formula's.
class LongBlock : public ::testing::TestWithParam<std::size_t> {};

TEST_P(LongBlock, TranslateGivesTheFormulasBits) {
    constexpr std::size_t kSamples = (std::size_t{1} << 18) + 3;
    TranslateParams params{};
    GainCoeffs coeffs{};
    for (std::size_t c = 0; c < kChannels; ++c) {
        for (std::size_t r = 0; r < 3; ++r) {
            coeffs.gain[c][r][0] = 1.19e-6f * static_cast<float>(r + 1 + c);
            coeffs.gain[c][r][1] = 1.21e-6f * static_cast<float>(r + 1 + c);
            params.zero[c][r] = 1e-4 * static_cast<double>(c + 1 + 4 * r);
        }
        params.range[c] = static_cast<int32_t>(c % 3);
    }
    params.sumCount = 7;
    VoltFactors f{};
    for (std::size_t c = 0; c < kChannels; ++c) {
        const int32_t r = params.range[c];
        f.positive[c] = static_cast<double>(coeffs.gain[c][r][0]) / params.sumCount;
        f.negative[c] = static_cast<double>(coeffs.gain[c][r][1]) / params.sumCount;
        f.zero[c] = params.zero[c][r];
    }
    Block block(kSamples, GetParam());

    EXPECT_EQ(vortk6vMath_translateResults(&params, &coeffs, block.data(), static_cast<int32_t>(kSamples)), 0);

    EXPECT_EQ(block.firstDifference(f), "");
}

INSTANTIATE_TEST_SUITE_P(Offsets, LongBlock, ::testing::Values(0, 8, 16),
                         [](const auto& info) { return "Offset" + std::to_string(info.param); });

} // namespace
