/* vortk6v_math: raw converter codes of the ТК6В module to volts and back, and the
 * verification tolerance checks. Stateless; works in the caller's memory. */
#ifndef TK6V_MATH_VORTK6V_MATH_H
#define TK6V_MATH_VORTK6V_MATH_H

#include <stdint.h>

/* On Windows the library's module-definition file names its exports. */
#if defined(VORTK6V_MATH_BUILDING) && !defined(_WIN32)
#define VORTK6V_MATH_API __attribute__((visibility("default")))
#else
#define VORTK6V_MATH_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Conversion parameters of a session. */
typedef struct TranslateParams {
    double zero[4][3]; /* zero offset in volts, [channel][range index] */
    int32_t range[4];  /* range index of each channel: 0 = 0.1 V, 1 = 1 V, 2 = 10 V */
    int32_t sumCount;  /* conversions summed into one code, 1 to 511 */
} TranslateParams;

/* Gain coefficient block, the first 100 bytes of the EEPROM image. */
typedef struct GainCoeffs {
    uint32_t valid;      /* leading word; not read by the conversion */
    float gain[4][3][2]; /* volts per code unit, [channel][range index][polarity: 0 for codes >= 0] */
} GainCoeffs;

/* Converts count samples of four raw 23-bit codes into four doubles each, in place:
 * data must hold count * 32 bytes, the codes in its first half. A count of 0 or less
 * leaves it untouched. A channel whose range index is outside 0..2, or every channel
 * when sumCount is below 1, comes out NaN. Always 0. */
VORTK6V_MATH_API int32_t vortk6vMath_translateResults(const TranslateParams* params, const GainCoeffs* coeffs,
                                                      void* data, int32_t count);
/* The inverse: with the reference voltage stored as the last double of the buffer,
 * gives for each code the gain that converts it to that voltage; a code of 0 and
 * the channels the conversion cannot handle give NaN. reserved is not read. Always 0. */
VORTK6V_MATH_API int32_t vortk6vMath_translateResultsTech(const TranslateParams* params, const void* reserved,
                                                          void* data, int32_t count);
/* 1 when |value - reference| (both rounded to seven digits) exceeds limit, else 0;
 * a NaN deviation is out of limit. The deviation is stored when the pointer is not null. */
VORTK6V_MATH_API int32_t vortk6vMath_povCheckValueAbs(double value, double reference, double limit, double* deviation);
/* 1 when the error in per cent exceeds limitPct at its second significant digit, else 0;
 * writes both as texts of at most ten characters plus the terminator (either buffer
 * may be null). A limit that is not a positive finite number gives 1. */
VORTK6V_MATH_API int32_t vortk6vMath_povCheckValueProc(double normValue, double reference, double value,
                                                       double limitPct, char* limitText, char* errorText);

#ifdef __cplusplus
}
#endif

#endif
