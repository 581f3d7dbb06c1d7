/* The carrier library of the module's maker: carriers, mezzanine slots, slot
 * registers and the carrier's acquisition of mezzanine samples. Statuses follow
 * the VISA convention: negative is an error, 0 or positive success (positive: a
 * warning). A mezzanine session ("s" below) may be replaced by the driver handle
 * once attribute VORTUNA_ATTR_DRIVER_HANDLE of the session names it. "unit" is
 * always 0 for this module. */
#ifndef TK6V_DRIVER_VORTUNA_H
#define TK6V_DRIVER_VORTUNA_H

#include "visa.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Mezzanine attributes; VORTUNA_ATTR_CARRIER_NAME is read on the carrier session. */
#define VORTUNA_ATTR_DRIVER_RECORD ((ViAttr)0x3FFF0808) /* driver record address */
#define VORTUNA_ATTR_DRIVER_HANDLE ((ViAttr)0x3FFF080C) /* driver handle */
#define VORTUNA_ATTR_CARRIER_NAME ((ViAttr)0x3FFF0880)  /* text naming the carrier, 256 chars */

#define VORTUNA_MODE_SINGLE 0
#define VORTUNA_MODE_BLOCK 1
#define VORTUNA_MODE_CYCLE 2

#define VORTUNA_TICKS_PER_SECOND 16000000 /* clock and first-delay unit */
#define VORTUNA_BYTES_PER_SAMPLE 16       /* four 32-bit raw words */

/* Event function: called with the session the handler was installed on (the driver
 * handle once bound) and the carrier's event number; answers 1 handled, 0 not. */
typedef ViInt16 (*vortuna_event_fn)(ViSession s, ViInt32 event);

ViStatus vortuna_init(ViConstRsrc resource, ViBoolean idQuery, ViBoolean reset, ViSession* carrier);
ViStatus vortuna_close(ViSession carrier);
ViStatus vortuna_mem_q(ViSession carrier, ViInt32* memorySize);
ViStatus vortuna_error_message(ViSession carrier, ViStatus status, ViChar text[256]);

ViStatus vortuna_m_type_q(ViSession carrier, ViInt16 slot, ViInt16* fitted, ViInt16* type);
ViStatus vortuna_m_init(ViSession carrier, ViInt16 slot, ViSession* s);
ViStatus vortuna_m_close(ViSession s);
ViStatus vortuna_m_set_attribute(ViSession s, ViAttr id, ViAttrState value);
/* value points to a ViAttrState, or for VORTUNA_ATTR_CARRIER_NAME to 256 chars. */
ViStatus vortuna_m_get_attribute(ViSession s, ViAttr id, void* value);

ViStatus vortuna_m_in16(ViSession s, ViUInt32 offset, ViUInt16* value);
ViStatus vortuna_m_out16(ViSession s, ViUInt32 offset, ViUInt16 value);

ViStatus vortuna_m_sample_width(ViSession s, ViInt16 unit, ViInt16 words);
ViStatus vortuna_m_handler(ViSession s, vortuna_event_fn handler);
ViStatus vortuna_m_config_event(ViSession s, ViInt16 on);
ViStatus vortuna_m_config_event_q(ViSession s, ViInt32 value, ViInt16* on);
ViStatus vortuna_m_config_trigger(ViSession s, ViInt16 unit, ViInt32 trigger);
ViStatus vortuna_m_config_trigger_q(ViSession s, ViInt16 unit, ViInt16* trigger);

ViStatus vortuna_m_mode(ViSession s, ViInt16 unit, ViInt16 mode);
ViStatus vortuna_m_mode_q(ViSession s, ViInt16 unit, ViInt16* mode);
ViStatus vortuna_m_block_size(ViSession s, ViInt16 unit, ViInt32 samples);
ViStatus vortuna_m_block_size_q(ViSession s, ViInt16 unit, ViInt32* samples);
ViStatus vortuna_m_packet_size(ViSession s, ViInt16 unit, ViInt32 samples);
ViStatus vortuna_m_packet_size_q(ViSession s, ViInt16 unit, ViInt32* samples);
ViStatus vortuna_m_trig_length(ViSession s, ViInt16 on);
/* Carrier memory for the slot's samples, in bytes (16 a sample); out = bytes granted. */
ViStatus vortuna_m_alloc(ViSession s, ViInt16 unit, ViInt32 bytes, ViInt32* granted);
ViStatus vortuna_m_alloc_q(ViSession s, ViInt16 unit, ViInt32* bytes, ViInt32* address);
/* Sample clock period and delay before the first result, in 16 MHz ticks. */
ViStatus vortuna_m_clock(ViSession s, ViInt16 unit, ViInt32 ticks);
ViStatus vortuna_m_first_delay(ViSession s, ViInt16 unit, ViInt32 ticks);

ViStatus vortuna_m_reset(ViSession s, ViInt16 unit);
ViStatus vortuna_m_start(ViSession s, ViInt16 unit);
ViStatus vortuna_m_stop(ViSession s, ViInt16 unit);
ViStatus vortuna_m_state(ViSession s, ViInt16 unit, ViInt16* acquiring);
ViStatus vortuna_m_howmuch_data_q(ViSession s, ViInt16 unit, ViInt32* samples);

/* Last result: four raw words into buffer; a and b (may be null) receive the
 * sample's index and the number of samples taken since the start. */
ViStatus vortuna_m_read_last(ViSession s, void* buffer, ViInt32* a, ViInt32* b);
/* count samples of four raw words each, the oldest first, from the block selected. */
ViStatus vortuna_m_read_block(ViSession s, ViInt32 selector, ViInt32 count, void* buffer);
/* One packet (cycle mode): up to the packet size; delivered = samples written. */
ViStatus vortuna_m_read_packet(ViSession s, ViInt32 selector, void* buffer, ViInt32* delivered);

#ifdef __cplusplus
}
#endif

#endif
