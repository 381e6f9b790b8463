/*
 * Applies the configured memory limits to a session and watches the machine's free memory. The
 * activation function passes the process limit to the memory manager and puts a
 * SessionMemoryLimiter in front of the session's allocation callbacks. The limiter counts
 * requests, refuses those over a limit and forwards the rest to the callbacks it replaced. It must
 * be destroyed while its session's allocator still exists, because its destructor puts those
 * callbacks back. Separately, the watcher thread polls the free memory query and warns through the
 * log and the GUI interface when the value drops below its threshold.
 */
#include "core_supervisor/CoreMemoryLimits.h"

#include <sys/sysinfo.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>

#include "core_common/CoreAssert.h"
#include "core_common/CoreConverter.h"
#include "core_common/CoreMemoryManager.h"
#include "core_common/CoreProcessMemory.h"
#include "core_common/CoreSessionStaticObjectDeleter.h"
#include "core_supervisor/CoreGuiMsgParams.h"
#include "core_supervisor/CoreMsgMgr.h"
#include "core_supervisor/CoreSuperVisor.h"

namespace COREHelpers {

namespace {
// Atomic because the watcher thread loads it while another thread may exchange it. It never holds
// null, so the call in queryFreeMemoryPercentage needs no check.
std::atomic<FreeMemoryQuery> g_freeMemoryQuery{&getAvailableMemoryPercentage};
}

FreeMemoryQuery setFreeMemoryQuery(FreeMemoryQuery query) {
  return g_freeMemoryQuery.exchange(query ? query : &getAvailableMemoryPercentage);
}

double queryFreeMemoryPercentage() { return g_freeMemoryQuery.load()(); }

}  // namespace COREHelpers

