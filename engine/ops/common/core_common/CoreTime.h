// Clocks and calendar helpers: wall-clock and CPU milliseconds, local and UTC
// broken-down time, MS-DOS date/time words, and the compact UTC time stamp
// YYYYMMDDhhmmss (1970-01-01 00:00:00 to 3000-12-31 23:59:59).
#pragma once

#include <ctime>

#include "core_common/CoreString.h"

namespace CORE {

inline constexpr CoreInt s_nMaxEpoch = 32535215999LL;

struct CoreTm {
  CoreInt32 seconds;
  CoreInt32 minutes;
  CoreInt32 hours;
  CoreInt32 monthDay;
  CoreInt32 month;  // 0-11
  CoreInt32 year;   // full year
};

CoreInt getSystemTimeMS();
CoreInt getCPUTimeMS();
CoreInt getCPUTime();
// Milliseconds since the current session was created; defined by the session
// layer together with the session's creation time.
CoreInt getRealTimeMS();
CoreInt getRealTime();
// Test hook of the session clock: while a hook is set, getRealTimeMS answers
// what the hook answers (null restores the clock).
using RealTimeMSHook = CoreInt (*)();
void setRealTimeMSTestHook(RealTimeMSHook hook);
RealTimeMSHook getRealTimeMSTestHook();

std::tm& getLocalTime(std::time_t t, std::tm& result);
std::tm& getCurrentLocalTime(std::tm& result);
std::tm& getCurrentLocalTime(std::tm& result, long long& millis);
std::tm& CoreGmtime(std::tm& result, long long time);

CoreString CoreCTime(std::time_t t);
CoreString CoreAscTime(const std::tm& t);

void convertTimetToDosTimeDate(std::time_t inTime, unsigned& msDosDate, unsigned& msDosTime);
void convertDosTimeDateToTimet(unsigned msDosDate, unsigned msDosTime, std::time_t& outTime);

CoreInt CoreMkgmtime(const CoreTm& tb);
CoreInt UTCString2CI(const wchar_t* pcTime);
CoreInt boundUTCString2CI(const wchar_t* pcTime);
CoreString CI2UTCString(long long nTime);
CoreInt timeStreamToCI(const wchar_t* pcTimeStream);

}  // namespace CORE
