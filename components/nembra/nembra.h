#pragma once

/* C interface of libnembra.so. The program loads the library with dlopen and looks the functions up
   by name; this header documents them and is used by the library's own tests.
   Every function returns 1 on success and 0 when it failed or was handed a null pointer. */

#include <stdint.h>

#if defined(__GNUC__)
#define NEMBRA_API __attribute__((visibility("default")))
#else
#define NEMBRA_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* code 3: *a = maximum clock in MHz; code 4: *b = minimum clock in MHz. Other codes answer 0. */
NEMBRA_API int32_t LongRun_GetStatus(int32_t code, int32_t* a, int32_t* b, int32_t* c, int32_t* d);

/* 1 high power, 2 economy, 3 fixed maximum, 4 fixed minimum, 5 a user range is active. */
NEMBRA_API int32_t LongRun_GetMode(int16_t* mode);

/* Clock in MHz, core voltage in millivolts (0 where unknown), performance level in percent. */
NEMBRA_API int32_t LongRun_GetCurrentStatus(int32_t* clock, int32_t* voltage, int32_t* load);

/* The active range as positions in percent of the span from minimum (0) to maximum clock (100). */
NEMBRA_API int32_t LongRun_GetSetting(int32_t* low, int32_t* high);

/* Sets a user range, positions in percent as above; a low end above the high end is applied the right
   way round. */
NEMBRA_API int32_t LongRun_ChangeSetting(int32_t low, int32_t high);

/* Switches to preset 1 to 4. */
NEMBRA_API int32_t LongRun_ChangeMode(int32_t mode);

/* A number kept for the keyboard-hook side; initially 0. */
NEMBRA_API int32_t GetHotkeyMode(int32_t* mode);
NEMBRA_API int32_t SetHotkeyMode(int32_t mode);

/* "cpufreq" or "LongRun model": which backend answers the calls above. */
NEMBRA_API const char* Nembra_BackendName(void);

/* Why the last LongRun_ChangeMode or LongRun_ChangeSetting answered 0: 0 it did not, 1 not permitted
   (the system refused this user and the privileged helper was missing, refused or out of time),
   2 the processor's driver offers no such setting, 3 the kernel refused a value, 4 refused and pkexec
   is not installed, 5 refused and the helper is not installed, 6 the change went to the privileged
   helper, which runs in the background (it may ask for a password): its answer comes through
   Nembra_HelperAnswer. A newer change replaces one still waiting for the helper. */
NEMBRA_API int32_t Nembra_LastRefusal(void);

/* The answer of a change handed to the privileged helper: 0 nothing waits and nothing is left to
   tell, 1 a change has its answer (*refusal 0 applied, or 1 to 5 as above), 2 the helper is still at
   work. Answers 0 for a null pointer. */
NEMBRA_API int32_t Nembra_HelperAnswer(int32_t* refusal);

/* Policy index (from 0, in the order of their numbers): the range the last change made in this run
   asked for and the range the kernel holds, in MHz; 0 for what is unknown or was not asked. Answers 0
   past the last policy. */
NEMBRA_API int32_t Nembra_PolicyLimits(int32_t index, int32_t* askedMin, int32_t* askedMax, int32_t* heldMin,
                                       int32_t* heldMax);

/* A word of policy index into buffer (at most size - 1 bytes and a NUL): which 0 its name ("policy3"),
   1 the governor asked for, 2 the governor held, 3 the energy preference asked for, 4 the one held;
   5 turbo asked for, 6 turbo held ("on", "off", "off (firmware)" where the firmware holds it; index
   ignored). Empty where unknown. */
NEMBRA_API int32_t Nembra_PolicyText(int32_t index, int32_t which, char* buffer, int32_t size);

/* 1 and a line naming it ("policy0: max 4700 -> 3900 MHz") when a limit the kernel holds changed since
   the last look without a change made here; 0 otherwise. One pread per value of each watched policy. */
NEMBRA_API int32_t Nembra_ForeignChange(char* buffer, int32_t size);

#ifdef __cplusplus
}
#endif
