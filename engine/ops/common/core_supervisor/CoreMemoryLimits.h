// Memory limits of a run and the memory watcher.
//
// activateMemoryLimitsOnRequest() reads "general"/"nProcessMemoryLimit" (KiB, the
// memory manager's process limit), "nMaxNbAllocations" and
// "nMaxMemoryInBytesToAllocate" (a SessionMemoryLimiter between the memory
// manager and the session's raw allocation callbacks).
// CoreMemUsageNotificationThread wakes every period, measures the machine's share
// of free memory (RAM and swap) and warns once each time it falls below the
// threshold in percent.
#pragma once

#include <atomic>
#include <cstddef>

#include "core_common/CoreAllocator.h"
#include "core_common/CoreCondition.h"
#include "core_common/CoreSession.h"
#include "core_common/CoreThread.h"
#include "core_common/CoreTypes.h"

namespace CORE {

void activateMemoryLimitsOnRequest();

class SessionMemoryLimiter {
public:
  // Either limit may be COREINT_UNDEFINED: no limit of that kind.
  SessionMemoryLimiter(CoreInt nbMaxAllocations, CoreInt nMaxMemoryInBytesToAllocate);
  ~SessionMemoryLimiter();
  SessionMemoryLimiter(const SessionMemoryLimiter&) = delete;
  SessionMemoryLimiter& operator=(const SessionMemoryLimiter&) = delete;
  CORE_MEMMGR_OPERATORS

  void* allocate(std::size_t size, const void* caller);
  void deallocate(void* ptr, std::size_t size, const void* caller);

  CoreInt getNbAllocations() const { return m_nbAllocations.load(); }
  CoreInt getBytesCurrentlyAllocated() const { return m_nBytesCurrentlyAllocated.load(); }
  // Whether the session's allocator currently routes through a limiter.
  static bool isInstalled(CoreSession& session);

private:
  const CoreInt m_nbMaxAllocations;
  const CoreInt m_nMaxMemoryInBytesToAllocate;
  std::atomic<CoreInt> m_nbAllocations{0};
  std::atomic<CoreInt> m_nBytesCurrentlyAllocated{0};
  SessionAllocator::AllocFunc m_actualAllocateCallback = nullptr;
  void* m_pActualAllocateCallbackUserData = nullptr;
  SessionAllocator::DeallocFunc m_actualDeallocateCallback = nullptr;
  void* m_pActualDeallocateCallbackUserData = nullptr;
  CoreSession* m_pSession;
};

class CoreMemUsageNotificationThread : public AbstractThread {
public:
  // period in milliseconds, threshold in percent of free memory.
  CoreMemUsageNotificationThread(long long period, long long threshold);
  ~CoreMemUsageNotificationThread() override;
  CORE_MEMMGR_OPERATORS

  void operator()() override;
  long long getPeriod() const { return m_period; }
  long long getThreshold() const { return m_threshold; }

private:
  long long m_period;
  long long m_threshold;
  CoreCondition m_wakeupEvent;
};

}  // namespace CORE

namespace COREHelpers {
// Replaces the query the memory watcher uses (null: getAvailableMemoryPercentage
// of CoreProcessMemory.h again);
// returns the previous one. For tests.
using FreeMemoryQuery = double (*)();
FreeMemoryQuery setFreeMemoryQuery(FreeMemoryQuery query);
// The percentage from the query in use.
double queryFreeMemoryPercentage();
}  // namespace COREHelpers
