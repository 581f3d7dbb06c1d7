/* vortk6v: the instrument driver of the ТК6В four-channel voltage-measuring
 * mezzanine. Every operation returns a VISA-style status (0 success, negative
 * error, positive warning) and takes the driver handle first. The driver calls
 * only the carrier library (vortuna.h), VISA (visa.h) and vortk6v_math. */
#ifndef TK6V_DRIVER_VORTK6V_H
#define TK6V_DRIVER_VORTK6V_H

#include "visa.h"
#include "math/vortk6v_math.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The driver's own statuses. */
#define VORTK6V_WARN_INIT ((ViStatus)0x3FFC0020)            /* binding finished with errors */
#define VORTK6V_WARN_INPUT_RELAYS ((ViStatus)0x3FFC0021)    /* started with the input relays off */
#define VORTK6V_ERROR_CARRIER_MEMORY ((ViStatus)0xBFFC0022) /* not enough carrier memory */
#define VORTK6V_ERROR_INSTRUMENT ((ViStatus)0xBFFC0025)     /* RGCOM1 did not read back */
#define VORTK6V_ERROR_DATA_NOT_READY ((ViStatus)0xBFFC0026)
#define VORTK6V_ERROR_START ((ViStatus)0xBFFC0027)  /* measurement still running */
#define VORTK6V_ERROR_CONFIG ((ViStatus)0xBFFC0028) /* configuration incomplete or refused */
#define VORTK6V_ERROR_BUSY ((ViStatus)0xBFFC0029)
#define VORTK6V_ERROR_MODEL_CODE ((ViStatus)0xBFFC002A)
#define VORTK6V_ERROR_EEPROM_DATA ((ViStatus)0xBFFC002B) /* implausible image, defaults in use */
#define VORTK6V_ERROR_SELF_TEST VI_INSTR_ERROR_OFFSET    /* 0xBFFC0800 */
#define VORTK6V_ERROR_EEPROM_NACK ((ViStatus)0xBFFC080E) /* the EEPROM did not acknowledge */

/* Size of every text buffer the driver fills, terminating zero included. */
#define VORTK6V_TEXT_SIZE 256

/* Range codes of vortk6v_diap. */
#define VORTK6V_RANGE_0V1 1
#define VORTK6V_RANGE_1V 2
#define VORTK6V_RANGE_10V 3

/* The 104-byte coefficient image kept in the module's EEPROM. */
typedef struct CoeffImage {
    GainCoeffs gains; /* validity marker (1 = coefficients present) and the 24 gains */
    uint32_t spare;   /* stored with the image, never interpreted */
} CoeffImage;

/* User event function: receives the driver handle and the driver's event code. */
typedef ViInt16 (*vortk6v_user_handler)(ViSession vi, ViInt32 code);

/* Session */
ViStatus vortk6v_init(ViConstRsrc resource, ViInt16 idQuery, ViInt16 reset, ViSession* vi);
ViStatus vortk6v_connect(ViSession vi, ViSession carrier, ViInt16 slot, ViInt16 idQuery, ViInt16 reset);
ViStatus vortk6v_close(ViSession vi);
ViStatus vortk6v_reset(ViSession vi);
ViStatus vortk6v_revision_query(ViSession vi, ViChar driverRev[VORTK6V_TEXT_SIZE], ViChar instrRev[VORTK6V_TEXT_SIZE]);

/* Acquisition configuration and control */
ViStatus vortk6v_input_trigger(ViSession vi, ViInt16 on);
ViStatus vortk6v_input_trigger_s(ViSession vi, ViInt16 on);
ViStatus vortk6v_input_trigger_q(ViSession vi, ViInt16* on);
ViStatus vortk6v_diap(ViSession vi, ViInt16 channel, ViInt16 rangeCode);
ViStatus vortk6v_diap_q(ViSession vi, ViInt16 channel, ViInt16* rangeCode);
ViStatus vortk6v_sample_period(ViSession vi, ViReal64 period, ViInt16 sumCount);
ViStatus vortk6v_sample_period_q(ViSession vi, ViReal64* period, ViInt16* sumCount);
ViStatus vortk6v_sample_width_q(ViSession vi, ViInt16* words, ViInt16* bits);
ViStatus vortk6v_mode_1(ViSession vi);
ViStatus vortk6v_mode_block(ViSession vi, ViInt32 blockSize);
ViStatus vortk6v_mode_cycle(ViSession vi, ViInt32 packetSize);
ViStatus vortk6v_mode_q(ViSession vi, ViInt16* mode, ViInt32* size);
ViStatus vortk6v_alloc(ViSession vi, ViInt32 samples);
ViStatus vortk6v_alloc_q(ViSession vi, ViInt32* samples);
ViStatus vortk6v_start(ViSession vi);
ViStatus vortk6v_stop(ViSession vi);
ViStatus vortk6v_state(ViSession vi, ViInt16* acquiring);

/* Reading: the buffer holds 4 doubles a sample; the carrier's raw codes are
 * converted to volts in place. */
ViStatus vortk6v_read_sample(ViSession vi, ViReal64 buffer[4], ViInt32* a, ViInt32* b);
ViStatus vortk6v_read_block(ViSession vi, ViInt32 selector, ViInt32 count, ViReal64 buffer[]);
ViStatus vortk6v_read_packet(ViSession vi, ViInt32 selector, ViReal64 buffer[], ViInt32* delivered);
ViStatus vortk6v_numReadyData(ViSession vi, ViInt32* samples);
ViStatus vortk6v_getLastResult(ViSession vi, ViUInt32 raw[4]);

/* Calibration coefficients and the EEPROM */
ViStatus mspd_read(ViSession vi, ViByte buffer[], ViInt16 count);
ViStatus mspd_write(ViSession vi, const ViByte buffer[], ViInt16 count);
/* 0 when every gain lies inside its range's window, 1 otherwise. */
int testFCoeff(const CoeffImage* image);
ViStatus resetCoeff(ViSession vi);
ViStatus vortk6v_getFlashS(ViSession vi, CoeffImage** image);
ViStatus vortk6v_getCalcS(ViSession vi, TranslateParams** params);

/* Self-test and zero offsets */
ViStatus vortk6v_displacement(ViSession vi);
ViStatus vortk6v_self_test(ViSession vi, ViInt16* code, ViChar text[VORTK6V_TEXT_SIZE]);

/* Statuses */
ViStatus vortk6v_error_message(ViSession vi, ViStatus status, ViChar text[VORTK6V_TEXT_SIZE]);
ViStatus vortk6v_error_query(ViSession vi, ViInt32* code, ViChar text[VORTK6V_TEXT_SIZE]);

/* Interrupts, events and trigger */
ViStatus vortk6v_mask_interrupt(ViSession vi, ViInt16 endFlag, const ViInt16 flags[4], ViInt16 userFlag);
ViStatus vortk6v_mask_interrupt_q(ViSession vi, ViInt16* endFlag, ViInt16 flags[4], ViInt32 value);
ViStatus vortk6v_set_user_ihandle(ViSession vi, vortk6v_user_handler handler);
ViStatus vortk6v_config_trigger(ViSession vi, ViInt32 trigger);

#ifdef __cplusplus
}
#endif

#endif
