// The row jobs of the regression statistics, residual tests and transforms:
// fewer than 1000 rows, fewer rows than threads or one thread give one job
// over all rows; otherwise `threads` contiguous ranges, the first
// rows mod threads of them one row longer. Job j of a call owns slot j of
// its partial sums; the caller adds the slots in slot order, so a split
// changes only the order of the additions and never depends on the schedule.
#pragma once

#include <cstdint>
#include <utility>

#include "Utilities/Matrix/ParallelRanges.h"
#include "services/kibCancel.h"

namespace ZFN_KIB::RegressionHelper {

inline constexpr std::uint64_t REGRESSION_JOB_MIN_ROWS = 1000;

inline std::uint64_t regressionJobCount(std::uint64_t rows, std::uint64_t threads) {
  return rows < REGRESSION_JOB_MIN_ROWS || rows < threads || threads <= 1 ? 1 : threads;
}

// The details of the row jobs: "Start index: <begin> End index: <end>".
inline RangeDetails regressionIndexDetails() { return rangeDetails("Start index: ", " End index: "); }
// The details of the fit statistics jobs: "Begin row: <begin> End row: <end>".
inline RangeDetails regressionRowDetails() { return rangeDetails("Begin row: ", " End row: "); }

// f(begin, end, job) once per range of regressionJobCount(rows, threads)
// ranges of [0, rows), each a job of the one range runner (a lone range
// too) with the method and details of `texts`; every job first polls the
// cancel flag.
template <class F>
void runRegressionRows(std::uint64_t rows, std::uint64_t threads, const RangeJobTexts& texts, F&& f) {
  runRanges(rows, regressionJobCount(rows, threads), texts,
            [&](std::uint64_t begin, std::uint64_t end, std::uint64_t job) {
              kibPollCancel();
              f(begin, end, job);
            });
}

// The same with the "Start index: ... End index: ..." details (the job
// objects made in `jobAllocator` when given).
template <class F>
void runRegressionRows(std::uint64_t rows, std::uint64_t threads, const char* method, qtk::allocator* jobAllocator,
                       F&& f) {
  runRegressionRows(rows, threads, RangeJobTexts{method, regressionIndexDetails(), nullptr, jobAllocator},
                    std::forward<F>(f));
}
template <class F>
void runRegressionRows(std::uint64_t rows, std::uint64_t threads, const char* method, F&& f) {
  runRegressionRows(rows, threads, method, nullptr, std::forward<F>(f));
}

}  // namespace ZFN_KIB::RegressionHelper
