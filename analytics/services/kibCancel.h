// The calling transaction's cancel flag, polled by long loops and jobs.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qtk {
class exception;
}
namespace KoltCommonObjects {
class ColumnBase;
class ColumnDictBase;
}  // namespace KoltCommonObjects

namespace ZFN_KIB {

// Raises ERR_KIB_COMM_CANCEL when the transaction of the calling thread's
// context (inside a job: the starter's) has been cancelled; does nothing
// outside a transaction.
void kibPollCancel();

// Whether that transaction has been cancelled, for loops that note the
// request before they raise.
bool kibCancelRequested();

// The column's value dictionary (built on first use), with the cancel polled
// right after: the host stops a build of millions of values at a cancel and
// leaves the dictionary empty, which the poll then reports.
KoltCommonObjects::ColumnDictBase* kibColumnDict(const KoltCommonObjects::ColumnBase& column);

// Whether a raised error ends the whole call even where a step takes other
// failures as a failed attempt (a search's candidate fit): the cancel, and a
// memory refusal or an allocation that failed.
bool kibEndsTheCall(const qtk::exception& e);

// `count` value-initialised elements (zeros) in a vector of `allocator`,
// written in slices of about a million with the cancel polled before each:
// a block of hundreds of megabytes takes a good part of a second to write.
template <class T, class Allocator>
std::vector<T, Allocator> kibZeroedVector(std::size_t count, const Allocator& allocator) {
  std::vector<T, Allocator> values(allocator);
  values.reserve(count);
  while (values.size() < count) {
    kibPollCancel();
    values.resize(std::min<std::size_t>(count, values.size() + (std::size_t{1} << 20)));
  }
  return values;
}

// The column resized to `rows`. A growth of more than about a million rows
// takes its storage once and writes the new cells in slices of about a
// million, with the cancel polled before each: the NULL cells of tens of
// millions of rows take a second or more to write. False where resize is
// (a read-only column, too many rows, memory exhausted).
bool kibResizeColumn(KoltCommonObjects::ColumnBase& column, std::uint64_t rows);

// Counts a loop's work and polls the cancel each time `stride` units have
// been counted: for loops whose steps differ in size.
class KibCancelCounter {
public:
  explicit KibCancelCounter(std::uint64_t stride) : m_stride(stride) {}
  void add(std::uint64_t units) {
    m_counted += units;
    if (m_counted >= m_stride) {
      m_counted = 0;
      kibPollCancel();
    }
  }

private:
  std::uint64_t m_stride;
  std::uint64_t m_counted = 0;
};

// The cancel poll of a job that takes points one at a time: once at its
// start, then at every `stride`-th point. Where `stride` points take longer
// than a quarter of a second, also once a quarter of a second has passed
// since the last poll, so that a cancel ends the job within a second whatever
// a point costs. The clock is read the less often the faster the points
// come, so that fast points pay next to nothing for it.
class KibPointCancelPoll {
public:
  explicit KibPointCancelPoll(std::uint64_t stride);
  // Before each point.
  void point() {
    if (++m_counted >= m_stride) {
      poll();
      return;
    }
    if (++m_sinceClock >= m_clockEvery) clockCheck();
  }

private:
  using Clock = std::chrono::steady_clock;
  void poll();
  void clockCheck();

  std::uint64_t m_stride;
  std::uint64_t m_counted = 0;
  std::uint64_t m_clockEvery = 1;
  std::uint64_t m_sinceClock = 0;
  Clock::time_point m_lastPoll;
  Clock::time_point m_lastClock;
};

}  // namespace ZFN_KIB
