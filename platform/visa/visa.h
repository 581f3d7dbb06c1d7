/* The VISA interface the program uses: the standard type names, widths,
 * status and attribute values, and the operations called by the driver and
 * by carrier discovery, with the types of a 64-bit Linux VISA. Every call goes
 * to the backend chosen at start (visa_backend.h): the simulated bench
 * (sim/visa) or the VISA library installed on the machine, loaded at run time. */
#ifndef TK6V_PLATFORM_VISA_H
#define TK6V_PLATFORM_VISA_H

#include <stdarg.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Signed, so a code with the top bit set is negative: 0xBFFF0015 becomes -1073807339. Failure is
   status < 0; warnings and other completions are zero or above. */
typedef int32_t ViStatus;
typedef int32_t ViInt32;
typedef uint32_t ViUInt32;
typedef uint64_t ViUInt64;
typedef int16_t ViInt16;
typedef uint16_t ViUInt16;
typedef int8_t ViInt8;
typedef uint8_t ViUInt8;
typedef uint16_t ViBoolean;
typedef char ViChar;
typedef unsigned char ViByte;
typedef double ViReal64;
typedef float ViReal32;
typedef ViChar* ViString;
typedef const ViChar* ViConstString;
typedef ViString ViRsrc;
typedef ViConstString ViConstRsrc;
typedef ViString ViKeyId;
typedef ViConstString ViConstKeyId;
/* Sessions and find lists are the same integer type, so viClose takes either, and the compiler
   does not notice when one is passed for the other. */
typedef ViUInt32 ViObject;
typedef ViObject ViSession;
typedef ViObject ViFindList;
typedef ViUInt32 ViAttr;
typedef uintptr_t ViAttrState; /* ViUInt64 on 64-bit builds, ViUInt32 on 32-bit ones */
typedef ViUInt32 ViAccessMode;
typedef void* ViAddr;
typedef va_list ViVAList;
typedef ViByte* ViBuf;
typedef const ViByte* ViConstBuf;

#define VI_NULL 0
#define VI_TRUE 1
#define VI_FALSE 0
/* viFindRsrc and viFindNext are given no buffer length, so desc must have this many characters,
   the closing zero included. */
#define VI_FIND_BUFLEN 256

/* Completion codes */
#define VI_SUCCESS ((ViStatus)0)
/* These are positive and still mean success, so a test for equality with VI_SUCCESS would take
   them for failures. */
#define VI_SUCCESS_EVENT_DIS ((ViStatus)0x3FFF0003)
#define VI_SUCCESS_QUEUE_EMPTY ((ViStatus)0x3FFF0004)
#define VI_SUCCESS_TERM_CHAR ((ViStatus)0x3FFF0005)
/* The read stopped because count bytes had arrived; the rest of the reply may still be waiting for
   another viRead. */
#define VI_SUCCESS_MAX_CNT ((ViStatus)0x3FFF0006)
#define VI_SUCCESS_NESTED_SHARED ((ViStatus)0x3FFF0099)
#define VI_SUCCESS_NESTED_EXCLUSIVE ((ViStatus)0x3FFF009A)
#define VI_WARN_NSUP_ATTR_STATE ((ViStatus)0x3FFF0084)
#define VI_WARN_UNKNOWN_STATUS ((ViStatus)0x3FFF0085)
#define VI_WARN_NULL_OBJECT ((ViStatus)0x3FFF0082)

