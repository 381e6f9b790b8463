// Execution::JobExecutor, JobContext and job nodes on the worker pool.
#include "Execution/JobExecutor.h"

#include <exception>
#include <memory>
#include <sstream>

#include "../diag/JobAndAllocatorLog.h"
#include "JobPool.h"

namespace Execution {

JobNode::JobNode(qtk::allocator& allocator, int) : qtk::allocated_refcounted(allocator) {}
JobNode::~JobNode() = default;
void JobNode::getMethod(std::ostream& os) const { os << getName(); }
void JobNode::getDetails(std::ostream&) const {}
const char* JobNode::getName() const { return "JobNode"; }
void JobNode::onError(Context&, JobObject&) {}
void JobNode::toStream(std::ostream& os) const { getMethod(os); }
int JobNode::getPreferredNumaNode() const { return -1; }
int JobNode::getPreferredAffinityType() const { return 0; }
uint64_t JobNode::getNextExecutionTime() const { return 0; }
bool JobNode::restrictLLCache() const { return false; }

JobObject::JobObject(JobNode* node) : m_node(node) {
  if (m_node) m_node->addReference();
}
JobObject::~JobObject() {
  if (m_node) m_node->release();
}

JobObjectForHandle::JobObjectForHandle(JobNode* node) : JobObject(node) {}
JobObjectForHandle::~JobObjectForHandle() = default;
void JobObjectForHandle::release() {
  if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

namespace {

// One added job of a JobContext: runs its node once.
class NodeTask : public zfnhost::detail::Task {
public:
  explicit NodeTask(JobObjectForHandle* job) : m_job(job) { m_job->addReference(); }
  ~NodeTask() override { m_job->release(); }
  bool execute(Context& context) override {
    JobNode& node = m_job->getNode();
    try {
      node.run(context, *m_job);
    } catch (...) {
      try {
        node.onError(context, *m_job);
      } catch (...) {
      }
      throw;
    }
    return false;
  }

private:
  JobObjectForHandle* m_job;
};

}  // namespace

struct JobBatch : zfnhost::detail::Batch {
  using zfnhost::detail::Batch::Batch;
};

JobContext::JobContext(const char* name) : m_batch(new JobBatch(name ? name : "")) {}
JobContext::~JobContext() { delete m_batch; }

void JobContext::addJob(JobObjectForHandle* job, int) {
  if (job == nullptr) return;
  if (zfnhost::detail::g_jobLogOn.load(std::memory_order_relaxed)) {
    std::ostringstream method, details;
    job->getNode().getMethod(method);
    job->getNode().getDetails(details);
    zfnhost::detail::recordJob(getName(), method.str(), details.str());
  }
  m_batch->add(std::make_unique<NodeTask>(job));
}

void JobContext::startExecution(JobExecutionProperties, JobPriority) { m_batch->start(); }

void JobContext::waitFinalize() {
  m_batch->wait();
  if (std::exception_ptr e = m_batch->takeError()) std::rethrow_exception(e);
}

void JobContext::release() { delete this; }

const char* JobContext::getName() const { return m_batch->name().c_str(); }

JobExecutor& JobExecutor::getInstance() {
  static JobExecutor executor;
  return executor;
}

unsigned JobExecutor::concurrencyHint(int) const { return zfnhost::detail::coreHint(); }

JobContext* JobExecutor::createContext(const char* name) { return new JobContext(name); }

JobObjectForHandle* JobExecutor::createJob(JobNode* node, int) { return new JobObjectForHandle(node); }

}  // namespace Execution
