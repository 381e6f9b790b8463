// Running a set of job nodes in one named job context of the host's executor.
#pragma once

#include <cstddef>

#include <Execution/JobExecutor.h>

namespace ZFN_KIB {

// Runs `jobs` job nodes in one job context called `contextName` and waits for
// all of them. `make(j)` returns the j-th node as a counted handle; the context
// is released on every exit, and an exception of a job is raised by the wait.
template <class MakeNode>
void kibRunNamedJobs(const char* contextName, std::size_t jobs, MakeNode&& make) {
  Execution::JobExecutor& executor = Execution::JobExecutor::getInstance();
  Execution::JobContext* context = executor.createContext(contextName);
  try {
    for (std::size_t j = 0; j < jobs; ++j) {
      auto node = make(j);
      Execution::JobObjectForHandle* job = executor.createJob(node.get(), 0);
      context->addJob(job, 0);
      job->release();
    }
    context->startExecution(4, 3);
    context->waitFinalize();
  } catch (...) {
    context->release();
    throw;
  }
  context->release();
}

}  // namespace ZFN_KIB