/* Error codes */
#define VI_ERROR ((ViStatus)0x80000000)
#define VI_ERROR_SYSTEM_ERROR ((ViStatus)0xBFFF0000)
#define VI_ERROR_INV_OBJECT ((ViStatus)0xBFFF000E)
#define VI_ERROR_RSRC_LOCKED ((ViStatus)0xBFFF000F)
#define VI_ERROR_INV_EXPR ((ViStatus)0xBFFF0010)
#define VI_ERROR_RSRC_NFOUND ((ViStatus)0xBFFF0011)
#define VI_ERROR_INV_RSRC_NAME ((ViStatus)0xBFFF0012)
#define VI_ERROR_INV_ACC_MODE ((ViStatus)0xBFFF0013)
#define VI_ERROR_TMO ((ViStatus)0xBFFF0015)
#define VI_ERROR_CLOSING_FAILED ((ViStatus)0xBFFF0016)
#define VI_ERROR_NSUP_ATTR ((ViStatus)0xBFFF001D)
#define VI_ERROR_NSUP_ATTR_STATE ((ViStatus)0xBFFF001E)
#define VI_ERROR_ATTR_READONLY ((ViStatus)0xBFFF001F)
#define VI_ERROR_INV_LOCK_TYPE ((ViStatus)0xBFFF0020)
#define VI_ERROR_INV_ACCESS_KEY ((ViStatus)0xBFFF0021)
#define VI_ERROR_INV_EVENT ((ViStatus)0xBFFF0026)
#define VI_ERROR_INV_MECH ((ViStatus)0xBFFF0027)
#define VI_ERROR_BERR ((ViStatus)0xBFFF0038)
#define VI_ERROR_INV_SETUP ((ViStatus)0xBFFF003A)
#define VI_ERROR_ALLOC ((ViStatus)0xBFFF003C)
#define VI_ERROR_IO ((ViStatus)0xBFFF003E)
#define VI_ERROR_INV_FMT ((ViStatus)0xBFFF003F)
#define VI_ERROR_NSUP_FMT ((ViStatus)0xBFFF0041)
#define VI_ERROR_INV_OFFSET ((ViStatus)0xBFFF0051)
#define VI_ERROR_NLISTENERS ((ViStatus)0xBFFF005F)
#define VI_ERROR_NSUP_OPER ((ViStatus)0xBFFF0067)
#define VI_ERROR_USER_BUF ((ViStatus)0xBFFF0071)
#define VI_ERROR_RSRC_BUSY ((ViStatus)0xBFFF0072)
#define VI_ERROR_SESN_NLOCKED ((ViStatus)0xBFFF009C)

/* VXIplug&play instrument-driver codes */
#define VI_ERROR_PARAMETER1 ((ViStatus)0xBFFC0001)
/* The last digit is the position of the refused parameter, counted from 1: the third gives
   0xBFFC0003. */
#define VI_ERROR_PARAMETER2 ((ViStatus)0xBFFC0002)
#define VI_ERROR_PARAMETER3 ((ViStatus)0xBFFC0003)
#define VI_ERROR_PARAMETER4 ((ViStatus)0xBFFC0004)
#define VI_ERROR_PARAMETER5 ((ViStatus)0xBFFC0005)
#define VI_ERROR_PARAMETER6 ((ViStatus)0xBFFC0006)
#define VI_ERROR_PARAMETER7 ((ViStatus)0xBFFC0007)
#define VI_ERROR_PARAMETER8 ((ViStatus)0xBFFC0008)
#define VI_ERROR_FAIL_ID_QUERY ((ViStatus)0xBFFC0011)
#define VI_ERROR_INV_RESPONSE ((ViStatus)0xBFFC0012)
#define VI_WARN_NSUP_ID_QUERY ((ViStatus)0x3FFC0101)
#define VI_WARN_NSUP_RESET ((ViStatus)0x3FFC0102)
#define VI_WARN_NSUP_SELF_TEST ((ViStatus)0x3FFC0103)
#define VI_WARN_NSUP_ERROR_QUERY ((ViStatus)0x3FFC0104)
#define VI_WARN_NSUP_REV_QUERY ((ViStatus)0x3FFC0105)
/* Base for codes a driver defines itself: offset 1 gives 0x3FFC0901 here, a positive warning, and
   0xBFFC0801 from the error base below, which is negative. */
#define VI_INSTR_WARN_OFFSET ((ViStatus)0x3FFC0900)
#define VI_INSTR_ERROR_OFFSET ((ViStatus)0xBFFC0800)

/* Attributes */
#define VI_ATTR_RSRC_NAME ((ViAttr)0xBFFF0002)
#define VI_ATTR_RSRC_LOCK_STATE ((ViAttr)0x3FFF0004)
/* The session's user value: 4 bytes under the 32-bit id, 8 under the 64-bit
 * one, which a 32-bit library does not serve. The plain name is the one as
 * wide as a pointer. */
#define VI_ATTR_USER_DATA_32 ((ViAttr)0x3FFF0007)
#define VI_ATTR_USER_DATA_64 ((ViAttr)0x3FFF000A)
#if UINTPTR_MAX > 0xFFFFFFFFu
/* In a 64-bit build viGetAttribute writes 8 bytes for this name, so the variable behind value must
   be as wide as ViAttrState; a ViUInt32 would be overrun. */
