#include "AssociationRules/Common/StopFlagJobs.h"

#include <ostream>
#include <thread>

namespace ZFN_KIB {

int StopFlagJob::run() {
  if (m_stop.load()) return finished;
  if (m_kind == watcher) {
    if (m_step()) return finished;
    std::this_thread::yield();
    return keep;
  }
  try {
    m_step();
  } catch (...) {
    m_stop.store(true);
    throw;
  }
  m_stop.store(true);
  return finished;
}

void StopFlagJob::getMethod(std::ostream& os) const { os << m_method; }

void pushStopFlagJob(KoltUtils::Parallel::Context& context, KoltUtils::Parallel::JobBase* job) {
  KOLT_PARALLEL_PUSH(context, job);
  job->release();
}

}  // namespace ZFN_KIB
