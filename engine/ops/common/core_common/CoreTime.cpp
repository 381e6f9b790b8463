#include "core_common/CoreTime.h"

#include <sys/time.h>

#include <atomic>
#include <cstring>
#include <cwchar>

#include "core_common/CoreConverter.h"

namespace CORE {

namespace {
CoreInt clockMS(clockid_t id) {
  timespec ts;
  if (clock_gettime(id, &ts) != 0) return -1;
  return static_cast<CoreInt>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool isLeap(CoreInt y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

const int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
const int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
const char kTable10[] = "0000000000111111111122222222223333333333444444444455555555556666666666";
const char kTable1[] = "012345678901234567890123456789012345678901234567890123456789";
std::atomic<RealTimeMSHook> g_realTimeMSHook{nullptr};

CoreInt field(const wchar_t* p, int from, int n) {
  CoreInt v = 0;
  for (int i = from; i < from + n; ++i) {
    if (p[i] < L'0' || p[i] > L'9') return -1;
    v = v * 10 + (p[i] - L'0');
  }
  return v;
}
}  // namespace

CoreInt getSystemTimeMS() { return clockMS(CLOCK_REALTIME); }
CoreInt getCPUTimeMS() { return clockMS(CLOCK_PROCESS_CPUTIME_ID); }
CoreInt getCPUTime() { return getCPUTimeMS() / 1000; }
CoreInt getRealTime() { return getRealTimeMS() / 1000; }
void setRealTimeMSTestHook(RealTimeMSHook hook) { g_realTimeMSHook.store(hook); }
RealTimeMSHook getRealTimeMSTestHook() { return g_realTimeMSHook.load(); }

std::tm& getLocalTime(std::time_t t, std::tm& result) {
  ::localtime_r(&t, &result);
  return result;
}

std::tm& getCurrentLocalTime(std::tm& result) { return getLocalTime(std::time(nullptr), result); }

std::tm& getCurrentLocalTime(std::tm& result, long long& millis) {
  timeval tv;
  gettimeofday(&tv, nullptr);
  millis = tv.tv_usec / 1000;
  return getLocalTime(tv.tv_sec, result);
}

std::tm& CoreGmtime(std::tm& result, long long time) {
  if (time < 0) {
    result.tm_sec = result.tm_min = result.tm_hour = result.tm_mday = result.tm_mon = result.tm_year = 0;
    result.tm_wday = result.tm_yday = result.tm_isdst = 0;
    return result;
  }
  const std::time_t t = static_cast<std::time_t>(time);
  ::gmtime_r(&t, &result);
  return result;
}

CoreString CoreCTime(std::time_t t) {
  char buf[64];
  if (!::ctime_r(&t, buf)) return CoreString();
  return coreCharWiden(buf);
}

CoreString CoreAscTime(const std::tm& t) {
  char buf[64];
  if (!::asctime_r(&t, buf)) return CoreString();
  return coreCharWiden(buf);
}

void convertTimetToDosTimeDate(std::time_t inTime, unsigned& msDosDate, unsigned& msDosTime) {
  std::tm tmv;
  getLocalTime(inTime, tmv);
  msDosDate = static_cast<unsigned>((tmv.tm_year + 1900 - 1980) * 512 + (tmv.tm_mon + 1) * 32 + tmv.tm_mday);
  msDosTime = static_cast<unsigned>(tmv.tm_hour * 2048 + tmv.tm_min * 32 + tmv.tm_sec / 2);
}

void convertDosTimeDateToTimet(unsigned msDosDate, unsigned msDosTime, std::time_t& outTime) {
  std::tm tmv{};
  tmv.tm_year = static_cast<int>((msDosDate >> 9) + 1980 - 1900);
  tmv.tm_mon = static_cast<int>(((msDosDate >> 5) & 15)) - 1;
  tmv.tm_mday = static_cast<int>(msDosDate & 31);
  tmv.tm_hour = static_cast<int>(msDosTime >> 11);
  tmv.tm_min = static_cast<int>((msDosTime >> 5) & 63);
  tmv.tm_sec = static_cast<int>((msDosTime & 31) * 2);
  tmv.tm_wday = tmv.tm_yday = -1;
  tmv.tm_isdst = -1;
  outTime = std::mktime(&tmv);
}

CoreInt CoreMkgmtime(const CoreTm& tb) {
  if (tb.month < 0 || tb.month > 11) return -1;
  if (tb.hours == 24) {
    CoreTm next = tb;
    next.hours = 0;
    const bool lastDay = tb.monthDay == kMonthDays[tb.month];
    if (lastDay && tb.month == 1 && isLeap(tb.year)) {
      next.monthDay = 29;
    } else if (lastDay) {
      next.monthDay = 1;
      if (tb.month == 11) {
        next.month = 0;
        next.year = tb.year + 1;
      } else {
        next.month = tb.month + 1;
      }
    } else {
      next.monthDay = tb.monthDay + 1;
    }
    return CoreMkgmtime(next);
  }
  if (tb.seconds < 0 || tb.seconds > 59 || tb.minutes < 0 || tb.minutes > 59 || tb.hours < 0 || tb.hours > 23 ||
      tb.year < 1970 || tb.year > 3000 || tb.monthDay < 1 || tb.monthDay > 31)
    return -1;
  CoreInt leap;
  if (tb.year <= 2000) {
    leap = (tb.year - 1969) / 4;
  } else {
    const CoreInt y = tb.year - 2001;
    leap = y / 400 + y / 4 - y / 100 + 8;
  }
  CoreInt days = CoreInt(tb.year - 1970) * 365 + leap + kDaysBefore[tb.month] + tb.monthDay - 1;
  if (isLeap(tb.year) && tb.month >= 2) ++days;
  const CoreInt r = days * 86400 + CoreInt(tb.hours) * 3600 + CoreInt(tb.minutes) * 60 + tb.seconds;
  return r > s_nMaxEpoch ? -1 : r;
}

CoreInt UTCString2CI(const wchar_t* pcTime) {
  if (!pcTime || std::wcslen(pcTime) != 14 || std::wcscmp(pcTime, L"19700101000000") < 0 ||
      std::wcscmp(pcTime, L"30001231235959") > 0)
    return -1;
  CoreTm tb;
  tb.year = static_cast<CoreInt32>(field(pcTime, 0, 4));
  const CoreInt mon = field(pcTime, 4, 2);
  tb.month = static_cast<CoreInt32>(mon < 0 ? -2 : mon - 1);
  tb.monthDay = static_cast<CoreInt32>(field(pcTime, 6, 2));
  tb.hours = static_cast<CoreInt32>(field(pcTime, 8, 2));
  tb.minutes = static_cast<CoreInt32>(field(pcTime, 10, 2));
  tb.seconds = static_cast<CoreInt32>(field(pcTime, 12, 2));
  return CoreMkgmtime(tb);
}

CoreInt boundUTCString2CI(const wchar_t* pcTime) {
  if (!pcTime || std::wcslen(pcTime) != 14) return -1;
  if (std::wcscmp(pcTime, L"19700101000000") < 0) return 0;
  if (std::wcscmp(pcTime, L"30001231235959") <= 0) return UTCString2CI(pcTime);
  return COREINT_MAX;
}

CoreString CI2UTCString(long long nTime) {
  if (nTime < 0) return CoreString();
  if (nTime > s_nMaxEpoch) nTime = s_nMaxEpoch;
  std::tm tmv;
  CoreGmtime(tmv, nTime);
  const int year = tmv.tm_year + 1900;
  CoreChar out[15];
  out[0] = L'0' + year / 1000;
  out[1] = L'0' + year / 100 % 10;
  out[2] = L'0' + year / 10 % 10;
  out[3] = L'0' + year % 10;
  const int parts[5] = {tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_hour, tmv.tm_min, tmv.tm_sec};
  for (int i = 0; i < 5; ++i) {
    out[4 + 2 * i] = static_cast<CoreChar>(kTable10[parts[i]]);
    out[5 + 2 * i] = static_cast<CoreChar>(kTable1[parts[i]]);
  }
  out[14] = 0;
  return CoreString(out);
}

CoreInt timeStreamToCI(const wchar_t* pcTimeStream) {
  const CoreString s(pcTimeStream);
  if (s.size() < 4) return 0;
  const CoreSizeType n = s.size();
  const CoreInt secs = atoCI(s.substr(n - 2).c_str());
  const CoreInt mins = atoCI(s.substr(n - 4, 2).c_str());
  const CoreInt hours = n > 4 ? atoCI(s.substr(0, n - 4).c_str()) : 0;
  return secs + mins * 60 + hours * 3600;
}

}  // namespace CORE
