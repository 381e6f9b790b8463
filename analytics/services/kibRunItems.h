// Work items 0 .. count-1 (trees, columns, row ranges, grid points) claimed
// one at a time from one shared atomic counter by min(threads, count) host
// jobs in one named job context (a thread count of 0 counts as 1, so one
// item or one thread still runs as one host job; no item starts none); the
// first failure of a job is raised. Each item first polls the cancel flag,
// so a cancelled call stops between items.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string_view>

namespace qtk {
class allocator;
}

namespace ZFN_KIB {

// What the host's job list shows of the jobs of one kibRunItems call: the
// name of their job context, each job's method, and its details: the fixed
// text `details`, or what `detailsOf(os, job, jobs)` writes when it is set.
struct KibJobTexts {
  const char* context;
  const char* method;
  const char* details = "";
  std::function<void(std::ostream&, std::uint32_t job, std::uint32_t jobs)> detailsOf = {};
};

void kibRunItems(const KibJobTexts& texts, std::uint32_t threads, std::uint32_t count, qtk::allocator& allocator,
                 const std::function<void(std::uint32_t)>& body);

// The same over exactly `nodes` host jobs (at least 1), also when they
// outnumber the items or there is none: the surplus jobs find the counter
// exhausted and end at once.
void kibRunNodes(const KibJobTexts& texts, std::uint32_t nodes, std::uint32_t count, qtk::allocator& allocator,
                 const std::function<void(std::uint32_t)>& body);

// Asks for what `jobs` host jobs take (each job object and the executor's
// record of it) before the first is made: a job count that only a thread
// parameter bounds is refused with the memory error naming `what` when it
// cannot be held.
void kibRequireJobs(const qtk::allocator& allocator, std::uint64_t jobs, std::string_view what);

}  // namespace ZFN_KIB
