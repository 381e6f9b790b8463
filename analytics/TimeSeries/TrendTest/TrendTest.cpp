/*
 * Decides whether a time-ordered series rises or falls, by one of two tests that leave trend,
 * statistic and p-value in the fields of their shared base. The difference-sign test is a single
 * pass over neighbours. The Mann-Kendall test replaces the values by the ranks of their tie
 * groups, counts the ordered pairs of ranks with a merge sort and gets the reverse pairs by
 * subtraction. Up to ten values its S is looked up in the exact tables; above that it goes through
 * the normal law, as the difference-sign count does.
 */
#include "TimeSeries/TrendTest/TrendTest.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include <qtk/containers.h>

#include "Utilities/StatisticKernels/PValueCalc.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

namespace trend_test_impl {

// Absolute, not scaled to the data: a series whose whole range lies within 1e-6 becomes one tie
// group and gets S = 0.
constexpr double kTieTolerance = 1e-6;

// Exact upper-tail probabilities P(S >= s) of Kendall's S without trend (the
// classical published table); -1 marks a value of s that cannot occur.
// kPmkEven: n = 4, 5, 8, 9, row r for s = 2r.
constexpr double kPmkEven[19][4] = {
    {0.625, 0.592, 0.548, 0.54}, {0.375, 0.408, 0.452, 0.46}, {0.167, 0.242, 0.36, 0.381}, {0.042, 0.117, 0.274, 0.306},
    {-1, 0.042, 0.199, 0.238},   {-1, 0.0083, 0.138, 0.179},  {-1, -1, 0.089, 0.13},       {-1, -1, 0.054, 0.09},
    {-1, -1, 0.031, 0.06},       {-1, -1, 0.016, 0.038},      {-1, -1, 0.0071, 0.022},     {-1, -1, 0.0028, 0.012},
    {-1, -1, 0.00087, 0.0063},   {-1, -1, 0.00019, 0.0029},   {-1, -1, 2.5e-05, 0.0012},   {-1, -1, -1, 0.00043},
    {-1, -1, -1, 0.00012},       {-1, -1, -1, 2.5e-05},       {-1, -1, -1, 2.8e-06}};
// kPmkOdd: n = 6, 7, 10, row r for s = 2r + 1.
constexpr double kPmkOdd[23][3] = {
    {0.5, 0.5, 0.5},      {0.36, 0.386, 0.431},   {0.235, 0.281, 0.364},  {0.136, 0.191, 0.3}, {0.068, 0.119, 0.242},
    {0.028, 0.068, 0.19}, {0.0083, 0.035, 0.146}, {0.0014, 0.015, 0.108}, {-1, 0.0054, 0.078}, {-1, 0.0014, 0.054},
    {-1, 0.0002, 0.036},  {-1, -1, 0.023},        {-1, -1, 0.014},        {-1, -1, 0.0083},    {-1, -1, 0.0046},
    {-1, -1, 0.0023},     {-1, -1, 0.0011},       {-1, -1, 0.00047},      {-1, -1, 0.00018},   {-1, -1, 5.8e-05},
    {-1, -1, 1.5e-05},    {-1, -1, 2.8e-06},      {-1, -1, 2.8e-07}};

// P(S >= |s|) for n <= 10, or -1 when the table has no entry.
double exactTail(std::uint64_t n, std::int64_t s) {
  // Without ties S has the parity of n(n-1)/2, hence an even and an odd table. Ties can give S the
  // other parity, and the row index then rounds up to the next tabulated value: n = 4, S = 1 reads
  // row (1 + 1) / 2 = 1, the entry of S = 2, 0.375; n = 6, S = 2 reads row 2 / 2 = 1, the entry of
  // S = 3, 0.36.
  const std::uint64_t a = static_cast<std::uint64_t>(std::llabs(s));
  int column = -1;
  switch (n) {
    case 4:
      column = 0;
      break;
    case 5:
      column = 1;
      break;
    case 8:
      column = 2;
      break;
    case 9:
      column = 3;
      break;
    default:
      break;
  }
  // 36 is the largest |S| of nine values and belongs to the last row, 18; the bound keeps the
  // index inside the table.
  if (column >= 0) return a <= 36 ? kPmkEven[(a + 1) / 2][column] : -1.0;
  switch (n) {
    case 6:
      column = 0;
      break;
    case 7:
      column = 1;
      break;
    case 10:
      column = 2;
      break;
    default:
      return -1.0;
  }
  return a <= 45 ? kPmkOdd[a / 2][column] : -1.0;
}

// Both comparisons are strict, so z equal to the quantile means no trend, and so does a z that is
// not a number.
int decide(double z, double q) { return z > q ? 1 : (z < -q ? -1 : 0); }

}  // namespace trend_test_impl

