// SINGLESMOOTH, DOUBLESMOOTH, TRIPLESMOOTH, BROWNEXPSMOOTH and ACCURACYMEASURES
// through the area object: fitted values, forecasts and interval bounds
// against R's HoltWinters and statsmodels (SmoothingFixtures.py), the
// decomposition starts against R's decompose() and lm(), the measures against
// numpy / scikit-learn, hand-derived small cases, the MASSIVE_ forms and the
// refusals.
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EntryTestSupport.h"
#include "TimeSeries/Smooth/HoltExpSmooth.h"
#include "TimeSeries/Smooth/TripleExpSmooth.h"
#include "frame/KIBObj.h"
#include "services/kibDefines.h"

namespace smoothing_test {

using namespace kibtest;

namespace {

struct GivenCase {
  const char* name;
  double alpha, beta, gamma;   // gamma: PHI for the damped cases
  int cycle, seasonal, first;  // first: step of the first expected fitted value
  std::vector<double> x, fitted, forecast, lo1, hi1, lo2, hi2;
};
struct DecomposeCase {
  int cycle, seasonal;
  std::vector<double> x;
  double level, trend;
  std::vector<double> season;
};
struct BrownCase {
  double alpha;
  std::vector<double> fitted, forecast;
};
struct MeasureCase {
  std::vector<double> actual, forecast, expected;  // ET MAD MAPE MASE MPE MSE RMSE SMAPE WMAPE
};

// expected: R 4.2 HoltWinters / decompose / lm, statsmodels 0.13 Holt and
// ETSModel, numpy, scikit-learn 1.2 (SmoothingFixtures.py)
const std::vector<GivenCase> kGiven = {
#define SMOOTH_GIVEN_CASES
#include "SmoothingFixtures.inc"
#undef SMOOTH_GIVEN_CASES
};
const std::vector<GivenCase> kDamped = {
#define SMOOTH_DAMPED_CASES
#include "SmoothingFixtures.inc"
#undef SMOOTH_DAMPED_CASES
};
const std::vector<DecomposeCase> kDecompose = {
#define SMOOTH_DECOMPOSE_CASES
#include "SmoothingFixtures.inc"
#undef SMOOTH_DECOMPOSE_CASES
};
const std::vector<BrownCase> kBrown = {
#define SMOOTH_BROWN_CASES
#include "SmoothingFixtures.inc"
#undef SMOOTH_BROWN_CASES
};
const std::vector<MeasureCase> kMeasures = {
#define SMOOTH_MEASURE_CASES
#include "SmoothingFixtures.inc"
#undef SMOOTH_MEASURE_CASES
};
// error numbers of the library's records
constexpr int kInvalid = 73001043, kNotFound = 73001041, kNulls = 73001020, kEmpty = 73001021, kColSize = 73001023,
              kShortData = 73001500, kMeasureName = 73001521, kSeasonStart = 73001577, kWrongColumns = 73002101;

// The error number in the message of the call's non-fatal error; 0 when it succeeds.
template <class F>
int codeOf(F&& f) {
  const std::string m = nonFatal(f);
  if (m == "<none>") return 0;
  const auto open = m.find('['), close = m.find(']');
  return open == std::string::npos || close == std::string::npos ? -1 : std::stoi(m.substr(open + 1, close - open - 1));
}

const char* const kMeasureNames[] = {"ET", "MAD", "MAPE", "MASE", "MPE", "MSE", "RMSE", "SMAPE", "WMAPE"};

TableHandle series(const std::vector<double>& v, std::vector<int> ids = {}) {
  Col id{"ID", 73, {}}, val{"VALUE", 100, {}};
  for (std::size_t i = 0; i < v.size(); ++i) {
    id.cells.push_back(ids.empty() ? static_cast<int>(i + 1) : ids[i]);
    val.cells.push_back(v[i]);
  }
  return makeTable("DATA", {id, val});
}

TableHandle result6() {
  return makeTable("RESULT", {{"TIMESTAMP", 73, {}},
                              {"VALUE", 100, {}},
                              {"PI1_LOWER", 100, {}},
                              {"PI1_UPPER", 100, {}},
                              {"PI2_LOWER", 100, {}},
                              {"PI2_UPPER", 100, {}}});
}
TableHandle result2() { return makeTable("RESULT", {{"TIMESTAMP", 73, {}}, {"VALUE", 100, {}}}); }
TableHandle stats() { return makeTable("STATS", {{"STAT_NAME", 83, {}}, {"STAT_VALUE", 100, {}}}); }

std::vector<ParamRow> measureRows() {
  std::vector<ParamRow> rows;
  for (const char* m : kMeasureNames) rows.push_back({"MEASURE_NAME", {}, {}, m});
  return rows;
}

// Checks rows of a six-column result against the expected fitted values and
// forecasts (with bounds); o is the first output step.
void expectRows(const TableHandle& r, const GivenCase& c, std::size_t o, double tol) {
  const std::size_t n = c.x.size(), H = c.forecast.size();
  ASSERT_EQ(r->size64(), n - o + H) << c.name;
  for (std::size_t k = 0; k < c.fitted.size(); ++k) {
    const std::size_t row = c.first + k - o;
    EXPECT_EQ(doubleAt(r, 0, row), static_cast<double>(1 + c.first + k)) << c.name;
    EXPECT_NEAR(doubleAt(r, 1, row), c.fitted[k], tol) << c.name << " step " << c.first + k;
  }
  for (std::size_t h = 0; h < H; ++h) {
    const std::size_t row = n - o + h;
    EXPECT_EQ(doubleAt(r, 0, row), static_cast<double>(1 + n + h)) << c.name;
    EXPECT_NEAR(doubleAt(r, 1, row), c.forecast[h], tol) << c.name;
    EXPECT_NEAR(doubleAt(r, 2, row), c.lo1[h], tol) << c.name;
    EXPECT_NEAR(doubleAt(r, 3, row), c.hi1[h], tol) << c.name;
    EXPECT_NEAR(doubleAt(r, 4, row), c.lo2[h], tol) << c.name;
    EXPECT_NEAR(doubleAt(r, 5, row), c.hi2[h], tol) << c.name;
  }
}

}  // namespace

// ---- given constants against R / statsmodels ----------------------------------

TEST(SmoothingEntries, GivenConstantsMatchRHoltWinters) {
  CKIB kib;
  for (const GivenCase& c : kGiven) {
    const int H = static_cast<int>(c.forecast.size());
    std::vector<ParamRow> p = {{"ALPHA", {}, c.alpha, {}}, {"FORECAST_NUM", H, {}, {}}};
    TableHandle r = result6();
    std::size_t o = 1;
    if (c.cycle > 0) {
      p.push_back({"BETA", {}, c.beta, {}});
      p.push_back({"GAMMA", {}, c.gamma, {}});
      p.push_back({"CYCLE", c.cycle, {}, {}});
      p.push_back({"SEASONAL", c.seasonal, {}, {}});
      p.push_back({"INITIAL_METHOD", 0, {}, {}});
      ASSERT_EQ(nonFatal([&] { kib.TRIPLESMOOTH(series(c.x), makeParams(p), r); }), "<none>") << c.name;
      o = static_cast<std::size_t>(c.cycle);
    } else if (c.first == 2) {
      p.push_back({"BETA", {}, c.beta, {}});
      ASSERT_EQ(nonFatal([&] { kib.DOUBLESMOOTH(series(c.x), makeParams(p), r); }), "<none>") << c.name;
      EXPECT_DOUBLE_EQ(doubleAt(r, 1, 0), c.x[1]);  // F[1] = x[1] with the default start
    } else {
      ASSERT_EQ(nonFatal([&] { kib.SINGLESMOOTH(series(c.x), makeParams(p), r); }), "<none>") << c.name;
    }
    expectRows(r, c, o, 1e-10);
  }
}

TEST(SmoothingEntries, DampedTrendMatchesStatsmodelsAndEtsVariances) {
  CKIB kib;
  for (const GivenCase& c : kDamped) {
    const int H = static_cast<int>(c.forecast.size());
    const auto p = makeParams({{"ALPHA", {}, c.alpha, {}},
                               {"BETA", {}, c.beta, {}},
                               {"PHI", {}, c.gamma, {}},
                               {"DAMPED", 1, {}, {}},
                               {"FORECAST_NUM", H, {}, {}}});
    TableHandle r = result6();
    ASSERT_EQ(nonFatal([&] { kib.DOUBLESMOOTH(series(c.x), p, r); }), "<none>") << c.name;
    expectRows(r, c, 1, 1e-9);
  }
}

TEST(SmoothingEntries, DecompositionStartsMatchRDecomposeAndLm) {
  for (const DecomposeCase& c : kDecompose) {
    ZFN_KIB::KIBSubAllocator sub("SmoothingTest");
    ZFN_KIB::TripleExpSmooth m(sub.get(), 1, 0, 0.3, 0.1, 0.2, 0.8, 0.95);
    m.cycle = static_cast<std::uint32_t>(c.cycle);
    m.additive = c.seasonal != 0;
    m.initialMethod = true;
    m.addInitValue(ZFN_KIB::kSmoothAbsent);
    m.addInitValue(ZFN_KIB::kSmoothAbsent);
    m.x.assign(c.x.begin(), c.x.end());
    ASSERT_TRUE(m.init(sub.get()));
    std::vector<double> start;
    m.getInitValue(start);
    ASSERT_EQ(start.size(), 2 + c.season.size());
    EXPECT_NEAR(start[0], c.level, 1e-9);
    EXPECT_NEAR(start[1], c.trend, 1e-10);
    for (std::size_t j = 0; j < c.season.size(); ++j) EXPECT_NEAR(start[2 + j], c.season[j], 1e-10);
    // method 1 fits every step: the first expost row is step 0
    m.calculate();
    ZFN_KIB::SmoothVector observed(sub.get()), fitted(sub.get());
    m.getPredict(observed, fitted);
    EXPECT_EQ(observed.size(), c.x.size());
    EXPECT_NEAR(fitted[0], c.seasonal ? c.level + c.trend + c.season[0] : (c.level + c.trend) * c.season[0], 1e-9);
  }
}

// A trend value of the decomposition within 1e-10 of zero counts as missing:
// it is left out of the seasonal figure and of the line through the trend.
// x = (3, -1, 2, -2, 2, 1, 5, 0), season 2: the 2 x 2 moving average is
// (-, 0.75, 0.25, 0, 0.75, 2.25, 2.75, -); with the zero at step 3 dropped,
// numpy (figure: mean detrended value per position, centred; line:
// numpy.polyfit over the points (k + 1, trend[k]) left) gives the values
// below; R's decompose(), which keeps the zero, gives the figure +-1.708333.
TEST(SmoothingEntries, DecompositionDropsTrendValuesNearZero) {
  ZFN_KIB::KIBSubAllocator sub("SmoothingTest");
  ZFN_KIB::TripleExpSmooth m(sub.get(), 1, 0, 0.3, 0.1, 0.2, 0.8, 0.95);
  m.cycle = 2;
  m.additive = true;
  m.initialMethod = true;
  m.addInitValue(ZFN_KIB::kSmoothAbsent);
  m.addInitValue(ZFN_KIB::kSmoothAbsent);
  m.x = {3, -1, 2, -2, 2, 1, 5, 0};
  ASSERT_TRUE(m.init(sub.get()));
  std::vector<double> start;
  m.getInitValue(start);
  ASSERT_EQ(start.size(), 4u);
  EXPECT_NEAR(start[0], -0.7093023255813954, 1e-12);
  EXPECT_NEAR(start[1], 0.4476744186046511, 1e-12);
  EXPECT_NEAR(start[2], 1.625, 1e-12);
  EXPECT_NEAR(start[3], -1.625, 1e-12);
}

TEST(SmoothingEntries, BrownMatchesTranscription) {
  CKIB kib;
  std::vector<double> x;
  for (double v : kGiven.front().x) x.push_back(v);
  for (const BrownCase& c : kBrown) {
    const int H = static_cast<int>(c.forecast.size());
    auto rows = measureRows();
    rows.push_back({"ALPHA", {}, c.alpha, {}});
    rows.push_back({"FORECAST_NUM", H, {}, {}});
    TableHandle r = result6(), s = stats();
    ASSERT_EQ(nonFatal([&] { kib.BROWNEXPSMOOTH(series(x), makeParams(rows), r, s); }), "<none>");
    ASSERT_EQ(r->size64(), c.fitted.size() + H);
    for (std::size_t k = 0; k < c.fitted.size(); ++k) EXPECT_NEAR(doubleAt(r, 1, k), c.fitted[k], 1e-10);
    for (int h = 0; h < H; ++h) {
      EXPECT_NEAR(doubleAt(r, 1, c.fitted.size() + h), c.forecast[h], 1e-10);
      EXPECT_TRUE(std::isnan(doubleAt(r, 2, c.fitted.size() + h)));  // Brown writes no bounds
    }
    // the statistics are the measures of the fitted against the observed steps
    ASSERT_EQ(s->size64(), 9u);
    double mse = 0;
    for (std::size_t k = 0; k < c.fitted.size(); ++k) mse += (x[k + 1] - c.fitted[k]) * (x[k + 1] - c.fitted[k]);
    EXPECT_EQ(textAt(s.get(), 0, 5), "MSE");
    EXPECT_NEAR(doubleAt(s, 1, 5), mse / c.fitted.size(), 1e-9);
  }
}

// ---- hand-derived cases ---------------------------------------------------------

TEST(SmoothingEntries, SmallHandDerivedCases) {
  CKIB kib;
  // single (10, 20, 30), alpha 0.5, two forecasts: S[2] = 15, then 22.5 twice
  TableHandle r = result2();
  ASSERT_EQ(
      nonFatal([&] {
        kib.SINGLESMOOTH(series({10, 20, 30}), makeParams({{"ALPHA", {}, 0.5, {}}, {"FORECAST_NUM", 2, {}, {}}}), r);
      }),
      "<none>");
  ASSERT_EQ(r->size64(), 4u);
  EXPECT_DOUBLE_EQ(doubleAt(r, 1, 0), 10);
  EXPECT_DOUBLE_EQ(doubleAt(r, 1, 1), 15);
  EXPECT_DOUBLE_EQ(doubleAt(r, 1, 2), 22.5);
  EXPECT_DOUBLE_EQ(doubleAt(r, 1, 3), 22.5);
  EXPECT_DOUBLE_EQ(doubleAt(r, 0, 3), 5);
  // triple (1, 3, 2, 4), cycle 2, additive, method 0: F[2] = 1.5 at time 3
  TableHandle t = result2();
  ASSERT_EQ(nonFatal([&] {
              kib.TRIPLESMOOTH(
                  series({1, 3, 2, 4}),
                  makeParams({{"CYCLE", 2, {}, {}}, {"SEASONAL", 1, {}, {}}, {"INITIAL_METHOD", 0, {}, {}}}), t);
            }),
            "<none>");
  ASSERT_EQ(t->size64(), 2u);
  EXPECT_DOUBLE_EQ(doubleAt(t, 0, 0), 3);
  EXPECT_DOUBLE_EQ(doubleAt(t, 1, 0), 1.5);
  // expost off, STARTTIME 1, n = 10, H = 3: times 11, 12, 13; unsorted IDs are sorted first
  TableHandle f = result2();
  std::vector<int> ids = {10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
  ASSERT_EQ(nonFatal([&] {
              kib.SINGLESMOOTH(series({10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, ids),
                               makeParams({{"EXPOST_FLAG", 0, {}, {}}, {"FORECAST_NUM", 3, {}, {}}}), f);
            }),
            "<none>");
  ASSERT_EQ(f->size64(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(doubleAt(f, 0, i), 11 + i);
}

// No guard on the variance divisors: single smoothing with n = 2 and Holt
// (also damped) with n = 3 divide a zero sum of squares by zero, so all four
// bounds are not numbers; Holt with n = 2 has variance 0 and bounds equal to
// the forecasts.
TEST(SmoothingEntries, ShortSeriesDivideTheirVarianceByZero) {
  CKIB kib;
  struct Short {
    std::vector<double> x;
    bool holt, damped, nan;
  };
  for (const Short& s :
       {Short{{3, 5}, false, false, true}, Short{{3, 5, 4}, true, false, true}, Short{{3, 5, 4}, true, true, true},
        Short{{3, 5}, true, false, false}, Short{{3, 5}, true, true, false}}) {
    std::vector<ParamRow> p = {{"FORECAST_NUM", 2, {}, {}}, {"DAMPED", s.damped ? 1 : 0, {}, {}}};
    TableHandle r = result6();
    ASSERT_EQ(nonFatal([&] {
                if (s.holt)
                  kib.DOUBLESMOOTH(series(s.x), makeParams(p), r);
                else
                  kib.SINGLESMOOTH(series(s.x), makeParams(p), r);
              }),
              "<none>");
    for (std::uint64_t row = r->size64() - 2; row < r->size64(); ++row)
      for (std::size_t col = 2; col < 6; ++col) {
        const bool isNull = r->getColumn(col)->isNull(row);
        if (s.nan)
          EXPECT_TRUE(isNull || std::isnan(doubleAt(r, col, row))) << s.x.size() << " " << s.holt << " " << col;
        else
          EXPECT_DOUBLE_EQ(doubleAt(r, col, row), doubleAt(r, 1, row));
      }
  }
}

// With phi = 1 the damped classes fit and forecast as the undamped ones. The
// bounds agree too, except for the multiplicative season: there the damped
// class weighs the step's own error with 1 + (1 - alpha) gamma instead of
// alpha + (1 - alpha) gamma. That term is psi(0)^2 sigma^2 in every horizon
// (its season ratio is 1), so v_damped(h) = v(h) + sigma^2 (w_d^2 - w^2) with
// sigma^2 = v(1) / w^2, v = (bound width / quantile)^2.
TEST(SmoothingEntries, DampedWithPhiOneEqualsUndamped) {
  std::vector<double> x;
  for (double v : kGiven.back().x) x.push_back(v);
  ZFN_KIB::KIBSubAllocator sub("SmoothingTest");
  const double alpha = 0.4, gamma = 0.3;
  const double plainWeight = alpha + (1.0 - alpha) * gamma, dampedWeight = 1.0 + (1.0 - alpha) * gamma;
  for (bool additive : {true, false}) {
    ZFN_KIB::TripleExpSmooth plain(sub.get(), 1, 8, 0.4, 0.2, 0.3, 0.8, 0.95);
    ZFN_KIB::AdditiveDampedSeasonal damped(sub.get(), 1, 8, 0.4, 0.2, 0.3, 0.8, 0.95);
    damped.setPhi(1.0);
    for (ZFN_KIB::TripleExpSmooth* m : {&plain, static_cast<ZFN_KIB::TripleExpSmooth*>(&damped)}) {
      m->cycle = 4;
      m->additive = additive;
      m->addInitValue(ZFN_KIB::kSmoothAbsent);
      m->addInitValue(ZFN_KIB::kSmoothAbsent);
      m->x.assign(x.begin(), x.end());
      ASSERT_TRUE(m->init(sub.get()));
      m->calculate();
      m->forecast();
    }
    ZFN_KIB::ForecastValues a[4], b[4];
    plain.saveIntervals(a[0], a[1], a[2], a[3]);
    damped.saveIntervals(b[0], b[1], b[2], b[3]);
    ZFN_KIB::ForecastTimes ta, tb;
    ZFN_KIB::ForecastValues fa, fb;
    plain.saveOutputData(ta, fa);
    damped.saveOutputData(tb, fb);
    ASSERT_EQ(fa.size(), fb.size());
    for (std::size_t i = 0; i < fa.size(); ++i) EXPECT_NEAR(fa[i], fb[i], 1e-9) << additive;
    if (additive) {
      for (int k = 0; k < 4; ++k)
        for (std::size_t i = 0; i < a[k].size(); ++i) EXPECT_NEAR(a[k][i], b[k][i], 1e-9);
      continue;
    }
    const std::size_t first = a[1].size() - 8;  // the forecast rows
    const double sigma2 = std::pow(a[1][first] - fa[first], 2) / (plainWeight * plainWeight);
    for (std::size_t i = first; i < a[1].size(); ++i) {
      const double plainVar = std::pow(a[1][i] - fa[i], 2);
      const double dampedVar = std::pow(b[1][i] - fb[i], 2);
      EXPECT_NEAR(dampedVar, plainVar + sigma2 * (dampedWeight * dampedWeight - plainWeight * plainWeight),
                  1e-9 * plainVar)
          << i;
      EXPECT_NEAR(fb[i] - b[0][i], b[1][i] - fb[i], 1e-9 * b[1][i]) << i;
    }
  }
  ZFN_KIB::HoltExpSmooth holt(sub.get(), 1, 5, 0.4, 0.2, 0.1, 0.8, 0.95);
  ZFN_KIB::AddtiveDampedTrend dampedHolt(sub.get(), 1, 5, 0.4, 0.2, 0.1, 0.8, 0.95);
  dampedHolt.setPhi(1.0);
  for (ZFN_KIB::HoltExpSmooth* m : {&holt, static_cast<ZFN_KIB::HoltExpSmooth*>(&dampedHolt)}) {
    m->x.assign(x.begin(), x.end());
    ASSERT_TRUE(m->init(sub.get()));
    m->calculate();
    m->forecast();
  }
  ZFN_KIB::ForecastValues a[4], b[4];
  holt.saveIntervals(a[0], a[1], a[2], a[3]);
  dampedHolt.saveIntervals(b[0], b[1], b[2], b[3]);
  for (int k = 0; k < 4; ++k)
    for (std::size_t i = 0; i < a[k].size(); ++i) EXPECT_NEAR(a[k][i], b[k][i], 1e-9);
}

TEST(SmoothingEntries, CallerTableUnchangedByLeadingNullRemoval) {
  CKIB kib;
  Col id{"ID", 73, {1, 2, 3, 4, 5, 6}}, val{"VALUE", 100, {Cell(), Cell(), 4.0, 6.0, 5.0, 7.0}};
  TableHandle data = makeTable("DATA", {id, val});
  TableHandle r = result2();
  ASSERT_EQ(nonFatal([&] { kib.SINGLESMOOTH(data, makeParams({{"ALPHA", {}, 0.5, {}}}), r); }), "<none>");
  EXPECT_EQ(data->size64(), 6u);
  ASSERT_EQ(r->size64(), 3u);              // steps 1..3 of the series that starts at ID 3
  EXPECT_DOUBLE_EQ(doubleAt(r, 1, 0), 4);  // S[1] = x[0]
}

TEST(SmoothingEntries, RefusalsAndChecks) {
  CKIB kib;
  const std::vector<double> x = {1, 2, 3, 4, 5, 6, 7, 8};
  TableHandle r = result2();
  // RAW_DATA_COL 2 is refused by the reader
  EXPECT_EQ(codeOf([&] { kib.SINGLESMOOTH(series(x), makeParams({{"RAW_DATA_COL", 2, {}, {}}}), r); }), kInvalid);
  // a result of 3 columns
  TableHandle r3 = makeTable("R3", {{"T", 73, {}}, {"V", 100, {}}, {"W", 100, {}}});
  EXPECT_EQ(codeOf([&] { kib.SINGLESMOOTH(series(x), makeParams({}), r3); }), kWrongColumns);
  // triple with 3 observations fails the CYCLE check with its default
  EXPECT_EQ(codeOf([&] { kib.TRIPLESMOOTH(series({1, 2, 3}), makeParams({}), r); }), kInvalid);
  // ALPHA 0 is accepted by triple smoothing, refused by the others
  EXPECT_EQ(codeOf([&] { kib.TRIPLESMOOTH(series(x), makeParams({{"ALPHA", {}, 0.0, {}}}), r); }), 0);
  EXPECT_EQ(codeOf([&] { kib.DOUBLESMOOTH(series(x), makeParams({{"ALPHA", {}, 0.0, {}}}), r); }), kInvalid);
  // a horizon beyond the 32-bit time index is refused before anything is sized
  EXPECT_EQ(codeOf([&] {
              kib.SINGLESMOOTH(series(x), makeParams({{"FORECAST_NUM", 2147483647, {}, {}}}), r);
            }),
            kInvalid);
  // a single observation is too short
  EXPECT_EQ(codeOf([&] { kib.SINGLESMOOTH(series({4}), makeParams({}), r); }), kShortData);
  // SEASON_START for positions 1 and 2 of a season of 3
  EXPECT_EQ(codeOf([&] {
              kib.TRIPLESMOOTH(
                  series(x),
                  makeParams({{"CYCLE", 3, {}, {}}, {"SEASON_START", 1, 1.0, {}}, {"SEASON_START", 2, 1.0, {}}}), r);
            }),
            kSeasonStart);
  // a NULL inside the series
  Col id{"ID", 73, {1, 2, 3}}, val{"VALUE", 100, {1.0, Cell(), 3.0}};
  EXPECT_EQ(codeOf([&] { kib.SINGLESMOOTH(makeTable("DATA", {id, val}), makeParams({}), r); }), kNulls);
  // the NOEXCEPTION form writes the error row and returns
  TableHandle errors = makeTable("ERR", {{"T", 83, {}}, {"E", 73, {}}, {"M", 83, {}}});
  EXPECT_EQ(nonFatal([&] { kib.SINGLESMOOTHNOEXCEPTION(series({4}), makeParams({}), r, errors); }), "<none>");
  ASSERT_EQ(errors->size64(), 1u);
  EXPECT_EQ(doubleAt(errors, 1, 0), kShortData);
}

TEST(SmoothingEntries, MassiveEqualsSingleGroupRuns) {
  CKIB kib;
  const std::vector<double> a = kGiven.back().x;
  std::vector<double> b(a.rbegin(), a.rend());
  const std::vector<ParamRow> prm = {
      {"CYCLE", 4, {}, {}}, {"FORECAST_NUM", 3, {}, {}}, {"MEASURE_NAME", {}, {}, "MSE"}};
  Col g{"G", 73, {}}, id{"ID", 73, {}}, val{"VALUE", 100, {}};
  Col pg{"G", 73, {}}, pn{"NAME", 83, {}}, pi{"I", 73, {}}, pd{"D", 100, {}}, ps{"S", 83, {}};
  std::map<int, std::pair<TableHandle, TableHandle>> single;
  for (int group : {1, 2}) {
    const std::vector<double>& v = group == 1 ? a : b;
    for (std::size_t i = 0; i < v.size(); ++i) {
      g.cells.push_back(group);
      id.cells.push_back(static_cast<int>(i + 1));
      val.cells.push_back(v[i]);
    }
    for (const ParamRow& row : prm) {
      pg.cells.push_back(group);
      pn.cells.push_back(row.name);
      pi.cells.push_back(row.i);
      pd.cells.push_back(row.d);
      ps.cells.push_back(row.s);
    }
    TableHandle r = result6(), s = stats();
    kib.TRIPLESMOOTH__OVERLOAD_2_2(series(v), makeParams(prm), r, s);
    single[group] = {r, s};
  }
  TableHandle r = makeTable("R", {{"G", 73, {}}, {"T", 73, {}}, {"V", 100, {}}});
  TableHandle s = makeTable("S", {{"G", 73, {}}, {"N", 83, {}}, {"V", 100, {}}});
  TableHandle errors = makeTable("ERR", {{"G", 83, {}}, {"T", 83, {}}, {"E", 73, {}}, {"M", 83, {}}});
  ASSERT_EQ(
      nonFatal([&] {
        kib.MASSIVE_TRIPLESMOOTH(makeTable("DATA", {g, id, val}), makeTable("P", {pg, pn, pi, pd, ps}), r, s, errors);
      }),
      "<none>");
  EXPECT_EQ(errors->size64(), 0u);
  std::map<int, std::vector<double>> values, mse;
  for (std::uint64_t i = 0; i < r->size64(); ++i)
    values[static_cast<int>(doubleAt(r, 0, i))].push_back(doubleAt(r, 2, i));
  for (std::uint64_t i = 0; i < s->size64(); ++i) mse[static_cast<int>(doubleAt(s, 0, i))].push_back(doubleAt(s, 2, i));
  for (int group : {1, 2}) {
    const auto& [sr, ss] = single[group];
    ASSERT_EQ(values[group].size(), sr->size64());
    for (std::size_t i = 0; i < values[group].size(); ++i) EXPECT_DOUBLE_EQ(values[group][i], doubleAt(sr, 1, i));
    ASSERT_EQ(mse[group].size(), 1u);
    EXPECT_DOUBLE_EQ(mse[group][0], doubleAt(ss, 1, 0));
  }
}

// ---- ACCURACYMEASURES -------------------------------------------------------------

namespace {

TableHandle pairs(const std::vector<double>& a, const std::vector<double>& f) {
  Col ca{"ACTUAL", 100, {}}, cf{"FORECAST", 100, {}};
  for (std::size_t i = 0; i < a.size(); ++i) {
    ca.cells.push_back(a[i]);
    cf.cells.push_back(f[i]);
  }
  return makeTable("DATA", {ca, cf});
}

std::map<std::string, double> measuresOf(const TableHandle& data, std::vector<ParamRow> rows) {
  CKIB kib;
  TableHandle r = stats();
  kib.ACCURACYMEASURES(data, makeParams(rows), r);
  std::map<std::string, double> out;
  for (std::uint64_t i = 0; i < r->size64(); ++i) out[textAt(r.get(), 0, i)] = doubleAt(r, 1, i);
  return out;
}

}  // namespace

TEST(AccuracyMeasuresEntry, NineMeasuresMatchNumpyAndSklearn) {
  CKIB kib;
  for (const MeasureCase& c : kMeasures) {
    TableHandle r = stats();
    ASSERT_EQ(nonFatal([&] { kib.ACCURACYMEASURES(pairs(c.actual, c.forecast), makeParams(measureRows()), r); }),
              "<none>");
    ASSERT_EQ(r->size64(), 9u);
    for (std::size_t k = 0; k < 9; ++k) {
      EXPECT_EQ(textAt(r.get(), 0, k), kMeasureNames[k]);
      EXPECT_NEAR(doubleAt(r, 1, k), c.expected[k], 1e-10 * std::max(1.0, std::fabs(c.expected[k])));
    }
    // a 3-column table in reverse key order gives the same
    Col key{"K", 73, {}}, ca{"A", 100, {}}, cf{"F", 100, {}};
    for (std::size_t i = c.actual.size(); i-- > 0;) {
      key.cells.push_back(static_cast<int>(i));
      ca.cells.push_back(c.actual[i]);
      cf.cells.push_back(c.forecast[i]);
    }
    const auto keyed = measuresOf(makeTable("DATA", {key, ca, cf}), measureRows());
    for (std::size_t k = 0; k < 9; ++k)
      EXPECT_NEAR(keyed.at(kMeasureNames[k]), c.expected[k], 1e-10 * std::max(1.0, std::fabs(c.expected[k])));
  }
}

TEST(AccuracyMeasuresEntry, ZeroRulesAndNames) {
  const std::vector<ParamRow> mape = {{"MEASURE_NAME", {}, {}, "MAPE"}, {"MEASURE_NAME", {}, {}, "mpe"}};
  auto ignoring = mape;
  ignoring.push_back({"IGNORE_ZERO", 1, {}, {}});
  auto m = measuresOf(pairs({0, 2}, {0, 1}), mape);
  EXPECT_DOUBLE_EQ(m["MAPE"], 0.25);
  EXPECT_DOUBLE_EQ(m["MPE"], 0.25);
  m = measuresOf(pairs({0, 2}, {0, 1}), ignoring);
  EXPECT_DOUBLE_EQ(m["MAPE"], 0.5);
  EXPECT_DOUBLE_EQ(m["MPE"], 0.5);
  EXPECT_DOUBLE_EQ(measuresOf(pairs({0, 2}, {3, 2}), mape)["MAPE"], 0.5);
  for (const auto& [name, value] : measuresOf(pairs({1, 2, 3}, {1, 2, 3}), measureRows()))
    EXPECT_DOUBLE_EQ(value, 0.0) << name;
  EXPECT_DOUBLE_EQ(measuresOf(pairs({4, 4, 4}, {1, 2, 3}), measureRows())["MASE"], 1.0);
  EXPECT_DOUBLE_EQ(measuresOf(pairs({1, -1}, {0, 0}), measureRows())["WMAPE"], 1.0);
  EXPECT_DOUBLE_EQ(measuresOf(pairs({1}, {-1}), measureRows())["SMAPE"], 1.0);
  // repeated names in any case collapse; rows in name order
  CKIB kib;
  TableHandle r = stats();
  kib.ACCURACYMEASURES(
      pairs({1, 2}, {2, 2}),
      makeParams({{"MEASURE_NAME", {}, {}, "mse"}, {"MEASURE_NAME", {}, {}, "MSE"}, {"MEASURE_NAME", {}, {}, "MaPe"}}),
      r);
  ASSERT_EQ(r->size64(), 2u);
  EXPECT_EQ(textAt(r.get(), 0, 0), "MAPE");
  EXPECT_EQ(textAt(r.get(), 0, 1), "MSE");
}

TEST(AccuracyMeasuresEntry, Refusals) {
  CKIB kib;
  TableHandle r = stats();
  EXPECT_EQ(codeOf([&] {
              kib.ACCURACYMEASURES(pairs({1, 2}, {1, 2}), makeParams({{"MEASURE_NAME", {}, {}, "MAP"}}), r);
            }),
            kMeasureName);
  EXPECT_EQ(codeOf([&] { kib.ACCURACYMEASURES(pairs({1, 2}, {1, 2}), makeParams({}), r); }), kNotFound);
  Col a{"A", 100, {1.0}}, b{"B", 100, {1.0}}, c{"C", 100, {1.0}}, d{"D", 100, {1.0}};
  EXPECT_EQ(codeOf([&] {
              kib.ACCURACYMEASURES(makeTable("DATA", {a, b, c, d}), makeParams({{"MEASURE_NAME", {}, {}, "MSE"}}), r);
            }),
            kColSize);
  EXPECT_EQ(codeOf([&] {
              kib.ACCURACYMEASURES(pairs({}, {}), makeParams({{"MEASURE_NAME", {}, {}, "MSE"}}), r);
            }),
            kEmpty);
  EXPECT_EQ(r->size64(), 0u);
}

}  // namespace smoothing_test
