// KoltUtils::Parallel contexts and jobs on the worker pool.
#include "KoltUtils/Parallel.h"

#include <exception>
#include <memory>
#include <sstream>

#include "../diag/JobAndAllocatorLog.h"
#include "JobPool.h"

namespace KoltUtils {
namespace Parallel {

JobBase::JobBase() = default;
JobBase::~JobBase() = default;
int JobBase::firstRun() { return runEx(); }
int JobBase::runEx() { return run(); }
int JobBase::getPriority() const { return 3; }
bool JobBase::isTransactional() const { return true; }
int JobBase::getPreferredNumaNode() const { return -1; }
int JobBase::getPreferredAffinityType() const { return 0; }
uint64_t JobBase::getNextExecutionTime() const { return 0; }
void JobBase::getDetails(std::ostream&) const {}
void JobBase::getMethod(std::ostream& os) const { os << m_function; }
void JobBase::release() {
  if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy();
}
void JobBase::destroy() { delete this; }

struct ParallelAccess {
  static bool& started(JobBase& j) { return j.m_started; }
  static void setPosition(JobBase& j, const char* file, int line, const char* function) {
    j.m_file = file ? file : "";
    j.m_line = line;
    j.m_function = function ? function : "";
  }
};

namespace {

// One pushed job: first run through firstRun, later ones through runEx,
// again while it answers keep.
class JobTask : public zfnhost::detail::Task {
public:
  explicit JobTask(JobBase* job) : m_job(job) { m_job->addReference(); }
  ~JobTask() override { m_job->release(); }
  bool execute(Execution::Context&) override {
    bool& started = ParallelAccess::started(*m_job);
    int result;
    if (!started) {
      started = true;
      result = m_job->firstRun();
    } else {
      result = m_job->runEx();
    }
    return result == JobBase::keep;
  }

private:
  JobBase* m_job;
};

}  // namespace

struct ParallelBatch : zfnhost::detail::Batch {
  using zfnhost::detail::Batch::Batch;
};

Context::Context(Execution::JobPriority) : m_batch(new ParallelBatch("KoltUtils::Parallel")) {}
Context::~Context() { delete m_batch; }

void Context::__pushJob(JobBase* job, const char* file, int line, const char* function) {
  if (job == nullptr) return;
  ParallelAccess::setPosition(*job, file, line, function);
  if (zfnhost::detail::g_jobLogOn.load(std::memory_order_relaxed)) {
    std::ostringstream method, details;
    job->getMethod(method);
    job->getDetails(details);
    zfnhost::detail::recordJob(m_batch->name().c_str(), method.str(), details.str());
  }
  m_batch->add(std::make_unique<JobTask>(job));
}

void Context::run(Execution::JobExecutionProperties) {
  m_batch->start();
  m_batch->wait();
  m_batch->takeError();
}

void Context::runThrows(Execution::JobExecutionProperties) {
  m_batch->start();
  m_batch->wait();
  if (std::exception_ptr e = m_batch->takeError()) std::rethrow_exception(e);
}

size_t Context::jobCount() const { return m_batch->taskCount(); }

unsigned NumCoresHint::get(NumCoresHintKind) { return zfnhost::detail::coreHint(); }

}  // namespace Parallel
}  // namespace KoltUtils
