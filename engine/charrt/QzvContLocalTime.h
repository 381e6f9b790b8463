// Continuous local time: local time that never runs backwards. Around a
// backward daylight-saving switch of size D the local clock runs at half speed
// during the D seconds before and the D seconds after the switch, so the
// repeated hour passes once; forward switches jump as the C library's do.
//
// The profile parameter "zdate/DSTswitch_contloctime" picks the
// implementation: "on" (default) a table of the zone's offset intervals built
// once, "old" a search around each call with the C library, "off" the C
// library itself.
#pragma once

#include <cstdio>
#include <ctime>

#include "charrt/QzvUtfConverters.h"

namespace charrt {

// One interval of constant UTC offset.
struct CLT_ZONE_MAP {
  time_t clt_start;     // first second
  time_t clt_end;       // last second (inclusive)
  time_t clt_tzOffset;  // UTC minus local time at the start, in seconds (-3600: one hour east)
  unsigned char clt_isDst;
};

// Profile reader: parameter name -> value text or null.
using ContLoctParamReader = const QZV_UTF16* (*)(const QZV_UTF16* name);
// Trace function: called like a UTF-16 fprintf (%s takes UTF-16 texts).
using ContLoctTraceFn = int (*)(std::FILE* handle, const QZV_UTF16* format, ...);

inline constexpr int kContLoctDefault = 1;
inline constexpr int kContLoctOld = 2;
inline constexpr int kContLoctNative = 3;

void ContLoct_Init(ContLoctParamReader fptr);
struct tm* localtime_cont_r(const time_t* t, struct tm* res);
struct tm* localtime_cont(const time_t* t);
time_t mktime_cont(struct tm* tm_in);
// res holds at least 27 units.
QZV_UTF16* ctime_cont_r(const time_t* timer, QZV_UTF16* res);
QZV_UTF16* ctime_cont(const time_t* timer);
time_t ContLoctGetTimeZoneOffset(time_t tz);
int ContLoctSetParam(const QZV_UTF16* name, const QZV_UTF16* value);
int ContLoctTestParam(const QZV_UTF16* name, const QZV_UTF16* value);
const QZV_UTF16* ContLoctGetParam(const QZV_UTF16* name);
void ContLoctRegisterTrace(ContLoctTraceFn trc_ptr, std::FILE* handle);
void ContLoctSetTraceLevel(int trace);
// 1 when t lies in a doubled interval, 0 when not, -1 when the C library fails.
int IsDoubleInterval(time_t t);
void R_localtime(const time_t* t, struct tm* res);
void R_gmtime(const time_t* t, struct tm* res);

// The default implementation (a null timep: builds the table, zeroed result).
struct tm* ContLoctLocaltimeCont_R(const time_t* timep, struct tm* result);
time_t ContLoctMktime(struct tm* tm_in);
// "%02d.%02d.%4d  %02d:%02d:%02d %s" of a broken-down time (at least 64 units).
QZV_UTF16* ContLoctGetAscTime(const struct tm* t, QZV_UTF16* ascTime);
// a - b in seconds.
long long ContLoctTmDiff(const struct tm* a, const struct tm* b);

// Inspection (tests, traces): the table's entries, built on first use; the
// time up to which it is exact (later times extend it on demand).
int ContLoctTableSize();
CLT_ZONE_MAP ContLoctTableEntry(int i);
time_t ContLoctTableHorizon();
// Forgets the table and the setting, so the next conversion rebuilds from the
// current time zone (tests switch TZ).
void ContLoctReset();
// Marks the table as built and empty, as after a failed build (tests).
void ContLoctSetEmptyTable();

}  // namespace charrt
