/* Time, waiting, the current directory and the mean with standard deviation:
 * the small utilities the program takes from its run time. Timer and Delay
 * read the one clock (platform/clock), so on the manual clock of the tests a
 * delay costs nothing. */
#ifndef TK6V_PLATFORM_UI_UTILITY_H
#define TK6V_PLATFORM_UI_UTILITY_H

#ifdef __cplusplus
extern "C" {
#endif

/* Seconds on the one clock since its origin. */
double Timer(void);

/* Waits seconds. The windows stay painted, but no operator input is
 * delivered meanwhile, so no callback runs inside the caller; the input
 * waits for the next ProcessSystemEvents. On the manual clock the time
 * passes at once. Returns 0, or UIEBadArgument (-15) for a negative or
 * non-finite time, without waiting. */
int Delay(double seconds);

/* Calls function(data) once seconds have passed on the one clock, from the
 * event processing of ProcessSystemEvents (a waiting one wakes for it). Returns
 * 0, UIENotInitialized (-1) before InitPanelRunTime, or UIEBadArgument (-15) for
 * a null function or a negative or non-finite time. ClosePanelRunTime drops the
 * calls not yet made. */
typedef void (*DelayedCallback)(void* data);
int PostDelayedCall(DelayedCallback function, void* data, double seconds);

/* The current directory in Windows-1251, into a buffer of MAX_PATHNAME_LEN
 * bytes. Returns 0, or UIEBadText (-14) when the path does not fit or has a
 * character outside Windows-1251 (the buffer then holds an empty text). */
int GetDir(char* directory);

/* Mean and standard deviation of n values (the deviation divides by n).
 * Returns 0, or UIEBadArgument (-15) for n < 1 or a null pointer. */
int StdDev(const double* values, int n, double* mean, double* standardDeviation);

#ifdef __cplusplus
}
#endif

#endif
