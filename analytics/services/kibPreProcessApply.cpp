// applyFun2Data: strided in-place apply in host jobs.
#include <ostream>
#include <vector>

#include <Execution/JobExecutor.h>
#include <qtk/allocator.h>

#include "services/kibCommonFunction.h"
#include "services/kibJobs.h"
#include "services/kibPreProcess.h"

namespace ZFN_KIB {

namespace {

// One job's share of the column: a range and the address of the functor, not a copy of it. The
// functor given to applyFun2Data therefore has to stay alive until the jobs have run.
template <class It, class F>
class ApplyFun2DataJob : public Execution::JobNode {
public:
  ApplyFun2DataJob(qtk::allocator& a, It first, It last, const F* functor, unsigned stride)
      : Execution::JobNode(a, 0), m_first(first), m_last(last), m_functor(functor), m_stride(stride) {}
  void run(Execution::Context&, Execution::JobObject&) override {
    stApplyFun2Data(m_first, m_last, *m_functor, m_stride);
  }
  void getMethod(std::ostream& os) const override { os << "Applyfun2DataJob"; }
  void getDetails(std::ostream& os) const override { os << "Offset: " << m_stride; }

private:
  It m_first;
  It m_last;
  const F* m_functor;
  unsigned m_stride;
};

}  // namespace

template <class It, class F>
bool applyFun2Data(It first, It last, const F& f, qtk::allocator& allocator, unsigned stride) {
  // A stride of 0 would keep the loop of stApplyFun2Data on first[0] for ever.
  if (stride == 0) stride = 1;
  const std::ptrdiff_t count = last - first;
  if (count < static_cast<std::ptrdiff_t>(stride)) return false;
  // Elements visited, counting a last partial row: 10 elements with stride 4 are visited at 0, 4
  // and 8, so n is 3.
  const std::size_t n = static_cast<std::size_t>(ceilDiv(static_cast<std::uint64_t>(count), stride));
  const ApplySplit split = applyFun2DataSplit(n, getSysNumsCore());
  if (split.perJob < 1000) {
    stApplyFun2Data(first, last, f, stride);
    return true;
  }
  // A block is a whole multiple of the stride, so each job starts in the same column as first.
  // With stride 4 and 1000 elements per job, job 1 starts at offset 4000; a block that cut a row
  // would shift the later jobs to another column.
  const std::ptrdiff_t block = static_cast<std::ptrdiff_t>(stride) * static_cast<std::ptrdiff_t>(split.perJob);
  // every job takes one block; the last one takes the rest
  kibRunNamedJobs("KIB_PreProcess_ApplyFun2Data", split.jobs, [&](std::size_t j) {
    const It from = first + static_cast<std::ptrdiff_t>(j) * block;
    const It to = j + 1 < split.jobs ? from + block : last;
    return qtk::refcounted_handle<ApplyFun2DataJob<It, F>>(
        qtk::create_refcounted<ApplyFun2DataJob<It, F>>(allocator, from, to, &f, stride));
  });
  return true;
}

using DoubleIt = std::vector<double>::iterator;
// The template body is in this .cpp, so another pair of iterator and functor compiles against the
// header but fails to link until it is listed here.
template bool applyFun2Data(double*, double*, const NormalizationBase::FuncZScore&, qtk::allocator&, unsigned);
template bool applyFun2Data(double*, double*, const NormalizationBase::FuncTrans2NewRegion&, qtk::allocator&, unsigned);
template bool applyFun2Data(double*, double*, const NormalizationBase::FuncZERO&, qtk::allocator&, unsigned);
template bool applyFun2Data(DoubleIt, DoubleIt, const DivideGivenVal&, qtk::allocator&, unsigned);
template bool applyFun2Data(DoubleIt, DoubleIt, const Trans2Normal&, qtk::allocator&, unsigned);
template bool applyFun2Data(DoubleIt, DoubleIt, const LnOperator&, qtk::allocator&, unsigned);
template bool applyFun2Data(DoubleIt, DoubleIt, const LnFun&, qtk::allocator&, unsigned);
template bool applyFun2Data(DoubleIt, DoubleIt, const CalcNormalCDF&, qtk::allocator&, unsigned);

}  // namespace ZFN_KIB
