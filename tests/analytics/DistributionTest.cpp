// The distribution functions through the area object: the distribution
// table, DISTRPROB and DISTRQUANTILE against scipy.stats, DISTRRANDOM by
// Kolmogorov-Smirnov tests against Boost.Math's distribution functions and
// its job seeds against std::mt19937, DISTRRANDOMMVAR, DISTRFIT against
// scipy.stats fits and DISTRFITCENSORED against R survival::survreg
// (DistributionScipyFixtures.inc, written by DistributionFixtures.py).
#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <boost/math/distributions.hpp>
#include <gtest/gtest.h>

#include "../support/JobCapture.h"
#include "EntryTestSupport.h"
#include "ServiceTestTables.h"
#include "Utilities/StatisticKernels/DistrQuantile.h"
#include "Utilities/StatisticKernels/DistributionCommon.h"
#include "Utilities/StatisticKernels/PValueCalc.h"
#include "Statistics/DistributionRandom/DistrParameter.h"
#include "Statistics/DistributionRandom/KIBRandomGenerator.h"
#include "frame/KIBObj.h"
#include "services/kibDefines.h"

namespace distribution_test {

using namespace kibtest;

#include "DistributionScipyFixtures.inc"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Both cells of a row are stored as text, so numbers reach the code under test as strings and are
// parsed there. Order and duplicates are kept, and an empty list gives a table without rows, which
// serves as the missing-name case.
TableHandle distTable(const Pairs& rows) {
  Col n{"NAME", 83, {}}, v{"VALUE", 83, {}};
  for (const auto& [a, b] : rows) {
    n.cells.push_back(a);
    v.cells.push_back(b);
  }
  return makeTable("DISTRIBUTION_PARAMETERS", {n, v});
}

// Seventeen significant digits bring a double back unchanged through text, so a parameter written
// this way loses nothing against the fixture value. The longest output has 24 characters (sign, 17
// digits, point, e-308), which fits the buffer.
std::string num(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// An empty vector still gives the column, just without rows, so the same helper serves the
// empty-data checks.
TableHandle doubleColumn(const std::string& name, const std::vector<double>& v) {
  Col c{name, 100, {}};
  for (double x : v) c.cells.push_back(x);
  return makeTable("DATA", {c});
}

// The tolerance is relative above 1 and absolute below it. With tol 1e-4, a want of 200 allows
// 0.02, a want of 0.001 allows 1e-4 and a want of exactly 0 allows 2e-4. A NaN result fails,
// because comparing it with the limit is false.
void expectRel(double got, double want, double tol, const std::string& what) {
  EXPECT_LE(std::fabs(got - want), tol * std::max(1.0, std::fabs(want)) + (want == 0 ? tol : 0.0))
      << what << ": got " << num(got) << " want " << num(want);
}

// DISTRPROB over the values; the probabilities, or the error text.
std::string prob(const std::vector<double>& xs, const Pairs& dist, const std::vector<ParamRow>& p,
                 std::vector<double>& out) {
  // A new area object is made for each call, so no state of an earlier call in the same test can
  // reach this one.
  CKIB kib;
  TableHandle data = doubleColumn("X", xs), d = distTable(dist), params = makeParams(p);
  TableHandle res = makeTable("RESULT", {{"X", 100, {}}, {"P", 100, {}}});
  const std::string e = nonFatal([&] { kib.DISTRPROB(data, d, params, res); });
  out.clear();
  // The result is read even after an error, and out is emptied first. A test can therefore check
  // that a refused call wrote no rows, without seeing leftovers of its previous call.
  for (std::uint64_t r = 0; r < res->size64(); ++r) out.push_back(doubleAt(res, 1, r));
  return e;
}

// Works like prob, with probabilities going in and quantiles coming out of column 1. On an error,
// out shows whatever the call had written, normally nothing.
std::string quantile(const std::vector<double>& ps, const Pairs& dist, const std::vector<ParamRow>& p,
                     std::vector<double>& out) {
  CKIB kib;
  TableHandle data = doubleColumn("P", ps), d = distTable(dist), params = makeParams(p);
  TableHandle res = makeTable("RESULT", {{"P", 100, {}}, {"Q", 100, {}}});
  const std::string e = nonFatal([&] { kib.DISTRQUANTILE_ANY(data, d, params, res); });
  out.clear();
  for (std::uint64_t r = 0; r < res->size64(); ++r) out.push_back(doubleAt(res, 1, r));
  return e;
}

// Draws through DISTRRANDOM and returns the error text. Without parameters the defaults apply,
// which the tests see as 100 values.
std::string random(const Pairs& dist, const std::vector<ParamRow>& p, std::vector<double>& out) {
  CKIB kib;
  TableHandle d = distTable(dist), params = makeParams(p);
  TableHandle res = makeTable("RESULT", {{"ID", 73, {}}, {"VALUE", 100, {}}});
  const std::string e = nonFatal([&] { kib.DISTRRANDOM(d, params, res); });
  out.clear();
  for (std::uint64_t r = 0; r < res->size64(); ++r) {
    // The ID column must count 0, 1, 2 and so on in row order, also when several jobs filled the
    // table. This is what lets the tests treat out[i] as the draw with index i.
    EXPECT_EQ(doubleAt(res, 0, r), static_cast<double>(r));
    out.push_back(doubleAt(res, 1, r));
  }
  return e;
}

// Holds the two output tables of a fit as they were written. The parameters stay text, so a test
// can pass them on as a distribution table or compare two fits literally.
struct FitOut {
  std::vector<std::pair<std::string, std::string>> result;
  std::vector<std::pair<std::string, double>> statistics;
  // Returns the first row with that name as a number. A missing name gives NAN, which fails both
  // expectRel and an equality check instead of passing by chance. Text that is no number makes
  // std::stod throw, so don't ask for DISTRIBUTIONNAME.
  double value(const std::string& name) const {
    for (const auto& [n, v] : result)
      if (n == name) return std::stod(v);
    return NAN;
  }
};

// Shared by the plain and the censored fit, which differ here in the entry point and in the data:
// one value column for the plain fit, a left and a right bound for the censored one.
std::string fitTables(const TableHandle& data, const std::vector<ParamRow>& p, FitOut& out, bool censored) {
  CKIB kib;
  TableHandle params = makeParams(p);
  TableHandle res = makeTable("RESULT", {{"NAME", 83, {}}, {"VALUE", 83, {}}});
  TableHandle st = makeTable("STATISTICS", {{"STAT_NAME", 83, {}}, {"STAT_VALUE", 100, {}}});
  const std::string e = nonFatal([&] {
    if (censored)
      kib.DISTRFITCENSORED(data, params, res, st);
    else
      kib.DISTRFIT_ANY(data, params, res, st);
  });
  // The old content is dropped before reading, so after a refused call the tables in out are those
  // of this call and not of the last successful one.
  out = FitOut();
  for (std::uint64_t r = 0; r < res->size64(); ++r)
    out.result.emplace_back(textAt(res.get(), 0, r), textAt(res.get(), 1, r));
  for (std::uint64_t r = 0; r < st->size64(); ++r)
    out.statistics.emplace_back(textAt(st.get(), 0, r), doubleAt(st, 1, r));
  return e;
}

std::string fit(const std::vector<double>& xs, const std::vector<ParamRow>& p, FitOut& out) {
  return fitTables(doubleColumn("X", xs), p, out, false);
}

// With 53 bits asked from a 32-bit engine, each value uses up two engine outputs. An expected
// sequence built with this helper stays in step with the sampler only if the sampler also takes
// two outputs per uniform value.
double canonical(std::mt19937& g) { return std::generate_canonical<double, 53>(g); }

// The "KIB error[number]" head of an error text; other texts as they are.
std::string head(const std::string& e) {
  const auto end = e.find(']');
  return end == std::string::npos ? e : e.substr(0, end + 1);
}

// The length is deduced from the array type, so a fixture array can change size without a separate
// count. It takes real arrays only; a pointer does not match.
template <std::size_t N>
std::vector<double> vec(const double (&a)[N]) {
  return std::vector<double>(a, a + N);
}

}  // namespace

TEST(DistributionTable, CountsRowsAndValidatedReads) {
  using namespace ZFN_KIB;
  // Adds up the parameter rows of all distributions. A parameter added to or dropped from the
  // table changes this sum, so the expected 36 must be changed along with it.
  std::size_t rows = 0;
  for (int k = 0; k < kDistributionCount; ++k) rows += DistrParaConfs[k].count;
  EXPECT_EQ(rows, 36u);
  DistributionInfo info;
  EXPECT_EQ(info.getDistributionType("GAMMA"), DistributionRandomType::GAMMA);
  EXPECT_EQ(info.getDistributionType("WEIBULL"), 18);
  // An unknown name is answered with UNKNOWN and not with an exception. The entry points turn that
  // into their own error.
  EXPECT_EQ(info.getDistributionType("GAUSS"), DistributionRandomType::UNKNOWN);
  EXPECT_EQ(info.getDistributionType("gamma"), DistributionRandomType::UNKNOWN);  // callers upper-case first
  EXPECT_EQ(info.getParameterName(DistributionRandomType::PERT, 3), "SCALE");
  // Asking for a parameter of UNKNOWN gives an empty name and does not index past the table.
  EXPECT_EQ(info.getParameterName(DistributionRandomType::UNKNOWN, 0), "");
  const DistrParaConf* nb = DistributionInfo::parameter(DistributionRandomType::NEGATIVE_BINOMIAL, 1);
  ASSERT_NE(nb, nullptr);
  // The lower bound of this parameter is excluded and the upper one included, so a value equal to
  // the upper bound is still valid.
  EXPECT_EQ(nb->lowerClosed, 0u);
  EXPECT_EQ(nb->upperClosed, 1u);

  // Builds the parameter map from rows and reads one parameter by its index. Names and values are
  // upper-cased first because the lookup is case-sensitive, and insert_or_assign lets a later row
  // replace an earlier one with the same name.
  const auto read = [](const Pairs& rows, int index) {
    DistributionParameterMap m;
    for (const auto& [a, b] : rows) m.insert_or_assign(qtk::string(toupper(a)), qtk::string(toupper(b)));
    return DistrParameter(m)[index];
  };
  // Index 2 of NORMAL is the standard deviation. It is 1 by default, the square root of VARIANCE
  // if just that is given (4 gives 2), and SD itself when both are there.
  EXPECT_EQ(read({{"DISTRIBUTIONNAME", "normal"}}, 2), 1.0);
  EXPECT_EQ(read({{"DISTRIBUTIONNAME", "normal"}, {"variance", "4"}}, 2), 2.0);
  EXPECT_EQ(read({{"DISTRIBUTIONNAME", "normal"}, {"SD", "3"}, {"VARIANCE", "4"}}, 2), 3.0);
  EXPECT_EQ(read({{"DISTRIBUTIONNAME", "GAMMA"}, {"SCALE", "2"}, {"SCALE", "3"}}, 1), 3.0);  // last row wins
  // A small but acceptable scale, the counterpart to the 1E-8 that is refused further down.
  EXPECT_EQ(read({{"DISTRIBUTIONNAME", "GAMMA"}, {"SCALE", "0.001"}}, 1), 0.001);
  // A bound that belongs to the range is a valid value: a success fraction of 1 and a Poisson mean
  // of 0 are read as they are.
  EXPECT_EQ(read({{"DISTRIBUTIONNAME", "BERNOULLI"}, {"SUCCESS_FRACTION", "1"}}, 0), 1.0);
  EXPECT_EQ(read({{"DISTRIBUTIONNAME", "POISSON"}, {"THETA", "0"}}, 0), 0.0);
  // Covers zero, a positive value that is too small, text that is no number, the text nan, a value
  // just above an upper bound and a zero rate. The index passed to read follows the parameter:
  // SCALE is number 1 of GAMMA, while SUCCESS_FRACTION and RATE are number 0 of their laws.
  for (const Pairs& bad :
       {Pairs{{"DISTRIBUTIONNAME", "GAMMA"}, {"SCALE", "0"}}, Pairs{{"DISTRIBUTIONNAME", "GAMMA"}, {"SCALE", "1E-8"}},
        Pairs{{"DISTRIBUTIONNAME", "GAMMA"}, {"SCALE", "two"}}, Pairs{{"DISTRIBUTIONNAME", "GAMMA"}, {"SCALE", "nan"}},
        Pairs{{"DISTRIBUTIONNAME", "BERNOULLI"}, {"SUCCESS_FRACTION", "1.0000001"}},
        Pairs{{"DISTRIBUTIONNAME", "EXPONENTIAL"}, {"RATE", "0"}}})
    EXPECT_THROW(read(bad, bad[1].first == "SUCCESS_FRACTION" || bad[1].first == "RATE" ? 0 : 1), qtk::exception)
        << bad[1].second;
}

// A fixture row has five numbers: two parameters, the value, the lower-tail probability and the
// upper-tail one. LOWER_UPPER 0 is checked against the fourth and 1 against the fifth.
TEST(DistributionProbability, MatchesScipy) {
  std::vector<double> out;
  // Both computing paths get the same fixture rows: _LIB_TYPE 2, held to 1e-12, and 0, the own
  // formulas, with wider limits.
  for (int lib : {2, 0}) {
    for (int i = 0; i < kGammaProbRows; ++i) {
      const double* r = kGammaProb + 5 * i;
      for (int upper : {0, 1}) {
        // Distribution and parameter names are in mixed case here on purpose for the check: the
        // entry point must accept any spelling.
        ASSERT_EQ(prob({r[2]}, {{"DISTRIBUTIONNAME", "Gamma"}, {"shape", num(r[0])}, {"SCALE", num(r[1])}},
                       {{"LOWER_UPPER", upper, {}, {}}, {"_LIB_TYPE", lib, {}, {}}}, out),
                  "<none>");
        // the own formulas take the upper tail as 1 - P, whose rounding shows in the smaller tail
        const double want = upper ? r[4] : r[3];
        // The limit for the own upper tail grows as the tail shrinks: a want of 0.5 allows 4e-12,
        // and from 1e-4 downwards it stays at 2e-8. Since no probability exceeds 1, expectRel
        // treats these limits as absolute.
        expectRel(out[0], want, lib == 2 ? 1e-12 : (upper ? 2e-12 / std::max(want, 1e-4) : 1e-11), "gamma");
      }
    }
  }
  for (int i = 0; i < kNormalProbRows; ++i) {
    const double* r = kNormalProb + 5 * i;
    const Pairs d{{"DISTRIBUTIONNAME", "NORMAL"}, {"MEAN", num(r[0])}, {"VARIANCE", num(r[1])}};
    for (int upper : {0, 1}) {
      ASSERT_EQ(prob({r[2]}, d, {{"LOWER_UPPER", upper, {}, {}}, {"_LIB_TYPE", 2, {}, {}}}, out), "<none>");
      expectRel(out[0], upper ? r[4] : r[3], 1e-12, "normal");
      // the own formula: erf by Abramowitz-Stegun 7.1.26, absolute error below 1.5e-7
      ASSERT_EQ(prob({r[2]}, d, {{"LOWER_UPPER", upper, {}, {}}}, out), "<none>");
      // Without _LIB_TYPE the own formula is used, so the limit is the error bound of the erf
      // approximation and cannot be tightened to that of the library path.
      EXPECT_NEAR(out[0], upper ? r[4] : r[3], 1.5e-7);
    }
  }
  // No _LIB_TYPE is passed, yet the limit is 1e-12: unlike NORMAL, the default path reaches that
  // accuracy for WEIBULL in both tails.
  for (int i = 0; i < kWeibullProbRows; ++i) {
    const double* r = kWeibullProb + 5 * i;
    for (int upper : {0, 1}) {
      ASSERT_EQ(prob({r[2]}, {{"DISTRIBUTIONNAME", "WEIBULL"}, {"SHAPE", num(r[0])}, {"SCALE", num(r[1])}},
                     {{"LOWER_UPPER", upper, {}, {}}}, out),
                "<none>");
      expectRel(out[0], upper ? r[4] : r[3], 1e-12, "weibull");
    }
  }
  for (int i = 0; i < kUniformProbRows; ++i) {
    const double* r = kUniformProb + 5 * i;
    // The empty parameter list also checks the default of LOWER_UPPER, since the result is
    // compared with the lower tail.
    ASSERT_EQ(prob({r[2]}, {{"DISTRIBUTIONNAME", "UNIFORM"}, {"MIN", num(r[0])}, {"MAX", num(r[1])}}, {}, out),
              "<none>");
    expectRel(out[0], r[3], 1e-15, "uniform");
  }
  // the two branches of the incomplete gamma function (Part's hand values)
  ASSERT_EQ(prob({1.0, 5.0, 0.0, -1.0}, {{"DISTRIBUTIONNAME", "GAMMA"}, {"SHAPE", "2"}}, {}, out), "<none>");
  // For shape 2 and the default scale 1 the lower tail is 1 - (1 + x) exp(-x), which gives 1 - 2/e
  // at x = 1 and 1 - 6/e^5 at x = 5.
  EXPECT_NEAR(out[0], 1.0 - 2.0 / std::exp(1.0), 1e-14);
  EXPECT_NEAR(out[1], 1.0 - 6.0 / std::exp(5.0), 1e-14);
  // At and below the start of the support the probability is exactly 0 and no error is raised.
  // This holds for the default path; with _LIB_TYPE 2 a negative value is refused.
  EXPECT_EQ(out[2], 0.0);
  EXPECT_EQ(out[3], 0.0);
}

TEST(DistributionProbability, ErrorsAndEmptyData) {
  std::vector<double> out;
  const auto code = head;
  // Data without rows are no error and give an empty result.
  EXPECT_EQ(prob({}, {{"DISTRIBUTIONNAME", "GAMMA"}}, {}, out), "<none>");
  EXPECT_TRUE(out.empty());
  // The distribution is checked even when there is no data, so a bad shape is not hidden by an
  // empty table.
  EXPECT_EQ(code(prob({}, {{"DISTRIBUTIONNAME", "GAMMA"}, {"SHAPE", "0"}}, {}, out)), "KIB error[73001823]");
  // MIN and MAX must differ, as a uniform law without width has no distribution function to
  // compute.
  EXPECT_EQ(code(prob({1}, {{"DISTRIBUTIONNAME", "UNIFORM"}, {"MIN", "1"}, {"MAX", "1"}}, {}, out)),
            "KIB error[73001820]");
  // A variance can be positive and still be refused: 1e-8 is too small.
  EXPECT_EQ(code(prob({1}, {{"DISTRIBUTIONNAME", "NORMAL"}, {"VARIANCE", "1e-8"}}, {}, out)), "KIB error[73001821]");
  EXPECT_EQ(code(prob({1}, {{"DISTRIBUTIONNAME", "WEIBULL"}, {"SCALE", "-1"}}, {}, out)), "KIB error[73001822]");
  // EXPONENTIAL is a law DISTRRANDOM can draw from, but DISTRPROB does not compute it. It gets the
  // same code as a table without a name row.
  EXPECT_EQ(code(prob({1}, {{"DISTRIBUTIONNAME", "EXPONENTIAL"}}, {}, out)), "KIB error[73001810]");
  EXPECT_EQ(code(prob({1}, {}, {}, out)), "KIB error[73001810]");
  EXPECT_EQ(code(prob({1}, {{"DISTRIBUTIONNAME", "GAMMA"}, {"SCALE", "x1"}}, {}, out)), "KIB error[73001043]");
  // With _LIB_TYPE 2 a value below the support of GAMMA is an error, where the default path
  // answers 0.
  EXPECT_EQ(code(prob({-1}, {{"DISTRIBUTIONNAME", "GAMMA"}}, {{"_LIB_TYPE", 2, {}, {}}}, out)), "KIB error[73001088]");
  // Switches outside their known values are refused and do not fall back to a default.
  EXPECT_EQ(code(prob({1}, {{"DISTRIBUTIONNAME", "GAMMA"}}, {{"LOWER_UPPER", 2, {}, {}}}, out)), "KIB error[73001043]");
  EXPECT_EQ(code(prob({1}, {{"DISTRIBUTIONNAME", "GAMMA"}}, {{"_LIB_TYPE", 3, {}, {}}}, out)), "KIB error[73001043]");
  // a NULL value is refused, nothing is written
  CKIB kib;
  // The first row is valid and the second NULL, so an empty result shows that the valid row was
  // not written either.
  TableHandle data = makeTable("DATA", {{"X", 100, {Cell(1.0), Cell()}}});
  TableHandle d = distTable({{"DISTRIBUTIONNAME", "GAMMA"}}), params = makeParams({});
  TableHandle res = makeTable("RESULT", {{"X", 100, {}}, {"P", 100, {}}});
  EXPECT_EQ(code(nonFatal([&] { kib.DISTRPROB_ANY(data, d, params, res); })), "KIB error[73001020]");
  EXPECT_EQ(res->size64(), 0u);
}

TEST(DistributionQuantile, MatchesScipyAndKeepsSmoothingQuantiles) {
  std::vector<double> out;
  const char* names[] = {"GAMMA", "NORMAL", "WEIBULL"};
  const char* first[] = {"SHAPE", "MEAN", "SHAPE"};
  const char* second[] = {"SCALE", "VARIANCE", "SCALE"};
  // A fixture row has six numbers: the law's index, its two parameters, the probability, the
  // quantile from the lower tail and the one from the upper tail.
  for (int i = 0; i < kQuantileRows; ++i) {
    const double* r = kQuantile + 6 * i;
    // The index is stored as a double among the others. It picks the entries of names, first and
    // second, which must therefore stay in the same order as the fixture generator's.
    const int kind = static_cast<int>(r[0]);
    for (int upper : {0, 1}) {
      ASSERT_EQ(
          quantile({r[3]}, {{"DISTRIBUTIONNAME", names[kind]}, {first[kind], num(r[1])}, {second[kind], num(r[2])}},
                   {{"LOWER_UPPER", upper, {}, {}}}, out),
          "<none>");
      expectRel(out[0], upper ? r[5] : r[4], 1e-12, std::string(names[kind]) + " p=" + num(r[3]));
    }
  }
  ASSERT_EQ(quantile({0.25}, {{"DISTRIBUTIONNAME", "uniform"}, {"MIN", "2"}, {"MAX", "4"}}, {}, out), "<none>");
  // The lower tail gives 2 + 0.25 * 2 = 2.5, the upper tail below gives 4 - 0.25 * 2 = 3.5. Both
  // are exact in binary, so plain equality is justified.
  EXPECT_EQ(out[0], 2.5);
  ASSERT_EQ(quantile({0.25}, {{"DISTRIBUTIONNAME", "UNIFORM"}, {"MIN", "2"}, {"MAX", "4"}},
                     {{"LOWER_UPPER", 1, {}, {}}}, out),
            "<none>");
  EXPECT_EQ(out[0], 3.5);
  // probability bounds: 1e-7 and 0.9999999 are outside, 1.1e-7 inside
  EXPECT_NE(quantile({0.5, 1e-7}, {{"DISTRIBUTIONNAME", "NORMAL"}}, {}, out).find("73001824"), std::string::npos);
  EXPECT_TRUE(out.empty());  // nothing written after an error
  EXPECT_NE(quantile({0.9999999}, {{"DISTRIBUTIONNAME", "NORMAL"}}, {}, out).find("73001824"), std::string::npos);
  // POISSON is a known law for drawing and fitting, but it has no quantile here and counts as an
  // unknown name.
  EXPECT_NE(quantile({0.5}, {{"DISTRIBUTIONNAME", "POISSON"}}, {}, out).find("73001810"), std::string::npos);
  // the prediction-interval factors of exponential smoothing stay the standard normal quantiles they were
  // (scipy.stats.norm.ppf(0.9) = 1.2815515655446004, norm.ppf(0.975) = 1.959963984540054)
  double q1 = 0, q2 = 0;
  // A two-sided interval of coverage c leaves (1 - c) / 2 in each tail, so the factor is the
  // quantile at (1 + c) / 2: 0.8 leads to 0.9 and 0.95 to 0.975.
  ZFN_KIB::intervalQuantiles(ZFN_KIB::getGlobalKIBAllocator(), 0.8, 0.95, q1, q2);
  // Exact equality with normalQuantile ties the two functions together bit for bit; the checks
  // against the scipy numbers below then tie both to the true values.
  EXPECT_EQ(q1, ZFN_KIB::STAT::normalQuantile(0.9));
  EXPECT_EQ(q2, ZFN_KIB::STAT::normalQuantile(0.975));
  EXPECT_NEAR(q1, 1.2815515655446004, 1e-15);
  EXPECT_NEAR(q2, 1.959963984540054, 1e-15);
}

namespace {

// Kolmogorov-Smirnov distance of a sample to a distribution function
// (for a discrete law the distance at and just below each observed value).
template <class Cdf>
double ksDistance(std::vector<double> x, Cdf&& cdf, bool discrete) {
  // Sorting brings equal values together, and the position in the sorted sample then gives the
  // empirical distribution function. The sample is taken by value, so the caller's order is kept.
  std::sort(x.begin(), x.end());
  const double n = static_cast<double>(x.size());
  double d = 0.0;
  for (std::size_t i = 0; i < x.size();) {
    // The run from i to j holds equal values. The empirical function is i/n just before it and j/n
    // at it. For the sample 0, 0, 1, 1 the run of zeros compares 2/4 with F(0) and 0/4 with F(-1).
    std::size_t j = i;
    while (j < x.size() && x[j] == x[i]) ++j;
    const double F = cdf(x[i]);
    // The discrete laws used here live on the integers, so the value just below a jump is F(x -
    // 1). A continuous function has no jump, so F itself serves on both sides.
    const double below = discrete ? cdf(x[i] - 1.0) : F;
    d = std::max({d, std::fabs(static_cast<double>(j) / n - F), std::fabs(static_cast<double>(i) / n - below)});
    // Continues after the whole run. Going through ties one by one would compare F with heights
    // the empirical function never takes.
    i = j;
  }
  return d;
}

}  // namespace

// Each law is drawn once with a fixed seed, so a pass or a failure repeats from run to run.
TEST(DistributionRandom, KolmogorovSmirnovAgainstBoost) {
  namespace bm = boost::math;
  constexpr int n = 20000;
  // For 20000 values the limit is 1.95 / 141.4, about 0.0138. It shrinks with the square root of
  // n, so a larger sample makes the test stricter.
  const double critical = 1.95 / std::sqrt(static_cast<double>(n));  // alpha 0.001
  struct Case {
    Pairs dist;
    // For a discrete law this is also called with -1, because ksDistance asks for F(x - 1) at x =
    // 0. The discrete cases therefore answer 0 below zero before calling Boost, and cap x at the
    // largest possible count where there is one. The BINOMIAL case compares TRIALS 12.9 with 12
    // trials: the fraction is dropped.
    std::function<double(double)> cdf;
    bool discrete;
  };
  // PERT 1, 2, 6 with SCALE 4: mu = 2.5, alpha = 1 + 4 (2 - 1) / 5 = 1.8, beta = 1 + 4 (6 - 2) / 5 = 4.2
  const std::vector<Case> cases = {
      {{{"DISTRIBUTIONNAME", "BETA"}, {"SHAPE1", "2"}, {"SHAPE2", "0.7"}},
       [](double x) { return bm::cdf(bm::beta_distribution<>(2, 0.7), x); },
       false},
      {{{"DISTRIBUTIONNAME", "CAUCHY"}, {"LOCATION", "1"}, {"SCALE", "2"}},
       [](double x) { return bm::cdf(bm::cauchy_distribution<>(1, 2), x); },
       false},
      {{{"DISTRIBUTIONNAME", "CHI_SQUARED"}, {"DEGREES_OF_FREEDOM", "3.5"}},
       [](double x) { return bm::cdf(bm::chi_squared_distribution<>(3.5), x); },
       false},
      {{{"DISTRIBUTIONNAME", "EXPONENTIAL"}, {"RATE", "2.5"}},
       [](double x) { return bm::cdf(bm::exponential_distribution<>(2.5), x); },
       false},
      {{{"DISTRIBUTIONNAME", "EXTREME_VALUE"}, {"LOCATION", "-1"}, {"SCALE", "0.5"}},
       [](double x) { return bm::cdf(bm::extreme_value_distribution<>(-1, 0.5), x); },
       false},
      {{{"DISTRIBUTIONNAME", "FISHER_F"}, {"DEGREES_OF_FREEDOM1", "4"}, {"DEGREES_OF_FREEDOM2", "9"}},
       [](double x) { return bm::cdf(bm::fisher_f_distribution<>(4, 9), x); },
       false},
      {{{"DISTRIBUTIONNAME", "GAMMA"}, {"SHAPE", "0.4"}, {"SCALE", "3"}},
       [](double x) { return bm::cdf(bm::gamma_distribution<>(0.4, 3), x); },
       false},
      {{{"DISTRIBUTIONNAME", "GAMMA"}, {"SHAPE", "7"}, {"SCALE", "0.5"}},
       [](double x) { return bm::cdf(bm::gamma_distribution<>(7, 0.5), x); },
       false},
      {{{"DISTRIBUTIONNAME", "LOGNORMAL"}, {"LOCATION", "0.3"}, {"SCALE", "0.8"}},
       [](double x) { return bm::cdf(bm::lognormal_distribution<>(0.3, 0.8), x); },
       false},
      {{{"DISTRIBUTIONNAME", "NORMAL"}, {"MEAN", "3"}, {"VARIANCE", "4"}},
       [](double x) { return bm::cdf(bm::normal_distribution<>(3, 2), x); },
       false},
      {{{"DISTRIBUTIONNAME", "PERT"}, {"MIN", "1"}, {"MODE", "2"}, {"MAX", "6"}},
       [](double x) { return bm::cdf(bm::beta_distribution<>(1.8, 4.2), (x - 1) / 5); },
       false},
      {{{"DISTRIBUTIONNAME", "STUDENT_T"}, {"DEGREES_OF_FREEDOM", "5"}},
       [](double x) { return bm::cdf(bm::students_t_distribution<>(5), x); },
       false},
      {{{"DISTRIBUTIONNAME", "TRIANGULAR"}, {"MIN", "-1"}, {"MODE", "0.5"}, {"MAX", "3"}},
       [](double x) { return bm::cdf(bm::triangular_distribution<>(-1, 0.5, 3), x); },
       false},
      {{{"DISTRIBUTIONNAME", "UNIFORM"}, {"MIN", "-2"}, {"MAX", "5"}},
       [](double x) { return bm::cdf(bm::uniform_distribution<>(-2, 5), x); },
       false},
      {{{"DISTRIBUTIONNAME", "WEIBULL"}, {"SHAPE", "1.7"}, {"SCALE", "4"}},
       [](double x) { return bm::cdf(bm::weibull_distribution<>(1.7, 4), x); },
       false},
      {{{"DISTRIBUTIONNAME", "BERNOULLI"}, {"SUCCESS_FRACTION", "0.3"}},
       [](double x) { return x < 0 ? 0.0 : bm::cdf(bm::bernoulli_distribution<>(0.3), std::min(x, 1.0)); },
       true},
      {{{"DISTRIBUTIONNAME", "BINOMIAL"}, {"TRIALS", "12.9"}, {"SUCCESS_FRACTION", "0.35"}},
       [](double x) { return x < 0 ? 0.0 : bm::cdf(bm::binomial_distribution<>(12, 0.35), std::min(x, 12.0)); },
       true},
      {{{"DISTRIBUTIONNAME", "GEOMETRIC"}, {"SUCCESS_FRACTION", "0.2"}},
       [](double x) { return x < 0 ? 0.0 : bm::cdf(bm::geometric_distribution<>(0.2), x); },
       true},
      {{{"DISTRIBUTIONNAME", "NEGATIVE_BINOMIAL"}, {"SUCCESSES", "3"}, {"SUCCESS_FRACTION", "0.4"}},
       [](double x) { return x < 0 ? 0.0 : bm::cdf(bm::negative_binomial_distribution<>(3, 0.4), x); },
       true},
      {{{"DISTRIBUTIONNAME", "POISSON"}, {"THETA", "4.2"}},
       [](double x) { return x < 0 ? 0.0 : bm::cdf(bm::poisson_distribution<>(4.2), x); },
       true},
      {{{"DISTRIBUTIONNAME", "POISSON"}, {"THETA", "40"}},
       [](double x) { return x < 0 ? 0.0 : bm::cdf(bm::poisson_distribution<>(40), x); },
       true},
  };
  std::vector<double> out;
  for (const Case& c : cases) {
    // Three jobs with their own engines make up one sample, so the test also covers the joining of
    // the ranges. NUM_RANDOM must equal n, on which the critical value depends.
    ASSERT_EQ(random(c.dist, {{"NUM_RANDOM", n, {}, {}}, {"SEED", 17, {}, {}}, {"THREAD_NUMBER", 3, {}, {}}}, out),
              "<none>")
        << c.dist[0].second;
    ASSERT_EQ(out.size(), static_cast<std::size_t>(n));
    EXPECT_LT(ksDistance(out, c.cdf, c.discrete), critical) << c.dist[0].second << " " << c.dist[1].second;
  }
}

TEST(DistributionRandom, SeedsRangesAndReproducibility) {
  using ZFN_KIB::KIBRandomGeneratorDriverPop;
  // job seeds: the master MT19937 discards T outputs before each seed but the last
  std::uint32_t jobs = 3;
  // The job count is passed by reference and may be lowered by the call, so it is set again before
  // the next use.
  const auto seeds = KIBRandomGeneratorDriverPop::jobSeeds(5, 10, jobs);
  std::mt19937 master(5);
  // Of the master's outputs, numbers 4, 8 and 9 become the seeds: three are skipped before the
  // first seed, three more before the second, and none before the last.
  master.discard(3);
  const auto s0 = static_cast<std::uint32_t>(master());
  master.discard(3);
  const auto s1 = static_cast<std::uint32_t>(master());
  const auto s2 = static_cast<std::uint32_t>(master());
  EXPECT_EQ(seeds, (std::vector<std::uint32_t>{s0, s1, s2}));
  // Two numbers for three jobs bring the count down to one. That lone job is also the last, so its
  // seed is the master's very first output with nothing discarded.
  jobs = 3;
  EXPECT_EQ(KIBRandomGeneratorDriverPop::jobSeeds(5, 2, jobs),
            std::vector<std::uint32_t>{static_cast<std::uint32_t>(std::mt19937(5)())});
  EXPECT_EQ(jobs, 1u);

  // NUM_RANDOM 10 on 3 jobs: ranges [0, 4), [4, 7), [7, 10), each from its own engine
  std::vector<double> out;
  ASSERT_EQ(random({{"DISTRIBUTIONNAME", "uniform"}, {"MIN", "2"}, {"MAX", "5"}},
                   {{"NUM_RANDOM", 10, {}, {}}, {"SEED", 5, {}, {}}, {"THREAD_NUMBER", 3, {}, {}}}, out),
            "<none>");
  const std::uint32_t jobSeed[] = {s0, s1, s2};
  // Ten values on three jobs leave one over, which goes to the first job: 4, 3 and 3.
  const std::size_t starts[] = {0, 4, 7, 10};
  for (int k = 0; k < 3; ++k) {
    std::mt19937 g(jobSeed[k]);
    // A uniform draw is MIN + u * (MAX - MIN), here 2 + u * 3. The check is for exact equality, so
    // changing the order of the arithmetic or the use of the engine in the sampler would break it.
    for (std::size_t i = starts[k]; i < starts[k + 1]; ++i) EXPECT_EQ(out[i], 2.0 + canonical(g) * 3.0) << i;
  }
  std::vector<double> again;
  // THREAD_RATIO 0 leads to a single job. Its values start from the master's first output and so
  // differ from the three-job run, although SEED is the same.
  ASSERT_EQ(random({{"DISTRIBUTIONNAME", "UNIFORM"}, {"MIN", "2"}, {"MAX", "5"}},
                   {{"NUM_RANDOM", 10, {}, {}}, {"SEED", 5, {}, {}}, {"THREAD_RATIO", {}, 0.0, {}}}, again),
            "<none>");
  std::mt19937 single(static_cast<std::uint32_t>(std::mt19937(5)()));
  EXPECT_EQ(again[0], 2.0 + canonical(single) * 3.0);
  // With a ratio given, 0.5 of 8 cores makes 4 threads, and a ratio outside 0 to 1 falls back to
  // one thread. Without a ratio the explicit number, 6 here, is taken.
  EXPECT_EQ(KIBRandomGeneratorDriverPop::threadCount(true, 0.5, 1, 8), 4u);
  EXPECT_EQ(KIBRandomGeneratorDriverPop::threadCount(true, 1.5, 1, 8), 1u);
  EXPECT_EQ(KIBRandomGeneratorDriverPop::threadCount(true, -1, 1, 8), 1u);
  EXPECT_EQ(KIBRandomGeneratorDriverPop::threadCount(false, 0, 6, 8), 6u);

  // same seed and thread count: the same values; BERNOULLI 0 only zeros
  std::vector<double> a, b;
  const Pairs gamma{{"DISTRIBUTIONNAME", "GAMMA"}, {"SHAPE", "2"}};
  // The seed and the thread count both have to match for two runs to agree, since the count
  // decides the ranges and the job seeds.
  ASSERT_EQ(random(gamma, {{"NUM_RANDOM", 500, {}, {}}, {"SEED", 9, {}, {}}, {"THREAD_NUMBER", 4, {}, {}}}, a),
            "<none>");
  ASSERT_EQ(random(gamma, {{"NUM_RANDOM", 500, {}, {}}, {"SEED", 9, {}, {}}, {"THREAD_NUMBER", 4, {}, {}}}, b),
            "<none>");
  EXPECT_EQ(a, b);
  ASSERT_EQ(random({{"DISTRIBUTIONNAME", "BERNOULLI"}, {"SUCCESS_FRACTION", "0"}}, {{"SEED", 3, {}, {}}}, a), "<none>");
  // No NUM_RANDOM was given, so this also pins the default of 100 values.
  EXPECT_EQ(std::count(a.begin(), a.end(), 0.0), 100);
  // NORMAL takes SD before VARIANCE
  ASSERT_EQ(random({{"DISTRIBUTIONNAME", "NORMAL"}, {"SD", "3"}, {"VARIANCE", "4"}},
                   {{"NUM_RANDOM", 20000, {}, {}}, {"SEED", 3, {}, {}}}, a),
            "<none>");
  // The sample's standard deviation is computed in two passes, first the mean, then the squared
  // distances from it.
  double m = 0, s = 0;
  for (double x : a) m += x;
  m /= a.size();
  for (double x : a) s += (x - m) * (x - m);
  // The standard error is about 3 / sqrt(40000) = 0.015, so 0.06 leaves four of them. Had VARIANCE
  // 4 been used, the result would lie near 2, far outside.
  EXPECT_NEAR(std::sqrt(s / (a.size() - 1)), 3.0, 0.06);
}

TEST(DistributionRandom, ParameterErrors) {
  std::vector<double> out;
  // Runs DISTRRANDOM and keeps the head of its error text. The drawn values stay in out for the
  // checks that follow.
  const auto err = [&](const Pairs& d, const std::vector<ParamRow>& p = {}) {
    const std::string e = random(d, p, out);
    return head(e);
  };
  // PERT needs MIN below MAX. MODE may coincide with MIN, as the next check with MAX 1 shows.
  EXPECT_EQ(err({{"DISTRIBUTIONNAME", "PERT"}, {"MIN", "0"}, {"MODE", "0"}, {"MAX", "0"}}), "KIB error[73001043]");
  EXPECT_EQ(err({{"DISTRIBUTIONNAME", "PERT"}, {"MIN", "0"}, {"MODE", "0"}, {"MAX", "1"}}), "<none>");
  // MODE has to lie between MIN and MAX; 1 is below the MIN of 2.
  EXPECT_EQ(err({{"DISTRIBUTIONNAME", "TRIANGULAR"}, {"MIN", "2"}, {"MODE", "1"}, {"MAX", "3"}}),
            "KIB error[73001043]");
  EXPECT_EQ(err({{"DISTRIBUTIONNAME", "UNIFORM"}, {"MIN", "1"}, {"MAX", "1"}}), "KIB error[73001043]");
  EXPECT_EQ(err({{"DISTRIBUTIONNAME", "UNIFORM"}, {"MIN", "3"}, {"MAX", "1"}}), "KIB error[73001043]");
  EXPECT_EQ(err({{"DISTRIBUTIONNAME", "GEOMETRIC"}, {"SUCCESS_FRACTION", "0"}}), "KIB error[73001043]");
  EXPECT_EQ(err({{"DISTRIBUTIONNAME", "GAMMA"}, {"SCALE", "5e-8"}}), "KIB error[73001043]");
  // A decimal comma makes the text no number. It is refused as a whole and not read as 2.
  EXPECT_EQ(err({{"DISTRIBUTIONNAME", "GAMMA"}, {"SHAPE", "2,5"}}), "KIB error[73001043]");
  EXPECT_EQ(err({{"DISTRIBUTIONNAME", "GAUSS"}}), "KIB error[73001810]");
  // NUM_RANDOM 0 still reads and checks the distribution
  EXPECT_EQ(err({{"DISTRIBUTIONNAME", "GAUSS"}}, {{"NUM_RANDOM", 0, {}, {}}}), "KIB error[73001810]");
  // A count of 0 with a valid law is a success with an empty result.
  EXPECT_EQ(err({{"DISTRIBUTIONNAME", "GAMMA"}}, {{"NUM_RANDOM", 0, {}, {}}}), "<none>");
  EXPECT_TRUE(out.empty());
  // 600 is above the accepted thread numbers. In the call after it THREAD_RATIO is given too, and
  // THREAD_NUMBER is then neither used nor refused.
  EXPECT_EQ(err({{"DISTRIBUTIONNAME", "GAMMA"}}, {{"THREAD_NUMBER", 600, {}, {}}}), "KIB error[73001043]");
  EXPECT_EQ(err({{"DISTRIBUTIONNAME", "GAMMA"}}, {{"THREAD_NUMBER", 600, {}, {}}, {"THREAD_RATIO", {}, 0.5, {}}}),
            "<none>");
  // GEOMETRIC 1, which the distribution's range lets through, is the
  // sampler's out-of-range error; nothing is written
  EXPECT_EQ(random({{"DISTRIBUTIONNAME", "GEOMETRIC"}, {"SUCCESS_FRACTION", "1"}}, {}, out),
            "SUCCESS_FRACTION 1 of the geometric distribution is outside the sampler's range (0, 1)");
  EXPECT_TRUE(out.empty());
  // Just below 1 the sampler works, so the error above concerns the bound itself and not a region
  // near it.
  ASSERT_EQ(err({{"DISTRIBUTIONNAME", "GEOMETRIC"}, {"SUCCESS_FRACTION", "0.999"}}), "<none>");
  EXPECT_EQ(out.size(), 100u);
}

// The host's job list: each drawing job names its index range (10 values
// on 3 jobs: [0, 4), [4, 7), [7, 10)), in both generators (the multinomial
// one takes its thread count from THREAD_RATIO: 0.75 of 4 cores).
TEST(DistributionRandom, JobsShowTheirRanges) {
  // The hint makes the ratio independent of the real machine: 0.75 of 4 cores gives 3 jobs, the
  // same split as THREAD_NUMBER 3 in the uniform call.
  zfnhost::test::setCoreHint(4);
  std::vector<double> out;
  std::string error;
  // The call runs inside the capture, which returns the jobs it started. The error text is carried
  // out through a captured variable and checked afterwards.
  const auto uniformJobs = zfntest::jobsOf([&] {
    error = random({{"DISTRIBUTIONNAME", "uniform"}, {"MIN", "2"}, {"MAX", "5"}},
                   {{"NUM_RANDOM", 10, {}, {}}, {"SEED", 5, {}, {}}, {"THREAD_NUMBER", 3, {}, {}}}, out);
  });
  CKIB kib;
  // The multinomial law is one row: the number of trials as text, then one column for each
  // category's fraction.
  TableHandle multinomial = makeTable("DISTRIBUTION", {{"TRIALS", 83, {"10"}}, {"P1", 100, {0.4}}, {"P2", 100, {0.6}}});
  TableHandle res = makeTable("RESULT", {{"ID", 73, {}}, {"C1", 100, {}}, {"C2", 100, {}}});
  const auto multinomialJobs = zfntest::jobsOf([&] {
    kib.DISTRRANDOMMVAR_ANY(multinomial,
                            makeParams({{"DISTRIBUTIONNAME", {}, {}, "multinomial"},
                                        {"NUM_RANDOM", 10, {}, {}},
                                        {"SEED", 5, {}, {}},
                                        {"THREAD_RATIO", {}, 0.75, {}}}),
                            res);
  });
  // Comes before the first ASSERT, since a failing ASSERT leaves the test at once and would skip
  // this call while the core hint was still set.
  zfnhost::test::reloadEnvironment();
  ASSERT_EQ(error, "<none>");
  ASSERT_EQ(out.size(), 10u);
  ASSERT_EQ(res->size64(), 10u);
  // The counts of a row must add up to its 10 trials, whichever job drew it.
  for (std::uint64_t r = 0; r < 10; ++r) EXPECT_EQ(doubleAt(res, 1, r) + doubleAt(res, 2, r), 10.0);
  const char* const ranges[] = {"Begin index: 0, End index: 4", "Begin index: 4, End index: 7",
                                "Begin index: 7, End index: 10"};
  for (const char* range : ranges) {
    EXPECT_TRUE(zfntest::hasJob(uniformJobs, "RandomGenerating", range));
    EXPECT_TRUE(zfntest::hasJob(multinomialJobs, "MultinomialGenerating", range));
  }
}

// The distribution is checked by every drawing job: a refused call shows the
// same jobs as a run (an unknown name, a range the draws cannot take, and an
// empty count's lone job).
TEST(DistributionRandom, RefusedCallsShowTheirJobs) {
  std::vector<double> out;
  std::string error;
  // Ten values on three jobs, for the two cases that expect three ranges. The GAMMA case passes a
  // count of 0 instead.
  const std::vector<ParamRow> three{{"NUM_RANDOM", 10, {}, {}}, {"SEED", 5, {}, {}}, {"THREAD_NUMBER", 3, {}, {}}};
  struct Case {
    Pairs distribution;
    std::vector<ParamRow> params;
    std::string error;
    std::vector<std::string> ranges;
  };
  // The first two cases fail at different points, an unknown name and MIN equal to MAX, but must
  // show the same three jobs. The third has nothing to draw and still starts one job with the
  // range 0 to 0, in which SCALE 0 is found.
  const std::vector<Case> cases{
      {{{"DISTRIBUTIONNAME", "GAUSS"}},
       three,
       "KIB error[73001810]",
       {"Begin index: 0, End index: 4", "Begin index: 4, End index: 7", "Begin index: 7, End index: 10"}},
      {{{"DISTRIBUTIONNAME", "UNIFORM"}, {"MIN", "1"}, {"MAX", "1"}},
       three,
       "KIB error[73001043]",
       {"Begin index: 0, End index: 4", "Begin index: 4, End index: 7", "Begin index: 7, End index: 10"}},
      {{{"DISTRIBUTIONNAME", "GAMMA"}, {"SCALE", "0"}},
       {{"NUM_RANDOM", 0, {}, {}}},
       "KIB error[73001043]",
       {"Begin index: 0, End index: 0"}},
  };
  for (const auto& c : cases) {
    const auto jobs = zfntest::jobsOf([&] { error = head(random(c.distribution, c.params, out)); });
    EXPECT_EQ(error, c.error);
    EXPECT_TRUE(out.empty());
    // The equal count matters beside the search for each range: it shows that no further jobs were
    // started.
    EXPECT_EQ(jobs.size(), c.ranges.size());
    for (const auto& range : c.ranges) EXPECT_TRUE(zfntest::hasJob(jobs, "RandomGenerating", range.c_str()));
  }
}

TEST(DistributionRandom, Multinomial) {
  // Runs the multinomial generator and returns the head of its error text. The caller chooses the
  // number of result columns, so a table that does not fit the categories can be tried as well.
  const auto run = [](const std::vector<Col>& dist, std::size_t resultColumns, const std::vector<ParamRow>& p,
                      TableHandle& res) {
    CKIB kib;
    TableHandle d = makeTable("DISTRIBUTION", dist), params = makeParams(p);
    // The column number includes ID: 4 gives ID, C1, C2 and C3, enough for three categories.
    std::vector<Col> cols{{"ID", 73, {}}};
    for (std::size_t c = 1; c < resultColumns; ++c) cols.push_back({"C" + std::to_string(c), 100, {}});
    res = makeTable("RESULT", cols);
    const std::string e = nonFatal([&] { kib.DISTRRANDOMMVAR_ANY(d, params, res); });
    return head(e);
  };
  const std::vector<Col> dist{{"TRIALS", 83, {"10"}}, {"P1", 100, {0.2}}, {"P2", 100, {0.3}}, {"P3", 100, {0.5}}};
  const std::vector<ParamRow> base{{"DISTRIBUTIONNAME", {}, {}, "multinomial"}, {"SEED", 7, {}, {}}};
  TableHandle res;
  // A copy is extended so that base keeps the default number of rows for the smaller cases below.
  auto p = base;
  p.push_back({"NUM_RANDOM", 3000, {}, {}});
  p.push_back({"THREAD_RATIO", {}, 1.0, {}});
  ASSERT_EQ(run(dist, 4, p, res), "<none>");
  ASSERT_EQ(res->size64(), 3000u);
  double mean[3] = {0, 0, 0};
  for (std::uint64_t r = 0; r < res->size64(); ++r) {
    EXPECT_EQ(doubleAt(res, 1, r) + doubleAt(res, 2, r) + doubleAt(res, 3, r), 10.0);
    // Adds each row's share of the mean, so the division by 3000 must follow NUM_RANDOM if that is
    // changed.
    for (int c = 0; c < 3; ++c) mean[c] += doubleAt(res, c + 1, r) / 3000.0;
  }
  // means n p_i within 5 standard errors
  const double fractions[] = {0.2, 0.3, 0.5};
  // A count has the variance 10 p (1 - p). For p = 0.2 the standard error of the mean is sqrt(1.6
  // / 3000) = 0.023, so the mean may differ from 2 by about 0.115.
  for (int c = 0; c < 3; ++c)
    EXPECT_NEAR(mean[c], 10 * fractions[c], 5 * std::sqrt(10 * fractions[c] * (1 - fractions[c]) / 3000.0));
  // a fraction 0 before the last always counts 0; one category takes all trials
  ASSERT_EQ(run({{"T", 83, {"4"}}, {"P1", 100, {0.0}}, {"P2", 100, {1.0}}}, 3, base, res), "<none>");
  for (std::uint64_t r = 0; r < res->size64(); ++r) EXPECT_EQ(doubleAt(res, 1, r), 0.0);
  ASSERT_EQ(run({{"T", 83, {"4"}}, {"P1", 100, {1.0}}}, 2, base, res), "<none>");
  EXPECT_EQ(doubleAt(res, 1, 0), 4.0);
  // fractions summing to 1 + 5e-9 are accepted and never fail a draw
  ASSERT_EQ(run({{"T", 83, {"50"}}, {"P1", 100, {0.5}}, {"P2", 100, {0.5 + 5e-9}}, {"P3", 100, {0.0}}}, 4, base, res),
            "<none>");
  // Three categories need four result columns, so three are refused.
  EXPECT_EQ(run(dist, 3, base, res), "KIB error[73001861]");
  // The distribution table must have exactly one row here; a second one is refused even if it
  // repeats the first.
  EXPECT_EQ(run({{"T", 83, {"10", "10"}}, {"P", 100, {1.0, 1.0}}}, 2, base, res), "KIB error[73001860]");
  EXPECT_EQ(run({{"T", 83, {"0"}}, {"P", 100, {1.0}}}, 2, base, res), "KIB error[73001043]");
  EXPECT_EQ(run({{"T", 83, {"ten"}}, {"P", 100, {1.0}}}, 2, base, res), "KIB error[73001043]");
  // The fractions add up to 1.1, well beyond the small deviation accepted above.
  EXPECT_EQ(run({{"T", 83, {"5"}}, {"P", 100, {0.5}}, {"Q", 100, {0.6}}}, 3, base, res), "KIB error[73001043]");
  // The sum is 1, but each fraction must also lie between 0 and 1 by itself.
  EXPECT_EQ(run({{"T", 83, {"5"}}, {"P", 100, {1.1}}, {"Q", 100, {-0.1}}}, 3, base, res), "KIB error[73001043]");
  EXPECT_EQ(run(dist, 4, {{"DISTRIBUTIONNAME", {}, {}, "DIRICHLET"}}, res), "KIB error[73001810]");
}

TEST(DistributionFit, MaximumLikelihoodMatchesScipy) {
  FitOut f;
  // Returns the log-likelihood only if the statistics table has exactly that one row. Otherwise it
  // is NAN, which makes the comparison fail.
  const auto ll = [&] {
    return f.statistics.size() == 1 && f.statistics[0].first == "LOGLIKELIHOOD" ? f.statistics[0].second : NAN;
  };
  ASSERT_EQ(fit(vec(kFitGammaData), {{"DISTRIBUTIONNAME", {}, {}, "gamma"}}, f), "<none>");
  ASSERT_EQ(f.result.size(), 3u);
  // The name was passed in lower case and comes back in upper case.
  EXPECT_EQ(f.result[0], (std::pair<std::string, std::string>{"DISTRIBUTIONNAME", "GAMMA"}));
  EXPECT_EQ(f.result[1].first, "SCALE");  // key order
  // The estimates come from an iterative search, so they get 1e-4. The likelihood is flat at its
  // maximum, where a small error in the parameters changes it only by about the square of that
  // error, so 1e-7 is reasonable for it.
  expectRel(f.value("SHAPE"), kFitGamma[0], 1e-4, "gamma shape");
  expectRel(f.value("SCALE"), kFitGamma[1], 1e-4, "gamma scale");
  expectRel(ll(), kFitGamma[2], 1e-7, "gamma loglik");

  // OPTIMAL_METHOD 0 has to be given for WEIBULL, because its default is median ranking, which
  // gives other estimates and no likelihood.
  ASSERT_EQ(fit(vec(kFitWeibullData), {{"DISTRIBUTIONNAME", {}, {}, "WEIBULL"}, {"OPTIMAL_METHOD", 0, {}, {}}}, f),
            "<none>");
  expectRel(f.value("SHAPE"), kFitWeibull[0], 1e-4, "weibull shape");
  expectRel(f.value("SCALE"), kFitWeibull[1], 1e-4, "weibull scale");
  expectRel(ll(), kFitWeibull[2], 1e-7, "weibull loglik");
  // the estimates keep 17 significant digits in their text
  for (const auto& [name, text] : f.result)
    if (name != "DISTRIBUTIONNAME") {
      EXPECT_EQ(std::stod(text), f.value(name));
    }

  // EXPONENTIAL, NORMAL and POISSON have estimates in closed form, so much tighter limits hold
  // than for the searched ones.
  ASSERT_EQ(fit(vec(kFitExpData), {{"DISTRIBUTIONNAME", {}, {}, "EXPONENTIAL"}}, f), "<none>");
  expectRel(f.value("RATE"), kFitExp[0], 1e-12, "rate");
  expectRel(ll(), kFitExp[1], 1e-12, "exp loglik");
  ASSERT_EQ(fit(vec(kFitNormalData), {{"DISTRIBUTIONNAME", {}, {}, "NORMAL"}}, f), "<none>");
  expectRel(f.value("MEAN"), kFitNormal[0], 1e-12, "mean");
  expectRel(f.value("SD"), kFitNormal[1], 1e-12, "sd");
  expectRel(ll(), kFitNormal[2], 1e-10, "normal loglik");  // ln(2 pi) as the fit writes it
  ASSERT_EQ(fit(vec(kFitPoissonData), {{"DISTRIBUTIONNAME", {}, {}, "POISSON"}}, f), "<none>");
  expectRel(f.value("THETA"), kFitPoisson[0], 1e-14, "theta");
  expectRel(ll(), kFitPoisson[1], 1e-12, "poisson loglik");
  ASSERT_EQ(fit(vec(kFitUniformData), {{"DISTRIBUTIONNAME", {}, {}, "UNIFORM"}}, f), "<none>");
  // The estimates for UNIFORM are the smallest and largest value of the sample, taken over without
  // arithmetic, so they must match exactly.
  EXPECT_EQ(f.value("MIN"), kFitUniform[0]);
  EXPECT_EQ(f.value("MAX"), kFitUniform[1]);
  expectRel(ll(), kFitUniform[2], 1e-12, "uniform loglik");
}

TEST(DistributionFit, NormalFitTableHandsOnToProbabilityAndQuantile) {
  FitOut f;
  ASSERT_EQ(fit(vec(kFitNormalData), {{"DISTRIBUTIONNAME", {}, {}, "NORMAL"}}, f), "<none>");
  // The rows are handed on as the fit wrote them, text included, so this also checks that the
  // precision of the text is enough for the next step.
  const Pairs table(f.result.begin(), f.result.end());  // DISTRIBUTIONNAME, MEAN, SD: no VARIANCE
  std::vector<double> out;
  const std::vector<ParamRow> boost{{"_LIB_TYPE", 2, {}, {}}};
  ASSERT_EQ(prob(vec(kHandoffX), table, boost, out), "<none>");
  ASSERT_EQ(out.size(), std::size(kHandoffCdf));
  for (std::size_t i = 0; i < out.size(); ++i) expectRel(out[i], kHandoffCdf[i], 1e-9, "cdf at " + num(kHandoffX[i]));
  // the own formula: erf by Abramowitz-Stegun 7.1.26, absolute error below 1.5e-7
  ASSERT_EQ(prob(vec(kHandoffX), table, {}, out), "<none>");
  for (std::size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], kHandoffCdf[i], 1.5e-7);
  // The quantile has a single check without _LIB_TYPE, since here the default path already meets
  // 1e-9.
  ASSERT_EQ(quantile(vec(kHandoffP), table, {}, out), "<none>");
  ASSERT_EQ(out.size(), std::size(kHandoffPpf));
  for (std::size_t i = 0; i < out.size(); ++i) expectRel(out[i], kHandoffPpf[i], 1e-9, "ppf of " + num(kHandoffP[i]));
  // SD beside VARIANCE changes nothing: VARIANCE is the law's, whatever SD
  // says (the fitted one, another value, or no number at all)
  const double sd = f.value("SD");
  // The text abc would fail as a number, so success shows that SD is not even parsed when VARIANCE
  // is present.
  for (const std::string& other : {num(sd), std::string("7"), std::string("abc")}) {
    SCOPED_TRACE("SD " + other);
    // The precedence here is the opposite of DISTRRANDOM's, where SD wins over VARIANCE. Keep the
    // two apart when changing how parameters are read.
    Pairs both{{"DISTRIBUTIONNAME", "NORMAL"}, {"MEAN", num(f.value("MEAN"))}, {"SD", other}};
    // The law takes a variance, so the fitted deviation is squared to describe the same
    // distribution as the handed-on table.
    both.emplace_back("VARIANCE", num(sd * sd));
    ASSERT_EQ(prob(vec(kHandoffX), both, boost, out), "<none>");
    for (std::size_t i = 0; i < out.size(); ++i) expectRel(out[i], kHandoffCdf[i], 1e-9, "cdf at " + num(kHandoffX[i]));
    ASSERT_EQ(quantile(vec(kHandoffP), both, {}, out), "<none>");
    for (std::size_t i = 0; i < out.size(); ++i) expectRel(out[i], kHandoffPpf[i], 1e-9, "ppf of " + num(kHandoffP[i]));
  }
  // a non-positive SD is refused as the normal law's parameter
  EXPECT_NE(prob({1.0}, {{"DISTRIBUTIONNAME", "NORMAL"}, {"SD", "-2"}}, {}, out), "<none>");
}

