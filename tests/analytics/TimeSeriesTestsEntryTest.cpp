// CORRELATIONFUNCTION, WHITENOISETEST, TRENDTEST and SEASONALITYTEST through
// the area object: results against statsmodels / scipy (TimeSeriesFixtures.py)
// and hand-derived values, the input checks and the refusals.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <zfnhost/TestHooks.h>

#include "../support/JobCapture.h"
#include "../support/TraceCapture.h"
#include "EntryTestSupport.h"
#include "frame/KIBObj.h"

namespace time_series_tests_entry_test {

using namespace kibtest;

namespace {

// Rows are filled by position from the fixture include, so the member order is part of the fixture
// format. The expected vectors are read at lags 0 to L and so need at least L + 1 entries. The two
// autocorrelation vectors are separate because the direct and the transform path are compared with
// different references.
struct AcfCase {
  std::vector<double> x;
  unsigned L;
  std::vector<double> acv, acfDirect, acfFft, pacf;
};
// Here cov and cor run from lag -L to L, so L = 2 needs 5 entries, with lag 0 at index 2.
struct CcfCase {
  std::vector<double> x, y;
  unsigned L;
  std::vector<double> cov, cor;
};
// chi is the chi-square quantile for this probability and lag. The expected verdict is not stored;
// the test derives it by comparing q with chi.
struct LjungBoxCase {
  std::vector<double> x;
  int lag;
  double probability, q, chi;
};
// s keeps its sign, negative for a falling series, and is compared exactly. p is the two-sided
// probability.
struct MannKendallCase {
  std::vector<double> x;
  long s;
  double p;
};

// expected: statsmodels 0.13 acf / pacf / ccf / acorr_ljungbox, scipy 1.10
// chi2.ppf / kendalltau / norm (TimeSeriesFixtures.py)
const std::vector<AcfCase> kAcf = {
#define TS_ACF_CASES
#include "TimeSeriesStatsmodelsFixtures.inc"
#undef TS_ACF_CASES
};
// The same include file serves the four tables. The macro is defined just around its own include,
// so the next table starts without it.
const std::vector<CcfCase> kCcf = {
#define TS_CCF_CASES
#include "TimeSeriesStatsmodelsFixtures.inc"
#undef TS_CCF_CASES
};
const std::vector<LjungBoxCase> kLjungBox = {
#define TS_LJUNGBOX_CASES
#include "TimeSeriesStatsmodelsFixtures.inc"
#undef TS_LJUNGBOX_CASES
};
const std::vector<MannKendallCase> kMannKendall = {
#define TS_MANNKENDALL_CASES
#include "TimeSeriesStatsmodelsFixtures.inc"
#undef TS_MANNKENDALL_CASES
};

// (ID, value) rows, IDs 1..n unless given; value column of the type code.
TableHandle series(const std::vector<double>& v, int valueType = 100, std::vector<int> ids = {}) {
  Col id{"ID", 73, {}}, val{"VALUE", valueType, {}};
  for (std::size_t i = 0; i < v.size(); ++i) {
    // When ids are given there must be at least as many as values, since ids[i] is read without a
    // bounds check.
    id.cells.push_back(ids.empty() ? static_cast<int>(i + 1) : ids[i]);
    // The cell type has to follow the column type code. For an integer column the cast drops the
    // fraction, so 2.9 would be stored as 2.
    if (valueType == 73)
      val.cells.push_back(static_cast<int>(v[i]));
    else
      val.cells.push_back(v[i]);
  }
  return makeTable("DATA", {id, val});
}

// The value type selects the result form in the white-noise tests: 100 receives three rows with
// the verdict, Q and the quantile, 73 receives the verdict alone in one row.
TableHandle stats(int valueType = 100) { return makeTable("STATS", {{"NAME", 83, {}}, {"VALUE", valueType, {}}}); }

}  // namespace

// ---- CORRELATIONFUNCTION -----------------------------------------------------

namespace {

// The tests address these columns by index: 0 lag, 1 covariance, 2 correlation, 3 partial
// autocorrelation.
TableHandle corrResult() {
  return makeTable("RESULT", {{"LAG", 73, {}}, {"CV", 100, {}}, {"CF", 100, {}}, {"PACF", 100, {}}});
}

}  // namespace

TEST(CorrelationFunctionEntry, AutoCorrelationsMatchStatsmodels) {
  CKIB kib;
  for (const AcfCase& c : kAcf) {
    // Lag 0 and fixtures whose last partial autocorrelation is not a number are left out, because
    // EXPECT_NEAR cannot match a NaN. The L test comes first, so pacf.back() is not evaluated for
    // a lag 0 row.
    if (c.L == 0 || std::isnan(c.pacf.back())) continue;
    // The value -1 is expected to give the same numbers as 0, the direct ones; 1 alone is compared
    // with the transform reference.
    for (int fft : {-1, 0, 1}) {
      TableHandle r = corrResult();
      // A parameter row is the name followed by an integer, a double and a last cell unused in
      // these tests; the cell that does not apply stays empty.
      const auto p = makeParams({{"MAX_LAG", static_cast<int>(c.L), {}, {}}, {"USE_FFT", fft, {}, {}}});
      ASSERT_EQ(nonFatal([&] { kib.CORRELATIONFUNCTION(series(c.x), p, r); }), "<none>");
      ASSERT_EQ(r->size64(), c.L + 1u);
      for (std::size_t k = 0; k <= c.L; ++k) {
        EXPECT_EQ(doubleAt(r, 0, k), static_cast<double>(k));
        EXPECT_NEAR(doubleAt(r, 1, k), c.acv[k], 1e-10);
        EXPECT_NEAR(doubleAt(r, 2, k), fft == 1 ? c.acfFft[k] : c.acfDirect[k], 1e-10);
        EXPECT_NEAR(doubleAt(r, 3, k), c.pacf[k], 1e-10);
      }
    }
  }
}

TEST(CorrelationFunctionEntry, CrossCorrelationsMatchStatsmodels) {
  CKIB kib;
  for (const CcfCase& c : kCcf) {
    Col id{"ID", 73, {}}, x{"X", 100, {}}, y{"Y", 100, {}};
    // Rows go in from last to first. With three values the loop stores ID 3 with x[2], ID 2 with
    // x[1] and ID 1 with x[0], so sorting by ID restores the fixture's order in both columns.
    for (std::size_t i = 0; i < c.x.size(); ++i) {
      id.cells.push_back(static_cast<int>(c.x.size() - i));  // descending: sorted by the driver
      x.cells.push_back(c.x[c.x.size() - 1 - i]);
      y.cells.push_back(c.y[c.x.size() - 1 - i]);
    }
    TableHandle r = corrResult();
    const auto p = makeParams({{"MAX_LAG", static_cast<int>(c.L), {}, {}}, {"THREAD_RATIO", {}, 1.0, {}}});
    ASSERT_EQ(nonFatal([&] { kib.CORRELATIONFUNCTION_ANY(makeTable("DATA", {id, x, y}), p, r); }), "<none>");
    ASSERT_EQ(r->size64(), 2 * c.L + 1u);
    for (std::size_t i = 0; i < r->size64(); ++i) {
      // The row index becomes a double before the unsigned L is subtracted, so the lag can go
      // below zero without wrapping. For L = 2 rows 0 to 4 hold -2 to 2.
      EXPECT_EQ(doubleAt(r, 0, i), static_cast<double>(i) - c.L);
      EXPECT_NEAR(doubleAt(r, 1, i), c.cov[i], 1e-10);
      EXPECT_NEAR(doubleAt(r, 2, i), c.cor[i], 1e-10);
      // Cross-correlations have no partial autocorrelation. doubleAt yields NaN for an empty cell,
      // which is what this check relies on.
      EXPECT_TRUE(std::isnan(doubleAt(r, 3, i)));
    }
  }
}

TEST(CorrelationFunctionEntry, LagDefaultsNullsAndErrors) {
  CKIB kib;
  // One hundred values make the default lag a round 10, which gives 11 rows because lag 0 is
  // reported too.
  std::vector<double> v(100);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = std::sin(0.3 * i) + 0.01 * i;
  TableHandle r = corrResult();
  ASSERT_EQ(nonFatal([&] { kib.CORRELATIONFUNCTION(series(v), makeParams({}), r); }), "<none>");
  EXPECT_EQ(r->size64(), 11u);  // floor(sqrt(100)) = 10
  // a MAX_LAG beyond the series becomes N - 1; CALCULATE_PACF 0 leaves PACF empty
  TableHandle r2 = corrResult();
  const auto p = makeParams({{"MAX_LAG", 500, {}, {}}, {"CALCULATE_PACF", 0, {}, {}}});
  ASSERT_EQ(nonFatal([&] { kib.CORRELATIONFUNCTION(series({1, 4, 2, 8, 5}), p, r2); }), "<none>");
  // Five values limit the lag to 4, so the rows are lags 0 to 4 rather than 501 rows.
  EXPECT_EQ(r2->size64(), 5u);
  EXPECT_TRUE(std::isnan(doubleAt(r2, 3, 2)));
  // a NULL ends the series; a y column starting with NULL means one series
  Col id{"ID", 73, {1, 2, 3, 4, 5, 6}}, x{"X", 100, {1.0, 3.0, 2.0, 4.0, Cell(), 9.0}}, y{"Y", 100, {Cell(), 1.0}};
  TableHandle r3 = corrResult();
  ASSERT_EQ(nonFatal([&] { kib.CORRELATIONFUNCTION(makeTable("DATA", {id, x, y}), makeParams({}), r3); }), "<none>");
  EXPECT_EQ(r3->size64(), 3u);  // 4 values, default lag floor(sqrt(6)) = 2
  // A filled partial autocorrelation proves that the call took the autocorrelation path, since the
  // cross-correlation path leaves this column empty.
  EXPECT_FALSE(std::isnan(doubleAt(r3, 3, 1)));
  // two constant series: brute force gives correlations 1, the transform 0; covariances 0 in both
  for (const auto& [fft, cf] : {std::pair{0, 1.0}, std::pair{1, 0.0}}) {
    Col cid{"ID", 73, {1, 2, 3, 4}}, cx{"X", 100, {2.0, 2.0, 2.0, 2.0}}, cy{"Y", 100, {5.0, 5.0, 5.0, 5.0}};
    TableHandle rc = corrResult();
    const auto pc = makeParams({{"MAX_LAG", 2, {}, {}}, {"USE_FFT", fft, {}, {}}});
    ASSERT_EQ(nonFatal([&] { kib.CORRELATIONFUNCTION(makeTable("DATA", {cid, cx, cy}), pc, rc); }), "<none>");
    ASSERT_EQ(rc->size64(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
      // Exact equality is possible because the means 2 and 5 are represented exactly, so the
      // deviations are exactly zero.
      EXPECT_EQ(doubleAt(rc, 1, i), 0.0) << "USE_FFT " << fft;
      EXPECT_EQ(doubleAt(rc, 2, i), cf) << "USE_FFT " << fft;
    }
  }
  // errors
  Col nullId{"ID", 73, {1, Cell(), 3}}, vals{"X", 100, {1.0, 2.0, 3.0}};
  EXPECT_NE(nonFatal([&] {
              kib.CORRELATIONFUNCTION(makeTable("DATA", {nullId, vals}), makeParams({}), r);
            }).find("Column ID contains null value"),
            std::string::npos);
  EXPECT_NE(nonFatal([&] { kib.CORRELATIONFUNCTION(series({}), makeParams({}), r); }).find("insufficient data"),
            std::string::npos);
  // Valid settings are -1, 0 and 1 as used above; 2 must be refused with a message that names the
  // parameter.
  EXPECT_NE(nonFatal([&] {
              kib.CORRELATIONFUNCTION(series({1, 2}), makeParams({{"USE_FFT", 2, {}, {}}}), r);
            }).find("USE_FFT"),
            std::string::npos);
}

// ---- WHITENOISETEST ------------------------------------------------------------

TEST(WhiteNoiseEntry, LjungBoxMatchesStatsmodels) {
  CKIB kib;
  // The fixed count guards against an empty or shortened fixture table, with which the loop below
  // would pass while checking little or nothing.
  ASSERT_EQ(kLjungBox.size(), 9u);
  for (const LjungBoxCase& c : kLjungBox) {
    TableHandle s = stats();
    const auto p = makeParams({{"LAG", c.lag, {}, {}}, {"PROBABILITY", {}, c.probability, {}}});
    ASSERT_EQ(nonFatal([&] { kib.WHITENOISETEST(series(c.x), p, s); }), "<none>");
    ASSERT_EQ(s->size64(), 3u);
    EXPECT_EQ(textAt(s.get(), 0, 0), "WN");
    EXPECT_EQ(textAt(s.get(), 0, 1), "Q");
    EXPECT_EQ(textAt(s.get(), 0, 2), "chi^2");
    // The tolerance grows with Q once Q exceeds 1, so a Q of 250 may differ by 2.5e-8. Small
    // statistics keep the absolute bound of 1e-10.
    EXPECT_NEAR(doubleAt(s, 1, 1), c.q, 1e-10 * std::max(1.0, c.q));
    EXPECT_NEAR(doubleAt(s, 1, 2), c.chi, 1e-10);
    // The verdict is 1 when Q lies strictly below the quantile; equality counts as not white
    // noise.
    EXPECT_EQ(doubleAt(s, 1, 0), c.q < c.chi ? 1.0 : 0.0);
    // the integer form: one row
    TableHandle si = stats(73);
    // The same series and parameters go into an integer table, so the verdict must agree with row
    // 0 of the long form.
    ASSERT_EQ(nonFatal([&] { kib.WHITENOISETEST_ANY(series(c.x), p, si); }), "<none>");
    ASSERT_EQ(si->size64(), 1u);
    EXPECT_EQ(textAt(si.get(), 0, 0), "WHITENOISE");
    EXPECT_EQ(doubleAt(si, 1, 0), c.q < c.chi ? 1.0 : 0.0);
  }
}

TEST(WhiteNoiseEntry, DefaultsOrderAndRefusals) {
  CKIB kib;
  // PROBABILITY 0.95, LAG 1: the quantile is 3.841; unsorted IDs give the sorted series' result
  TableHandle a = stats(), b = stats();
  const auto p = makeParams({{"LAG", 1, {}, {}}, {"PROBABILITY", {}, 0.95, {}}});
  // Sorted by ID these values read 1, 1, 5, 4, 9, 3, which is exactly the series passed for the
  // second table.
  const TableHandle shuffled = series({3, 1, 4, 1, 5, 9}, 100, {6, 2, 4, 1, 3, 5});
  ASSERT_EQ(nonFatal([&] { kib.WHITENOISETEST(shuffled, p, a); }), "<none>");
  ASSERT_EQ(nonFatal([&] { kib.WHITENOISETEST(series({1, 1, 5, 4, 9, 3}), p, b); }), "<none>");
  EXPECT_NEAR(doubleAt(a, 1, 2), 3.841458820694124, 1e-12);
  // Equality is exact on purpose: after sorting, both calls must sum the same numbers in the same
  // order.
  EXPECT_EQ(doubleAt(a, 1, 1), doubleAt(b, 1, 1));
  // defaults: n = 10 -> LAG 5 (chi^2 of 5 degrees); n = 11 -> LAG 4
  std::vector<double> ten{1, 5, 2, 8, 3, 9, 4, 7, 6, 0};
  // The default lag is not reported, so it is inferred from the quantile, whose degrees of freedom
  // equal the lag. The default probability of 0.9 is checked by the same value.
  ASSERT_EQ(nonFatal([&] { kib.WHITENOISETEST(series(ten), makeParams({}), a); }), "<none>");
  EXPECT_NEAR(doubleAt(a, 1, 2), 9.2363568997811232, 1e-10);  // scipy chi2.ppf(0.9, 5)
  // From here on the series has 11 values; the LAG refusal further down depends on that length.
  ten.push_back(2);
  ASSERT_EQ(nonFatal([&] { kib.WHITENOISETEST(series(ten), makeParams({}), a); }), "<none>");
  EXPECT_NEAR(doubleAt(a, 1, 2), 7.7794403397348582, 1e-10);  // scipy chi2.ppf(0.9, 4)
  // n = 2: LAG 1, Q = 8 r1^2 = 8 * 0.25
  ASSERT_EQ(nonFatal([&] { kib.WHITENOISETEST(series({1, 2}), makeParams({}), a); }), "<none>");
  // The mean is 1.5, the deviations are -0.5 and 0.5, their squares sum to 0.5 and the lag 1
  // product is -0.25. That makes r1 = -0.5 and Q = 2 * 4 * 0.25 / 1 = 2.
  EXPECT_NEAR(doubleAt(a, 1, 1), 2.0, 1e-14);
  // a constant series is no error: Q is not a number and the series does not pass
  TableHandle flat = stats();
  ASSERT_EQ(nonFatal([&] { kib.WHITENOISETEST(series({2, 2, 2, 2, 2, 2}), makeParams({}), flat); }), "<none>");
  ASSERT_EQ(flat->size64(), 3u);
  // The comparison of a NaN with the quantile is false, so the verdict falls to 0.
  EXPECT_EQ(doubleAt(flat, 1, 0), 0.0);
  EXPECT_TRUE(std::isnan(doubleAt(flat, 1, 1)));
  // doubleAt gives NaN for an empty cell as well, so the text form is needed to tell the two
  // apart.
  EXPECT_NE(textAt(flat.get(), 1, 1), "<null>");                 // a non-number, not a NULL
  // Six values get the default lag 3, and the quantile is still reported although Q is not a
  // number.
  EXPECT_NEAR(doubleAt(flat, 1, 2), 6.2513886311703235, 1e-10);  // scipy chi2.ppf(0.9, 3)
  TableHandle flatInt = stats(73);
  ASSERT_EQ(nonFatal([&] { kib.WHITENOISETEST(series({2, 2, 2, 2, 2, 2}), makeParams({}), flatInt); }), "<none>");
  ASSERT_EQ(flatInt->size64(), 1u);
  EXPECT_EQ(doubleAt(flatInt, 1, 0), 0.0);
  // refusals: one value, n = 3 (no lag left), a LAG out of range, an empty table
  const std::string one = nonFatal([&] { kib.WHITENOISETEST(series({4}), makeParams({}), a); });
  EXPECT_NE(one.find("insufficient data"), std::string::npos) << one;
  EXPECT_NE(nonFatal([&] {
              kib.WHITENOISETEST(series({1, 2, 4}), makeParams({}), a);
            }).find("Boost"),
            std::string::npos);
  // With 11 values the default lag is 4 and an explicit 5 is already out of range, although 10
  // values take 5 by default.
  EXPECT_NE(nonFatal([&] {
              kib.WHITENOISETEST(series(ten), makeParams({{"LAG", 5, {}, {}}}), a);
            }).find("LAG"),
            std::string::npos);
  EXPECT_NE(nonFatal([&] { kib.WHITENOISETEST(series({}), makeParams({}), a); }).find("is empty"), std::string::npos);
  // a mean that overflows ends the call with a warning instead of a Q that is not a number
  std::string huge;
  const std::string trace = zfntest::traceOf("ZFN_KIB_WHITENOISETEST", 1, [&] {
    // The running sum leaves the double range at the second value, 1e308 + 1e308, and stays
    // infinite, although the true mean of about 3.3e307 could be represented. The text is stored
    // in an outer variable because traceOf returns the trace.
    huge = nonFatal([&] {
      kib.WHITENOISETEST(series({1e308, 1e308, -1e308, 1e308, 1e308, -1e308}), makeParams({}), a);
    });
  });
  // The error text and the trace line are matched character for character, punctuation and
  // spelling included, so a change of wording in the driver must be repeated here.
  EXPECT_NE(huge.find("Function executes failed:Internal error: error may happened in calculation the mean.."),
            std::string::npos)
      << huge;
  EXPECT_NE(trace.find("Waning: error may happened in calculation the mean."), std::string::npos) << trace;
  // a failed call leaves the statistics table as it was
  EXPECT_EQ(a->size64(), 3u);
}

// ---- the lag jobs in the host's job list ----------------------------------------

class LagJobs : public ::testing::Test {
protected:
  // The job counts expected in these tests are worked out for four cores. Without the fixed hint
  // they would depend on the machine that runs them.
  void SetUp() override { zfnhost::test::setCoreHint(4); }
  // GoogleTest runs this even after a failed ASSERT in the test body, so the core hint is dealt
  // with before the next test starts.
  void TearDown() override { zfnhost::test::reloadEnvironment(); }
};

TEST_F(LagJobs, EachCallerNamesItsLagJobs) {
  CKIB kib;
  std::vector<double> x(60), y(60);
  for (std::size_t i = 0; i < x.size(); ++i) {
    x[i] = std::sin(0.4 * i) + 0.02 * i;
    y[i] = std::cos(0.3 * i) - 0.01 * i;
  }
  // A thread ratio of 1.0 asks for the full thread count, which the job counts below are based on.
  // USE_FFT 0 selects the brute-force path that splits the lags into jobs.
  const auto threads = [](int lag, int fft) {
    return makeParams({{"MAX_LAG", lag, {}, {}}, {"USE_FFT", fft, {}, {}}, {"THREAD_RATIO", {}, 1.0, {}}});
  };
  TableHandle acf = corrResult(), ccf = corrResult(), wn = stats();
  const auto acfJobs = zfntest::jobsOf([&] { kib.CORRELATIONFUNCTION(series(x), threads(8, 0), acf); });
  Col id{"ID", 73, {}}, cx{"X", 100, {}}, cy{"Y", 100, {}};
  for (std::size_t i = 0; i < x.size(); ++i) {
    id.cells.push_back(static_cast<int>(i + 1));
    cx.cells.push_back(x[i]);
    cy.cells.push_back(y[i]);
  }
  const auto ccfJobs = zfntest::jobsOf([&] {
    kib.CORRELATIONFUNCTION_ANY(makeTable("DATA", {id, cx, cy}), threads(5, 0), ccf);
  });
  const auto wnJobs = zfntest::jobsOf([&] {
    kib.WHITENOISETEST(series(x), makeParams({{"LAG", 10, {}, {}}, {"THREAD_RATIO", {}, 1.0, {}}}), wn);
  });
  // The captured calls above are not wrapped in nonFatal, so the row counts stand in as proof that
  // they succeeded: 8 + 1 lags, 2 * 5 + 1 lags and three statistics.
  ASSERT_EQ(acf->size64(), 9u);
  ASSERT_EQ(ccf->size64(), 11u);
  ASSERT_EQ(wn->size64(), 3u);
  // job name = method = details, per caller, in the parallel context; no
  // caller's list holds another's jobs
  // (the white-noise test's series is first copied by one duplicator job)
  ASSERT_FALSE(wnJobs.empty());
  EXPECT_EQ(wnJobs[0].method, "ColDupJob");
  // Sixty rows are copied by a single job, so dropping the first record leaves just the lag jobs.
  const std::vector<zfnhost::test::JobRecord> wnLagJobs(wnJobs.begin() + 1, wnJobs.end());
  // The rows hold references to the job lists, so those lists must be named objects that outlive
  // this array.
  const struct {
    const std::vector<zfnhost::test::JobRecord>& jobs;
    const char* name;
  } expected[] = {{acfJobs, "ParaACFJob"}, {ccfJobs, "ParaCCFJob"}, {wnLagJobs, "calculateCovariance"}};
  for (const auto& e : expected) {
    EXPECT_TRUE(zfntest::hasJob(e.jobs, e.name, e.name, "KoltUtils::Parallel"));
    // hasJob is satisfied by one match; this loop also makes sure that no job of another kind is
    // in the list.
    for (const auto& j : e.jobs) EXPECT_EQ(j.method, e.name);
  }
  // the white-noise statistic from the jobs' lag sums: Q against the direct formula
  const double n = static_cast<double>(x.size());
  double mean = 0, s0 = 0, q = 0;
  for (double v : x) mean += v / n;
  for (double v : x) s0 += (v - mean) * (v - mean);
  // Each term is the squared lag k correlation divided by n - k. The common factor n (n + 2), 60 *
  // 62 = 3720 here, is applied in the comparison, whose tolerance is relative to Q.
  for (std::size_t k = 1; k <= 10; ++k) {
    double c = 0;
    for (std::size_t t = 0; t + k < x.size(); ++t) c += (x[t] - mean) * (x[t + k] - mean);
    q += (c / s0) * (c / s0) / (n - static_cast<double>(k));
  }
  EXPECT_NEAR(doubleAt(wn, 1, 1), n * (n + 2) * q, 1e-10 * n * (n + 2) * q);
  // brute-force ACF: as many jobs as the thread count lowered to MAX_LAG + 1
  // (one finds no lag), a lone job for MAX_LAG 0, a constant series too; the
  // cross-correlation's 2 MAX_LAG + 1 lags with a constant second series
  const std::vector<double> level(20, 3.0);
  // With four threads the rows follow min(4, lags): MAX_LAG 3 has 4 lags and 4 jobs, MAX_LAG 0 has
  // 1 and 1, and the cross-correlation with MAX_LAG 1 has lags -1 to 1 and so 3 jobs.
  const struct {
    int lag;
    bool cross;
    std::size_t jobs;
    const char* name;
  } counts[] = {{3, false, 4, "ParaACFJob"}, {0, false, 1, "ParaACFJob"}, {1, true, 3, "ParaCCFJob"}};
  for (const auto& c : counts) {
    SCOPED_TRACE(c.lag);
    TableHandle out = corrResult();
    Col cid{"ID", 73, {}}, c1{"X", 100, {}}, c2{"Y", 100, {}};
    for (std::size_t i = 0; i < level.size(); ++i) {
      cid.cells.push_back(static_cast<int>(i + 1));
      // The cross case takes the first 20 values of the 60-value series above, so the index stays
      // in range. In the other cases these columns are filled but not passed on.
      c1.cells.push_back(c.cross ? x[i] : level[i]);
      c2.cells.push_back(level[i]);
    }
    const auto jobs = zfntest::jobsOf([&] {
      if (c.cross)
        kib.CORRELATIONFUNCTION_ANY(makeTable("DATA", {cid, c1, c2}), threads(c.lag, 0), out);
      else
        kib.CORRELATIONFUNCTION(series(level), threads(c.lag, 0), out);
    });
    EXPECT_EQ(jobs.size(), c.jobs);
    for (const auto& j : jobs) EXPECT_EQ(j.method, c.name);
    ASSERT_EQ(out->size64(), static_cast<std::uint64_t>(c.cross ? 2 * c.lag + 1 : c.lag + 1));
  }
  // a constant series runs the same lag jobs (min(threads, LAG) of them) before
  // its Q turns out not a number; the driver writes only its begin line
  TableHandle flat = stats();
  std::vector<zfnhost::test::JobRecord> flatJobs;
  // The level is 3 here, while the warning test asks for 1, because the line looked for is an
  // Information line. The job capture is nested inside, so one call supplies both the trace and
  // the jobs.
  const std::string trace = zfntest::traceOf("ZFN_KIB_WHITENOISETEST", 3, [&] {
    flatJobs = zfntest::jobsOf([&] {
      kib.WHITENOISETEST(series(std::vector<double>(12, 2.0)),
                         makeParams({{"LAG", 3, {}, {}}, {"THREAD_RATIO", {}, 1.0, {}}}), flat);
    });
  });
  // Twelve rows need one copy job and LAG 3 on four threads gives min(4, 3) = 3 lag jobs, 4 in
  // total.
  ASSERT_EQ(flatJobs.size(), 4u);
  EXPECT_EQ(flatJobs[0].method, "ColDupJob");
  for (std::size_t k = 1; k < flatJobs.size(); ++k) EXPECT_EQ(flatJobs[k].method, "calculateCovariance");
  EXPECT_TRUE(std::isnan(doubleAt(flat, 1, 1)));
  EXPECT_NE(trace.find("Information: KIBWhiteNoiseTestDriverPop::execute() begin."), std::string::npos) << trace;
  EXPECT_EQ(trace.find("execute() end"), std::string::npos) << trace;
}

// The white-noise test takes its values in ID order from the column
// duplicator: one copy job below 100 rows, else one per worker (3 for the 4
// cores here), before its lag jobs; the statistic stays
// the one of the series sorted by ID.
TEST_F(LagJobs, WhiteNoiseCopiesItsSeriesInDuplicatorJobs) {
  CKIB kib;
  // The two lengths lie on either side of the 100-row limit, so both ways of copying are covered.
  for (const std::size_t n : {std::size_t{12}, std::size_t{150}}) {
    SCOPED_TRACE(n);
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = std::sin(0.7 * static_cast<double>(i)) + 0.001 * i * i;
    // the rows handed over in reverse ID order
    Col id{"ID", 73, {}}, v{"V", 100, {}};
    // The index is unsigned, so it is tested before it is decremented: the body sees n - 1 down to
    // 0 and the loop ends without wrapping.
    for (std::size_t i = n; i-- > 0;) {
      id.cells.push_back(static_cast<int>(i));
      v.cells.push_back(x[i]);
    }
    TableHandle wn = stats();
    const auto jobs = zfntest::jobsOf([&] {
      kib.WHITENOISETEST(makeTable("DATA", {id, v}), makeParams({{"LAG", 3, {}, {}}, {"THREAD_RATIO", {}, 1.0, {}}}),
                         wn);
    });
    const std::size_t copies = n < 100 ? 1 : 3;
    // The three lags add three jobs after the copies, so 12 rows give 4 jobs and 150 rows give 6.
    ASSERT_EQ(jobs.size(), copies + 3);
    for (std::size_t k = 0; k < jobs.size(); ++k)
      EXPECT_EQ(jobs[k].method, k < copies ? "ColDupJob" : "calculateCovariance") << k;
    // The details string has no separators between its fields, and the first copy job must report
    // the same text for both lengths.
    EXPECT_EQ(jobs[0].details, "Begin Index: 2End Index: 2Head Offset: 0");
    // The reference is computed from x in its original order. If the duplicator jobs put a value
    // in the wrong place, the lag products would change and Q would no longer agree.
    const double dn = static_cast<double>(n);
    double mean = 0, s0 = 0, q = 0;
    for (double e : x) mean += e / dn;
    for (double e : x) s0 += (e - mean) * (e - mean);
    for (std::size_t k = 1; k <= 3; ++k) {
      double c = 0;
      for (std::size_t t = 0; t + k < n; ++t) c += (x[t] - mean) * (x[t + k] - mean);
      q += (c / s0) * (c / s0) / (dn - static_cast<double>(k));
    }
    EXPECT_NEAR(doubleAt(wn, 1, 1), dn * (dn + 2) * q, 1e-10 * dn * (dn + 2) * q);
  }
}

// Brute-force autocorrelations: min(threads, L + 1) jobs (4 threads here), also
// for L = 0 and a flat series; cross-correlations of a flat pair run their
// min(threads, 2L + 1) jobs too.
TEST_F(LagJobs, BruteForceJobsPerLagCount) {
  CKIB kib;
  const std::vector<double> varying{1, 4, 2, 8, 5, 7, 3, 6}, flat(8, 2.5);
  struct Case {
    // A pointer is kept so that the loop can recognise the flat series by its address and apply
    // the extra checks to it.
    const std::vector<double>* x;
    int lag;
    std::size_t jobs;
  };
  // With four threads the expected counts are min(4, L + 1): L = 2 gives 3, L = 0 gives 1, and L =
  // 3 and L = 6 both give 4, the last one being limited by the threads.
  for (const Case& c : {Case{&varying, 2, 3}, Case{&varying, 0, 1}, Case{&flat, 3, 4}, Case{&varying, 6, 4}}) {
    TableHandle r = corrResult();
    const auto p = makeParams({{"MAX_LAG", c.lag, {}, {}}, {"USE_FFT", 0, {}, {}}, {"THREAD_RATIO", {}, 1.0, {}}});
    // The inner ASSERT returns from the lambda alone, so after a failed call the job and row
    // checks below still run.
    const auto jobs =
        zfntest::jobsOf([&] { ASSERT_EQ(nonFatal([&] { kib.CORRELATIONFUNCTION(series(*c.x), p, r); }), "<none>"); });
    EXPECT_EQ(jobs.size(), c.jobs) << "MAX_LAG " << c.lag;
    for (const auto& j : jobs) EXPECT_EQ(j.method + "|" + j.details, "ParaACFJob|ParaACFJob");
    ASSERT_EQ(r->size64(), static_cast<std::uint64_t>(c.lag) + 1);
    if (c.x == &flat) {
      for (std::uint64_t k = 0; k < r->size64(); ++k) {
        // The mean of eight values of 2.5 is exact, so the covariances are exactly 0, and the
        // brute-force path reports 1 for the correlation at each lag.
        EXPECT_EQ(doubleAt(r, 1, k), 0.0);
        EXPECT_EQ(doubleAt(r, 2, k), 1.0);
      }
    }
  }
  Col id{"ID", 73, {}}, cx{"X", 100, {}}, cy{"Y", 100, {}};
  for (std::size_t i = 0; i < flat.size(); ++i) {
    id.cells.push_back(static_cast<int>(i + 1));
    // X alone is flat here while Y varies, and that is enough for the correlations to be expected
    // as exactly 1 at the three lags.
    cx.cells.push_back(flat[i]);
    cy.cells.push_back(varying[i]);
  }
  TableHandle r = corrResult();
  const auto p = makeParams({{"MAX_LAG", 1, {}, {}}, {"USE_FFT", 0, {}, {}}, {"THREAD_RATIO", {}, 1.0, {}}});
  const auto jobs = zfntest::jobsOf([&] {
    ASSERT_EQ(nonFatal([&] { kib.CORRELATIONFUNCTION(makeTable("DATA", {id, cx, cy}), p, r); }), "<none>");
  });
  EXPECT_EQ(jobs.size(), 3u);
  for (const auto& j : jobs) EXPECT_EQ(j.method, "ParaCCFJob");
  ASSERT_EQ(r->size64(), 3u);
  for (std::uint64_t i = 0; i < 3; ++i) EXPECT_EQ(doubleAt(r, 2, i), 1.0);
}

// ---- TRENDTEST -----------------------------------------------------------------

namespace {

TableHandle detrendedTable() { return makeTable("DETRENDED", {{"ID", 73, {}}, {"VALUE", 100, {}}}); }

// The numbers stay 0 when the call fails, which looks like a result without trend. A test has to
// check error before it trusts them.
struct TrendRun {
  std::string error;
  double trend = 0, s = 0, p = 0;
  TableHandle detrended = detrendedTable();
};

// Each run uses its own area object and tables, so nothing carries over between calls. An empty
// ids list means IDs counted from 1.
TrendRun trend(const std::vector<double>& v, std::vector<ParamRow> params = {}, std::vector<int> ids = {}) {
  CKIB kib;
  TrendRun r;
  TableHandle st = stats();
  r.error = nonFatal([&] { kib.TRENDTEST(series(v, 100, ids), makeParams(params), st, r.detrended); });
  // A refused call leaves the statistics without three rows, so the reads are skipped. The row
  // name checks report a mismatch without ending the run.
  if (st->size64() == 3) {
    EXPECT_EQ(textAt(st.get(), 0, 0), "TREND");
    EXPECT_EQ(textAt(st.get(), 0, 1), "S");
    EXPECT_EQ(textAt(st.get(), 0, 2), "P-VALUE");
    r.trend = doubleAt(st, 1, 0);
    r.s = doubleAt(st, 1, 1);
    r.p = doubleAt(st, 1, 2);
  }
  return r;
}

}  // namespace

TEST(TrendTestEntry, MannKendallMatchesScipy) {
  ASSERT_EQ(kMannKendall.size(), 4u);
  for (const MannKendallCase& c : kMannKendall) {
    const TrendRun r = trend(c.x);
    ASSERT_EQ(r.error, "<none>");
    EXPECT_EQ(r.s, static_cast<double>(c.s));
    EXPECT_NEAR(r.p, c.p, 1e-12);
    // S sums one sign per pair of values, so its size cannot exceed the number of pairs: 6 for
    // four values, 15 for six.
    EXPECT_LE(std::fabs(r.s), c.x.size() * (c.x.size() - 1) / 2.0);
  }
}

TEST(TrendTestEntry, SmallSeriesAndTies) {
  // p is twice the one-sided table probability, so S = 6 gives 2 * 0.042 = 0.084. Four values form
  // six pairs; the tied pair in the third row leaves S = 5, which is expected to give the same p.
  // The falling row has 15 decreasing pairs and p = 2 * 0.0014.
  struct Case {
    std::vector<double> x;
    double trend, s, p;
  } cases[] = {
      {{1, 2, 3, 4}, 1, 6, 0.084},             // PMK1: P(S >= 6) = 0.042
      {{5, 5, 5, 5}, 0, 0, 1.0},               // 2 x 0.625 is capped at 1
      {{1, 1 + 1e-7, 2, 3}, 1, 5, 0.084},      // the close pair is a tie only
      {{4, 3, 2, 1, 0, -1}, -1, -15, 0.0028},  // PMK2: P(S >= 15) = 0.0014
  };
  for (const Case& c : cases) {
    const TrendRun r = trend(c.x);
    ASSERT_EQ(r.error, "<none>");
    EXPECT_EQ(r.trend, c.trend);
    EXPECT_EQ(r.s, c.s);
    EXPECT_NEAR(r.p, c.p, 1e-12);
  }
  // n > 10 without trend: S = 0, p = 1
  const TrendRun flat = trend(std::vector<double>(12, 1.0));
  EXPECT_EQ(flat.s, 0);
  EXPECT_EQ(flat.p, 1.0);
}

TEST(TrendTestEntry, DifferenceSignTest) {
  // three rows always take the difference-sign test: statistic 2, z = sqrt(3)
  const TrendRun up = trend({1, 2, 3});
  EXPECT_EQ(up.trend, 1);
  EXPECT_EQ(up.s, 2);
  EXPECT_NEAR(up.p, 0.083264516663550406, 1e-12);  // 2 * scipy norm.sf(sqrt(3))
  // equal neighbours are left out: a constant series shows no trend
  const TrendRun flat = trend({7, 7, 7, 7, 7}, {{"METHOD", 2, {}, {}}});
  EXPECT_EQ(flat.trend, 0);
  EXPECT_EQ(flat.s, 0);
  EXPECT_EQ(flat.p, 1.0);
  // Of the six neighbouring pairs three are equal and drop out. The length used is then 4 rather
  // than 7: mean 3 / 2 = 1.5, variance (4 + 1) / 12 = 5/12.
  const TrendRun steps = trend({1, 1, 2, 2, 3, 3, 4}, {{"METHOD", 2, {}, {}}});  // 3 increases of 3 pairs
  EXPECT_EQ(steps.s, 3);
  EXPECT_NEAR(steps.p, 0.020136751550346339, 1e-12);  // 2 * scipy norm.sf(1.5 / sqrt(5 / 12))
}

TEST(TrendTestEntry, DetrendedSeriesAndTables) {
  // descending input: the same result, the detrended series in period order
  const TrendRun r = trend({8, 6, 4, 3, 1}, {}, {5, 4, 3, 2, 1});
  ASSERT_EQ(r.error, "<none>");
  EXPECT_EQ(r.trend, 1);
  ASSERT_EQ(r.detrended->size64(), 4u);
  const double diffs[4] = {2, 1, 2, 2};
  for (std::size_t i = 0; i < 4; ++i) {
    // A difference belongs to the later of its two periods, so the output starts at ID 2 and has
    // one row less than the input.
    EXPECT_EQ(doubleAt(r.detrended, 0, i), static_cast<double>(i + 2));
    EXPECT_EQ(doubleAt(r.detrended, 1, i), diffs[i]);
  }
  const TrendRun none = trend({3, 1, 4, 1, 5});
  EXPECT_EQ(none.trend, 0);
  ASSERT_EQ(none.detrended->size64(), 5u);
  // Without a trend the series is handed through unchanged: row 2 is the original 4, where
  // differencing would have given 1 - 4 = -3.
  EXPECT_EQ(doubleAt(none.detrended, 1, 2), 4);
  // one integer column: the trend only
  CKIB kib;
  TableHandle one = makeTable("STATS", {{"TREND", 73, {}}}), d = detrendedTable();
  ASSERT_EQ(nonFatal([&] { kib.TRENDTEST_ANY(series({1, 2, 3, 4, 5}), makeParams({}), one, d); }), "<none>");
  ASSERT_EQ(one->size64(), 1u);
  EXPECT_EQ(doubleAt(one, 0, 0), 1);
  TableHandle three = makeTable("STATS", {{"A", 83, {}}, {"B", 100, {}}, {"C", 100, {}}});
  // The data is valid on its own, as the difference-sign test shows, so the refusal comes from the
  // three-column statistics table.
  EXPECT_NE(nonFatal([&] {
              kib.TRENDTEST(series({1, 2, 3}), makeParams({}), three, d);
            }).find("Invalid column size:3"),
            std::string::npos);
  EXPECT_NE(trend({1, 2}).error.find("insufficient data"), std::string::npos);
  EXPECT_NE(trend({1, 2, 3}, {}, {1, 2, 2}).error.find("identical time stamp"), std::string::npos);
  EXPECT_NE(trend({1, 2, 3}, {{"ALPHA", {}, 0.5, {}}}).error.find("ALPHA"), std::string::npos);
  // Together with the line above this places the upper limit: 0.49 is accepted and 0.5 itself is
  // out.
  EXPECT_EQ(trend({1, 2, 3}, {{"ALPHA", {}, 0.49, {}}}).error, "<none>");
}

// ---- SEASONALITYTEST -------------------------------------------------------------

namespace {

// The column count includes the ID, so 4 means the ID and three parts, and 2 means the ID and one
// value.
TableHandle decomposedTable(int columns) {
  std::vector<Col> cols{{"ID", 73, {}}};
  for (int c = 1; c < columns; ++c) cols.push_back({"C" + std::to_string(c), 100, {}});
  return makeTable("DECOMPOSED", cols);
}

// The series is a level of 10, a sine of period p, a slope of 0.05 per step and optional noise.
// The product with the floating-point constant is formed before dividing by p, so t / p is not an
// integer division.
std::vector<double> seasonal(std::size_t n, std::size_t p, double noise = 0.0) {
  std::vector<double> v(n);
  for (std::size_t t = 0; t < n; ++t)
    v[t] = 10 + 3 * std::sin(6.283185307179586 * t / p) + 0.05 * t + noise * std::cos(1.7 * t * t);
  return v;
}

}  // namespace

TEST(SeasonalityTestEntry, PeriodModelAndDecomposition) {
  CKIB kib;
  // period 4, time step 5: an integer key gets 20, a text key "4"
  const std::vector<double> v = seasonal(40, 4, 0.1);
  std::vector<int> ids(40);
  // The IDs fall from 295 to 100 in steps of 5 and the values are reversed to match, so sorting by
  // ID gives back v.
  for (int i = 0; i < 40; ++i) ids[static_cast<std::size_t>(i)] = 100 + 5 * (39 - i);
  std::vector<double> reversed(v.rbegin(), v.rend());
  TableHandle si = makeTable("STATS", {{"K", 73, {}}, {"V", 83, {}}}), d = decomposedTable(4);
  ASSERT_EQ(nonFatal([&] { kib.SEASONALITYTEST(series(reversed, 100, ids), makeParams({}), si, d); }), "<none>");
  ASSERT_EQ(si->size64(), 1u);
  // The integer key is the period in ID units: 4 rows times the step of 5. The text call below
  // uses IDs 1 to 40, where the step is 1.
  EXPECT_EQ(doubleAt(si, 0, 0), 20);
  EXPECT_EQ(textAt(si.get(), 1, 0), "additive");
  TableHandle ss = makeTable("STATS", {{"K", 83, {}}, {"V", 83, {}}});
  ASSERT_EQ(nonFatal([&] { kib.SEASONALITYTEST_ANY(series(v), makeParams({}), ss, d); }), "<none>");
  ASSERT_EQ(ss->size64(), 3u);
  EXPECT_EQ(textAt(ss.get(), 0, 0), "type");
  EXPECT_EQ(textAt(ss.get(), 1, 1), "4");
  // The value column is text, so the number is parsed first; std::stod throws if the cell does not
  // start with a number.
  EXPECT_GT(std::stod(textAt(ss.get(), 1, 2)), 0.2);
  // Two calls wrote to this table and it holds 40 rows, not 80, so the second result replaced the
  // first.
  ASSERT_EQ(d->size64(), 40u);
  // the parts add up to the series
  for (std::size_t i = 0; i < 40; ++i)
    EXPECT_NEAR(doubleAt(d, 1, i) + doubleAt(d, 2, i) + doubleAt(d, 3, i), v[i], 1e-12);
  // ENFORCE_MULTIPLICATIVE: a multiplicative verdict whatever ALPHA says
  const auto enforce = makeParams({{"ENFORCE_MULTIPLICATIVE", 1, {}, {}}, {"ALPHA", {}, 0.99, {}}});
  ASSERT_EQ(nonFatal([&] { kib.SEASONALITYTEST(series(v), enforce, ss, d); }), "<none>");
  EXPECT_EQ(textAt(ss.get(), 1, 0), "multiplicative");
}

TEST(SeasonalityTestEntry, SeriesCompletionAndShortSeries) {
  CKIB kib;
  const std::vector<double> v = seasonal(48, 12);
  TableHandle ss = makeTable("STATS", {{"K", 83, {}}, {"V", 83, {}}});
  TableHandle two = decomposedTable(2), four = decomposedTable(4);
  const auto p = makeParams({{"SERIES_COMPLETION", 0, {}, {}}});
  ASSERT_EQ(nonFatal([&] { kib.SEASONALITYTEST(series(v), p, ss, two); }), "<none>");
  EXPECT_EQ(textAt(ss.get(), 1, 1), "12");
  // A centred average over an even period of 12 needs 6 neighbours on each side. Without
  // completion 6 rows are lost at either end, which leaves 48 - 12 = 36 rows with IDs 7 to 42.
  ASSERT_EQ(two->size64(), 36u);
  EXPECT_EQ(doubleAt(two, 0, 0), 7);
  EXPECT_EQ(doubleAt(two, 0, 35), 42);
  ASSERT_EQ(nonFatal([&] { kib.SEASONALITYTEST(series(v), p, ss, four); }), "<none>");
  ASSERT_EQ(four->size64(), 48u);
  // The four-column table keeps the 48 rows and leaves the gaps empty instead: index 5 is ID 6 and
  // empty, index 6 is ID 7 and the first filled one, index 42 is ID 43 and empty again.
  EXPECT_TRUE(std::isnan(doubleAt(four, 2, 5)));
  EXPECT_FALSE(std::isnan(doubleAt(four, 2, 6)));
  EXPECT_TRUE(std::isnan(doubleAt(four, 3, 42)));
  // three rows: non-seasonal, the least-squares line, the seasonal column empty
  ASSERT_EQ(nonFatal([&] { kib.SEASONALITYTEST(series({1, 2, 4}), makeParams({}), ss, four); }), "<none>");
  EXPECT_EQ(textAt(ss.get(), 1, 0), "non-seasonal");
  EXPECT_EQ(textAt(ss.get(), 1, 2), "-2");
  EXPECT_TRUE(std::isnan(doubleAt(four, 1, 0)));
  // The line through (1, 1), (2, 2), (3, 4) has slope 3 / 2 and passes through the mean point (2,
  // 7/3), so its first value is 7/3 - 3/2 = 5/6.
  EXPECT_NEAR(doubleAt(four, 2, 0), 5.0 / 6.0, 1e-14);
}

TEST(SeasonalityTestEntry, InputChecks) {
  CKIB kib;
  TableHandle ss = makeTable("STATS", {{"K", 83, {}}, {"V", 83, {}}}), d = decomposedTable(4);
  // An empty table handle selects the shared four-column table, so just the column count check has
  // to pass its own.
  auto run = [&](const std::vector<double>& v, std::vector<int> ids, std::vector<ParamRow> p = {},
                 TableHandle dec = {}) {
    return nonFatal([&] { kib.SEASONALITYTEST(series(v, 100, ids), makeParams(p), ss, dec ? dec : d); });
  };
  // Sorted, the IDs are 1, 3, 5, 7. The spacing must be tested after sorting, because the gaps in
  // input order are uneven.
  EXPECT_EQ(run({1, 2, 3, 4}, {7, 1, 5, 3}), "<none>");  // step 2, reordered
  // The gaps are 1 and 2. Equal IDs have a gap of 0 and are reported with their own message in the
  // next check.
  EXPECT_NE(run({1, 2, 3}, {1, 2, 4}).find("unequal time sampling"), std::string::npos);
  EXPECT_NE(run({1, 2, 3}, {5, 5, 6}).find("identical time stamp"), std::string::npos);
  // The decomposition table is used with two or four columns in the tests above; three fits
  // neither layout.
  EXPECT_NE(run({1, 2, 3}, {1, 2, 3}, {}, decomposedTable(3)).find("Invalid column size:3"), std::string::npos);
  // A single row is refused through the lag limits, while an empty table gets the separate message
  // checked next.
  EXPECT_NE(run({1}, {1}).find("MIN_LAG"), std::string::npos);
  EXPECT_NE(run({}, {}).find("is empty"), std::string::npos);
  const std::vector<int> ten{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  EXPECT_NE(run(std::vector<double>(10, 1.0), ten, {{"MAX_LAG", 1, {}, {}}}).find("MAX_LAG"), std::string::npos);
}

}  // namespace time_series_tests_entry_test