#define VI_ATTR_USER_DATA VI_ATTR_USER_DATA_64
#else
#define VI_ATTR_USER_DATA VI_ATTR_USER_DATA_32
#endif
#define VI_ATTR_TMO_VALUE ((ViAttr)0x3FFF001A)
/* The logical addresses and the slot are read as ViInt16, signed because -1 stands for unknown. */
#define VI_ATTR_MAINFRAME_LA ((ViAttr)0x3FFF0070)
#define VI_ATTR_VXI_LA ((ViAttr)0x3FFF00D5)
#define VI_ATTR_MANF_ID ((ViAttr)0x3FFF00D9)
#define VI_ATTR_MODEL_CODE ((ViAttr)0x3FFF00DF)
#define VI_ATTR_SLOT ((ViAttr)0x3FFF00E8)
#define VI_ATTR_INTF_TYPE ((ViAttr)0x3FFF0171)
#define VI_ATTR_INTF_NUM ((ViAttr)0x3FFF0176)
#define VI_ATTR_TCPIP_ADDR ((ViAttr)0xBFFF0195)

/* Interface types */
#define VI_INTF_GPIB 1
#define VI_INTF_VXI 2
#define VI_INTF_GPIB_VXI 3
#define VI_INTF_ASRL 4
#define VI_INTF_PXI 5
#define VI_INTF_TCPIP 6
#define VI_INTF_USB 7

/* Access modes and time-outs */
#define VI_NO_LOCK ((ViAccessMode)0)
#define VI_EXCLUSIVE_LOCK ((ViAccessMode)1)
#define VI_SHARED_LOCK ((ViAccessMode)2)
/* A separate bit that can be combined with a lock mode: exclusive with the stored configuration is
   1 | 4 = 5. */
#define VI_LOAD_CONFIG ((ViAccessMode)4)
#define VI_TMO_IMMEDIATE 0L
/* All 32 bits set, so it survives the conversion to ViUInt32; other time-outs are in milliseconds. */
#define VI_TMO_INFINITE 0xFFFFFFFFUL

/* Comes first: viFindRsrc and viOpen need the session it returns, and closing that session also
   closes those opened through it. */
ViStatus viOpenDefaultRM(ViSession* rm);
/* Returns the first match in desc and the total in count. With a count of 3, two viFindNext calls
   fetch the others; the list is then released with viClose. */
ViStatus viFindRsrc(ViSession rm, ViConstString expr, ViFindList* list, ViUInt32* count, ViChar desc[]);
ViStatus viFindNext(ViFindList list, ViChar desc[]);
ViStatus viOpen(ViSession rm, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout, ViSession* vi);
ViStatus viClose(ViObject object);
/* The attribute decides how many bytes are written through value, and void* hides a wrong width
   from the compiler. */
ViStatus viGetAttribute(ViObject object, ViAttr attr, void* value);
ViStatus viSetAttribute(ViObject object, ViAttr attr, ViAttrState value);
/* Locks nest, so each successful call needs its own viUnlock. The keys matter for shared locks
   only; an exclusive one takes VI_NULL for both. */
ViStatus viLock(ViSession vi, ViAccessMode lockType, ViUInt32 timeout, ViConstKeyId requestedKey, ViChar accessKey[]);
ViStatus viUnlock(ViSession vi);
ViStatus viClear(ViSession vi);
ViStatus viWrite(ViSession vi, ViConstBuf buf, ViUInt32 count, ViUInt32* retCount);
/* Adds no closing zero: to use the reply as a string, keep one byte beyond count and set
   buf[retCount] to 0. */
ViStatus viRead(ViSession vi, ViBuf buf, ViUInt32 count, ViUInt32* retCount);
/* Arguments for writeFmt come first, then pointers for readFmt; the compiler checks neither
   against the formats. */
ViStatus viQueryf(ViSession vi, ViConstString writeFmt, ViConstString readFmt, ...);
/* params cannot be reused after the call; a caller that needs the arguments again takes a va_copy
   first. */
ViStatus viVQueryf(ViSession vi, ViConstString writeFmt, ViConstString readFmt, ViVAList params);

#ifdef __cplusplus
}
#endif

#endif