void DiffSignTest::calcTrend() {
  std::uint64_t pairs = 0, increases = 0;
  for (std::size_t i = 1; i < m_series.size(); ++i) {
    // Neighbours are compared exactly; the tie tolerance of the Mann-Kendall test plays no part
    // here.
    if (m_series[i] == m_series[i - 1]) continue;
    ++pairs;
    if (m_series[i] > m_series[i - 1]) ++increases;
  }
  const double m = static_cast<double>(pairs);
  // The + 2 keeps sigma above zero even when no neighbours differ; z is then 0 and the p-value 1.
  const double sigma = std::sqrt((m + 2.0) / 12.0);
  m_statistic = static_cast<std::int64_t>(increases);
  // For 1, 2, 2, 3 there are 2 differing pairs, both increases: z = (2 - 1) / sqrt(4 / 12) = 1.73.
  // At alpha 0.05 the quantile is 1.645, so the trend is 1 although the two-sided p-value is about
  // 0.083.
  const double z = (static_cast<double>(increases) - 0.5 * m) / sigma;
  const double q = STAT::normalQuantile(1.0 - m_alpha);
  m_pValue = 2.0 * STAT::normalCdf(-std::fabs(z));
  m_trend = trend_test_impl::decide(z, q);
}

template <class T>
std::uint64_t MKTest::calcOrderedPairs(T* values, T* scratch, std::uint64_t start, std::uint64_t end) {
  if (end <= start + 1) return 0;
  const std::uint64_t mid = start + (end - start) / 2;
  std::uint64_t count = calcOrderedPairs(values, scratch, start, mid) + calcOrderedPairs(values, scratch, mid, end);
  std::uint64_t i = start, j = mid, o = start;
  while (i < mid && j < end) {
    // On equality the right element must go first: a left element is counted when it is taken,
    // against all that remains on the right, so an equal one still there would be counted as
    // larger. Left {1, 3} and right {2, 3} add 2, both from the 1.
    if (values[i] < values[j]) {
      count += end - j;  // smaller than every remaining right element
      scratch[o++] = values[i++];
    } else {
      scratch[o++] = values[j++];
    }
  }
  while (i < mid) scratch[o++] = values[i++];
  while (j < end) scratch[o++] = values[j++];
  // The caller's merge reads both halves from values, so the sorted run has to be back there
  // before returning.
  std::copy(scratch + start, scratch + end, values + start);
  return count;
}

// The template body is visible only in this source file, so a further element type needs its own
// instantiation here.
template std::uint64_t MKTest::calcOrderedPairs(double*, double*, std::uint64_t, std::uint64_t);
template std::uint64_t MKTest::calcOrderedPairs(std::uint32_t*, std::uint32_t*, std::uint64_t, std::uint64_t);

