#include "AssociationRules/Common/StopFlagJobs.h"

#include <chrono>
#include <ostream>
#include <thread>

namespace ZFN_KIB {

int StopFlagJob::run() {
  if (m_stop.load()) return finished;
  if (m_kind == watcher) {
    // The first run looks once and goes back to the queue behind the work
    // job: a context waited for by a busy worker of its own (a per-group
    // call runs one on every worker) ran the watcher's whole first run
    // before the work could start, 5 ms of every group's call.
    if (!m_looked) {
      m_looked = true;
      return m_step() ? finished : keep;
    }
    // Looks 50 microseconds apart for up to 5 milliseconds, then the job
    // goes back to the queue: a worker that runs the watcher is never kept
    // from the work job for long, and the watcher costs next to no CPU.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(5);
    do {
      if (m_stop.load() || m_step()) return finished;
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    } while (std::chrono::steady_clock::now() < until);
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

void StopFlagJob::destroy() {
  if (!m_placed) {
    delete this;
    return;
  }
  this->~StopFlagJob();
  qtk::allocator::owner_of(this)->deallocate(this);
}

void pushStopFlagJob(KoltUtils::Parallel::Context& context, KoltUtils::Parallel::JobBase* job) {
  KOLT_PARALLEL_PUSH(context, job);
  job->release();
}

}  // namespace ZFN_KIB
