// Work items 0 .. count-1 (trees, columns, row ranges, grid points) claimed
// one at a time from one shared atomic counter by min(threads, count) host
// jobs in one named job context; the first failure of a job is raised. Each
// item first polls the cancel flag, so a cancelled call stops between items.
#pragma once

#include <cstdint>
#include <functional>

namespace qtk {
class allocator;
}

namespace ZFN_KIB {
void kibRunItems(const char* contextName, std::uint32_t threads, std::uint32_t count, qtk::allocator& allocator,
                 const std::function<void(std::uint32_t)>& body);

// While one lives on a thread, the work items of kibRunItems and the ranges
// of runRanges (Utilities/Matrix/ParallelRanges.h) started on that thread run
// on it, one after the other in their order, instead of in host jobs: a
// per-group job whose groups already keep the cores busy then pays no job
// hand-over for every small step of its algorithm. The items and ranges are
// the same, so are the results.
class KibInlineJobsScope {
public:
  KibInlineJobsScope();
  ~KibInlineJobsScope();
  KibInlineJobsScope(const KibInlineJobsScope&) = delete;
  KibInlineJobsScope& operator=(const KibInlineJobsScope&) = delete;

private:
  bool m_outer;
};
bool kibJobsInline();

}  // namespace ZFN_KIB
