// Trend tests of a series already in time order: the Mann-Kendall test
// (MKTest) and the difference-sign test (DiffSignTest), behind one base so
// that the trend driver reads the same three results from either.
//
//   MKTest test(values, alpha, allocator);
//   test.calcTrend();     // trend (1 up, -1 down, 0 none), statistic, pValue
//
// Both decide at level alpha on one tail and report a two-sided p-value.
#pragma once

#include <cstdint>
#include <span>

namespace qtk {
class allocator;
}

namespace ZFN_KIB {

class TrendTest {
public:
  TrendTest(std::span<const double> series, double alpha, qtk::allocator& allocator)
      : m_series(series), m_alpha(alpha), m_allocator(allocator) {}
  virtual ~TrendTest() = default;
  TrendTest(const TrendTest&) = delete;
  TrendTest& operator=(const TrendTest&) = delete;

  // Runs the test; raises ERR_KIB_BOOST when the normal law fails.
  virtual void calcTrend() = 0;

  int trend() const { return m_trend; }
  // S of the Mann-Kendall test, the number of increases of the
  // difference-sign test.
  std::int64_t statistic() const { return m_statistic; }
  // Two-sided p-value; -1 when the test has none (see MKTest).
  double pValue() const { return m_pValue; }

protected:
  std::span<const double> m_series;
  double m_alpha;
  qtk::allocator& m_allocator;
  int m_trend = 0;
  std::int64_t m_statistic = 0;
  double m_pValue = -1.0;
};

// Difference-sign test: the number of increases x[i] > x[i-1] among the m
// neighbour pairs that differ, against its law under no trend (mean m / 2,
// variance (m + 2) / 12). Equal neighbours are left out, so a constant
// series shows no trend.
class DiffSignTest : public TrendTest {
public:
  using TrendTest::TrendTest;
  void calcTrend() override;
};

// Mann-Kendall test: S = (ordered pairs) - (reverse pairs) over all pairs of
// time points, counted in O(n log n) by a merge sort. Values within 1e-6 of
// their neighbour in sorted order form one tie group (a chain); a pair inside
// a tie group is a tie only, so |S| <= n(n-1)/2. n > 10: normal
// approximation with continuity correction and the tie-corrected variance;
// n <= 10: the exact upper-tail probabilities of S (pValue = min(1, 2P); no
// p-value, -1, for n < 4 or a value of S outside the table).
class MKTest : public TrendTest {
public:
  using TrendTest::TrendTest;
  void calcTrend() override;
  std::int64_t getS() const { return m_statistic; }

  // Pairs (i < j) of [start, end) with values[i] < values[j], by a
  // top-down merge sort; leaves values[start, end) sorted ascending
  // (scratch: at least end values). For T = double and std::uint32_t.
  template <class T>
  static std::uint64_t calcOrderedPairs(T* values, T* scratch, std::uint64_t start, std::uint64_t end);
};

}  // namespace ZFN_KIB
