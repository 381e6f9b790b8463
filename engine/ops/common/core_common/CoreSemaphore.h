// Counting semaphore built from a CoreMutex and a CoreCondition.
#pragma once

#include "core_common/CoreCondition.h"
#include "core_common/CoreMutex.h"

namespace CORE {

class CoreSemaphore {
public:
  explicit CoreSemaphore(unsigned long long nInitialCount);
  CoreSemaphore(const CoreSemaphore&) = delete;
  CoreSemaphore& operator=(const CoreSemaphore&) = delete;

  void release();
  void wait();

private:
  CoreMutex m_mutex;
  CoreCondition m_condition;
  unsigned long long m_nCount;
};

}  // namespace CORE
