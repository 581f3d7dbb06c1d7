/*
 * Holds the carrier calls as a single macro list that other code expands with a macro of its own.
 * Each row yields a function pointer field in the table, a lookup of the same name in the loaded
 * library, and an exported function that passes its arguments through that field. Because the
 * three come from the same row, a signature changed here changes in all of them at once. The
 * compiler cannot compare a row with the installed library, though: the lookup goes by name alone,
 * so a wrong parameter type shows up only when the call is made.
 */
#pragma once
// The carrier-library calls a backend provides, each as X(name, parameters,
// arguments): one list for the dispatch table, the forwarding functions and
// the run-time lookup in the installed library.

#include "vortuna.h"

// The name is also the text looked up in the library, so it must match the exported symbol
// exactly. Parameters and arguments sit in parentheses so that their commas do not split them into
// further macro arguments, and both must keep the same order: two swapped ViInt16 arguments would
// still compile. A new row also needs an entry in the simulated table, since the forwarding
// function calls the field without a null test, and it makes any library without that function be
// refused. Rows are joined by backslashes, so a // comment between them would swallow the rows
// below.
#define TK6V_VORTUNA_FUNCTIONS(X)                                                                                      \
    X(vortuna_init, (ViConstRsrc resource, ViBoolean idQuery, ViBoolean reset, ViSession * carrier),                   \
      (resource, idQuery, reset, carrier))                                                                             \
    X(vortuna_close, (ViSession carrier), (carrier))                                                                   \
    X(vortuna_mem_q, (ViSession carrier, ViInt32 * memorySize), (carrier, memorySize))                                 \
    X(vortuna_error_message, (ViSession carrier, ViStatus status, ViChar text[256]), (carrier, status, text))          \
    X(vortuna_m_type_q, (ViSession carrier, ViInt16 slot, ViInt16 * fitted, ViInt16 * type),                           \
      (carrier, slot, fitted, type))                                                                                   \
    X(vortuna_m_init, (ViSession carrier, ViInt16 slot, ViSession * s), (carrier, slot, s))                            \
    X(vortuna_m_close, (ViSession s), (s))                                                                             \
    X(vortuna_m_set_attribute, (ViSession s, ViAttr id, ViAttrState value), (s, id, value))                            \
    X(vortuna_m_get_attribute, (ViSession s, ViAttr id, void* value), (s, id, value))                                  \
    X(vortuna_m_in16, (ViSession s, ViUInt32 offset, ViUInt16 * value), (s, offset, value))                            \
    X(vortuna_m_out16, (ViSession s, ViUInt32 offset, ViUInt16 value), (s, offset, value))                             \
    X(vortuna_m_sample_width, (ViSession s, ViInt16 unit, ViInt16 words), (s, unit, words))                            \
    X(vortuna_m_handler, (ViSession s, vortuna_event_fn handler), (s, handler))                                        \
    X(vortuna_m_config_event, (ViSession s, ViInt16 on), (s, on))                                                      \
    X(vortuna_m_config_event_q, (ViSession s, ViInt32 value, ViInt16 * on), (s, value, on))                            \
    X(vortuna_m_config_trigger, (ViSession s, ViInt16 unit, ViInt32 trigger), (s, unit, trigger))                      \
    X(vortuna_m_config_trigger_q, (ViSession s, ViInt16 unit, ViInt16 * trigger), (s, unit, trigger))                  \
    X(vortuna_m_mode, (ViSession s, ViInt16 unit, ViInt16 mode), (s, unit, mode))                                      \
    X(vortuna_m_mode_q, (ViSession s, ViInt16 unit, ViInt16 * mode), (s, unit, mode))                                  \
    X(vortuna_m_block_size, (ViSession s, ViInt16 unit, ViInt32 samples), (s, unit, samples))                          \
    X(vortuna_m_block_size_q, (ViSession s, ViInt16 unit, ViInt32 * samples), (s, unit, samples))                      \
    X(vortuna_m_packet_size, (ViSession s, ViInt16 unit, ViInt32 samples), (s, unit, samples))                         \
    X(vortuna_m_packet_size_q, (ViSession s, ViInt16 unit, ViInt32 * samples), (s, unit, samples))                     \
    X(vortuna_m_trig_length, (ViSession s, ViInt16 on), (s, on))                                                       \
    X(vortuna_m_alloc, (ViSession s, ViInt16 unit, ViInt32 bytes, ViInt32 * granted), (s, unit, bytes, granted))       \
    X(vortuna_m_alloc_q, (ViSession s, ViInt16 unit, ViInt32 * bytes, ViInt32 * address), (s, unit, bytes, address))   \
    X(vortuna_m_clock, (ViSession s, ViInt16 unit, ViInt32 ticks), (s, unit, ticks))                                   \
    X(vortuna_m_first_delay, (ViSession s, ViInt16 unit, ViInt32 ticks), (s, unit, ticks))                             \
    X(vortuna_m_reset, (ViSession s, ViInt16 unit), (s, unit))                                                         \
    X(vortuna_m_start, (ViSession s, ViInt16 unit), (s, unit))                                                         \
    X(vortuna_m_stop, (ViSession s, ViInt16 unit), (s, unit))                                                          \
    X(vortuna_m_state, (ViSession s, ViInt16 unit, ViInt16 * acquiring), (s, unit, acquiring))                         \
    X(vortuna_m_howmuch_data_q, (ViSession s, ViInt16 unit, ViInt32 * samples), (s, unit, samples))                    \
    X(vortuna_m_read_last, (ViSession s, void* buffer, ViInt32* a, ViInt32* b), (s, buffer, a, b))                     \
    X(vortuna_m_read_block, (ViSession s, ViInt32 selector, ViInt32 count, void* buffer),                              \
      (s, selector, count, buffer))                                                                                    \
    X(vortuna_m_read_packet, (ViSession s, ViInt32 selector, void* buffer, ViInt32* delivered),                        \
      (s, selector, buffer, delivered))
