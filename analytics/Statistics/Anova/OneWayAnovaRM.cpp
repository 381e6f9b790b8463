/*
 * Computes a one-way repeated-measures analysis of variance from a table with an ID column and one
 * numeric column per treatment. runOneWayAnovaRM checks the tables, reads the parameters, copies
 * the treatment columns and hands them to the driver; it fills the output tables only after the
 * driver has returned. The driver rewrites the copied values in stages, and each later step relies
 * on the stage reached: centred values give the subject means, treatment residuals give the
 * covariance, the error term and the paired differences. With more than two treatments,
 * mauchlyTest turns that covariance into the epsilons that shrink the degrees of freedom of the
 * corrected p-values.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Statistics/Anova/OneWayAnovaRM.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>
#include <boost/math/distributions/fisher_f.hpp>
#include <qtk/containers.h>

#include "services/KIBTableTypeVerifier.h"
#include "Utilities/StatisticTables/StatTableIO.h"
#include "Utilities/StatisticKernels/BasicStatFuncParallel.h"
#include "Utilities/StatisticKernels/PValueCalc.h"
#include "Utilities/Matrix/EigenDecompositions.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace ZFN_KIB {

using statio::setFinite;
using statio::sizeColumns;

namespace {

// Stands for p-values that do not apply: the corrected ones with two treatments, and all four when
// F itself is NaN.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Upper tail of F(d1, d2) at f for real degrees of freedom.
double fUpperTailReal(double f, double d1, double d2) {
  // The complement gives the tail directly, where 1 - cdf would lose a very small p-value to
  // rounding. Real degrees are needed because the epsilons scale them: 2 and 18 with epsilon 0.8
  // become 1.6 and 14.4.
  return STAT::boostCall(
      [&] { return boost::math::cdf(boost::math::complement(boost::math::fisher_f_distribution<double>(d1, d2), f)); });
}

}  // namespace

// Projects the covariance onto k - 1 contrasts and works from the eigenvalues of the result: equal
// eigenvalues mean sphericity, W = 1 and epsilon 1. The caller passes k of at least 3 and n of at
// least 2, so the divisors p and n - 1 are not zero.
void mauchlyTest(const std::vector<double>& Vrow, std::size_t k, std::size_t n,
                 AnovaMauchlyTableOneWayRepeatedMeasures& out) {
  using Mat = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
  const auto K = static_cast<Eigen::Index>(k);
  const Eigen::Index P = K - 1;
  const double p = static_cast<double>(P);
  const double nn = static_cast<double>(n);
  // Normalised Helmert contrasts.
  Mat L = Mat::Zero(K, P);
  // Each column has unit length and sums to zero. For k = 3 the columns are (1, -1, 0)/sqrt(2) and
  // (1, 1, -2)/sqrt(6).
  for (Eigen::Index j = 0; j < P; ++j) {
    const double s = std::sqrt(static_cast<double>((j + 1) * (j + 2)));
    for (Eigen::Index i = 0; i <= j; ++i) L(i, j) = 1.0 / s;
    L(j + 1, j) = -static_cast<double>(j + 1) / s;
  }
  // The map reads Vrow in place, so the vector must hold k * k values in row order.
  const Eigen::Map<const Mat> V(Vrow.data(), K, K);
  const Mat M = L.transpose() * V * L;
  // Only the eigenvalues are used, converged or not.
  Eigen::VectorXd lambda;
  Mat unusedVectors;
  eigen_decomp::symmetricEigen(M, false, lambda, unusedVectors);
  // A covariance has no negative eigenvalues, but rounding can leave one just below zero. The
  // negated test also turns a NaN into zero.
  for (Eigen::Index i = 0; i < P; ++i)
    if (!(lambda(i) >= 0)) lambda(i) = 0;
  const double S1 = lambda.sum();
  const double S2 = lambda.squaredNorm();
  // W is the product of the eigenvalues, each divided by their mean. Eigenvalues 3 and 1 have mean
  // 2, so W = 1.5 * 0.5 = 0.75.
  double W = 1;
  for (Eigen::Index i = 0; i < P; ++i) W *= lambda(i) / (S1 / p);
  // Small-sample scaling of the log statistic. With p = 2 and n = 10, d = 1 - 12/108 = 0.889, and
  // W = 0.75 gives a chi-square of 8 * 0.2877 = 2.30.
  const double d = 1 - (2 * p * p + p + 2) / (6 * p * (nn - 1));
  const double chi = -(nn - 1) * d * std::log(W);
  // p * (p + 1) is even, so f is a whole number and the integer cast below is exact: 2 for three
  // treatments, 5 for four.
  double f = p * (p + 1) / 2 - 1;
  if (!(f > 0)) f = 0;
  out.df = f;
  // A singular contrast covariance (W = 0, or not a number) gives a
  // chi-square the chi-squared probability refuses: the call fails there.
  const auto df1 = static_cast<std::uint32_t>(f);
  const double P1 = STAT::pvalueChisqDist(chi, df1);
  const double P2 = STAT::pvalueChisqDist(chi, df1 + 4);
  // Weight of a second-order correction that mixes in the tail at f + 4. The factor p - 2 makes it
  // zero for three treatments, where the p-value is simply P1.
  const double w2 = (p + 2) * (p - 1) * (p - 2) * (2 * p * p * p + 6 * p * p + 3 * p + 2) /
                    (288 * p * p * (nn - 1) * (nn - 1) * d * d);
  out.W = W;
  out.chiSquare = chi;
  out.pValue = P1 + w2 * (P2 - P1);
  out.epsLB = 1 / p;
  // Eigenvalues 3 and 1 give (16 / 2) / 10 = 0.8. In exact arithmetic the ratio lies between 1/p
  // and 1; the limits below hold it there against rounding and replace a NaN by 1/p.
  double gg = (S1 * S1 / p) / S2;
  if (std::isnan(gg) || gg < 1 / p) gg = 1 / p;
  if (gg > 1) gg = 1;
  // This estimate can leave the range by itself. With n = 10 and p = 2, an epsGG of 0.8 gives 14 /
  // 14.8 = 0.946, while 1 gives 18 / 14 and is cut to 1. A negative or NaN ratio becomes 1/p.
  double hf = (nn * p * gg - 2) / ((nn - 1) * p - p * p * gg);
  if (std::isnan(hf) || hf < 1 / p) hf = 1 / p;
  if (hf > 1) hf = 1;
  out.epsGG = gg;
  out.epsHF = hf;
}

// Needs treatment vectors of equal length and one stats entry per treatment with group and valid
// already filled. The means in stats stay relative to the grand mean until the last step. With two
// treatments the Mauchly record is left as it came.
void KIBOneWayRepeatedMeasuresAnovaDriverPop::oneWayRepeatedMeasuresAnova(
    std::vector<AnovaTreatmentValues>& data, std::vector<AnovaGroupStatOneWayRepeatedMeasures>& stats,
    AnovaMauchlyTableOneWayRepeatedMeasures& mauchly, AnovaTableOneWayRepeatedMeasures& table,
    std::vector<MultiCompareRow>& rows) const {
  const std::size_t k = data.size();
  // These two minimums keep the later divisors k - 1 and n - 1 above zero.
  if (k < 2) KIB_RAISE(ERR_KIB_ANOVAONEWAYRM_ERR, "ERROR", "there should be at least 2 groups.");
  const std::size_t n = data[0].size();
  if (n < 2) KIB_RAISE(ERR_KIB_ANOVAONEWAYRM_ERR, "ERROR", "there should be at least 2 subjects.");
  const double nn = static_cast<double>(n);
  const double kk = static_cast<double>(k);

  double grand = 0;
  for (auto& v : data) {
    double s = 0;
    if (!STAT::statParallelSum(v.data(), v.data() + v.size(), m_alloc, 1, s))
      KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "calculate group sum failed.");
    grand += s;
  }
  // Removing the grand mean first keeps the numbers small, so the sums of squares lose fewer
  // digits when the data sit far from zero.
  const double gbar = grand / (nn * kk);
  for (auto& v : data)
    for (double& x : v) x -= gbar;

  // Subject means must be taken now, while the values still contain the treatment effects; they
  // are compared with mbar further down.
  qtk::vector<double> R(n, 0.0, m_alloc);
  for (std::size_t s = 0; s < n; ++s) {
    double sum = 0;
    for (std::size_t t = 0; t < k; ++t) sum += data[t][s];
    R[s] = sum / kk;
  }
  for (std::size_t t = 0; t < k; ++t) {
    auto& v = data[t];
    if (!STAT::statParallelMean(v.data(), v.data() + v.size(), m_alloc, 1, stats[t].mean))
      KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "calculate group mean failed.");
    for (double& x : v) x -= stats[t].mean;
  }

  // Covariance of the residuals, upper triangle mirrored.
  std::vector<double> V(k * k, 0.0);
  // The residuals of each treatment already have mean zero, so plain cross products are enough.
  // The diagonal later supplies the standard deviations.
  for (std::size_t a = 0; a < k; ++a)
    for (std::size_t b = a; b < k; ++b) {
      double s = 0;
      const double* xa = data[a].data();
      const double* xb = data[b].data();
      for (std::size_t i = 0; i < n; ++i) s += xa[i] * xb[i];
      V[a * k + b] = V[b * k + a] = s / (nn - 1);
    }
  // Two treatments have a single contrast, so sphericity cannot be violated and there is nothing
  // to test.
  if (k != 2) mauchlyTest(V, k, n, mauchly);

  double weighted = 0;
  for (std::size_t t = 0; t < k; ++t) weighted += nn * stats[t].mean;
  // The mean of the centred means is zero apart from rounding; using the computed value keeps that
  // remainder out of the sums of squares.
  const double mbar = weighted / (nn * kk);
  double ssGroup = 0;
  for (std::size_t t = 0; t < k; ++t) {
    ssGroup += nn * (stats[t].mean - mbar) * (stats[t].mean - mbar);
    stats[t].sd = std::sqrt(V[t * k + t]);
  }
  double ssR = 0;
  if (!STAT::statParallelSquaredSum(R.data(), R.data() + R.size(), m_alloc, 1, mbar, ssR))
    KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "calculate sum of square failed.");
  // R holds means over k treatments, so each squared deviation counts k times.
  const double ssSubject = kk * ssR;
  // The residual sum of squares is taken directly over the
  // treatment-by-subject residuals (equal to the within-treatment sum of
  // squares minus SS subject, which can come out slightly negative when the
  // error is zero).
  double ssError = 0;
  // Takes the subject effect out of each treatment residual. Treatments (1, 3) and (2, 6) give SS
  // group 4, SS subject 9 and four residuals of size 0.5, so SS error is 1. The parts add up to
  // the total of 14, and F is 4.
  for (std::size_t s = 0; s < n; ++s) {
    const double rs = R[s] - mbar;
    for (std::size_t t = 0; t < k; ++t) {
      const double e = data[t][s] - rs;
      ssError += e * e;
    }
  }
  // Residuals at the rounding level of the data (an additive table whose
  // grand mean is not exact in binary) count as no residual at all, so that
  // such a table fails as an exact one does rather than giving a huge F of
  // rounding noise.
  const double noise = 3 * std::numeric_limits<double>::epsilon() * nn * kk;
  // The limit is relative, so the units of the data do not matter. For 10 subjects and 3
  // treatments noise is about 2e-14, and its square is compared with the total sum of squares.
  if (ssError <= noise * noise * (ssGroup + ssSubject + ssError)) ssError = 0;

  table.ssGroup = ssGroup;
  table.dfGroup = static_cast<std::uint32_t>(k - 1);
  table.msGroup = ssGroup / table.dfGroup;
  table.ssSubject = ssSubject;
  table.dfSubject = static_cast<std::uint32_t>(n - 1);
  table.msSubject = ssSubject / table.dfSubject;
  table.ssError = ssError;
  table.dfError = static_cast<std::uint32_t>((k - 1) * (n - 1));
  table.msError = ssError / table.dfError;
  table.F = table.msGroup / table.msError;
  const double F = table.F;
  // F is 0/0 when there is neither a treatment difference nor an error spread. The p-values are
  // then marked and the call goes on.
  if (std::isnan(F)) {
    table.pValue = table.pValueGG = table.pValueHF = table.pValueLB = kNaN;
  } else {
    // No residual spread and some between the treatments makes F infinite:
    // the F probability refuses it and the call fails, nothing written.
    table.pValue = STAT::pvalueFdist(F, table.dfGroup, table.dfError);
    if (k == 2) {
      table.pValueGG = table.pValueHF = table.pValueLB = kNaN;
    } else {
      // The corrections leave F as it is and multiply both degrees of freedom by the same epsilon.
      const double d1 = table.dfGroup, d2 = table.dfError;
      table.pValueGG = fUpperTailReal(F, d1 * mauchly.epsGG, d2 * mauchly.epsGG);
      table.pValueHF = fUpperTailReal(F, d1 * mauchly.epsHF, d2 * mauchly.epsHF);
      table.pValueLB = fUpperTailReal(F, d1 * mauchly.epsLB, d2 * mauchly.epsLB);
    }
  }

  // Post hoc comparisons of every pair of treatments.
  const int kInt = static_cast<int>(k);
  // The pooled error uses all treatments, while a pair's own differences leave n - 1 degrees: 27
  // against 9 for four treatments and ten subjects.
  const std::uint32_t nu = m_seType == 0 ? table.dfError : static_cast<std::uint32_t>(n - 1);
  rows.assign(k * (k - 1) / 2, MultiCompareRow{});
  // Computed once, because method, treatment count, degrees and alpha are the same for all pairs.
  const double critical = multiCompareCritical(m_method, kInt, nu, m_alpha);
  // The buffer exists only for type 1, yet the loop below uses it for any type other than 0. The
  // caller's range check on SE_TYPE keeps the two in step.
  qtk::vector<double> diff(m_seType == 1 ? n : 0, 0.0, m_alloc);
  std::size_t r = 0;
  for (std::size_t a = 0; a < k; ++a)
    for (std::size_t b = a + 1; b < k; ++b, ++r) {
      double se = 0;
      if (m_seType == 0) {
        se = std::sqrt((1.0 / stats[a].valid + 1.0 / stats[b].valid) * table.msError);
      } else {
        // The data are residuals by now, which shifts each difference by a constant and leaves its
        // spread unchanged. In the example above the differences are 1 and -1, so ssd = 2 and the
        // standard error is 1.
        for (std::size_t s = 0; s < n; ++s) diff[s] = data[a][s] - data[b][s];
        double dbar = 0, ssd = 0;
        if (!STAT::statParallelMean(diff.data(), diff.data() + n, m_alloc, 1, dbar) ||
            !STAT::statParallelSquaredSum(diff.data(), diff.data() + n, m_alloc, 1, dbar, ssd))
          KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "calculate standard deviation failed.");
        // As for SS error: spread at the rounding level of the paired
        // differences counts as none.
        const double md = stats[a].mean - stats[b].mean;
        // Adding md back restores the original paired differences, here -1 and -3, so the rounding
        // test is made against their real size.
        double raw = 0;
        for (std::size_t s = 0; s < n; ++s) raw += (diff[s] + md) * (diff[s] + md);
        if (ssd <= noise * noise * raw) ssd = 0;
        se = std::sqrt(ssd / (nn - 1)) / std::sqrt(nn);
      }
      // A zero standard error gives an infinite t (or a NaN one, with no
      // difference either): the formulas apply as they stand, and where a
      // probability refuses its argument the call fails.
      fillCompareRow(rows[r], stats[a].group, stats[b].group, stats[a].mean, stats[b].mean, se, critical, m_method,
                     kInt, nu);
    }
  // Comes last because the steps above work with the centred means; only the reported means need
  // the original level.
  for (auto& st : stats) st.mean += gbar;
}

void runOneWayAnovaRM(InternalTable* data, InternalTable* params, InternalTable* stats, InternalTable* mauchlyOut,
                      InternalTable* anova, InternalTable* multi) {
  // Declared before the vectors that draw on it, so it is destroyed after them.
  KIBSubAllocator sub("KIBOneWayRepeatedMeasuresAnova");
  // The repeat lets the number of treatments vary. A single treatment column passes here and is
  // refused by the driver.
  TableVerifier v("[IS][Id]+");
  v.verify(data);
  v.setRegExp("SIdS");
  v.verify(params);
  v.setRegExp("[S][I][d][d]");
  v.verify(stats);
  v.setRegExp("[S][d]");
  v.verify(mauchlyOut);
  v.setRegExp("[S][d][d][d][d][d][d][d][d]");
  v.verify(anova);
  v.setRegExp("[S][S][d][d][d][d][d]");
  v.verify(multi);
  // The treatment count below is an unsigned column count less one, so a table without columns
  // must stop here.
  if (data->getColumnCount() == 0 || data->size64() == 0)
    KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", statio::tableLabel(data));
  // Each subject needs a value for every treatment, so one null ends the call. The ID column is
  // skipped because its values are not used.
  for (std::size_t c = 1; c < data->getColumnCount(); ++c)
    if (statio::columnHasNull(data, c)) KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_COL, "COL", statio::columnName(data, c));

  // Two readers go over the same parameter table, one for each value type.
  KibParameters<int> ip(params);
  ip.registerParameter("MULTCOMP_METHOD", 1, new rangeChecker<int>(0, 4, true, true));
  ip.registerParameter("SE_TYPE", 1, new rangeChecker<int>(0, 1, true, true));
  const int method = ip["MULTCOMP_METHOD"];
  const int seType = ip["SE_TYPE"];
  KibParameters<double> dp(params);
  dp.registerParameter("SIGNIFICANCE_LEVEL", 0.05, new rangeChecker<double>(0.0, 1.0, false, false));
  const double alpha = dp["SIGNIFICANCE_LEVEL"];

  const std::size_t k = data->getColumnCount() - 1;
  const auto n = static_cast<std::uint32_t>(data->size64());
  // the treatments' values in the call's node
  std::vector<AnovaTreatmentValues> values;
  std::vector<AnovaGroupStatOneWayRepeatedMeasures> groups;
  values.reserve(k);
  for (std::size_t c = 1; c <= k; ++c) {
    values.push_back(statio::readColumn(data, c, sub.get()));
    // With nulls refused above, every treatment has all n subjects as valid values. Mean and
    // deviation are filled in by the driver.
    groups.push_back({statio::columnName(data, c), n, 0, 0});
  }
  AnovaMauchlyTableOneWayRepeatedMeasures mt;
  AnovaTableOneWayRepeatedMeasures tab;
  std::vector<MultiCompareRow> rows;
  KIBOneWayRepeatedMeasuresAnovaDriverPop driver(sub.get(), alpha, method, seType);
  // Everything that can reject the data runs up to here, before the first output table is touched.
  driver.oneWayRepeatedMeasuresAnova(values, groups, mt, tab, rows);

  // Outputs.
  sizeColumns(stats, groups.size());
  for (std::size_t g = 0; g < groups.size(); ++g) {
    stats->getColumn(0)->set(g, std::string_view(groups[g].group));
    stats->getColumn(1)->set(g, static_cast<std::int32_t>(groups[g].valid));
    setFinite(stats->getColumn(2), g, groups[g].mean);
    setFinite(stats->getColumn(3), g, groups[g].sd);
  }
  // Stays empty for two treatments, so the Mauchly table is then written from an empty row list.
  std::vector<statio::Row> mrows;
  if (k > 2) {
    // the values as computed
    mrows = {{"Mauchly's W", mt.W},
             {"Chi-Square", mt.chiSquare},
             {"df", mt.df},
             {"pValue", mt.pValue},
             {"Greenhouse-Geisser Epsilon", mt.epsGG},
             {"Huynh-Feldt Epsilon", mt.epsHF},
             {"Lower bound Epsilon", mt.epsLB}};
  }
  statio::writeRows(mauchlyOut, mrows);
  sizeColumns(anova, 3);
  const char* sources[3] = {"Group", "Subject", "Error"};
  const double ss[3] = {tab.ssGroup, tab.ssSubject, tab.ssError};
  const double df[3] = {static_cast<double>(tab.dfGroup), static_cast<double>(tab.dfSubject),
                        static_cast<double>(tab.dfError)};
  const double ms[3] = {tab.msGroup, tab.msSubject, tab.msError};
  for (std::size_t i = 0; i < 3; ++i) {
    anova->getColumn(0)->set(i, sources[i]);
    setFinite(anova->getColumn(1), i, ss[i]);
    anova->getColumn(2)->set(i, df[i]);
    setFinite(anova->getColumn(3), i, ms[i]);
  }
  // F and the p-values belong to the Group row alone; nothing is set in these columns for Subject
  // and Error.
  setFinite(anova->getColumn(4), 0, tab.F);
  setFinite(anova->getColumn(5), 0, tab.pValue);
  setFinite(anova->getColumn(6), 0, tab.pValueGG);
  setFinite(anova->getColumn(7), 0, tab.pValueHF);
  setFinite(anova->getColumn(8), 0, tab.pValueLB);
  writeCompareRows(multi, rows);
}

}  // namespace ZFN_KIB
