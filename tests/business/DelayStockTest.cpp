// DELAYSTOCK's closing stock on covers that span many periods: the walk
// past its first steps goes on with a search over the periods, which must
// stop where the walk stops and price the same demand.
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "DoqTestUtil.h"
#include "kernels/doqDelayStockKernel.h"

using namespace businessFunctions;

namespace delay_stock_test {

// The closing stock as DELAYSTOCK defines it: the walk j = i + 1 .. n - 1,
// step by step (quarter-day values keep every sum exact, so the order of the
// additions does not matter).
double walk(const std::vector<double>& demand, const std::vector<double>& days, std::size_t i, double cover) {
  const std::size_t n = demand.size();
  double closing = 0;
  if (!(cover > 0) || i + 1 >= n) return closing;
  for (std::size_t j = i + 1; j < n; ++j) {
    if (cover > days[j]) {
      closing += demand[j];
      cover -= days[j];
      if (j == n - 1) return closing + demand[n - 1] * (cover / days[n - 1]);
    } else {
      return closing + (cover / days[j]) * demand[j];
    }
  }
  return closing;
}

TEST(DoqDelayStock, LongCoversPriceTheSpannedDemand) {
  // One-day periods whose demand is the period number: a cover of 300.5 days
  // takes the demand of the next 300 periods and half of the one after, or,
  // near the end, the rest and the last period's demand per day for what is
  // left over.
  const std::size_t n = 1000;
  std::vector<double> demand(n), days(n, 1.0);
  for (std::size_t t = 0; t < n; ++t) demand[t] = static_cast<double>(t);
  const DelayStockCover cover(demand.data(), days.data(), n);
  ASSERT_GT(300u, DelayStockCover::kStepsBeforeSearch);
  for (std::size_t i : {0u, 1u, 257u, 500u, 698u, 699u, 700u, 850u, 998u, 999u}) {
    double expected = 0;
    if (i + 301 < n) {
      for (std::size_t j = i + 1; j <= i + 300; ++j) expected += static_cast<double>(j);
      expected += 0.5 * static_cast<double>(i + 301);
    } else if (i + 1 < n) {
      for (std::size_t j = i + 1; j < n; ++j) expected += static_cast<double>(j);
      expected += static_cast<double>(n - 1) * (300.5 - static_cast<double>(n - 1 - i));
    }
    EXPECT_EQ(cover.closing(i, 300.5), expected) << i;
  }
  EXPECT_EQ(cover.closing(5, 0.0), 0.0);
  EXPECT_EQ(cover.closing(5, -3.0), 0.0);
}

TEST(DoqDelayStock, LongWalksOverAnyDaysStopWhereTheWalkStops) {
  // Quarter-day values, zero and negative days among them (the walk then
  // goes on and the cover grows), a NaN and infinite days: every period's
  // closing stock equals the step-by-step walk.
  const std::size_t n = 3000;
  std::vector<double> demand(n), days(n);
  std::uint32_t seed = 11;
  auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  for (std::size_t t = 0; t < n; ++t) {
    demand[t] = static_cast<double>(next() % 400) * 0.25 - 20;
    days[t] = static_cast<double>(next() % 60) * 0.25 - 2;
  }
  days[2400] = std::numeric_limits<double>::quiet_NaN();
  days[2700] = std::numeric_limits<double>::infinity();
  days[2800] = -std::numeric_limits<double>::infinity();
  const DelayStockCover cover(demand.data(), days.data(), n);
  std::size_t compared = 0;
  for (std::size_t i = 0; i < n; i += 7)
    for (double c : {3.0, 700.25, 5000.0, 1e9}) {
      const double expected = walk(demand, days, i, c), got = cover.closing(i, c);
      if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(got)) << i << " " << c;
      } else {
        EXPECT_EQ(got, expected) << i << " " << c;
      }
      ++compared;
    }
  EXPECT_GT(compared, 1000u);
}

}  // namespace delay_stock_test
