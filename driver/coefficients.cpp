// The session's gain coefficients: plausibility, defaults and direct access to
// the coefficient image and the conversion parameters.

#include "driver/registers.h"
#include "driver/session.h"
#include "math/coefficient_image.h"

using namespace tk6v::driver;

extern "C" {

// Returns 0 when both gains of every channel and range are plausible, and 1 at the first that is
// not or for a null image. It does not look at the valid marker; bindModule checks that itself
// before calling here.
int testFCoeff(const CoeffImage* image) {
    if (image == nullptr)
        return 1;
    for (int c = 0; c < kChannels; ++c)
        for (int r = 0; r < kRanges; ++r)
            for (int p = 0; p < 2; ++p) {
                // A NaN fails as well: it must never reach the EEPROM.
                if (!tk6v::coeff::plausibleGain(image->gains.gain[c][r][p], r))
                    return 1;
            }
    return 0;
}

// Puts default gains and zero offsets into the session's copy only; the EEPROM and the image's
// valid marker stay as they are.
ViStatus resetCoeff(ViSession vi) {
    return onSession(vi, [&](DriverSession& s) -> ViStatus {
        for (int c = 0; c < kChannels; ++c)
            for (int r = 0; r < kRanges; ++r) {
                const auto gain = static_cast<float>(tk6v::coeff::defaultGain(r));
                s.coeffs.gains.gain[c][r][0] = gain;
                s.coeffs.gains.gain[c][r][1] = gain;
                s.params.zero[c][r] = 0.0;
            }
        return VI_SUCCESS;
    });
}

// Hands out the session's own image, not a copy: edits affect the next conversion, and the pointer
// dies when vortk6v_close frees the record.
ViStatus vortk6v_getFlashS(ViSession vi, CoeffImage** image) {
    return onSession(vi, [&](DriverSession& s) -> ViStatus {
        if (image == nullptr)
            return VI_ERROR_PARAMETER2;
        *image = &s.coeffs;
        return VI_SUCCESS;
    });
}

ViStatus vortk6v_getCalcS(ViSession vi, TranslateParams** params) {
    return onSession(vi, [&](DriverSession& s) -> ViStatus {
        if (params == nullptr)
            return VI_ERROR_PARAMETER2;
        *params = &s.params;
        return VI_SUCCESS;
    });
}

} // extern "C"
