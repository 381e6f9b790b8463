// Continuous local time: the offset-interval table, the half-speed mapping
// around backward switches, its inverse, the older per-call search and the
// selection between them.
#include "charrt/QzvContLocalTime.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <string>
#include <vector>

#include "charrt/QzvNumbersU16.h"

namespace charrt {

namespace {

// The two ends of time_t mark open intervals: the first table entry starts at ContLoctLowTime and
// the last one ends at ContLoctHighTime, so the entries together cover every time_t.
constexpr time_t ContLoctLowTime = LLONG_MIN;
constexpr time_t ContLoctHighTime = LLONG_MAX;
constexpr time_t cltKScanStart1900 = -2207520000LL;  // 1900-01-18 00:00:00 UTC
constexpr time_t cltKFiveYears = 157680000;          // 5 x 365 days
// Step of the forward search for a state change; the change found is then narrowed to the second
// by bisection. A scan also stops within one step of its limit.
constexpr time_t cltKCoarseStep = 2592000;           // 30 days
// Margin kept between a requested time and the horizon: cltNeedsWork asks for an extension once a
// time comes closer than this.
constexpr time_t cltKOneYear = 366LL * 86400;
// The table is extended on demand up to this time (9999-12-31 23:59:59 UTC);
// later times keep the last interval's offset.
constexpr time_t cltKExtendCap = 253402300799LL;

const QZV_UTF16 cltKParamName[] = u"zdate/DSTswitch_contloctime";
const QZV_UTF16 cltKTraceParamName[] = u"kwelo/TRACE";

// Settings and trace.
std::atomic<ContLoctParamReader> g_cltGparam{nullptr};
// The setting last read or set, 0 while the profile has not been asked.
std::atomic<int> g_cltPpCurrent{0};
// The mode conversions actually go by, 0 until the first one. It follows g_cltPpCurrent through
// cltRefreshMode, so the two may differ for a while.
std::atomic<int> g_cltPpBuffer{0};
std::atomic<int> g_cltTrace{1};
std::atomic<ContLoctTraceFn> g_cltTrc{nullptr};
std::atomic<std::FILE*> g_cltTf{nullptr};

// The table. Built once under the lock; extended past its horizon on demand.
std::shared_mutex g_cltTableLock;
bool g_cltBuilt = false;
std::vector<CLT_ZONE_MAP> g_cltMap;
time_t g_cltHorizon = 0;  // the table is exact up to here
// ContLoctHighTime here means that the table cannot grow any further (memory ran out or a later
// scan failed).
time_t g_cltResume = 0;   // last time checked in the last interval's state
std::atomic<unsigned> g_cltNoZoneCount{0};

// Process-wide results.
struct tm g_cltTmResult;
// A usual ctime text takes 26 units with its terminator; ctime_cont_r refuses anything above 27.
QZV_UTF16 g_cltCtimeResult[27];
QZV_UTF16 g_cltParamResult[1024];

// The older implementation's kept intervals and guard.
struct cltOldState {
  time_t start = 0, end = 0;
  bool valid = false;
};
cltOldState g_cltOldLocal, g_cltOldMktime;
std::atomic<bool> g_cltOldRunning{false};
time_t g_cltOldRunningTime = 0;
struct tm g_cltOldResult;
struct tm g_cltOldZero;

bool cltTraceOn(int level) { return g_cltTrace.load() >= level && g_cltTrc.load() && g_cltTf.load(); }

// The arguments are evaluated even when tracing is off, so callers with costly ones (formatted
// times) test cltTraceOn first.
template <class... A>
void cltTrc(int level, const QZV_UTF16* fmt, A... args) {
  if (!cltTraceOn(level)) return;
  g_cltTrc.load()(g_cltTf.load(), fmt, args...);
}

// The step-by-step lines of the table build and the entry search belong to
// trace level 3 alone; the levels above it do not repeat them.
constexpr int kCltStepLevel = 3;
bool cltStepTraceOn() { return g_cltTrace.load() == kCltStepLevel && g_cltTrc.load() && g_cltTf.load(); }

template <class... A>
void cltStepTrc(const QZV_UTF16* fmt, A... args) {
  if (!cltStepTraceOn()) return;
  g_cltTrc.load()(g_cltTf.load(), fmt, args...);
}

bool cltIsLeap(long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Local minus UTC and the flag at t; false when the C library cannot convert.
struct cltZoneState {
  long gmtoff;
  int isDst;
};
bool cltReadZone(time_t t, cltZoneState& z) {
  struct tm lt;
  if (!localtime_r(&t, &lt)) return false;
  z.gmtoff = lt.tm_gmtoff;
  z.isDst = lt.tm_isdst;
  return true;
}
// The offset counts besides the flag, because a zone can change its offset without any
// daylight-saving change. A negative tm_isdst counts as standard time.
bool cltSameState(const cltZoneState& a, const cltZoneState& b) {
  return (a.isDst > 0) == (b.isDst > 0) && a.gmtoff == b.gmtoff;
}

QZV_UTF16* cltAscOf(time_t t, bool local, QZV_UTF16* buf) {
  struct tm x;
  bool ok = local ? localtime_r(&t, &x) != nullptr : gmtime_r(&t, &x) != nullptr;
  return ContLoctGetAscTime(ok ? &x : nullptr, buf);
}

// Next switch from ti: stores the last second of ti's state in *nextSwitch
// (ContLoctHighTime when none up to limit) and the last time checked in that
// state in *resume; returns the state's flag (0/1) or -1.
int ContLoctGetNextSwitch(time_t ti, time_t limit, time_t* nextSwitch, time_t* resume) {
  cltZoneState z0;
  // A time before 1970 that the C library cannot convert moves the search to 0; a failure from 0
  // onwards ends it with -1.
  if (!cltReadZone(ti, z0)) {
    if (ti >= 0) return -1;
    ti = 0;
    cltTrc(2, u"ContLoctGetNextSwitch: no time stamps before 1.1.1970 possible\n");
    if (!cltReadZone(ti, z0)) return -1;
  }
  int flag = z0.isDst > 0 ? 1 : 0;
  cltStepTrc(u"ContLoctGetNextSwitch: isDst = %d\n", flag);
  time_t p = ti;
  time_t q = 0;
  cltZoneState zq{};
  while (true) {
    // Subtracting the step from the limit keeps q at or below the limit. The state reached so far
    // goes out through resume, from where cltExtendTableLocked can go on.
    if (p > limit - cltKCoarseStep) {
      cltTrc(2, u"ContLoctGetNextSwitch: did not find next DST switch\n");
      *nextSwitch = ContLoctHighTime;
      *resume = p;
      return flag;
    }
    q = p + cltKCoarseStep;
    if (!cltReadZone(q, zq)) return -1;
    if (!cltSameState(z0, zq)) break;
    p = q;
  }
  // Invariant: p has the state of ti and q does not. Halving ends with q = p + 1, so p is the last
  // second of the old state and q the first of the new one; a 30-day step needs at most 22
  // halvings.
  while (q - p > 1) {
    time_t mid = p + (q - p) / 2;
    cltZoneState zm;
    if (!cltReadZone(mid, zm)) return -1;
    if (cltSameState(z0, zm))
      p = mid;
    else
      q = mid;
  }
  *nextSwitch = p;
  *resume = p;
  if (cltTraceOn(2)) {
    QZV_UTF16 b[64];
    cltTrc(2, u"ContLoctGetNextSwitch: next switch: %s, isDst=%d, offset=%ld, time table index %d\n",
           cltAscOf(q, false, b), flag, static_cast<long>(z0.gmtoff), static_cast<int>(g_cltMap.size()));
  }
  return flag;
}

// UTC minus local time at s, taken from the two broken-down times: one hour east of UTC, local
// reads 3600 seconds more and the result is -3600. A failed conversion counts as offset 0.
time_t cltOffsetAt(time_t s) {
  struct tm u, l;
  if (!gmtime_r(&s, &u) || !localtime_r(&s, &l)) return 0;
  return static_cast<time_t>(ContLoctTmDiff(&u, &l));
}

// Appends intervals from s (the first one starting at entryStart) until the
// scan reaches limit. False when a conversion failed (the table is emptied).
bool cltScanFrom(time_t s, time_t entryStart, time_t limit) {
  while (true) {
    time_t sw = 0, resume = 0;
    int flag = ContLoctGetNextSwitch(s, limit, &sw, &resume);
    if (flag < 0) {
      cltTrc(1, u"localtime_cont: error creating time table.\n");
      // An empty table with g_cltBuilt set makes the lookups return -1, upon which localtime falls
      // back to UTC.
      g_cltMap.clear();
      return false;
    }
    time_t off = cltOffsetAt(s);
    if (cltStepTraceOn()) {
      QZV_UTF16 a[64], b[64];
      cltStepTrc(u"UTF %s - local %s, time offset %d\n", cltAscOf(s, false, a), cltAscOf(s, true, b),
                 static_cast<int>(-off));
      if (sw != ContLoctHighTime)
        cltStepTrc(u"UTF %s - local %s, time offset %d\n", cltAscOf(sw, false, a), cltAscOf(sw, true, b),
                   static_cast<int>(-cltOffsetAt(sw)));
    }
    try {
      // Grows by half instead of the vector's own policy, 200 entries to 300 for instance. Any
      // growth moves the entries, hence the exclusive lock and no reference kept across this call.
      if (g_cltMap.size() == g_cltMap.capacity()) g_cltMap.reserve(g_cltMap.capacity() * 3 / 2);
      g_cltMap.push_back(CLT_ZONE_MAP{entryStart, sw, off, static_cast<unsigned char>(flag)});
    } catch (const std::bad_alloc&) {
      // Without memory the previous entry is stretched to the end of time, so the table still has
      // no gap, and the resume mark stops later extensions.
      if (!g_cltMap.empty()) g_cltMap.back().clt_end = ContLoctHighTime;
      g_cltResume = ContLoctHighTime;
      return true;
    }
    const CLT_ZONE_MAP& e = g_cltMap.back();
    cltTrc(2, u"time Map [%d]: %ld - %ld , offset = %d   %s\n", static_cast<int>(g_cltMap.size() - 1),
           static_cast<long>(e.clt_start), static_cast<long>(e.clt_end), static_cast<int>(e.clt_tzOffset),
           e.clt_isDst ? u"dst" : u"non dst");
    if (sw == ContLoctHighTime) {
      g_cltResume = resume;
      return true;
    }
    // The next interval begins one second after the inclusive end of this one, which keeps the
    // entries gapless and in ascending order, as the binary search needs.
    s = sw + 1;
    entryStart = s;
  }
}

// Five years past t, capped at cltKExtendCap. Comparing before adding avoids an overflow for t
// near the end of time_t.
time_t cltHorizonFor(time_t t) { return t > cltKExtendCap - cltKFiveYears ? cltKExtendCap : t + cltKFiveYears; }

void cltBuildTableLocked() {
  // Set before the scan, so a build that fails is not tried again on each conversion;
  // ContLoctReset clears it.
  g_cltBuilt = true;
  g_cltMap.clear();
  g_cltMap.reserve(200);
  // The scan starts in 1900, or in 1970 where the C library refuses earlier times. The first entry
  // is nevertheless entered from ContLoctLowTime, so earlier times take the first interval's
  // offset.
  time_t start = cltKScanStart1900;
  struct tm x;
  if (!localtime_r(&start, &x)) {
    start = 0;
    cltTrc(2, u"localtime_cont: no time stamps before 1.1.1970 possible\n");
    if (!localtime_r(&start, &x)) return;
  }
  g_cltHorizon = cltHorizonFor(std::time(nullptr));
  cltScanFrom(start, ContLoctLowTime, g_cltHorizon);
}

// Continues the last interval's scan up to a later horizon.
void cltExtendTableLocked(time_t newHorizon) {
  // The horizon only moves forward, and a table that is empty or marked as final stays as it is.
  if (g_cltMap.empty() || g_cltResume == ContLoctHighTime || newHorizon <= g_cltHorizon) return;
  CLT_ZONE_MAP& last = g_cltMap.back();
  time_t sw = 0, resume = 0;
  int flag = ContLoctGetNextSwitch(g_cltResume, newHorizon, &sw, &resume);
  g_cltHorizon = newHorizon;
  if (flag < 0) {
    // Keeps the table as it was: the last interval reaches to the end of time.
    g_cltResume = ContLoctHighTime;
    return;
  }
  // No switch up to the new horizon: the last entry already reaches to the end of time, so just
  // the resume point moves on.
  if (sw == ContLoctHighTime) {
    g_cltResume = resume;
    return;
  }
  // Closes the open last entry first. This must come before cltScanFrom, whose push_back may move
  // the entries and leave the reference dangling.
  last.clt_end = sw;
  cltScanFrom(sw + 1, sw + 1, newHorizon);
}

// True when the table has to be built, or when t is less than cltKOneYear before the horizon or
// beyond it. A table that is empty, final or already at the cap needs no work. The caller holds
// the lock, shared or exclusive.
bool cltNeedsWork(time_t t) {
  if (!g_cltBuilt) return true;
  if (g_cltMap.empty() || g_cltResume == ContLoctHighTime || g_cltHorizon >= cltKExtendCap) return false;
  return t > g_cltHorizon - cltKOneYear;
}

// The usual case passes with the shared lock. That lock cannot be upgraded, so it is released
// before the exclusive one is taken, and both conditions are tested again because another thread
// may have done the work in between. The lock is free on return; callers take it again to read.
void cltEnsureTable(time_t t) {
  {
    std::shared_lock<std::shared_mutex> l(g_cltTableLock);
    if (!cltNeedsWork(t)) return;
  }
  std::unique_lock<std::shared_mutex> l(g_cltTableLock);
  if (!g_cltBuilt) cltBuildTableLocked();
  if (cltNeedsWork(t)) cltExtendTableLocked(cltHorizonFor(t < cltKExtendCap ? t : cltKExtendCap));
}

// Index of the entry holding ti, or -1 (caller holds the lock). Halving the
// index range; a range down to one index gives that index untested, and a
// search of as many steps as entries without a hit gives -1.
int ContLoctGetTimezoneIndex(time_t ti) {
  const int count = static_cast<int>(g_cltMap.size());
  if (count == 0) return -1;
  int bottom = 0, top = count - 1;
  int middle = (top + bottom) / 2;
  int found = -1;
  for (int steps = 0;; ++steps) {
    // One index left needs no test: the entries cover all of time_t without gaps, and the halving
    // discards only entries that lie wholly before or after ti.
    if (bottom == top) {
      found = bottom;
      break;
    }
    if (steps >= count) return -1;
    cltStepTrc(u"ContLoctGetTimezoneIndex: check index %d, bottom=%d, top=%d, count=%d\n", middle, bottom, top, count);
    const CLT_ZONE_MAP& e = g_cltMap[static_cast<std::size_t>(middle)];
    if (e.clt_start > ti) {
      top = middle - 1;
    } else if (e.clt_end < ti) {
      bottom = middle + 1;
    } else {
      found = middle;
      break;
    }
    middle = (top + bottom) / 2;
  }
  const CLT_ZONE_MAP& e = g_cltMap[static_cast<std::size_t>(found)];
  cltStepTrc(u"ContLoctGetTimezoneIndex: Got Index %d: start %ld end %ld   %s\n", found, static_cast<long>(e.clt_start),
             static_cast<long>(e.clt_end), e.clt_isDst ? u"dst" : u"non dst");
  return found;
}

// Reads the profile once. ContLoctSetParam stores a nonzero mode for any value, so the reader is
// not asked again until ContLoct_Init or ContLoctReset sets the mode back to 0.
int cltGetPPContTime() {
  int cur = g_cltPpCurrent.load();
  if (cur != 0) return cur;
  ContLoctParamReader rd = g_cltGparam.load();
  const QZV_UTF16* v = rd ? rd(cltKParamName) : nullptr;
  ContLoctSetParam(cltKParamName, v);
  return g_cltPpCurrent.load();
}

// Mode for the conversion about to run. A value set by ContLoctSetParam after the first conversion
// takes effect here once cltRefreshMode has copied it.
int cltCurrentMode() {
  int m = g_cltPpBuffer.load();
  if (m == 0) {
    m = cltGetPPContTime();
    g_cltPpBuffer.store(m);
  }
  return m;
}

// Called at the end of a conversion, so a changed setting applies from the next call and not in
// the middle of this one.
void cltRefreshMode() { g_cltPpBuffer.store(cltGetPPContTime()); }

// Compares a prefix, case-sensitively: "only" counts as "on". A shorter v stops at its terminator,
// which differs from *p.
bool cltStartsWith(const QZV_UTF16* v, const char16_t* p) {
  for (; *p; ++p, ++v)
    if (*v != *p) return false;
  return true;
}

// ---- the older implementation ----

int cltSameClock(const struct tm& a, const struct tm& b) { return a.tm_hour == b.tm_hour && a.tm_min == b.tm_min; }

// Finds the doubled interval [S - s, S + s) around the backward switch S near t, where s is the
// size of the shift in seconds. Returns 1 with the interval, 0 when t is not in one, -1 when the C
// library fails.
int GetDoubleInterval(time_t t, time_t s, time_t* start, time_t* end) {
  if (s <= 0) return 0;
  struct tm lt, a, b;
  time_t tm1 = t - s, tp1 = t + s;
  if (!localtime_r(&t, &lt) || !localtime_r(&tm1, &a) || !localtime_r(&tp1, &b)) return -1;
  // Inside a doubled interval the same hour and minute show again s seconds later (before the
  // switch) or showed s seconds earlier (after it). Without either, t is outside.
  if (!cltSameClock(lt, a) && !cltSameClock(lt, b)) return 0;
  auto isStd = [](time_t x, int& r) {
    struct tm y;
    if (!localtime_r(&x, &y)) return false;
    r = y.tm_isdst > 0 ? 0 : 1;
    return true;
  };
  // First try: the switch lies on a multiple of s. With s = 3600 and t = 36900 the candidates are
  // base = 36000 and bs = 39600; a candidate is the switch when it is standard time and the second
  // before it is not.
  time_t base = t - ((t % s) + s) % s;
  int s0 = 0, s1 = 0;
  time_t S = 0;
  bool found = false;
  time_t bm1 = base - 1, bs = base + s, bsm1 = base + s - 1;
  if (!isStd(base, s0) || !isStd(bm1, s1)) return -1;
  if (s0 && !s1) {
    S = base;
    found = true;
  } else {
    if (!isStd(bs, s0) || !isStd(bsm1, s1)) return -1;
    if (s0 && !s1) {
      S = bs;
      found = true;
    }
  }
  if (!found) {
    // Second try, for a switch off the multiples of s: start in standard time after the switch (s
    // later if t is still in daylight saving) and walk back.
    time_t x = lt.tm_isdst > 0 ? t + s : t;
    int st = 0;
    for (int guard = 0; guard < 100000; ++guard) {
      if (!isStd(x, st)) return -1;
      if (!st) break;
      x -= 60;
    }
    // The minute steps ended in daylight-saving time; one minute forward is standard time again,
    // and single seconds back from there reach the last daylight-saving second.
    x += 60;
    for (int guard = 0; guard < 100; ++guard) {
      if (!isStd(x, st)) return -1;
      if (!st) break;
      x -= 1;
    }
    // x is the last daylight-saving second, so the switch is the second after it.
    S = x + 1;
  }
  *start = S - s;
  *end = *start + 2 * s;
  return 1;
}

int IsDoubleInterval_GetInterval(time_t t, time_t* start, time_t* end) {
  // Keeps the probe two hours earlier above 0.
  if (t <= 7200) return 0;
  struct tm lt, lp;
  if (!localtime_r(&t, &lt)) return -1;
  // A backward switch leads from daylight saving to standard time, so the search looks ahead from
  // the former and back from the latter. Equal flags at both ends mean no such switch within two
  // hours.
  time_t probe = lt.tm_isdst > 0 ? t + 7200 : t - 7200;
  if (!localtime_r(&probe, &lp)) return -1;
  if ((lt.tm_isdst > 0) == (lp.tm_isdst > 0)) return 0;
  time_t s = 0;
  const struct tm& early = probe < t ? lp : lt;
  const struct tm& late = probe < t ? lt : lp;
  if (lt.tm_min == lp.tm_min) {
    // Two hours pass between the probes and the clock gains h hours; the rest is the shift. From
    // 01:30 to 02:30, h = 1 and s = 3600. Adding 24 handles midnight: 23:30 to 00:30 also gives h
    // = 1.
    int h = (late.tm_hour - early.tm_hour + 24) % 24;
    s = 7200 - 3600 * h;
  } else {
    // Shift of a switch that is not a whole number of hours.
    const struct tm& dst = lt.tm_isdst > 0 ? lt : lp;
    const struct tm& stdt = lt.tm_isdst > 0 ? lp : lt;
    s = dst.tm_gmtoff - stdt.tm_gmtoff;
  }
  return GetDoubleInterval(t, s, start, end);
}

// Old-style local time. keep is the caller's kept interval, or null for the reentrant call, which
// then touches no shared interval.
struct tm* cltOldLocal(time_t t, struct tm* res, cltOldState* keep) {
  time_t start = 0, end = 0;
  int r = 0;
  if (keep && keep->valid && t >= keep->start && t < keep->end) {
    start = keep->start;
    r = 1;
  } else {
    r = IsDoubleInterval_GetInterval(t, &start, &end);
    if (r < 0) {
      errno = ERANGE;
      return nullptr;
    }
    if (keep) {
      keep->valid = r == 1;
      keep->start = start;
      keep->end = end;
    }
  }
  // Half speed over the doubled interval: its 2s seconds map onto the s seconds before the switch.
  // With s = 3600, t = start + 7199 shows start + 3599, the last daylight-saving second, and t =
  // start + 7200 is outside and shows the following second on the clock.
  time_t x = r == 1 ? start + (t - start) / 2 : t;
  struct tm* out = localtime_r(&x, res);
  if (r != 1) cltRefreshMode();
  return out;
}

time_t cltOldMktime(struct tm* tm_in) {
  // mktime normalizes its argument, so the second conversion below needs the caller's original
  // fields.
  struct tm copy = *tm_in;
  time_t w = std::mktime(tm_in);
  time_t start = 0, end = 0;
  int r = 0;
  if (g_cltOldMktime.valid && w >= g_cltOldMktime.start && w < g_cltOldMktime.end) {
    r = 1;
    start = g_cltOldMktime.start;
  } else {
    r = IsDoubleInterval_GetInterval(w, &start, &end);
    if (r < 0) {
      std::fputs("mktime_cont: got NULL from localtime(&t)\n", stderr);
      return 0;
    }
    g_cltOldMktime.valid = r == 1;
    g_cltOldMktime.start = start;
    g_cltOldMktime.end = end;
  }
  if (r != 1) return w;
  // The kept half of the interval is the daylight-saving one, so the clock reading has to be taken
  // as daylight saving; when mktime chose standard time, the flag is forced and the conversion
  // repeated.
  w = std::mktime(&copy);
  if (copy.tm_isdst != 1) {
    copy.tm_isdst = 1;
    w = std::mktime(&copy);
  }
  // Inverse of start + (t - start) / 2: a reading 600 seconds after start belongs to start + 1200.
  return 2 * w - start;
}

}  // namespace

// Works on the calendar fields alone, ignoring zone and flag. At most one of the year loops runs:
// from December 31 to January 1 of a following common year, 365 or 366 days for the old year less
// its tm_yday give 1 day.
long long ContLoctTmDiff(const struct tm* a, const struct tm* b) {
  long long days = 0;
  long ya = a->tm_year + 1900L, yb = b->tm_year + 1900L;
  for (long y = yb; y < ya; ++y) days += cltIsLeap(y) ? 366 : 365;
  for (long y = ya; y < yb; ++y) days -= cltIsLeap(y) ? 366 : 365;
  days += a->tm_yday - b->tm_yday;
  return ((days * 24 + (a->tm_hour - b->tm_hour)) * 60 + (a->tm_min - b->tm_min)) * 60 + (a->tm_sec - b->tm_sec);
}

// A null t gives the text "NULL". At most 63 units and a terminator are written, whatever the
// field values.
QZV_UTF16* ContLoctGetAscTime(const struct tm* t, QZV_UTF16* ascTime) {
  if (!ascTime) return nullptr;
  char buf[96];
  if (!t) {
    std::snprintf(buf, sizeof buf, "NULL");
  } else {
    const char* flag = t->tm_isdst > 0 ? "dst" : t->tm_isdst == 0 ? "non dst" : "dst not def";
    std::snprintf(buf, sizeof buf, "%02d.%02d.%4d  %02d:%02d:%02d %s", t->tm_mday, t->tm_mon + 1, t->tm_year + 1900,
                  t->tm_hour, t->tm_min, t->tm_sec, flag);
  }
  std::size_t i = 0;
  for (; buf[i] && i < 63; ++i) ascTime[i] = static_cast<unsigned char>(buf[i]);
  ascTime[i] = 0;
  return ascTime;
}

void R_localtime(const time_t* t, struct tm* res) { localtime_r(t, res); }
void R_gmtime(const time_t* t, struct tm* res) { gmtime_r(t, res); }

struct tm* ContLoctLocaltimeCont_R(const time_t* timep, struct tm* result) {
  // Runs before the argument checks, so a call with a null timep still builds the table.
  cltEnsureTable(timep ? *timep : 0);
  if (!result) {
    cltTrc(1, u"%s: result pointer is NULL", u"ContLoctLocaltimeCont_R");
    return nullptr;
  }
  if (!timep) {
    std::memset(result, 0, sizeof *result);
    return result;
  }
  time_t t = *timep;
  // Time 0 is returned as UTC, without offset or half-speed mapping.
  if (t == 0) return gmtime_r(&t, result);
  time_t L = 0;
  int isDst = 0;
  {
    // The lock is held as long as entries are read, since an extension by another thread may move
    // them.
    std::shared_lock<std::shared_mutex> l(g_cltTableLock);
    int idx = ContLoctGetTimezoneIndex(t);
    if (idx < 0) {
      unsigned n = g_cltNoZoneCount.fetch_add(1) + 1;
      // Reports the 1st, 41st, 81st ... such call, to keep the trace short.
      if (n % 40 == 1) cltTrc(1, u"ContLoctLocaltimeCont_R: No time zone information, switch to UTC\n");
      L = t;
    } else {
      const CLT_ZONE_MAP& e = g_cltMap[static_cast<std::size_t>(idx)];
      time_t off = e.clt_tzOffset;
      // L is local time written as if it were UTC seconds; gmtime_r below then splits it without
      // applying a zone again.
      L = t - off;
      if (e.clt_start != ContLoctLowTime && idx > 0) {
        time_t offPrev = g_cltMap[static_cast<std::size_t>(idx - 1)].clt_tzOffset;
        // After a backward switch of D = off - offPrev, the clock lags half of what remains of D.
        // With offsets -7200 then -3600 and a switch from 03:00 to 02:00, it shows 02:30 at the
        // switch and meets standard time at 03:00, 3600 seconds later. After a forward switch D is
        // negative and the condition cannot hold.
        if (t < e.clt_start + off - offPrev) L = L + (e.clt_start - offPrev - L) / 2;
      }
      if (e.clt_end != ContLoctHighTime && idx + 1 < static_cast<int>(g_cltMap.size())) {
        time_t offNext = g_cltMap[static_cast<std::size_t>(idx + 1)].clt_tzOffset;
        // The D seconds before the switch, likewise at half speed: in the same example the clock
        // shows 02:00 at 3600 seconds before the switch and arrives at 02:30. Both halves meet
        // there, so the clock neither jumps nor repeats.
        if (t > e.clt_end + off - offNext) L = L - (offNext + L - e.clt_end) / 2;
      }
      isDst = e.clt_isDst;
    }
  }
  if (!gmtime_r(&L, result)) return nullptr;
  // gmtime_r clears the flag; the entry's own flag is put in its place.
  result->tm_isdst = isDst;
  if (cltTraceOn(2)) {
    QZV_UTF16 a[64], b[64], c[64];
    cltTrc(2, u"Time: %ld, UTC %s - local continous %s - local native %s\n", static_cast<long>(t),
           cltAscOf(t, false, a), ContLoctGetAscTime(result, b), cltAscOf(t, true, c));
  }
  return result;
}

time_t ContLoctMktime(struct tm* tm_in) {
  // Kept for the trace, because mktime normalizes the caller's structure.
  struct tm input = *tm_in;
  time_t w = std::mktime(tm_in);
  cltEnsureTable(w);
  {
    std::shared_lock<std::shared_mutex> l(g_cltTableLock);
    int idx = ContLoctGetTimezoneIndex(w);
    if (idx < 0) {
      cltTrc(2, u"ContLoctMktime: No time zone information\n");
    } else {
      const CLT_ZONE_MAP& e = g_cltMap[static_cast<std::size_t>(idx)];
      time_t off = e.clt_tzOffset;
      if (e.clt_start != ContLoctLowTime && idx > 0) {
        time_t d = off - g_cltMap[static_cast<std::size_t>(idx - 1)].clt_tzOffset;
        // Inverse of the mapping after the switch S, with mktime having read the clock as standard
        // time: 02:30 gives w = S + 1800, and 2w - S - 3600 = S. A w in the first half of the
        // range comes out before S, where the slowed clock showed that time.
        if (e.clt_start <= w && w < e.clt_start + d) w = 2 * w - e.clt_start - d;
      }
      if (e.clt_end != ContLoctHighTime && idx + 1 < static_cast<int>(g_cltMap.size())) {
        const CLT_ZONE_MAP& n = g_cltMap[static_cast<std::size_t>(idx + 1)];
        time_t d = n.clt_tzOffset - off;
        // Inverse before the switch, for a reading taken as daylight saving: 02:30 gives w = S -
        // 1800, and 2w + 3600 - S = S. Either flag therefore leads to the same time. For a forward
        // switch d is negative and the range is empty.
        if (e.clt_end - d < w && w <= e.clt_end) w = 2 * w + d - n.clt_start;
      }
    }
  }
  // Outside the locked block on purpose: the reverse check takes the table lock itself, and a
  // thread must not lock a shared_mutex it already holds.
  if (cltTraceOn(2)) {
    struct tm back;
    QZV_UTF16 a[64], b[64];
    ContLoctLocaltimeCont_R(&w, &back);
    cltTrc(2, u"mktime: %ld,  input %s - reverse check %s\n", static_cast<long>(w), ContLoctGetAscTime(&input, a),
           ContLoctGetAscTime(&back, b));
  }
  cltRefreshMode();
  return w;
}

// Stores the reader before clearing the modes, so the conversion below reads the setting through
// the new reader. In the default mode that conversion also builds the table, unless it exists
// already.
void ContLoct_Init(ContLoctParamReader fptr) {
  g_cltGparam.store(fptr);
  g_cltPpCurrent.store(0);
  g_cltPpBuffer.store(0);
  time_t now = std::time(nullptr);
  localtime_cont(&now);
}

struct tm* localtime_cont_r(const time_t* t, struct tm* res) {
  int mode = cltCurrentMode();
  if (mode == kContLoctDefault) return ContLoctLocaltimeCont_R(t, res);
  // The table implementation deals with null arguments itself (a null t gives a zeroed result);
  // the other two modes return null.
  if (!t || !res) return nullptr;
  if (mode == kContLoctOld) return cltOldLocal(*t, res, nullptr);
  struct tm* r = localtime_r(t, res);
  cltRefreshMode();
  return r;
}

struct tm* localtime_cont(const time_t* t) {
  int mode = cltCurrentMode();
  if (mode == kContLoctDefault) return ContLoctLocaltimeCont_R(t, &g_cltTmResult);
  if (!t) return nullptr;
  if (mode == kContLoctOld) {
    // The first caller owns the kept interval and the shared result until the flag is cleared. A
    // call arriving meanwhile, from the trace or another thread, is reported and returns at once
    // without a conversion of its own.
    if (g_cltOldRunning.exchange(true)) {
      char msg[96];
      std::snprintf(msg, sizeof msg, "Recursive call of localtime_cont at %ld\n", static_cast<long>(*t));
      std::fputs(msg, stderr);
      return g_cltOldRunningTime != 0 ? &g_cltOldResult : &g_cltOldZero;
    }
    g_cltOldRunningTime = *t;
    struct tm* r = cltOldLocal(*t, &g_cltOldResult, &g_cltOldLocal);
    g_cltOldRunningTime = 0;
    g_cltOldRunning.store(false);
    // A failed conversion gives a zeroed structure here, whereas localtime_cont_r returns null.
    if (!r) {
      std::memset(&g_cltOldZero, 0, sizeof g_cltOldZero);
      return &g_cltOldZero;
    }
    return r;
  }
  struct tm* r = localtime_r(t, &g_cltTmResult);
  cltRefreshMode();
  return r;
}

time_t mktime_cont(struct tm* tm_in) {
  int mode = cltCurrentMode();
  if (mode == kContLoctDefault) return ContLoctMktime(tm_in);
  if (mode == kContLoctOld) return cltOldMktime(tm_in);
  time_t r = std::mktime(tm_in);
  cltRefreshMode();
  return r;
}

QZV_UTF16* ctime_cont_r(const time_t* timer, QZV_UTF16* res) {
  if (!timer || !res) return nullptr;
  struct tm x;
  if (!localtime_cont_r(timer, &x)) return nullptr;
  char buf[64];
  if (!asctime_r(&x, buf)) return nullptr;
  std::size_t n = std::strlen(buf);
  // Tested before anything is written: 26 characters and the terminator just fill the 27 units,
  // and the copy below includes the terminator.
  if (n >= 27) return nullptr;
  for (std::size_t i = 0; i <= n; ++i) res[i] = static_cast<unsigned char>(buf[i]);
  return res;
}

QZV_UTF16* ctime_cont(const time_t* timer) { return ctime_cont_r(timer, g_cltCtimeResult); }

// 0 asks for the current time. The result is UTC minus local time (-3600 one hour east), without
// half-speed mapping, and 0 when the table is empty.
time_t ContLoctGetTimeZoneOffset(time_t tz) {
  if (tz == 0) tz = std::time(nullptr);
  cltEnsureTable(tz);
  std::shared_lock<std::shared_mutex> l(g_cltTableLock);
  int idx = ContLoctGetTimezoneIndex(tz);
  return idx < 0 ? 0 : g_cltMap[static_cast<std::size_t>(idx)].clt_tzOffset;
}

// Null or a text starting with "on" selects the table. An unknown value selects it too, but
// returns 1 and leaves no trace record. The name is not looked at.
int ContLoctSetParam(const QZV_UTF16* /*name*/, const QZV_UTF16* value) {
  int mode = kContLoctDefault;
  int result = 0;
  const QZV_UTF16* text = u"contloctime: use default implementation.\n";
  if (!value || cltStartsWith(value, u"on")) {
    mode = kContLoctDefault;
  } else if (cltStartsWith(value, u"off")) {
    mode = kContLoctNative;
    text = u"contloctime: use native implementation.\n";
  } else if (cltStartsWith(value, u"old")) {
    mode = kContLoctOld;
    text = u"contloctime: use old implementation.\n";
  } else {
    result = 1;
    text = nullptr;
  }
  g_cltPpCurrent.store(mode);
  if (text && g_cltTrc.load() && g_cltTf.load()) {
    // Level needed for the record: 1 for a trace file, but 2 on stderr unless the trace parameter
    // is above 1, so that a plain run does not write it to the console.
    int need = 2;
    if (g_cltTf.load() != stderr) {
      need = 1;
    } else {
      ContLoctParamReader rd = g_cltGparam.load();
      const QZV_UTF16* tv = rd ? rd(cltKTraceParamName) : nullptr;
      const long level = tv ? strtolU16(tv, nullptr, 10) : 0;
      need = level > 1 ? 1 : 2;
    }
    cltTrc(need, text);
  }
  return result;
}

int ContLoctTestParam(const QZV_UTF16*, const QZV_UTF16*) { return 0; }

// Reports the stored setting, "on" also while it has not been read yet. The text lies in a
// process-wide buffer that the next call rewrites.
const QZV_UTF16* ContLoctGetParam(const QZV_UTF16*) {
  int cur = g_cltPpCurrent.load();
  const char16_t* v = cur == kContLoctOld ? u"old" : cur == kContLoctNative ? u"off" : u"on";
  std::size_t i = 0;
  for (; v[i]; ++i) g_cltParamResult[i] = v[i];
  g_cltParamResult[i] = 0;
  return g_cltParamResult;
}

// Tracing needs both pointers; a null for either turns it off.
void ContLoctRegisterTrace(ContLoctTraceFn trc_ptr, std::FILE* handle) {
  g_cltTrc.store(trc_ptr);
  g_cltTf.store(handle);
}

void ContLoctSetTraceLevel(int trace) { g_cltTrace.store(trace); }

int IsDoubleInterval(time_t t) {
  time_t s = 0, e = 0;
  return IsDoubleInterval_GetInterval(t, &s, &e);
}

// Passing 0 builds a missing table without normally extending an existing one.
int ContLoctTableSize() {
  cltEnsureTable(0);
  std::shared_lock<std::shared_mutex> l(g_cltTableLock);
  return static_cast<int>(g_cltMap.size());
}

// Returns a copy, valid after the lock is released. An index out of range gives a zeroed entry,
// and the table is not built here.
CLT_ZONE_MAP ContLoctTableEntry(int i) {
  std::shared_lock<std::shared_mutex> l(g_cltTableLock);
  if (i < 0 || i >= static_cast<int>(g_cltMap.size())) return CLT_ZONE_MAP{0, 0, 0, 0};
  return g_cltMap[static_cast<std::size_t>(i)];
}

time_t ContLoctTableHorizon() {
  std::shared_lock<std::shared_mutex> l(g_cltTableLock);
  return g_cltHorizon;
}

// The kept intervals of the older implementation go as well, since they belong to the former time
// zone. The reader, the trace function and the trace level stay.
void ContLoctReset() {
  std::unique_lock<std::shared_mutex> l(g_cltTableLock);
  g_cltBuilt = false;
  g_cltMap.clear();
  g_cltHorizon = 0;
  g_cltResume = 0;
  g_cltNoZoneCount.store(0);
  g_cltPpCurrent.store(0);
  g_cltPpBuffer.store(0);
  g_cltOldLocal = cltOldState{};
  g_cltOldMktime = cltOldState{};
}

void ContLoctSetEmptyTable() {
  std::unique_lock<std::shared_mutex> l(g_cltTableLock);
  // With the table marked as built, cltEnsureTable leaves it empty, and conversions take the UTC
  // path until ContLoctReset.
  g_cltBuilt = true;
  g_cltMap.clear();
  g_cltNoZoneCount.store(0);
}

}  // namespace charrt
