/*
 * Computes critical values, p-values and confidence limits for pairs of group means and writes
 * them to a table. A caller gets one critical value from multiCompareCritical and hands it to
 * fillCompareRow for each pair, which forms t and asks multiCompareP for the p-value. Both steps
 * must get the same method, k and nu, or the limits and p-value of a row would contradict each
 * other. Values that cannot be computed travel as NaN or infinity until writeCompareRows leaves
 * their cells unset.
 */
#include "Statistics/Anova/MultiCompare.h"

#include <cmath>
#include <limits>

#include <KoltCommonObjects/InternalTable.h>
#include <boost/math/special_functions/beta.hpp>

#include "Statistics/Anova/StudentizedRange.h"
#include "Utilities/StatisticKernels/PValueCalc.h"

namespace ZFN_KIB {

namespace {
// The studentized range is sqrt(2) times |t|, so its quantile is divided by this and the statistic
// is multiplied by it.
constexpr double kSqrt2 = 1.4142135623730951;
// Tukey p-values below this are taken from the upper tail of the range.
constexpr double kTukeyUpperTailBelow = 1e-3;
}  // namespace

double multiCompareCritical(int method, int k, std::uint32_t nu, double alpha) {
  const double kk = k;
  double c = std::numeric_limits<double>::quiet_NaN();
  switch (method) {
    case 0:
      c = studentized_range_quantile(1 - alpha, static_cast<int>(nu), k) / kSqrt2;
      break;
    case 1:
      // kk * 0.5 * (kk - 1) is the number of pairs and the last 2 stands for the two sides. With k
      // = 4 and alpha = 0.05 there are 6 pairs, so the quantile is taken at 1 - 0.05 / 12 =
      // 0.99583.
      c = STAT::tQuantile(nu, 1 - alpha / (kk * 0.5 * (kk - 1) * 2));
      break;
    case 2:
      // With k = 4 and alpha = 0.05 the level per pair is 1 - 0.95^(1/6) = 0.00851, half of it on
      // each side.
      c = STAT::tQuantile(nu, 1 - 0.5 * (1 - std::pow(1 - alpha, 1 / (kk * 0.5 * (kk - 1)))));
      break;
    case 3: {
      const double x = STAT::boostCall([&] { return boost::math::ibeta_inv((kk - 1) / 2, nu / 2.0, 1 - alpha); });
      const double y = 1 - x;
      // x * nu / (y * (kk - 1)) turns the beta quantile into an F quantile; the critical value is
      // the root of (k - 1) times it.
      c = std::sqrt((kk - 1) * ((x * nu) / (y * (kk - 1))));
      break;
    }
    default:
      c = STAT::tQuantile(nu, 1 - alpha / 2);
      break;
  }
  // An infinite critical value makes both limits non-finite, so they end as NULL.
  return std::isnan(c) ? std::numeric_limits<double>::infinity() : c;
}

double multiCompareP(int method, int k, std::uint32_t nu, double t) {
  const double kk = k;
  double p;
  if (method == 0) {
    if (nu < 1 || k < 2) return std::numeric_limits<double>::quiet_NaN();
    const double q = std::fabs(t) * kSqrt2;
    // Small p-values come from the upper tail itself: one minus the lower
    // tail loses them to cancellation (it cannot fall below about 1e-8).
    // Above 1e-3 the complement of the lower tail is the more accurate of
    // the two quadratures.
    if (q <= 0) {
      p = 1.0;
    } else {
      const double complement = 1 - studentized_range_cdf(q, static_cast<int>(nu), k, false);
      p = complement >= kTukeyUpperTailBelow ? complement : studentized_range_cdf(q, static_cast<int>(nu), k, true);
    }
  } else if (method == 3) {
    p = STAT::pvalueFdist(t * t / (kk - 1), static_cast<std::uint32_t>(k - 1), nu);
  } else {
    // cT serves as the lower tail at |t|. For 1 - cT = 0.001 and k = 4, method 1 gives 0.012,
    // method 2 gives 1 - 0.998^6 = 0.01194 and the last branch 0.002.
    const double cT = STAT::pvalueTdist(-std::fabs(t), nu);
    if (method == 1)
      p = (1 - cT) * (kk * 0.5 * (kk - 1) * 2);
    else if (method == 2)
      p = 1 - std::pow(2 * cT - 1, kk * 0.5 * (kk - 1));
    else
      p = 2 * (1 - cT);
  }
  // The Bonferroni product can pass 1: a tail of 0.2 with k = 4 gives 2.4.
  return std::isnan(p) ? p : std::min(p, 1.0);
}

void fillCompareRow(MultiCompareRow& row, const std::string& a, const std::string& b, double meanA, double meanB,
                    double se, double critical, int method, int k, std::uint32_t nu) {
  row.first = a;
  row.second = b;
  row.meanDifference = meanA - meanB;
  row.standardError = se;
  const double t = row.meanDifference / se;
  row.pValue = multiCompareP(method, k, nu, t);
  row.lowerLimit = row.meanDifference - se * critical;
  row.upperLimit = row.meanDifference + critical * se;
}

void writeCompareRows(KoltCommonObjects::InternalTable* t, std::span<const MultiCompareRow> rows) {
  const std::size_t n = rows.size();
  for (std::size_t c = 0; c < 7; ++c) {
    // Shrinking to 0 first drops old cells, so those skipped below stay NULL.
    t->getColumn(c)->resize(0);
    t->getColumn(c)->resize(n);
  }
  for (std::size_t r = 0; r < n; ++r) {
    const MultiCompareRow& m = rows[r];
    t->getColumn(0)->set(r, std::string_view(m.first));
    t->getColumn(1)->set(r, std::string_view(m.second));
    t->getColumn(2)->set(r, m.meanDifference);
    t->getColumn(3)->set(r, m.standardError);
    if (std::isfinite(m.pValue)) t->getColumn(4)->set(r, m.pValue);
    if (std::isfinite(m.lowerLimit)) t->getColumn(5)->set(r, m.lowerLimit);
    if (std::isfinite(m.upperLimit)) t->getColumn(6)->set(r, m.upperLimit);
  }
}

}  // namespace ZFN_KIB
