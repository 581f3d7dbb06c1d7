#pragma once
// The event calls. The bench's instruments raise no VISA events: enabling one
// is VI_ERROR_NSUP_OPER; disabling or discarding all of them, as a client does
// before closing a session, finds nothing to do and says so with the
// standard's success codes.

#include "sim/visa_library/visa_library.h"

namespace tk6v::visa::library {

ViStatus enableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism, ViEventFilter context);
ViStatus disableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism);
ViStatus discardEvents(ViSession vi, ViEventType eventType, ViUInt16 mechanism);

} // namespace tk6v::visa::library
