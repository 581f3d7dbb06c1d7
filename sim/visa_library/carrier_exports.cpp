// The carrier library's names of libvortuna_32.so, each forwarded to the bench
// of libtk6v-visa-sim.so, which this library links: the carrier sessions are
// that library's VISA sessions, as on a bench PC.

#include "sim/visa_library/library_entries.h"

extern "C" {

#define TK6V_CARRIER_EXPORT(name, params, args)                                                                        \
    TK6V_LIBRARY_EXPORT ViStatus name params {                                                                         \
        return tk6v_visa_sim_carrier_functions()->name args;                                                           \
    }
TK6V_VORTUNA_FUNCTIONS(TK6V_CARRIER_EXPORT)
#undef TK6V_CARRIER_EXPORT

} // extern "C"