// A fitted law that DISTRPROB and DISTRQUANTILE do not compute is refused as
// an unknown name, the record's text alone.
TEST(DistributionFit, FitsOfOtherFamiliesAreRefusedAsUnknownNames) {
  for (const char* family : {"EXPONENTIAL", "POISSON"}) {
    FitOut f;
    // The fit itself must succeed, so that the refusal below comes from the law and not from a
    // broken table.
    ASSERT_EQ(fit({1, 2, 3, 5}, {{"DISTRIBUTIONNAME", {}, {}, family}}, f), "<none>") << family;
    const Pairs table(f.result.begin(), f.result.end());
    std::vector<double> out;
    // The whole text is compared, not just its head, so anything added after the message would be
    // noticed.
    const std::string want = "KIB error[73001810]:Unknown distribution name";
    EXPECT_EQ(prob({1.0}, table, {}, out), want);
    EXPECT_EQ(quantile({0.5}, table, {}, out), want);
  }
  std::vector<double> out;
  EXPECT_EQ(prob({1.0}, {}, {}, out), "KIB error[73001810]:Unknown distribution name");
}

TEST(DistributionFit, ClosedFormsAndMedianRanking) {
  FitOut f;
  // Part examples: exponential 1, 2, 3; Poisson 0, 1, 2; a Poisson sample of zeros has likelihood 1
  ASSERT_EQ(fit({1, 2, 3}, {{"DISTRIBUTIONNAME", {}, {}, "EXPONENTIAL"}}, f), "<none>");
  // The rate is 3 / 6 = 0.5, and the log-likelihood n ln(rate) - rate * sum is 3 ln 0.5 - 0.5 * 6.
  EXPECT_DOUBLE_EQ(f.statistics[0].second, 3 * std::log(0.5) - 3);
  ASSERT_EQ(fit({0, 1, 2}, {{"DISTRIBUTIONNAME", {}, {}, "POISSON"}}, f), "<none>");
  // The mean is 1, so the log-likelihood -n theta + sum * ln(theta) - sum of ln(x!) becomes -3 + 0
  // - ln 2.
  EXPECT_DOUBLE_EQ(f.statistics[0].second, -3 - std::log(2.0));
  ASSERT_EQ(fit({0, 0, 0}, {{"DISTRIBUTIONNAME", {}, {}, "POISSON"}}, f), "<none>");
  // With a mean of 0 the formula contains 0 * ln 0. It has to count as 0, otherwise the statistic
  // would be NaN.
  EXPECT_EQ(f.value("THETA"), 0.0);
  EXPECT_EQ(f.statistics[0].second, 0.0);
  // triangular modes: most frequent value (runs of values within 1e-8) and moments
  const std::vector<ParamRow> freq{{"DISTRIBUTIONNAME", {}, {}, "TRIANGULAR"}, {"GETMODE_METHOD", 1, {}, {}}};
  // A tie goes to the smaller value: 1, 1, 2, 2 gives 1. In the last sample 1 and 1.000000005
  // differ by 5e-9, so they form one run of two, and its first value is the mode.
  for (const auto& [data, mode] : std::vector<std::pair<std::vector<double>, double>>{
           {{1, 2, 2, 3}, 2}, {{1, 3, 3}, 3}, {{1, 1, 2, 2}, 1}, {{1, 1.000000005, 2}, 1}}) {
    ASSERT_EQ(fit(data, freq, f), "<none>");
    EXPECT_EQ(f.value("MODE"), mode);
  }
  ASSERT_EQ(fit({0, 10, 10}, {{"DISTRIBUTIONNAME", {}, {}, "TRIANGULAR"}}, f), "<none>");
  // From the moments the mode is 3 * mean - MIN - MAX, here 3 * 20/3 - 0 - 10 = 10, the upper end
  // of the range.
  EXPECT_NEAR(f.value("MODE"), 10.0, 1e-12);
  // median ranking (the default for WEIBULL): numpy lstsq on Bernard's ranks
  ASSERT_EQ(fit(vec(kMedianRankData), {{"DISTRIBUTIONNAME", {}, {}, "weibull"}}, f), "<none>");
  expectRel(f.value("SHAPE"), kMedianRank[0], 1e-11, "mr shape");
  expectRel(f.value("SCALE"), kMedianRank[1], 1e-11, "mr scale");
  // Median ranking is a line fit and has no likelihood, so the statistics table stays empty.
  EXPECT_TRUE(f.statistics.empty());
  // ... also from rows out of order (the data are sorted first)
  std::vector<double> shuffled = vec(kMedianRankData);
  std::reverse(shuffled.begin(), shuffled.end());
  ASSERT_EQ(fit(shuffled, {{"DISTRIBUTIONNAME", {}, {}, "WEIBULL"}}, f), "<none>");
  expectRel(f.value("SHAPE"), kMedianRank[0], 1e-11, "mr shape reversed");
}

