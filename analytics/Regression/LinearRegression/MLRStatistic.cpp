/*
 * Computes the fit statistics of a regression from its fitted values and response. Row-range jobs
 * reduce the data to five sums, which are then combined into R2, F, the error measures and, by
 * option, the information criteria, adjusted R2 and the F p-value. Results are appended to the
 * caller's list as name and value pairs, with -1 or minus infinity marking a value that cannot be
 * formed.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Regression/LinearRegression/MLRStatistic.h"

#include <cmath>
#include <limits>
#include <vector>

#include "Regression/RegressionJobs.h"
#include "Regression/RegressionLiteral.h"
#include "Utilities/StatisticKernels/PValueCalc.h"

namespace ZFN_KIB::MLR {

namespace {

// StatisticsJob: the five sums of rows [begin, end) into out[0 .. 4]
// (SST, SSR, SSE, absolute and relative errors).
void mlrStatisticsRows(const Eigen::Ref<const Eigen::VectorXd>& fitted, const Eigen::Ref<const Eigen::VectorXd>& y,
                       double centre, std::uint64_t begin, std::uint64_t end, double* out) {
  double sst = 0, ssr = 0, sse = 0, sae = 0, spe = 0;
  for (auto i = static_cast<Eigen::Index>(begin); i < static_cast<Eigen::Index>(end); ++i) {
    const double yi = y[i], fi = fitted[i];
    sst += (yi - centre) * (yi - centre);
    ssr += (fi - centre) * (fi - centre);
    sse += (yi - fi) * (yi - fi);
    sae += std::fabs(fi - yi);
    // A relative error needs a nonzero response. Near zero, a fitted value that is not also near
    // zero counts as a full error of 1, and a pair near zero adds nothing, though its row still
    // counts in the mean.
    if (std::fabs(yi) >= 1e-7)
      spe += std::fabs(fi - yi) / std::fabs(yi);
    else if (std::fabs(fi) > 1e-7)
      spe += 1.0;
  }
  out[0] = sst;
  out[1] = ssr;
  out[2] = sse;
  out[3] = sae;
  out[4] = spe;
}

}  // namespace

void computeStatistics(const Eigen::Ref<const Eigen::VectorXd>& fitted, const Eigen::Ref<const Eigen::VectorXd>& y,
                       std::uint32_t p, const MLRStatisticOptions& options, MLRStatisticList& out) {
  namespace L = RegressionLiteral;
  const auto n = static_cast<std::uint32_t>(y.size());
  const double nd = static_cast<double>(n), pd = static_cast<double>(p);
  // Without an intercept the sums are taken about zero; n == 0 also gives zero, which avoids
  // dividing by it.
  const double centre = options.noIntercept || n == 0 ? 0.0 : y.sum() / nd;
  // One slot per job of each of the five sums, added in slot order.
  const std::uint64_t jobs = RegressionHelper::regressionJobCount(n, options.threads);
  qtk::allocator& slotAllocator = options.allocator ? *options.allocator : qtk::allocator::adaptor_allocator();
  std::vector<double, qtk::stl_allocator<double>> slots(5 * jobs, 0.0, qtk::stl_allocator<double>(slotAllocator));
  RegressionHelper::runRegressionRows(
      n, options.threads,
      RangeJobTexts{"StatisticsJob", RegressionHelper::regressionRowDetails(), nullptr, options.allocator},
      [&](std::uint64_t begin, std::uint64_t end, std::uint64_t job) {
        // Each job writes to its own five slots, so the jobs need no lock.
        mlrStatisticsRows(fitted, y, centre, begin, end, &slots[5 * job]);
      });
  double sst = 0, ssr = 0, sse = 0, sae = 0, spe = 0;
  for (std::uint64_t j = 0; j < jobs; ++j) {
    sst += slots[5 * j];
    ssr += slots[5 * j + 1];
    sse += slots[5 * j + 2];
    sae += slots[5 * j + 3];
    spe += slots[5 * j + 4];
  }
  const double r2 = sst == 0 ? -1.0 : 1.0 - sse / sst;
  const bool noResidualDf = n <= p;
  double f = -1.0;
  // p includes the intercept column, hence p - 1 in the divisor. With n = 10, p = 3, ssr = 40 and
  // sse = 14, F is 40 * 7 / (14 * 2) = 10.
  if (!noResidualDf && sse * (pd - 1.0) != 0 && !(options.noIntercept && p == 0))
    f = ssr * (nd - pd) / (sse * (options.noIntercept ? pd : pd - 1.0));
  // Appended whatever the options, since doBPTest looks this entry up by name.
  out.emplace_back(L::R2, r2);
  out.emplace_back(L::F, f);
  if (options.informationCriteria) {
    const double inf = -std::numeric_limits<double>::infinity();
    double aic = inf, bic = inf;
    // A zero sse would put log(0) into both criteria, so they stay at minus infinity.
    if (!noResidualDf && sse != 0) {
      const double logLik = nd * 1.8378770665399184 + nd + nd * std::log(sse / nd);
      aic = logLik + 2.0 * (pd + 1.0);
      bic = logLik + (pd + 1.0) * std::log(nd);
    }
    out.emplace_back(L::AIC, aic);
    out.emplace_back(L::BIC, bic);
  }
  if (options.adjustedR2) {
    // -1 without residual degrees of freedom; a constant response's R2 of -1
    // enters the formula as it is.
    double adjusted = -1.0;
    if (!noResidualDf)
      adjusted = options.noIntercept ? 1.0 - (1.0 - r2) * nd / (nd - pd) : 1.0 - (nd - 1.0) / (nd - pd) * (1.0 - r2);
    out.emplace_back(L::ADJUSTED_R2, adjusted);
  }
  double mse = -1, rmse = -1, mae = -1, mape = -1;
  if (!noResidualDf) {
    // The squared error is divided by the residual degrees of freedom, the absolute and relative
    // errors by n.
    mse = sse / (nd - pd);
    rmse = std::sqrt(mse);
    mae = sae / nd;
    mape = spe / nd * 100.0;
  }
  out.emplace_back(L::MSE, mse);
  out.emplace_back(L::RMSE, rmse);
  out.emplace_back(L::MAE, mae);
  out.emplace_back(L::MAPE, mape);
  if (options.fPValue) {
    // p is unsigned, so p == 0 is handled apart to keep p - 1 from wrapping.
    const std::uint32_t numerator = options.noIntercept ? p : (p == 0 ? 0 : p - 1);
    double pv = -1.0;
    if (f >= 0 && numerator >= 1 && !noResidualDf) pv = STAT::pvalueFdist(f, numerator, n - p);
    out.emplace_back(L::FPVALUE, pv);
  }
}

}  // namespace ZFN_KIB::MLR