namespace CORE {

namespace {
const wchar_t* const kLimitSrc = L"core_helpers/core_memlimits";

// Plain function with the allocator's callback signature; userData must be the limiter that was
// registered together with it. Its address also serves isInstalled as the mark of an installed
// limiter.
void* allocateViaSessionMemoryLimiter(std::size_t size, const void* caller, void* userData) {
  return static_cast<SessionMemoryLimiter*>(userData)->allocate(size, caller);
}

void deallocateViaSessionMemoryLimiter(void* ptr, std::size_t size, const void* caller, void* userData) {
  static_cast<SessionMemoryLimiter*>(userData)->deallocate(ptr, size, caller);
}

// Returns an empty string when the conversion fails, so a warning is still sent then, but without
// its number.
std::wstring percentText(double p) {
  CoreChar buf[512];
  if (!CDtoaNoZeros(p, buf, 512, 4)) return std::wstring();
  return std::wstring(buf);
}
}  // namespace

// ---------------------------------------------------------------- limits

void activateMemoryLimitsOnRequest() {
  CoreSuperVisor& sv = CoreSession::getSession().getSessionSingleton<CoreSuperVisor>();
  // COREINT_UNDEFINED as the default tells an absent option from a configured zero. Absent leaves
  // the current limit alone, while zero is applied as a limit.
  const CoreInt processLimit =
      sv.getProfileValue(L"general", L"nProcessMemoryLimit", COREINT_UNDEFINED, COREINT_MIN, COREINT_MAX);
  const CoreInt maxAllocations =
      sv.getProfileValue(L"general", L"nMaxNbAllocations", COREINT_UNDEFINED, COREINT_MIN, COREINT_MAX);
  const CoreInt maxBytes =
      sv.getProfileValue(L"general", L"nMaxMemoryInBytesToAllocate", COREINT_UNDEFINED, COREINT_MIN, COREINT_MAX);
  if (processLimit != COREINT_UNDEFINED) {
    // A negative size means no room at all; a size too large for bytes means no limit.
    CoreUInt64 bytes = 0;
    // The option is in KiB, so the shift by 10 multiplies by 1024: 2048 becomes 2097152 bytes.
    // Comparing with COREINT_MAX >> 10 first keeps the shifted value within CoreInt's range.
    if (processLimit > 0)
      bytes = processLimit > (COREINT_MAX >> 10) ? COREUINT64_UNDEFINED : static_cast<CoreUInt64>(processLimit) << 10;
    CoreMemoryManager::get().setProcessMemoryLimitInBytes(bytes);
  }
  if (maxAllocations == COREINT_UNDEFINED && maxBytes == COREINT_UNDEFINED) return;
  CoreSession& session = CoreSession::getSession();
  // One limiter per session: a second request keeps the limiter already in place,
  // so the callbacks are always put back in the reverse order of installation.
  if (SessionMemoryLimiter::isInstalled(session)) return;
  auto* limiter = new SessionMemoryLimiter(maxAllocations, maxBytes);
  CoreSessionStaticObjectDeleter::registerSessionSpecificStaticObject(*limiter);
}

SessionMemoryLimiter::SessionMemoryLimiter(CoreInt nbMaxAllocations, CoreInt nMaxMemoryInBytesToAllocate)
    : m_nbMaxAllocations(nbMaxAllocations),
      m_nMaxMemoryInBytesToAllocate(nMaxMemoryInBytesToAllocate),
      m_pSession(&CoreSession::getSession()) {
  SessionAllocator& a = m_pSession->getSessionSingleton<SessionAllocator>();
  // The current callbacks must be read before line-up with the new ones: the limiter forwards to
  // them and its destructor restores them.
  a.getAllocDeallocCallbacks(m_actualAllocateCallback, m_pActualAllocateCallbackUserData, m_actualDeallocateCallback,
                             m_pActualDeallocateCallbackUserData);
  if (!m_actualAllocateCallback || !m_actualDeallocateCallback)
    _corerelassert(L"m_actualAllocateCallback && m_actualDeallocateCallback", kLimitSrc, 60, true);
  // Should execution continue after the assertion, malloc and free stand in for a missing
  // callback, so forwarding never calls a null pointer.
  if (!m_actualAllocateCallback) m_actualAllocateCallback = &SessionAllocator::allocateWithMalloc;
  if (!m_actualDeallocateCallback) m_actualDeallocateCallback = &SessionAllocator::deallocateWithFree;
  // The allocator now holds this object's address as user data, so the limiter must stay at that
  // address until its destructor has run.
  a.setAllocDeallocCallbacks(&allocateViaSessionMemoryLimiter, this, &deallocateViaSessionMemoryLimiter, this);
}

SessionMemoryLimiter::~SessionMemoryLimiter() {
  // The callbacks go back to the session the limiter was installed in.
  m_pSession->getSessionSingleton<SessionAllocator>().setAllocDeallocCallbacks(
      m_actualAllocateCallback, m_pActualAllocateCallbackUserData, m_actualDeallocateCallback,
      m_pActualDeallocateCallbackUserData);
}

// Looks at the allocation callback alone, which is enough because the constructor sets both
// callbacks in one call.
bool SessionMemoryLimiter::isInstalled(CoreSession& session) {
  SessionAllocator::AllocFunc af;
  SessionAllocator::DeallocFunc df;
  void* au;
  void* du;
  session.getSessionSingleton<SessionAllocator>().getAllocDeallocCallbacks(af, au, df, du);
  return af == &allocateViaSessionMemoryLimiter;
}

// Counts first and decides afterwards, so concurrent callers each judge their own total. A limit
// is inclusive: with nbMaxAllocations 2 the second request passes and the third, n = 3, gets
// nullptr. The request count is never lowered by deallocate, so it limits requests over the
// session's life, not live blocks.
void* SessionMemoryLimiter::allocate(std::size_t size, const void* caller) {
  const CoreInt n = m_nbAllocations.fetch_add(1) + 1;
  const CoreInt bytes = m_nBytesCurrentlyAllocated.fetch_add(static_cast<CoreInt>(size)) + static_cast<CoreInt>(size);
  const bool refused = (m_nbMaxAllocations != COREINT_UNDEFINED && m_nbMaxAllocations < n) ||
                       (m_nMaxMemoryInBytesToAllocate != COREINT_UNDEFINED && m_nMaxMemoryInBytesToAllocate < bytes);
  // A refused request stays counted in both counters: the byte counter is
  // bytes requested minus bytes released.
  if (refused) return nullptr;
  return m_actualAllocateCallback(size, caller, m_pActualAllocateCallbackUserData);
}

// The size must be the one given to allocate, or the byte counter drifts and later requests are
// judged against a wrong total.
void SessionMemoryLimiter::deallocate(void* ptr, std::size_t size, const void* caller) {
  m_nBytesCurrentlyAllocated.fetch_sub(static_cast<CoreInt>(size));
  m_actualDeallocateCallback(ptr, size, caller, m_pActualDeallocateCallbackUserData);
}

// ---------------------------------------------------------------- watcher

CoreMemUsageNotificationThread::CoreMemUsageNotificationThread(long long period, long long threshold)
    : AbstractThread("MemUsageNotificationThread", CoreSession::getSession()),
      m_period(period),
      m_threshold(threshold),
      m_wakeupEvent(false, L"WakeupEvent") {
  CoreMessageManager& m = getMsgMgr();
  m.initMessage(m, MSGMGR_INFO_LEVEL, __LINE__, kLimitSrc) << L"Starting memory notification thread with threshold = "
                                                           << static_cast<CoreInt>(m_threshold) << L"%" << MsgEndline;
}

// Stops the loop and signals the event so that a sleeping watcher need not finish its period. The
// first wait is bounded by two periods, for example 1000 ms for a period of 500; it is left out
// when that value does not fit an int.
CoreMemUsageNotificationThread::~CoreMemUsageNotificationThread() {
  stop();
  m_wakeupEvent.signal();
  if (isStarted()) {
    const long long limit = m_period > 0 ? 2 * m_period : 0;
    if (limit > 0 && limit < 0x7FFFFFFF) wait(static_cast<int>(limit));
    // The body reads this object's members: it must have ended before they go.
    if (!isFinished()) wait(0);
  }
}

// The notified flag gives one warning per drop. With a threshold of 10, the readings 12, 8, 7, 10,
// 9 warn at 8 and at 9: the 7 is still the same drop, and 10 counts as recovered because the test
// is p >= t.
void CoreMemUsageNotificationThread::operator()() {
  bool notified = false;
  const double t = static_cast<double>(m_threshold);
  while (!isStopped()) {
    const double p = COREHelpers::queryFreeMemoryPercentage();
    CoreMessageManager& m = getMsgMgr();
    if (!notified && p < t) {
      const std::wstring number = percentText(p);
      const std::wstring text = L"Only " + number + L"% free memory available.";
      m.initMessage(m, MSGMGR_WARN_LEVEL, __LINE__, kLimitSrc) << text << MsgEndline;
      CoreGuiMsgParams params;
      params << number;
      m.sendGuiMsg(m, L"", CoreGuiMsg(777, text.c_str()), GUIMSG_WARN_LEVEL, params);
      notified = true;
    } else if (notified && p >= t) {
      m.initMessage(m, MSGMGR_DEBUG2_LEVEL, __LINE__, kLimitSrc)
          << L"Only " << percentText(p) << L"% free memory available" << MsgEndline;
      notified = false;
    }
    // A stop requested during the measurement or the logging ends the loop here instead of after
    // one more sleep.
    if (isStopped()) break;
    // A period below one millisecond would make the watcher spin.
    const long long period = m_period < 1 ? 1 : (m_period > 0x7FFFFFFF ? 0x7FFFFFFF : m_period);
    m_wakeupEvent.wait(static_cast<int>(period));
  }
}

}  // namespace CORE