TEST(DistributionFit, Errors) {
  FitOut f;
  const auto err = [&](const std::vector<double>& x, const std::vector<ParamRow>& p) {
    const std::string e = fit(x, p, f);
    return head(e);
  };
  // Makes the parameter row naming the law, which nearly all the cases below need.
  const auto name = [](const char* n) { return ParamRow{"DISTRIBUTIONNAME", {}, {}, n}; };
  // A single value is too small a sample to fit.
  EXPECT_EQ(err({1}, {name("NORMAL")}), "KIB error[73001811]");
  EXPECT_EQ(err({1, 2}, {name("BETA")}), "KIB error[73001810]");
  EXPECT_EQ(err({1, 2}, {name("GAUSS")}), "KIB error[73001810]");
  // A missing name is a missing required parameter and has its own code, unlike a name that is not
  // known.
  EXPECT_EQ(err({1, 2}, {}), "KIB error[73001041]");
  // Method 1, median ranking, is refused for GAMMA.
  EXPECT_EQ(err({1, 2, 3}, {name("GAMMA"), {"OPTIMAL_METHOD", 1, {}, {}}}), "KIB error[73001813]");
  EXPECT_EQ(err({1, 2, 3}, {name("WEIBULL"), {"SHAPE", {}, 2.0, {}}}), "KIB error[73001812]");
  // The message is searched and not just the code, because it names which of the three values must
  // come together; MODE is the one left out here.
  EXPECT_NE(fit({1, 2, 3}, {name("TRIANGULAR"), {"MIN", {}, 0.0, {}}, {"MAX", {}, 3.0, {}}}, f).find("MIN and MODE"),
            std::string::npos);
  // All three are given, but MODE 5 lies outside the range from 0 to 3.
  EXPECT_EQ(err({1, 2, 3}, {name("TRIANGULAR"), {"MIN", {}, 0.0, {}}, {"MODE", {}, 5.0, {}}, {"MAX", {}, 3.0, {}}}),
            "KIB error[73001043]");
  EXPECT_EQ(err({1, 0, 3}, {name("GAMMA")}), "KIB error[73001814]");
  EXPECT_EQ(err({1, 2, 3}, {name("GAMMA"), {"SHAPE", {}, 0.0, {}}, {"SCALE", {}, 1.0, {}}}), "KIB error[73001815]");
  // Equal values have no spread from which the search could get its starting point. With SHAPE and
  // SCALE given, the same sample is accepted in the next check.
  EXPECT_EQ(err({2, 2, 2}, {name("WEIBULL"), {"OPTIMAL_METHOD", 0, {}, {}}}), "KIB error[73001043]");
  EXPECT_EQ(
      err({2, 2, 2}, {name("WEIBULL"), {"OPTIMAL_METHOD", 0, {}, {}}, {"SHAPE", {}, 2.0, {}}, {"SCALE", {}, 2.0, {}}}),
      "<none>");
  EXPECT_EQ(err({1, -1}, {name("EXPONENTIAL")}), "KIB error[73001840]");
  // The rate is the count divided by the sum, and a sum of 0 leaves it without a value.
  EXPECT_EQ(err({0, 0}, {name("EXPONENTIAL")}), "KIB error[73001841]");
  // Poisson counts must be whole numbers; 1.5 is refused and not rounded.
  EXPECT_EQ(err({1, 1.5}, {name("POISSON")}), "KIB error[73001842]");
  EXPECT_EQ(err({2, 2}, {name("UNIFORM")}), "KIB error[73001816]");
  EXPECT_EQ(err({5, 5}, {name("NORMAL")}), "KIB error[73001043]");
  // median ranking takes logarithms of the times
  EXPECT_EQ(err({0, 1, 2}, {name("WEIBULL")}), "KIB error[73001814]");
  // an infinite time is refused by every WEIBULL method as by GAMMA and
  // NORMAL (plain and censored, median ranking and maximum likelihood)
  const double inf = std::numeric_limits<double>::infinity();
  const std::string overflow = "KIB error[73001800]:There is overflow in function statParallelMean";
  for (const char* family : {"WEIBULL", "GAMMA", "NORMAL"})
    for (const int method : {0, 1}) {
      // Method 1 belongs to WEIBULL. For the other two laws it would test the method check and not
      // the infinite value.
      if (method == 1 && std::string(family) != "WEIBULL") continue;
      SCOPED_TRACE(::testing::Message() << family << " method " << method);
      EXPECT_EQ(fit({1.5, 2.5, inf, 3}, {name(family), {"OPTIMAL_METHOD", method, {}, {}}}, f), overflow);
      EXPECT_TRUE(f.result.empty());
    }
  // so are a NaN or an infinite value of the other families, whose fits
  // gave a rate of 0, an infinite maximum or a NaN mode with success
  for (const char* family : {"EXPONENTIAL", "UNIFORM", "TRIANGULAR"})
    for (const double bad : {inf, std::nan("")}) {
      SCOPED_TRACE(::testing::Message() << family << " " << bad);
      // The bad value stands between valid ones, so the check has to look at the whole column and
      // not only at its ends.
      EXPECT_EQ(fit({1.5, 2.5, bad, 3}, {name(family)}, f), overflow);
      EXPECT_TRUE(f.result.empty());
    }
  // Equal bounds mark an exact time, so this is the censored form of the sample with an infinite
  // value. No method is given, which leads to median ranking.
  const auto censoredInf = makeTable("DATA", {{"L", 100, {1.0, 2.0, inf, 4.5}}, {"R", 100, {1.0, 2.0, inf, 4.5}}});
  EXPECT_EQ(fitTables(censoredInf, {name("WEIBULL")}, f, true), overflow);
  EXPECT_EQ(err({1, 2, 3}, {name("GAMMA"), {"OPTIMIZER_TIME_BUDGET", 0, {}, {}}}), "KIB error[73001043]");
  EXPECT_EQ(err({1, 2, 3}, {name("GAMMA"), {"OPTIMIZER_TIME_BUDGET", 4295, {}, {}}}), "KIB error[73001043]");
  // The largest accepted budget; 0 and 4295 just outside the range are refused above.
  EXPECT_EQ(err({1, 2, 3}, {name("GAMMA"), {"OPTIMIZER_TIME_BUDGET", 4294, {}, {}}}), "<none>");
  // nothing is written after an error
  EXPECT_TRUE(f.result.empty() || f.result[0].second == "GAMMA");
  // Calls fit directly and cuts the first 19 characters, which is the length of "KIB
  // error[73001814]".
  ASSERT_EQ(fit({1, 0, 3}, {name("GAMMA")}, f).substr(0, 19), "KIB error[73001814]");
  EXPECT_TRUE(f.result.empty());
}

