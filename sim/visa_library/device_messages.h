#pragma once
// The messages of the bench's message-based instruments, read and written one
// call at a time: what a device has to say waits in its session's output until
// read, cleared or replaced by the next message written.

#include "sim/visa_library/visa_library.h"

namespace tk6v::visa::library {

ViStatus write(ViSession vi, ViConstBuf buf, ViUInt32 count, ViUInt32* retCount);
ViStatus read(ViSession vi, ViBuf buf, ViUInt32 count, ViUInt32* retCount);
ViStatus vprintf(ViSession vi, ViConstString writeFmt, ViVAList params);
ViStatus vscanf(ViSession vi, ViConstString readFmt, ViVAList params);
// A query reads its own reply, never what an earlier write left unread.
ViStatus vqueryf(ViSession vi, ViConstString writeFmt, ViConstString readFmt, ViVAList params);
ViStatus clear(ViSession vi);
// Closing a manager closes its sessions: their unread output goes with them.
ViStatus close(ViObject object);

} // namespace tk6v::visa::library
