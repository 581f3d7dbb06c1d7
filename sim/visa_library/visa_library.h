/* The standard VISA names the simulated bench's VISA library serves beyond
 * those the program calls (platform/visa/visa.h): the formatted I/O, parsing
 * resource names, status texts and the event calls, with the types of a
 * 64-bit Linux VISA. */
#ifndef TK6V_SIM_VISA_LIBRARY_H
#define TK6V_SIM_VISA_LIBRARY_H

#include "platform/visa/visa.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef ViUInt32 ViEventType;
typedef ViUInt32 ViEventFilter;
typedef ViUInt32 ViVersion;

#define VI_ATTR_RSRC_CLASS ((ViAttr)0xBFFF0001)
#define VI_ATTR_RSRC_SPEC_VERSION ((ViAttr)0x3FFF0170)

/* The revision of the VISA standard this library follows: 5.8. */
#define VI_SPEC_VERSION ((ViVersion)0x00500800UL)

#define VI_ALL_ENABLED_EVENTS ((ViEventType)0x3FFF7FFF)
#define VI_ALL_MECH ((ViUInt16)0xFFFF)

ViStatus viPrintf(ViSession vi, ViConstString writeFmt, ...);
ViStatus viVPrintf(ViSession vi, ViConstString writeFmt, ViVAList params);
ViStatus viScanf(ViSession vi, ViConstString readFmt, ...);
ViStatus viVScanf(ViSession vi, ViConstString readFmt, ViVAList params);
ViStatus viParseRsrc(ViSession rm, ViConstRsrc name, ViUInt16* intfType, ViUInt16* intfNum);
ViStatus viParseRsrcEx(ViSession rm, ViConstRsrc name, ViUInt16* intfType, ViUInt16* intfNum, ViChar rsrcClass[],
                       ViChar expandedUnaliasedName[], ViChar aliasIfExists[]);
ViStatus viStatusDesc(ViObject object, ViStatus status, ViChar desc[]);
ViStatus viEnableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism, ViEventFilter context);
ViStatus viDisableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism);
ViStatus viDiscardEvents(ViSession vi, ViEventType eventType, ViUInt16 mechanism);

#ifdef __cplusplus
}
#endif

#endif