TEST(DistributionFit, CensoredWeibullMatchesSurvreg) {
  Col left{"L", 100, {}}, right{"R", 100, {}};
  for (int i = 0; i < kCensoredRows; ++i) {
    // NaN in the fixture stands for a missing bound and becomes a NULL cell. A row without a left
    // bound is left-censored, one without a right bound right-censored, equal bounds are an exact
    // time and different ones an interval.
    left.cells.push_back(std::isnan(kCensoredLeft[i]) ? Cell() : Cell(kCensoredLeft[i]));
    right.cells.push_back(std::isnan(kCensoredRight[i]) ? Cell() : Cell(kCensoredRight[i]));
  }
  FitOut f;
  ASSERT_EQ(fitTables(makeTable("DATA", {left, right}),
                      {{"DISTRIBUTIONNAME", {}, {}, "Weibull"}, {"OPTIMAL_METHOD", 0, {}, {}}}, f, true),
            "<none>");
  // The limits match those of the uncensored fits: 1e-4 for the searched parameters and 1e-7 for
  // the likelihood.
  expectRel(f.value("SHAPE"), kCensoredFit[0], 1e-4, "censored shape");
  expectRel(f.value("SCALE"), kCensoredFit[1], 1e-4, "censored scale");
  ASSERT_EQ(f.statistics.size(), 1u);
  expectRel(f.statistics[0].second, kCensoredFit[2], 1e-7, "censored loglik");
  // without OPTIMAL_METHOD a WEIBULL fit is median ranking (1), censored or
  // not: the interval rows are refused as with OPTIMAL_METHOD 1
  FitOut byDefault, ranked;
  const std::string defaultFailure =
      fitTables(makeTable("DATA", {left, right}), {{"DISTRIBUTIONNAME", {}, {}, "WEIBULL"}}, byDefault, true);
  EXPECT_NE(defaultFailure.find("Left and right columns should equal"), std::string::npos) << defaultFailure;
  // The complete texts are compared, so the default must fail in the same way and at the same
  // check as an explicit OPTIMAL_METHOD 1.
  EXPECT_EQ(defaultFailure,
            fitTables(makeTable("DATA", {left, right}),
                      {{"DISTRIBUTIONNAME", {}, {}, "WEIBULL"}, {"OPTIMAL_METHOD", 1, {}, {}}}, ranked, true));

  // exact rows only: the plain fit's estimate; median ranking of exact rows
  const auto exact = makeTable("DATA", {{"L", 100, {1.0, 2.0, 3.0, 4.5}}, {"R", 100, {1.0, 2.0, 3.0, 4.5}}});
  FitOut plain;
  ASSERT_EQ(fitTables(exact, {{"DISTRIBUTIONNAME", {}, {}, "WEIBULL"}, {"OPTIMAL_METHOD", 0, {}, {}}}, f, true),
            "<none>");
  ASSERT_EQ(fit({1.0, 2.0, 3.0, 4.5}, {{"DISTRIBUTIONNAME", {}, {}, "WEIBULL"}, {"OPTIMAL_METHOD", 0, {}, {}}}, plain),
            "<none>");
  // Both estimates come from a search, and the two entry points need not stop at the same step, so
  // they agree to 1e-5 only.
  expectRel(f.value("SHAPE"), plain.value("SHAPE"), 1e-5, "exact rows");
  ASSERT_EQ(fitTables(exact, {{"DISTRIBUTIONNAME", {}, {}, "WEIBULL"}, {"OPTIMAL_METHOD", 1, {}, {}}}, f, true),
            "<none>");
  ASSERT_EQ(fit({1.0, 2.0, 3.0, 4.5}, {{"DISTRIBUTIONNAME", {}, {}, "WEIBULL"}}, plain), "<none>");
  // Median ranking needs no search, so on exact rows the censored and the plain fit have to agree
  // almost to rounding.
  expectRel(f.value("SHAPE"), plain.value("SHAPE"), 1e-12, "median rank exact rows");
  EXPECT_TRUE(f.statistics.empty());

  // Takes the bounds as cells so that a case can leave one out with Cell().
  const auto err = [&](const std::vector<Cell>& l, const std::vector<Cell>& r, const std::vector<ParamRow>& p) {
    const std::string e = fitTables(makeTable("DATA", {{"L", 100, l}, {"R", 100, r}}), p, f, true);
    return head(e);
  };
  const std::vector<ParamRow> mle{{"DISTRIBUTIONNAME", {}, {}, "WEIBULL"}, {"OPTIMAL_METHOD", 0, {}, {}}};
  // The second row is an interval from 2.0 to 2.5, which has no single time to rank.
  EXPECT_EQ(
      err({1.0, 2.0, 3.0}, {1.0, 2.5, 3.0}, {{"DISTRIBUTIONNAME", {}, {}, "WEIBULL"}, {"OPTIMAL_METHOD", 1, {}, {}}}),
      "KIB error[73001830]");
  // The censored fit refuses NORMAL as an unknown name, although the plain fit knows it.
  EXPECT_EQ(
      err({1.0, 2.0, 3.0}, {1.0, 2.5, 3.0}, {{"DISTRIBUTIONNAME", {}, {}, "NORMAL"}, {"OPTIMAL_METHOD", 0, {}, {}}}),
      "KIB error[73001810]");
  EXPECT_EQ(err({0.0, 2.0, 3.0}, {1.0, 2.5, 3.0}, mle), "KIB error[73001814]");
  // Maximum likelihood refuses a row that has no bound at all. Median ranking treats such a row
  // differently, as shown further down.
  EXPECT_NE(fitTables(makeTable("DATA", {{"L", 100, {Cell(), 2.0, 3.0}}, {"R", 100, {Cell(), 2.5, 3.0}}}), mle, f, true)
                .find("neither a left nor a right bound"),
            std::string::npos);
  EXPECT_EQ(err({2.0, 2.0, 2.0}, {Cell(), Cell(), 2.0}, mle), "KIB error[73001043]");  // no spread of the log bounds
  // median ranking passes a row without bounds over, as it does a left-censored one
  FitOut open, noBounds;
  const std::vector<ParamRow> byRank{{"DISTRIBUTIONNAME", {}, {}, "WEIBULL"}};
  // The second row has only a right bound, 4.0. Median ranking leaves it out and works with the
  // exact times 1, 2 and 3.
  ASSERT_EQ(fitTables(makeTable("DATA", {{"L", 100, {1.0, Cell(), 2.0, 3.0}}, {"R", 100, {1.0, 4.0, 2.0, 3.0}}}),
                      byRank, open, true),
            "<none>");
  ASSERT_EQ(fitTables(makeTable("DATA", {{"L", 100, {1.0, Cell(), 2.0, 3.0}}, {"R", 100, {1.0, Cell(), 2.0, 3.0}}}),
                      byRank, noBounds, true),
            "<none>");
  // The texts must be identical: if either row entered the ranks, or its bound the line fit, the
  // estimates would differ.
  EXPECT_EQ(noBounds.result, open.result);
  // Reuses the name and method rows of mle and adds starting values. A SCALE of 0 is refused, as
  // the SHAPE of 0 is for the plain GAMMA fit.
  EXPECT_EQ(err({2.0, 2.0, 2.0}, {3.0, 4.0, 2.0}, {mle[0], mle[1], {"SHAPE", {}, 2.0, {}}, {"SCALE", {}, 0.0, {}}}),
            "KIB error[73001815]");
}

}  // namespace distribution_test