void MKTest::calcTrend() {
  const std::uint64_t n = m_series.size();
  // tie groups: a chain of values each within the tolerance of its
  // predecessor in sorted order; every value is replaced by the rank of its
  // group, so a tie pair is never also an ordered or a reverse pair
  using Entry = std::pair<double, std::uint32_t>;  // value, time (equal values stay in time order)
  qtk::vector<Entry> order(n, Entry(0.0, 0), m_allocator);
  for (std::uint64_t t = 0; t < n; ++t) order[t] = Entry(m_series[t], static_cast<std::uint32_t>(t));
  std::sort(order.begin(), order.end());
  qtk::vector<std::uint32_t> ranks(n, 0, m_allocator);
  qtk::vector<std::uint64_t> groups(m_allocator);
  std::uint64_t ties = 0, size = 1;
  std::uint32_t group = 0;
  // Runs one step past the last entry: at k = n sameGroup is false, which closes the final group.
  for (std::uint64_t k = 1; k <= n; ++k) {
    const bool sameGroup = k < n && order[k].first <= order[k - 1].first + trend_test_impl::kTieTolerance &&
                           order[k].first >= order[k - 1].first - trend_test_impl::kTieTolerance;
    // The group counter is advanced only at the end of the step, so the first member of a new
    // group takes group + 1 here.
    if (k < n) ranks[order[k].second] = sameGroup ? group : group + 1;
    if (sameGroup) {
      ++size;
      continue;
    }
    if (size >= 2) {
      groups.push_back(size);
      ties += size * (size - 1) / 2;
    }
    ++group;
    size = 1;
  }
  if (n > 0) ranks[order[0].second] = 0;
  qtk::vector<std::uint32_t> scratch(n, 0, m_allocator);
  const std::uint64_t ordered = calcOrderedPairs(ranks.data(), scratch.data(), 0, n);
  // Ranks put each pair in exactly one of the three classes, so the unsigned subtraction cannot
  // wrap. For 1, 3, 2, 2: 6 pairs, 3 ordered, 1 tie, hence 2 reverse and S = 1.
  const std::uint64_t reverse = n * (n - 1) / 2 - ordered - ties;
  KIB_TRACE(TRACE_KIB_TRENDTEST, 3) << "The number of oreder, reverse, and tie pairs in time series : " << ordered
                                    << ", " << reverse << ", " << ties;
  const std::int64_t s = static_cast<std::int64_t>(ordered) - static_cast<std::int64_t>(reverse);
  m_statistic = s;
  KIB_TRACE(TRACE_KIB_TRENDTEST, 3) << "S in the Mann-Kendall Nonparametric Test for Trend : " << s;

  if (n > 10) {
    const double dn = static_cast<double>(n);
    double var = dn * (dn - 1) * (2 * dn + 5);
    // Eleven values without ties give var = 11 * 10 * 27 = 2970; one tied pair takes off 2 * 1 * 9
    // = 18.
    for (std::uint64_t t : groups) {
      const double dt = static_cast<double>(t);
      var -= dt * (dt - 1) * (2 * dt + 5);
    }
    const double sigma = std::sqrt(var / 18.0);
    const double ds = static_cast<double>(s);
    // When all values tie, var and sigma are 0, but S is 0 too and the last branch avoids the
    // division. A nonzero S needs at least two groups, which keeps var positive.
    const double z = s > 0 ? (ds - 1) / sigma : (s < 0 ? (ds + 1) / sigma : 0.0);
    KIB_TRACE(TRACE_KIB_TRENDTEST, 3) << "n > " << 10 << ", ZMK = " << z;
    const double q = STAT::normalQuantile(1.0 - m_alpha);
    KIB_TRACE(TRACE_KIB_TRENDTEST, 3) << "ZP in cumulative normal probability : " << q;
    m_pValue = 2.0 * STAT::normalCdf(-std::fabs(z));
    m_trend = trend_test_impl::decide(z, q);
    return;
  }
  const double p = trend_test_impl::exactTail(n, s);
  KIB_TRACE(TRACE_KIB_TRENDTEST, 3) << "n <= " << 10 << ", probability = " << p;
  if (p > 0) {
    // Doubling can pass 1, as for n = 4, S = 0 with 2 * 0.625, hence the cap. The decision uses
    // the single tail: n = 4, S = 6 has p = 0.042 and is a trend at alpha 0.05, with 0.084
    // reported.
    m_pValue = std::min(1.0, 2.0 * p);
    m_trend = p < m_alpha ? (s > 0 ? 1 : (s < 0 ? -1 : 0)) : 0;
  } else {
    m_trend = 0;
  }
}

}  // namespace ZFN_KIB
