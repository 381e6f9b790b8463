/*
 * Runs a set of registered child optimisers as host jobs and copies the result of the best one
 * into the parent. Children are collected first with their start points and iteration limits; the
 * parallel run then makes one job node per child, and each node calls its child's own optimize.
 * The children keep their results in their public fields, which the parent compares once the jobs
 * are done.
 */
#include "Utilities/AheadOptimizer/ForecastOptimizer.h"

#include <Execution/JobExecutor.h>
#include <qtk/allocator.h>

#include "services/kibDefines.h"
#include "services/kibJobs.h"

namespace ZFN_KIB {

namespace ahead_impl {

// One child optimiser's run in a host job.
class ForecastOptimizerJobNode : public Execution::JobNode {
public:
  ForecastOptimizerJobNode(qtk::allocator& allocator, ForecastOptimizer& optimizer,
                           const ForecastOptimizer::Point& start, int iterationLimit)
      : Execution::JobNode(allocator, 0),
        m_optimizer(optimizer),
        m_start(start.begin(), start.end(), qtk::stl_allocator<double>(allocator)),
        m_iterationLimit(iterationLimit) {}
  void run(Execution::Context&, Execution::JobObject&) override {
    // optimize takes a vector with the standard allocator, a different type from Point, so the
    // start is copied once more.
    m_optimizer.optimize(std::vector<double>(m_start.begin(), m_start.end()), m_iterationLimit);
  }
  void getMethod(std::ostream& os) const override { os << "OptimizerJobNode"; }

private:
  // Not owned: the shared pointer in the parent's list of children keeps the optimiser alive while
  // the job runs.
  ForecastOptimizer& m_optimizer;
  ForecastOptimizer::Point m_start;  // a copy of the start point, in the parent's allocator
  int m_iterationLimit;
};

}  // namespace ahead_impl

// The handle keeps the sub-allocator alive after the temporary wrapper is gone. m_allocator has to
// stay declared before the best point, stop text and child list, whose initialisers dereference
// it.
ForecastOptimizer::ForecastOptimizer(std::shared_ptr<ForecastModel> model, qtk::allocator& allocator)
    : m_model(std::move(model)), m_allocator(KIBSubAllocator(allocator, "aheadOptimizerThreadAllocator").handle()) {}

// Leaves bestValue at the largest double, so a child that does not override this can be taken over
// only as the fallback.
void ForecastOptimizer::optimize(const std::vector<double>& /*start*/, int /*iterationLimit*/) {
  KIB_TRACE(TRACE_KIB_FORECASTSMOOTHING, 3)
      << "Called non-implemented virtual optimize method instead of concrete implementation.";
}

void ForecastOptimizer::addOptimizerJob(std::shared_ptr<ForecastOptimizer> child, std::vector<double> start,
                                        int iterationLimit) {
  m_children.push_back(Child{
      std::move(child), Point(start.begin(), start.end(), qtk::stl_allocator<double>(*m_allocator)), iterationLimit});
}

void ForecastOptimizer::parallelOptimize(const char* contextName) {
  // Every child runs in a job of the context, a lone one too.
  if (!m_children.empty()) {
    qtk::allocator& allocator = *m_allocator;
    // The comparison below reads the children's fields, so it relies on all jobs having ended when
    // this call returns. The list is not emptied afterwards: a second call runs the same children
    // again.
    kibRunNamedJobs(contextName, m_children.size(), [&](std::size_t j) {
      return qtk::refcounted_handle<ahead_impl::ForecastOptimizerJobNode>(
          qtk::create_refcounted<ahead_impl::ForecastOptimizerJobNode>(
              allocator, *m_children[j].optimizer, m_children[j].start, m_children[j].iterationLimit));
    });
  }
  // the lowest best value, replaced only by a strictly lower one; the first
  // child when none is below the largest double
  const ForecastOptimizer* winner = nullptr;
  double best = std::numeric_limits<double>::max();
  for (const Child& c : m_children) {
    // Best values 3.0, 1.5, 1.5 select the second child. A best value that is not a number fails
    // the comparison and is passed over.
    if (c.optimizer->bestValue < best) {
      best = c.optimizer->bestValue;
      winner = c.optimizer.get();
    }
  }
  if (winner == nullptr && !m_children.empty()) winner = m_children.front().optimizer.get();
  if (winner == nullptr)
    KIB_RAISE(ERR_KIB_AHEAD_NULLVALUES, "COL", "Error during parallel optimization. Vector of optimizers is empty");
  bestValue = winner->bestValue;
  bestPoint.assign(winner->bestPoint.begin(), winner->bestPoint.end());
  elapsedTime = winner->elapsedTime;
  // The count of the winner alone, not the sum over all children; the elapsed time is likewise the
  // winner's.
  evaluations = winner->evaluations;
  stopCondition.assign(winner->stopCondition.data(), winner->stopCondition.size());
}

}  // namespace ZFN_KIB
