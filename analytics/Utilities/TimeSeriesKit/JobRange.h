// JobRange: the shared work counter of the parallel jobs of the time-series
// code (autocorrelation lags, white-noise lag sums, candidate periods of the
// seasonality search, cross-correlation lags). The jobs of one computation
// share one JobRange; each claims the next chunk of indices by an atomic
// fetch-and-add and writes only the outputs of the indices it claimed, so the
// outputs need no lock.
//
//   JobRange range(1, L);                 // indices 1 .. L, one per claim
//   std::uint64_t begin, end;
//   while (range.claim(begin, end))
//       for (std::uint64_t k = begin; k < end; ++k) ...
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace ZFN_KIB {

class JobRange {
public:
  // count indices first, first + 1, ..., first + count - 1, chunk of them
  // per claim (a chunk of 0 counts as 1).
  JobRange(std::uint64_t first, std::uint64_t count, std::uint64_t chunk = 1)
      : m_first(first), m_count(count), m_chunk(chunk == 0 ? 1 : chunk) {}
  JobRange(const JobRange&) = delete;
  JobRange& operator=(const JobRange&) = delete;

  // The next chunk [begin, end) of indices; false when every index has been
  // claimed.
  bool claim(std::uint64_t& begin, std::uint64_t& end) {
    const std::uint64_t o = m_next.fetch_add(m_chunk, std::memory_order_relaxed);
    if (o >= m_count) return false;
    begin = m_first + o;
    end = m_first + std::min(o + m_chunk, m_count);
    return true;
  }

  std::uint64_t first() const { return m_first; }
  std::uint64_t count() const { return m_count; }

private:
  std::uint64_t m_first;
  std::uint64_t m_count;
  std::uint64_t m_chunk;
  std::atomic<std::uint64_t> m_next{0};
};

}  // namespace ZFN_KIB
