#pragma once
// The VISA operations a backend provides, each as X(name, parameters,
// arguments): one list for the dispatch table, the forwarding functions and
// the run-time lookup in an installed library. viQueryf is not among them: it
// takes a variable argument list and is served by viVQueryf.

#include "visa.h"

#define TK6V_VISA_FUNCTIONS(X)                                                                                         \
    X(viOpenDefaultRM, (ViSession * rm), (rm))                                                                         \
    X(viFindRsrc, (ViSession rm, ViConstString expr, ViFindList * list, ViUInt32 * count, ViChar desc[]),              \
      (rm, expr, list, count, desc))                                                                                   \
    X(viFindNext, (ViFindList list, ViChar desc[]), (list, desc))                                                      \
    X(viOpen, (ViSession rm, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout, ViSession * vi),                   \
      (rm, name, mode, timeout, vi))                                                                                   \
    X(viClose, (ViObject object), (object))                                                                            \
    X(viGetAttribute, (ViObject object, ViAttr attr, void* value), (object, attr, value))                              \
    X(viSetAttribute, (ViObject object, ViAttr attr, ViAttrState value), (object, attr, value))                        \
    X(viLock, (ViSession vi, ViAccessMode lockType, ViUInt32 timeout, ViConstKeyId requestedKey, ViChar accessKey[]),  \
      (vi, lockType, timeout, requestedKey, accessKey))                                                                \
    X(viUnlock, (ViSession vi), (vi))                                                                                  \
    X(viClear, (ViSession vi), (vi))                                                                                   \
    X(viWrite, (ViSession vi, ViConstBuf buf, ViUInt32 count, ViUInt32 * retCount), (vi, buf, count, retCount))        \
    X(viRead, (ViSession vi, ViBuf buf, ViUInt32 count, ViUInt32 * retCount), (vi, buf, count, retCount))              \
    X(viVQueryf, (ViSession vi, ViConstString writeFmt, ViConstString readFmt, ViVAList params),                       \
      (vi, writeFmt, readFmt, params))
