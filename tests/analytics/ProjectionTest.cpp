// Principal component analysis, PCA projection (model tables and the kept
// model, algorithm 8), multidimensional scaling, the condition index and
// one-hot encoding through the area object: against scikit-learn, R prcomp,
// R cmdscale, numpy and pandas (ProjectionFixtures.py), round trips, the
// edge cases and malformed models.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <ZFN/ZFNBase.h>

#include <qtk/allocator.h>

#include "../support/JobCapture.h"
#include "../support/TraceCapture.h"
#include "DataPreProcessing/PrinCompAnalysis/KIBPrinCompProjDriverPop.h"
#include "EntryTestSupport.h"
#include "ErrorOf.h"
#include "ServiceTestTables.h"
#include "frame/KIBObj.h"
#include "services/kibDefines.h"

namespace projection_test {

using namespace kibtest;

namespace {

// Entries are initialised in declaration order from the fixture file, so members must not be
// reordered on their own. The scores are stored component by component: row r of component i is at
// i * n + r, while its loading on variable j is at i * p + j. R has its own count kr, as the two
// peers may give different numbers of components.
struct PcaCase {
  const char* name;
  int n, p, scaling;
  std::vector<double> X;  // n x p row-major
  int k;                  // scikit-learn: components (k x p), sd, ratio, scores (k x n)
  std::vector<double> comps, sd, ratio, scores;
  int kr;  // R prcomp: rotation (kr x p), sdev, x (kr x n)
  std::vector<double> rRot, rSdev, rX;
};

// train is 12 x 4 and fresh 5 x 4, both row-major; comps is 2 x 4. expected runs component by
// component, so row r of component i is at i * 5 + r.
struct ProjCase {
  const char* name;
  std::vector<double> train, fresh, comps, means, sds, expected;  // expected: 2 x 5
};

// inputType 1 means that data is the 6 x 6 matrix; any other value is read as the 9 observations
// of 3 variables. Coordinate j of observation i is at i * k + j.
struct MdsCase {
  const char* name;
  int inputType, level, k;
  std::vector<double> data;    // observations 9 x 3, or the 6 x 6 matrix
  std::vector<double> points;  // n x k row-major
  double gof;
};

// The size of lambda gives the number of components. A row of prop has p + intercept entries, with
// the intercept last, so the proportion of variable v in component m is at m * (p + intercept) +
// v.
struct CondCase {
  const char* name;
  int n, p, intercept, scaling;
  std::vector<double> X;
  std::vector<double> lambda, kappa, prop;  // prop: components x variables
};

// width counts the ID column too, which is why there are width - 1 indicator columns. They are
// stored column after column: output column j, row r is at (j - 1) * 7 + r.
struct OneHotCase {
  std::vector<const char*> color;
  std::vector<int> size;
  std::vector<const char*> flag;
  int width;
  std::vector<int> indicator;  // (width - 1) columns of 7 rows
};

// expected: scikit-learn 1.2.1, R 4.2.2, numpy, pandas (ProjectionFixtures.py)
const std::vector<PcaCase> kPca = {
#define PROJECTION_PCA_CASES
#include "ProjectionFixtures.inc"
#undef PROJECTION_PCA_CASES
};
// The same include file serves five tables. The macro defined just before it picks the section,
// and it is undefined again so that the next inclusion does not bring this section back.
const std::vector<ProjCase> kProj = {
#define PROJECTION_PROJ_CASES
#include "ProjectionFixtures.inc"
#undef PROJECTION_PROJ_CASES
};
const std::vector<MdsCase> kMds = {
#define PROJECTION_MDS_CASES
#include "ProjectionFixtures.inc"
#undef PROJECTION_MDS_CASES
};
const std::vector<CondCase> kCond = {
#define PROJECTION_CONDITION_CASES
#include "ProjectionFixtures.inc"
#undef PROJECTION_CONDITION_CASES
};
const std::vector<OneHotCase> kOneHot = {
#define PROJECTION_ONEHOT_CASES
#include "ProjectionFixtures.inc"
#undef PROJECTION_ONEHOT_CASES
};

constexpr double kTol = 1e-10;

// The tolerance is absolute up to a magnitude of 1 and relative above it: with the default, an
// expected 0.003 allows 1e-10 and an expected 250 allows 2.5e-8. A NaN from a NULL cell fails the
// check.
void expectClose(double got, double want, const std::string& what, double tol = kTol) {
  EXPECT_NEAR(got, want, tol * std::max(1.0, std::fabs(want))) << what;
}

// ID (1..n), X1..Xp from row-major values.
TableHandle dataTable(const std::vector<double>& X, int n, int p, const std::string& name = "DATA") {
  // Turns the row-major values into column cells: with p = 2, row 1 of X2 is X[1 * 2 + 1] = X[3].
  // The ID takes column 0, so variable j is table column j + 1 throughout these tests.
  std::vector<Col> cols{{"ID", 73, {}}};
  for (int j = 0; j < p; ++j) cols.push_back({"X" + std::to_string(j + 1), 100, {}});
  for (int i = 0; i < n; ++i) {
    cols[0].cells.push_back(i + 1);
    for (int j = 0; j < p; ++j) cols[j + 1].cells.push_back(X[static_cast<std::size_t>(i * p + j)]);
  }
  return makeTable(name, cols);
}

// An empty output table of count + 1 columns: a key of the given type, then prefix1 to prefixN as
// doubles.
TableHandle doubles(const std::string& name, const std::string& first, int firstCode, int count,
                    const std::string& prefix) {
  std::vector<Col> cols{{first, firstCode, {}}};
  for (int j = 0; j < count; ++j) cols.push_back({prefix + std::to_string(j + 1), 100, {}});
  return makeTable(name, cols);
}

struct PcaOut {
  TableHandle loadings, info, scores, scaling;
};

// LOADINGS and SCORES are made p + 1 columns wide, the key plus p values. The entry checks these
// widths, so p has to be the number of data columns without the ID.
PcaOut pcaTables(int p) {
  return {doubles("LOADINGS", "COMPONENT_ID", 83, p, "L"),
          makeTable("LOADINGS_INFORMATION", {{"C", 83, {}}, {"SD", 100, {}}, {"P", 100, {}}, {"CP", 100, {}}}),
          doubles("SCORES", "ID", 73, p, "S"),
          makeTable("SCALING_INFORMATION", {{"V", 73, {}}, {"M", 100, {}}, {"S", 100, {}}})};
}

// Makes new output tables on each call, so results of several runs can be compared side by side.
// Tests that need output tables of a wrong shape call PCA_ANY themselves.
PcaOut runPca(CKIB& kib, const TableHandle& data, int p, const std::vector<ParamRow>& params) {
  PcaOut o = pcaTables(p);
  kib.PCA_ANY(data, makeParams(params), o.loadings, o.info, o.scores, o.scaling);
  return o;
}

// +1 or -1: the sign that brings our component `i` (row i of LOADINGS) to
// the expected one (k x p row-major).
double signOf(const TableHandle& loadings, int i, const std::vector<double>& expected, int p) {
  // The direction of a principal component is fixed only up to its sign, so libraries may return
  // opposite vectors. The sign of the dot product tells: loadings (-0.6, -0.8) against an expected
  // (0.6, 0.8) give -1, so the result is -1 and multiplying by it lines the two up.
  double dot = 0;
  for (int j = 0; j < p; ++j)
    dot += doubleAt(loadings, static_cast<std::size_t>(j + 1), static_cast<std::size_t>(i)) *
           expected[static_cast<std::size_t>(i * p + j)];
  return dot < 0 ? -1.0 : 1.0;
}

// k, comps, sd and scores are passed separately from c because the same case is checked twice,
// against scikit-learn and against R, with different expected values and possibly different
// component counts.
void checkPca(const PcaCase& c, const PcaOut& o, int k, const std::vector<double>& comps, const std::vector<double>& sd,
              const std::vector<double>& scores, const std::string& peer) {
  // The number of components is the smaller of rows and variables, however many the peer reports.
  // A failed ASSERT leaves this helper only; the calling test goes on.
  ASSERT_EQ(o.loadings->size64(), static_cast<std::uint64_t>(std::min(c.n, c.p))) << c.name;
  for (int i = 0; i < k; ++i) {
    // a component of (numerically) zero variance has no defined direction
    if (sd[static_cast<std::size_t>(i)] < 1e-8 * sd[0]) continue;
    const std::string what = std::string(c.name) + " vs " + peer + " component " + std::to_string(i + 1);
    EXPECT_EQ(textAt(o.loadings.get(), 0, static_cast<std::uint64_t>(i)), "Comp" + std::to_string(i + 1));
    // One sign is used for both loadings and scores: flipping a component flips its scores with
    // it. Taking a sign for each separately would hide a mismatch between the two tables. The
    // standard deviation has no sign and is compared as it is.
    const double s = signOf(o.loadings, i, comps, c.p);
    for (int j = 0; j < c.p; ++j)
      expectClose(s * doubleAt(o.loadings, static_cast<std::size_t>(j + 1), static_cast<std::size_t>(i)),
                  comps[static_cast<std::size_t>(i * c.p + j)], what + " loading " + std::to_string(j));
    expectClose(doubleAt(o.info, 1, static_cast<std::size_t>(i)), sd[static_cast<std::size_t>(i)], what + " sd");
    for (int r = 0; r < c.n; ++r)
      expectClose(s * doubleAt(o.scores, static_cast<std::size_t>(i + 1), static_cast<std::size_t>(r)),
                  scores[static_cast<std::size_t>(i * c.n + r)], what + " score row " + std::to_string(r));
  }
}

TEST(ProjectionPca, MatchesScikitLearnAndPrcomp) {
  CKIB kib;
  for (const PcaCase& c : kPca) {
    auto data = dataTable(c.X, c.n, c.p);
    // SCORES 1 asks for the score table that checkPca reads afterwards.
    const PcaOut o = runPca(kib, data, c.p, {{"SCORES", 1, {}, {}}, {"SCALING", c.scaling, {}, {}}});
    checkPca(c, o, c.k, c.comps, c.sd, c.scores, "scikit-learn");
    checkPca(c, o, c.kr, c.rRot, c.rSdev, c.rX, "R prcomp");
    // The cumulative column is checked against the running sum of the expected ratios, so an error
    // in one proportion does not spread into the expected value of the next.
    double cum = 0;
    for (int i = 0; i < c.k; ++i) {
      expectClose(doubleAt(o.info, 2, static_cast<std::size_t>(i)), c.ratio[static_cast<std::size_t>(i)],
                  std::string(c.name) + " variance proportion");
      cum += c.ratio[static_cast<std::size_t>(i)];
      expectClose(doubleAt(o.info, 3, static_cast<std::size_t>(i)), cum, std::string(c.name) + " cumulative");
    }
    // scaling information: variable numbers, means, scales (1 unscaled)
    ASSERT_EQ(o.scaling->size64(), static_cast<std::uint64_t>(c.p));
    for (int j = 0; j < c.p; ++j) {
      double mean = 0, ss = 0;
      for (int r = 0; r < c.n; ++r) mean += c.X[static_cast<std::size_t>(r * c.p + j)] / c.n;
      // Sum of squared deviations for the sample standard deviation, divided by n - 1 below: the
      // values 1, 2, 3 give ss = 2 and a scale of sqrt(2 / 2) = 1. Without scaling the table must
      // hold 1, so that dividing by it changes nothing.
      for (int r = 0; r < c.n; ++r) ss += std::pow(c.X[static_cast<std::size_t>(r * c.p + j)] - mean, 2);
      EXPECT_EQ(doubleAt(o.scaling, 0, static_cast<std::size_t>(j)), j + 1);
      expectClose(doubleAt(o.scaling, 1, static_cast<std::size_t>(j)), mean, "mean");
      expectClose(doubleAt(o.scaling, 2, static_cast<std::size_t>(j)), c.scaling ? std::sqrt(ss / (c.n - 1)) : 1.0,
                  "scale");
    }
    // the input keeps its shape
    EXPECT_EQ(data->getColumnCount(), static_cast<std::size_t>(c.p + 1));
  }
}

TEST(ProjectionPca, ResultsDoNotDependOnTheThreadCount) {
  CKIB kib;
  // Picked by index, so the row count is asserted next to guard against a reordered fixture. With
  // 1100 rows the data count as tall, above the 1023 rows named at the job tests.
  const PcaCase& tall = kPca[2];
  ASSERT_EQ(tall.n, 1100);
  auto data = dataTable(tall.X, tall.n, tall.p);
  const PcaOut one = runPca(kib, data, tall.p, {{"SCORES", 1, {}, {}}, {"THREAD_NUMBER", 1, {}, {}}});
  const PcaOut four = runPca(kib, data, tall.p, {{"SCORES", 1, {}, {}}, {"THREAD_NUMBER", 4, {}, {}}});
  const PcaOut ratio = runPca(kib, data, tall.p, {{"SCORES", 1, {}, {}}, {"THREAD_RATIO", {}, 1.0, {}}});
  for (std::size_t c = 1; c <= 3; ++c)
    for (std::size_t r = 0; r < 3; ++r) {
      // Compared for equality and without sign alignment: the thread count must change neither a
      // rounding nor the direction of a component.
      EXPECT_EQ(doubleAt(one.loadings, c, r), doubleAt(four.loadings, c, r));
      EXPECT_EQ(doubleAt(one.loadings, c, r), doubleAt(ratio.loadings, c, r));
    }
  // A sample of twelve rows, 0, 97, 194 up to 1067, spread over the length of the table.
  for (std::size_t r = 0; r < 1100; r += 97) EXPECT_EQ(doubleAt(one.scores, 2, r), doubleAt(four.scores, 2, r));
}

TEST(ProjectionPca, WithoutIdColumnTheScoresAreKeyedOneToN) {
  CKIB kib;
  // No SCALING is passed in this test, so the expected values of this case have to be those of the
  // default setting.
  const PcaCase& c = kPca[0];
  std::vector<Col> cols;
  for (int j = 0; j < c.p; ++j) {
    cols.push_back({"X" + std::to_string(j + 1), 100, {}});
    // Fills one column at a time, so the row-major values are read with a stride of p.
    for (int i = 0; i < c.n; ++i) cols.back().cells.push_back(c.X[static_cast<std::size_t>(i * c.p + j)]);
  }
  auto data = makeTable("DATA", cols);
  const PcaOut o = runPca(kib, data, c.p, {{"SCORES", 1, {}, {}}, {"HAS_ID", 0, {}, {}}});
  EXPECT_EQ(data->getColumnCount(), static_cast<std::size_t>(c.p));  // no column added to the caller's table
  ASSERT_EQ(o.scores->size64(), static_cast<std::uint64_t>(c.n));
  for (int r = 0; r < c.n; ++r) EXPECT_EQ(doubleAt(o.scores, 0, static_cast<std::size_t>(r)), r + 1);
  const double s = signOf(o.loadings, 0, c.comps, c.p);
  // Table row 3 of component 1. In the fixture that is 0 * n + 3, hence the plain index 3.
  expectClose(s * doubleAt(o.scores, 1, 3), c.scores[3], "score");
}

TEST(ProjectionPca, EdgeCasesAndRefusals) {
  CKIB kib;
  auto msg = [&](const TableHandle& data, int p, const std::vector<ParamRow>& params) {
    return nonFatal([&] { runPca(kib, data, p, params); });
  };
  // one row has no sample variance
  EXPECT_EQ(msg(dataTable({1.0, 2.0}, 1, 2), 2, {}),
            "KIB error[73001811]:The row number of the dataset should be larger than 1.");
  EXPECT_EQ(msg(dataTable({}, 0, 2), 2, {}), "KIB error[73001021]:Input table DATA is empty");
  auto withNull =
      makeTable("DATA", {{"ID", 73, {1, 2, 3}}, {"A", 100, {1.0, Cell(), 2.0}}, {"B", 100, {1.0, 2.0, 4.0}}});
  EXPECT_EQ(msg(withNull, 2, {}), "KIB error[73001032]:Column A contains null value");
  // Rows (1, 5), (1, 6), (1, 9), (1, 2): X1 is constant and X2 is not. Scaling would divide X1 by
  // a zero deviation, so the same table is refused with SCALING and accepted without it.
  auto constant = dataTable({1, 5, 1, 6, 1, 9, 1, 2}, 4, 2);
  EXPECT_EQ(msg(constant, 2, {{"SCALING", 1, {}, {}}}),
            "KIB error[73002301]:wrong:: can not scale a constant column, column name: X1");
  EXPECT_EQ(msg(constant, 2, {}), "<none>");  // unscaled: the constant column is accepted
  // a constant column under scaling takes the condition index's intercept
  // column out of the data before its error; the intercept itself may be
  // constant
  auto withIntercept = makeTable("DATA", {{"ID", 73, {1, 2, 3, 4}},
                                          {"X1", 100, {1.0, 1.0, 1.0, 1.0}},
                                          {"__KIB_CONDITIONINDEX_INTERCEPT__", 100, {1.0, 1.0, 1.0, 1.0}},
                                          {"X2", 100, {5.0, 6.0, 9.0, 2.0}}});
  EXPECT_EQ(msg(withIntercept, 3, {{"SCALING", 1, {}, {}}}),
            "KIB error[73002301]:wrong:: can not scale a constant column, column name: X1");
  // Four columns before the call, three after it, with X2 moved up to index 2: the caller's own
  // table has been changed by the failed call.
  ASSERT_EQ(withIntercept->getColumnCount(), 3u);
  EXPECT_EQ(std::string(withIntercept->getColumn(2)->getName()), "X2");
  auto interceptOnly = makeTable("DATA", {{"ID", 73, {1, 2, 3, 4}},
                                          {"__KIB_CONDITIONINDEX_INTERCEPT__", 100, {1.0, 1.0, 1.0, 1.0}},
                                          {"X2", 100, {5.0, 6.0, 9.0, 2.0}}});
  EXPECT_EQ(msg(interceptOnly, 2, {{"SCALING", 1, {}, {}}, {"__PCA_ZERO_MEAN__", 1, {}, {}}}), "<none>");
  // Here nothing fails, and the intercept column is still in the caller's table after the call.
  EXPECT_EQ(interceptOnly->getColumnCount(), 3u);
  // Both variables are constant. This is refused even without scaling, since there is no variance
  // left to divide among the components.
  EXPECT_EQ(msg(dataTable({2, 2, 2, 2, 2, 2}, 3, 2), 2, {}),
            "KIB error[73002301]:wrong:: the data have no variance: every variable is constant");
  EXPECT_EQ(msg(dataTable({1, 2, 3, 4, 5, 7}, 3, 2), 2, {{"SCALING", 2, {}, {}}}),
            "KIB error[73001043]:Value [2] of parameter SCALING is invalid. ");
  EXPECT_EQ(msg(dataTable({1, 2, 3, 4, 5, 7}, 3, 2), 2, {{"THREAD_NUMBER", 0, {}, {}}}),
            "KIB error[73001043]:Value [0] of parameter THREAD_NUMBER is invalid. ");
  // output shapes
  {
    // Output tables for three variables given to data with two. LOADINGS is just as wide as
    // SCORES, but SCORES is the table the error names.
    PcaOut o = pcaTables(3);
    EXPECT_EQ(nonFatal([&] {
                kib.PCA_ANY(dataTable({1, 2, 3, 4, 5, 7}, 3, 2), makeParams({{"SCORES", 1, {}, {}}}), o.loadings,
                            o.info, o.scores, o.scaling);
              }),
              "KIB error[73001023]:Column size 4 of table SCORES does not match expected size 3");
    PcaOut o2 = pcaTables(2);
    // Text identifiers against a SCORES key declared as an integer column. Unlike in one-hot
    // encoding, the two types have to agree here.
    auto textData =
        makeTable("DATA", {{"ID", 83, {"a", "b", "c"}}, {"A", 100, {1.0, 2.0, 4.0}}, {"B", 100, {1.0, 3.0, 2.0}}});
    EXPECT_EQ(nonFatal([&] {
                kib.PCA_ANY(textData, makeParams({{"SCORES", 1, {}, {}}}), o2.loadings, o2.info, o2.scores, o2.scaling);
              }),
              "KIB error[73001033]:Data type of column ID and column ID should be the same");
    auto narrow = doubles("LOADINGS", "C", 83, 1, "L");
    EXPECT_EQ(
        nonFatal([&] {
          kib.PCA_ANY(dataTable({1, 2, 3, 4, 5, 7}, 3, 2), makeParams({}), narrow, o2.info, o2.scores, o2.scaling);
        }),
        "KIB error[73001023]:Column size 2 of table LOADINGS does not match expected size 3");
  }
  // more than nine components: Comp10, Comp11
  std::vector<double> wide;
  // 14 rows of 11 variables, so there are min(14, 11) = 11 components. The sine and the remainder
  // keep the columns from being constant.
  for (int i = 0; i < 14 * 11; ++i) wide.push_back(std::sin(0.7 * i) + 0.01 * (i % 13));
  const PcaOut o = runPca(kib, dataTable(wide, 14, 11), 11, {});
  EXPECT_EQ(textAt(o.loadings.get(), 0, 9), "Comp10");
  EXPECT_EQ(textAt(o.loadings.get(), 0, 10), "Comp11");
}

// ---- projection ----------------------------------------------------------

TableHandle projectionTable(int columns) { return doubles("PROJECTION", "ID", 73, columns, "P"); }

// The kept path needs the host's state services.
class ProjectionKept : public ::testing::Test {
protected:
  // Runs before each test on this fixture's own kib, so the host services are in place when a call
  // creates or looks up a state.
  void SetUp() override { zfnhost::fillZFNBase(&kib); }
  // Drops kept models after each test, so that an identifier such as "PCA8" cannot reach the next
  // one.
  void TearDown() override { zfnhost::clearStates(); }
  CKIB kib;
};

TEST_F(ProjectionKept, MatchesScikitLearnTransformOnBothPaths) {
  const ProjCase& c = kProj.front();
  auto train = dataTable(c.train, 12, 4);
  // Fitted with SCALING 1, which the projections below have to repeat so that the new rows are
  // scaled like the training rows.
  const PcaOut model = runPca(kib, train, 4, {{"SCALING", 1, {}, {}}});
  auto fresh = dataTable(c.fresh, 5, 4, "NEW");
  // Shared by the five ways of projecting in this test. The sign comes from the model's loadings
  // and not from the projected values, so a path that flipped a component by itself would fail.
  auto check = [&](const TableHandle& proj, const std::string& what) {
    ASSERT_EQ(proj->size64(), 5u) << what;
    for (int i = 0; i < 2; ++i) {
      const double s = signOf(model.loadings, i, c.comps, 4);
      for (int r = 0; r < 5; ++r)
        expectClose(s * doubleAt(proj, static_cast<std::size_t>(i + 1), static_cast<std::size_t>(r)),
                    c.expected[static_cast<std::size_t>(i * 5 + r)], what + " component " + std::to_string(i));
    }
    // With MAX_COMPONENTS 2 the four-column output has two columns to spare. They must be NULL,
    // which doubleAt gives as NaN.
    for (std::size_t col = 3; col <= 4; ++col)
      for (std::size_t r = 0; r < 5; ++r) EXPECT_TRUE(std::isnan(doubleAt(proj, col, r))) << what << " extra column";
    for (std::size_t r = 0; r < 5; ++r) EXPECT_EQ(doubleAt(proj, 0, r), static_cast<double>(r + 1));
  };
  const auto params = makeParams({{"SCALING", 1, {}, {}}, {"MAX_COMPONENTS", 2, {}, {}}});
  auto p1 = projectionTable(4);
  kib.PCAPROJECTION(fresh, params, model.loadings, model.scaling, p1);
  check(p1, "PCAPROJECTION");
  auto p2 = projectionTable(4);
  kib.PCAPROJECTION_ANY(fresh, model.loadings, model.scaling, params, p2);
  check(p2, "PCAPROJECTION_ANY");
  // kept: made under a STATE_ID, then used with empty model tables
  auto keep = makeParams({{"SCALING", 1, {}, {}}, {"MAX_COMPONENTS", 2, {}, {}}, {"STATE_ID", {}, {}, "PCA8"}});
  // The model tables are filled in this call; the result must already be right in the call that
  // creates the state.
  auto p3 = projectionTable(4);
  kib.PCAPROJECTION_ANY(fresh, model.loadings, model.scaling, keep, p3);
  check(p3, "kept, created");
  // Asks for four components from a model kept with two. The stored setting wins, so check still
  // finds columns 3 and 4 NULL.
  auto use = makeParams({{"STATE_ID", {}, {}, "PCA8"}, {"MAX_COMPONENTS", 4, {}, {}}});
  // Tables without rows: correct numbers from the next call can come from nowhere but the kept
  // model.
  const PcaOut empty = pcaTables(4);
  auto p4 = projectionTable(4);
  kib.PCAPROJECTION_ANY(fresh, empty.loadings, empty.scaling, use, p4);
  check(p4, "kept, used (its own MAX_COMPONENTS)");
  // the state entries take algorithm 8
  auto state = makeTable("STATE", {{"KEY", 83, {}}, {"VALUE", 83, {}}});
  // Algorithm 8 takes its model from the first two tables. The empty ones fill the other table
  // arguments that this overload requires.
  kib.CREATE_KIB_MODEL_STATE__OVERLOAD_6_1(
      model.loadings, model.scaling, empty.loadings, empty.loadings, empty.loadings,
      makeParams({{"ALGORITHM", 8, {}, {}}, {"SCALING", 1, {}, {}}, {"MAX_COMPONENTS", 2, {}, {}}}), state);
  auto p5 = projectionTable(4);
  // The parameters are empty, so scaling and component count have to come from the state.
  kib.PREDICT_WITH_KIB_MODEL_STATE(fresh, state, makeParams({}), p5);
  check(p5, "PREDICT_WITH_KIB_MODEL_STATE");
  auto msgs = makeTable("MESSAGE", {{"ID", 83, {}}, {"T", 83, {}}, {"E", 73, {}}, {"M", 83, {}}});
  kib.DELETE_KIB_MODEL_STATE(state, makeParams({}), msgs);
}

// "KIB_PCA_PRJ" holds a call's weights, means and data; a kept model makes
// its own when its state is created and keeps the model in it.
TEST_F(ProjectionKept, ProjectionNodeHoldsTheModel) {
  const ProjCase& c = kProj.front();
  const PcaOut model = runPca(kib, dataTable(c.train, 12, 4), 4, {});
  auto fresh = dataTable(c.fresh, 5, 4);
  auto p1 = projectionTable(4);
  // The report covers the call inside the lambda, so the tables and the model prepared before it
  // do not count towards the node.
  EXPECT_TRUE(zfntest::holdsBytes(
      zfntest::allocatorReportOf([&] { kib.PCAPROJECTION(fresh, makeParams({}), model.loadings, model.scaling, p1); }),
      "KIB_PCA_PRJ"));
  auto state = makeTable("STATE", {{"KEY", 83, {}}, {"VALUE", 83, {}}});
  std::vector<zfnhost::test::AllocatorRecord> created;
  // the kept model's steps are also lines on the host's standard output
  const std::string lines = zfntest::standardOutputOf([&] {
    // Two captures are nested: the outer one returns the printed text, so the allocator report is
    // handed out through a variable declared before it. The prediction stays outside the inner
    // capture, so the report covers the creation of the state alone.
    created = zfntest::allocatorReportOf([&] {
      kib.CREATE_KIB_MODEL_STATE__OVERLOAD_6_1(model.loadings, model.scaling, model.loadings, model.loadings,
                                               model.loadings, makeParams({{"ALGORITHM", 8, {}, {}}}), state);
    });
    auto projected = projectionTable(4);
    kib.PREDICT_WITH_KIB_MODEL_STATE(fresh, state, makeParams({}), projected);
  });
  EXPECT_TRUE(zfntest::holdsBytes(created, "KIB_PCA_PRJ"));
  // The full text is compared, so an extra line or a changed order fails too: creating the state
  // prints the first pair, predicting with it the second.
  EXPECT_EQ(lines,
            "PCAProjStateModel::process BEGIN\nPCAProjStateModel::process END\n"
            "PCAProjWithStateModel::predict BEGIN\nPCAProjWithStateModel::predict END\n");
  auto msgs = makeTable("MESSAGE", {{"ID", 83, {}}, {"T", 83, {}}, {"E", 73, {}}, {"M", 83, {}}});
  kib.DELETE_KIB_MODEL_STATE(state, makeParams({}), msgs);
}

TEST(ProjectionProjection, RoundTripGivesThePcaScores) {
  CKIB kib;
  const PcaCase& c = kPca[1];
  auto data = dataTable(c.X, c.n, c.p);
  const PcaOut o = runPca(kib, data, c.p, {{"SCALING", 1, {}, {}}, {"SCORES", 1, {}, {}}});
  auto proj = projectionTable(c.p);
  // SCALING has to match the PCA run. Projecting the training data then repeats the scoring, (x -
  // mean) / scale times the loadings. No sign is aligned, because the loadings come from the very
  // run that made the scores.
  kib.PCAPROJECTION(data, makeParams({{"SCALING", 1, {}, {}}}), o.loadings, o.scaling, proj);
  for (std::size_t i = 1; i <= static_cast<std::size_t>(c.p); ++i)
    for (std::size_t r = 0; r < static_cast<std::size_t>(c.n); ++r)
      expectClose(doubleAt(proj, i, r), doubleAt(o.scores, i, r), "round trip");
}

TEST(ProjectionProjection, ComponentsAreTakenByTheirNumber) {
  CKIB kib;
  std::vector<double> wide;
  for (int i = 0; i < 14 * 11; ++i) wide.push_back(std::cos(0.31 * i * i) + 0.05 * (i % 7));
  auto data = dataTable(wide, 14, 11);
  const PcaOut o = runPca(kib, data, 11, {{"SCORES", 1, {}, {}}});
  // LOADINGS rows stored in reverse: Comp11, Comp10, ..., Comp1
  std::vector<unsigned> reversed;
  // The decrement inside the condition lets an unsigned counter run 10, 9, ..., 0 and stop without
  // wrapping into the body.
  for (unsigned r = 11; r-- > 0;) reversed.push_back(r);
  // Collects reordered copies of the LOADINGS columns; the same row list is used for each column,
  // so names and weights stay together.
  std::vector<KoltCommonObjects::ColumnBase*> cols;
  for (std::size_t c = 0; c < o.loadings->getColumnCount(); ++c)
    cols.push_back(o.loadings->getColumn(c)->sort(KoltCommonObjects::SortedVector<unsigned>(reversed)));
  TableHandle shuffled;
  shuffled.adopt(KoltCommonObjects::InternalTable::create("LOADINGS"));
  for (auto* col : cols) shuffled->addColumnNoAddRef(col);
  // Makes sure the rows really are reversed; otherwise the test would pass without testing the
  // order.
  ASSERT_EQ(textAt(shuffled.get(), 0, 0), "Comp11");
  auto proj = projectionTable(11);
  // Ten of eleven components are asked for. Taking rows as stored would start with Comp11, and
  // sorting the names as text would put Comp10 right after Comp1; both would give wrong columns.
  // Comp11 is the one left out, so its column is NULL.
  kib.PCAPROJECTION(data, makeParams({{"MAX_COMPONENTS", 10, {}, {}}}), shuffled, o.scaling, proj);
  for (std::size_t i = 1; i <= 10; ++i) expectClose(doubleAt(proj, i, 5), doubleAt(o.scores, i, 5), "component order");
  EXPECT_TRUE(std::isnan(doubleAt(proj, 11, 5)));
}

// Loading a model asks the model's allocator for its memory, then works in
// it: the weights beside the component order and a component's column, and
// a node that cannot hold them refuses the load.
TEST(ProjectionProjection, ModelLoadingWorksInTheModelsAllocator) {
  constexpr int comps = 2000, p = 3;
  std::vector<Col> lc{{"COMPONENT_ID", 83, {}}};
  for (int j = 0; j < p; ++j) lc.push_back({"L" + std::to_string(j + 1), 100, {}});
  for (int r = 0; r < comps; ++r) {  // stored from the last component to the first
    // Row r holds Comp(2000 - r): row 0 is Comp2000 and row 1999 is Comp1.
    lc[0].cells.push_back(Cell("Comp" + std::to_string(comps - r)));
    // The value tells where it came from: row r, variable j holds 0.001 * (r + 10 * j), so a
    // weight in the wrong place can be recognised.
    for (int j = 0; j < p; ++j) lc[static_cast<std::size_t>(j + 1)].cells.push_back(0.001 * (r + 10 * j));
  }
  auto loadings = makeTable("LOADINGS", lc);
  auto scaling = makeTable("SCALING_INFORMATION",
                           {{"V", 73, {1, 2, 3}}, {"M", 100, {0.5, 1.5, 2.5}}, {"S", 100, {1.0, 2.0, 3.0}}});
  int options = 0;
  // An allocator node of its own, so its peak and its limit concern this model alone.
  const qtk::refcounted_handle<qtk::allocator> node =
      qtk::allocator::global_allocator().create_child("PcaModelLoading", options);
  {
    ZFN_KIB::PCAProjectionModel model(*node);
    // The sizes and the scaling flag are set by the caller before loadModel is called.
    model.m = comps;
    model.p = p;
    model.scaling = true;
    // The least peak expected afterwards is 48000 bytes of weights plus two work arrays of 16000
    // bytes each, 80000 in total.
    ZFN_KIB::KIBPrinCompProjDriverPop::loadModel(loadings.get(), scaling.get(), 1, model);
    // the weights (2000 x 3 doubles) beside the order and a column of 2000
    EXPECT_GE(node->peak_bytes(), 8u * comps * p + 2u * 8u * comps);
    EXPECT_EQ(model.W[0], 0.001 * (comps - 1));  // Comp1, the last row, first
    // Weights are stored variable by variable, with m entries for each: the weight of component c
    // on variable j is W[j * m + c]. Index 2 * 2000 + 1 is variable 3 of Comp2, which was stored
    // in row 1998, so the value is 0.001 * (1998 + 20) = 2.018.
    EXPECT_EQ(model.W[2 * comps + 1], 0.001 * (comps - 2 + 20));
    EXPECT_EQ(model.scales[2], 3.0);
  }
  // Set after the block above has ended, so the first model has already been destroyed. 1000 bytes
  // are far below the 48000 that the weights need.
  node->set_limit(1000);
  ZFN_KIB::PCAProjectionModel refused(*node);
  refused.m = comps;
  refused.p = p;
  EXPECT_NE(textOf([&] {
              ZFN_KIB::KIBPrinCompProjDriverPop::loadModel(loadings.get(), scaling.get(), 1, refused);
            }).find("the PCA model of 2000 components over 3 variables"),
            std::string::npos);
  node->set_limit(0);
}

// Projecting asks the allocator it works in for the data matrix and the
// scores' row block before it takes them, and holds both there.
TEST(ProjectionProjection, ProjectingAsksForTheDataMatrixFirst) {
  constexpr int n = 3000, p = 3;
  std::vector<double> X;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < p; ++j) X.push_back((j + 1.0) * i);
  auto data = dataTable(X, n, p);
  int options = 0;
  // The model and the working memory get separate nodes, so the peak measured below counts the
  // projection's own buffers and not the weights.
  const qtk::refcounted_handle<qtk::allocator> modelNode =
      qtk::allocator::global_allocator().create_child("PcaModel", options);
  const qtk::refcounted_handle<qtk::allocator> work =
      qtk::allocator::global_allocator().create_child("PcaProjecting", options);
  ZFN_KIB::PCAProjectionModel model(*modelNode);
  model.m = 2;
  model.p = p;
  // Laid out as W[variable * m + component] with m = 2, so the pairs are variable 1 (1, 0),
  // variable 2 (0, 1) and variable 3 (0, 1).
  model.W = {1, 0, 0, 1, 0, 1};  // component 1 = (1, 0, 0), component 2 = (0, 1, 1)
  model.means = {0.5, 1, 2};
  model.scales = {1, 1, 1};
  // The model is filled by hand here and not by loadModel, so the flag has to be set by hand as
  // well.
  model.loaded = true;
  {
    auto proj = projectionTable(2);
    ZFN_KIB::KIBPrinCompProjDriverPop::project(model, data.get(), proj.get(), 1, *work);
    // the data matrix (3000 x 3 doubles, 72000 bytes) beside a row block of
    // 1024 rows' two scores (16384 bytes)
    EXPECT_GE(work->peak_bytes(), 8u * n * p + 8u * 1024 * 2);
    // The buffers must be given back when project returns, even though the node itself lives on.
    EXPECT_EQ(work->bytes_in_use(), 0u);
    // row i = (i, 2i, 3i): scores i - 0.5 and (2i - 1) + (3i - 2) = 5i - 3
    EXPECT_EQ(proj->getColumn(1)->size64(), static_cast<std::uint64_t>(n));
    double v = 0;
    // Row 2999 is the last one and lies in the third, shorter block: 3000 rows make blocks of
    // 1024, 1024 and 952. The expected values are 2999 - 0.5 = 2998.5 and 5 * 2999 - 3 = 14992.
    proj->getColumn(1)->get(2999, v);
    EXPECT_EQ(v, 2998.5);
    proj->getColumn(2)->get(2999, v);
    EXPECT_EQ(v, 14992.0);
  }
  // Less than the 72000 bytes of the data matrix, so the refusal has to come from that first
  // request.
  work->set_limit(50000);
  auto refused = projectionTable(2);
  EXPECT_NE(textOf([&] {
              ZFN_KIB::KIBPrinCompProjDriverPop::project(model, data.get(), refused.get(), 1, *work);
            }).find("the PCA projection of 3000 rows over 3 variables"),
            std::string::npos);
  work->set_limit(0);
}

TEST_F(ProjectionKept, MalformedModelsAndDataAreRefused) {
  const ProjCase& c = kProj.front();
  auto train = dataTable(c.train, 12, 4);
  const PcaOut model = runPca(kib, train, 4, {});
  auto fresh = dataTable(c.fresh, 5, 4);
  auto none = makeParams({});
  auto project = [&](const TableHandle& data, const TableHandle& loadings, const TableHandle& scaling,
                     const TableHandle& params, int width = 4) {
    auto proj = projectionTable(width);
    return nonFatal([&] { kib.PCAPROJECTION_ANY(data, loadings, scaling, params, proj); });
  };
  // The same 20 values read as 4 rows of 5 variables. With the ID that makes 6 columns, while a
  // model of 4 variables wants 5.
  EXPECT_EQ(project(dataTable(c.fresh, 4, 5), model.loadings, model.scaling, none),
            "KIB error[73002304]:wrong: unexpected col number: 6, expected: 5\tDATA");
  // PROJECTION may be wider than the model but not narrower: the ID and 2 columns make 3, and at
  // least 5 are required.
  EXPECT_EQ(project(fresh, model.loadings, model.scaling, none, 2),
            "KIB error[73002304]:wrong: unexpected col number: 3, expected more than or equal:5\tPROJECTION");
  auto threeRows = makeTable("SCALING_INFORMATION",
                             {{"V", 73, {1, 2, 3}}, {"M", 100, {0.0, 0.0, 0.0}}, {"S", 100, {1.0, 1.0, 1.0}}});
  EXPECT_EQ(project(fresh, model.loadings, threeRows, none),
            "KIB error[73002303]:wrong: unexpected row number: 3, expected: 4\tSCALING_INFORMATION");
  // a kept model reads the thread count before it checks the rows of SCALING_INFORMATION
  EXPECT_EQ(project(fresh, model.loadings, threeRows,
                    makeParams({{"STATE_ID", {}, {}, "ROWS"}, {"THREAD_NUMBER", 0, {}, {}}})),
            "KIB error[73001043]:Value [0] of parameter THREAD_NUMBER is invalid. ");
  // The model has four variables and so at most four components; 5 is the first value out of
  // range.
  EXPECT_EQ(project(fresh, model.loadings, model.scaling, makeParams({{"MAX_COMPONENTS", 5, {}, {}}})),
            "KIB error[73001043]:Value [5] of parameter MAX_COMPONENTS is invalid. ");
  EXPECT_EQ(project(fresh, model.loadings, model.scaling, makeParams({{"RETAINED_VARIANCE", {}, 1.5, {}}})),
            "KIB error[73001043]:Value [1.5] of parameter RETAINED_VARIANCE is invalid. ");
  // a NULL weight: refused by the table path and by a kept model
  TableHandle holed;
  // Works on a clone, because the unchanged model tables are still needed by the later checks.
  holed.adopt(model.loadings->clone());
  holed->getColumn(2)->setNull(1);
  EXPECT_EQ(project(fresh, holed, model.scaling, none), "KIB error[73001032]:Column L2 contains null value");
  EXPECT_EQ(project(fresh, holed, model.scaling, makeParams({{"STATE_ID", {}, {}, "HOLED"}})),
            "KIB error[73001032]:Column L2 contains null value");
  // all the dimension checks come before the NULL checks, DATA's NULLs before those of LOADINGS
  TableHandle holedScaling;
  holedScaling.adopt(model.scaling->clone());
  holedScaling->getColumn(1)->setNull(0);
  // Two faults at once, a wrong width of DATA and a NULL mean. The message shows which check comes
  // first.
  EXPECT_EQ(project(dataTable(c.fresh, 4, 5), model.loadings, holedScaling, none),
            "KIB error[73002304]:wrong: unexpected col number: 6, expected: 5\tDATA");
  TableHandle holedData;
  holedData.adopt(fresh->clone());
  holedData->getColumn(3)->setNull(0);
  // NULLs in both DATA and LOADINGS; DATA's column is the one reported. Its name is read from the
  // table and not spelled out.
  EXPECT_EQ(project(holedData, holed, model.scaling, none),
            "KIB error[73001032]:Column " + std::string(fresh->getColumn(3)->getName()) + " contains null value");
  // wrong column types, a model table missing
  auto textWeights = makeTable("LOADINGS", {{"C", 83, {"Comp1"}}, {"L1", 83, {"x"}}});
  EXPECT_EQ(project(fresh, textWeights, model.scaling, none),
            "KIB error[73001022]:Data types of input table LOADINGS do not match KIB specification");
  // This overload takes a single model table, so there is no SCALING_INFORMATION for algorithm 8.
  // The test asks for an error without fixing its text.
  auto state = makeTable("STATE", {{"KEY", 83, {}}, {"VALUE", 83, {}}});
  EXPECT_NE(nonFatal([&] {
              kib.CREATE_KIB_MODEL_STATE(model.loadings, makeParams({{"ALGORITHM", 8, {}, {}}}), state);
            }),
            "<none>");
  // an empty DATA table gives an empty projection
  EXPECT_EQ(project(dataTable({}, 0, 4), model.loadings, model.scaling, none), "<none>");
}

// ---- multidimensional scaling -------------------------------------------

TEST(ProjectionMds, MatchesRCmdscale) {
  CKIB kib;
  for (const MdsCase& c : kMds) {
    // The matrix input is square, 6 x 6, so its variables are the observations themselves.
    const int n = c.inputType == 1 ? 6 : 9, p = c.inputType == 1 ? 6 : 3;
    auto data = dataTable(c.data, n, p);
    auto result = makeTable("RESULT", {{"ID", 73, {}}, {"DIM", 73, {}}, {"V", 100, {}}});
    auto stats = makeTable("STATS", {{"NAME", 83, {}}, {"VALUE", 100, {}}});
    kib.MDS_ANY(
        data,
        makeParams({{"INPUT_TYPE", c.inputType, {}, {}}, {"K", c.k, {}, {}}, {"DISTANCE_LEVEL", c.level, {}, {}}}),
        result, stats);
    // The result has one row per observation and dimension, ordered by observation first:
    // dimension j of observation i is in row i * k + j. With k = 2, the third observation takes
    // rows 4 and 5.
    ASSERT_EQ(result->size64(), static_cast<std::uint64_t>(n * c.k)) << c.name;
    EXPECT_EQ(data->size64(), static_cast<std::uint64_t>(n)) << "DATA keeps its rows";
    for (int j = 0; j < c.k; ++j) {
      double dot = 0;
      for (int i = 0; i < n; ++i)
        dot += doubleAt(result, 2, static_cast<std::size_t>(i * c.k + j)) *
               c.points[static_cast<std::size_t>(i * c.k + j)];
      // As with principal components, an axis may come out mirrored, so the sign is settled once
      // per dimension from all n coordinates and not point by point.
      const double s = dot < 0 ? -1 : 1;
      for (int i = 0; i < n; ++i) {
        const auto row = static_cast<std::size_t>(i * c.k + j);
        EXPECT_EQ(doubleAt(result, 0, row), i + 1);
        EXPECT_EQ(doubleAt(result, 1, row), j + 1);
        expectClose(s * doubleAt(result, 2, row), c.points[row], std::string(c.name) + " coordinate", 1e-9);
      }
    }
    // The labels are compared letter for letter, as the entry writes them.
    EXPECT_EQ(textAt(stats.get(), 0, 0), "acheived K");
    EXPECT_EQ(doubleAt(stats, 1, 0), c.k);
    EXPECT_EQ(textAt(stats.get(), 0, 1), "proportion of variation explaind");
    expectClose(doubleAt(stats, 1, 1), c.gof, std::string(c.name) + " proportion", 1e-9);
  }
}

// The PCA call's whole job list: its loads in the parallel context, one job
// below 5000 rows or on one thread, else one per thread with the first
// n mod T ranges one row longer; the QR and SVD of the tall data (more than
// 1023 rows) start no job.
TEST(ProjectionJobs, PcaStartsOnlyItsLoadJobs) {
  CKIB kib;
  const struct {
    int n;
    int threads;
    std::vector<const char*> details;
  } cases[] = {
      {5003, 1, {" Begin index: 0 End index: 5003"}},
      {4999, 3, {" Begin index: 0 End index: 4999"}},
      {5003,
       3,
       {" Begin index: 0 End index: 1668", " Begin index: 1668 End index: 3336", " Begin index: 3336 End index: 5003"}},
  };
  for (const auto& c : cases) {
    std::vector<double> X;
    for (int i = 0; i < c.n; ++i) {
      // The two remainders have different periods, 7 and 11, so neither column is constant and
      // they are not multiples of each other.
      X.push_back(i % 7);
      X.push_back((i * 3) % 11);
    }
    auto data = dataTable(X, c.n, 2);
    const auto jobs = zfntest::jobsOf([&] { runPca(kib, data, 2, {{"THREAD_NUMBER", c.threads, {}, {}}}); });
    // The exact count is asserted, so a job started by a later phase would fail the test. For 5003
    // rows on 3 threads, 5003 = 3 * 1667 + 2: the first two ranges hold 1668 rows and the last
    // 1667.
    ASSERT_EQ(jobs.size(), c.details.size()) << c.n << " rows on " << c.threads;
    for (std::size_t k = 0; k < jobs.size(); ++k) {
      EXPECT_EQ(jobs[k].context, "KoltUtils::Parallel");
      EXPECT_EQ(jobs[k].method, "LoadingDataJob");
      EXPECT_EQ(jobs[k].details, c.details[k]);
    }
  }
}

// The host's job list: the MDS distance, centring and coordinate jobs name
// the ranges they hold.
TEST(ProjectionJobs, JobsShowTheirRanges) {
  // Fixes the number of cores, so that THREAD_RATIO 0.5 gives two threads whatever machine runs
  // the test. reloadEnvironment takes the setting back after the call.
  zfnhost::test::setCoreHint(4);
  CKIB kib;
  // 1000 observations of 2 variables, THREAD_RATIO 0.5 of 4 cores: two jobs for each
  // phase over the rows (the 499500 pairs stay below the pair threshold of
  // the distance jobs: one job).
  const int m = 1000;
  std::vector<double> points;
  for (int i = 0; i < m; ++i) {
    points.push_back((i * 5) % 13);
    points.push_back((i * 7) % 17);
  }
  auto result = makeTable("RESULT", {{"ID", 73, {}}, {"DIM", 73, {}}, {"V", 100, {}}});
  auto stats = makeTable("STATS", {{"NAME", 83, {}}, {"VALUE", 100, {}}});
  const auto mdsJobs = zfntest::jobsOf([&] {
    kib.MDS_ANY(dataTable(points, m, 2),
                makeParams({{"INPUT_TYPE", 0, {}, {}}, {"K", 2, {}, {}}, {"THREAD_RATIO", {}, 0.5, {}}}), result,
                stats);
  });
  zfnhost::test::reloadEnvironment();
  EXPECT_EQ(result->size64(), 2000u);
  // jobs is a reference to mdsJobs, so the table must not outlive that vector.
  const struct {
    const std::vector<zfnhost::test::JobRecord>& jobs;
    const char* method;
    const char* details;
  } expected[] = {
      {mdsJobs, "KIBMDS::calcDistJob", "Start index: 0, End index: 499500"},
      {mdsJobs, "KIBMDS::rowCenteringJob", "Start index: 0, End index: 500"},
      {mdsJobs, "KIBMDS::rowCenteringJob", "Start index: 500, End index: 1000"},
      {mdsJobs, "KIBMDS::colCenteringJob", "Start index: 0, End index: 500"},
      {mdsJobs, "KIBMDS::colCenteringJob", "Start index: 500, End index: 1000"},
      {mdsJobs, "KIBMDS::reconstructXJob", "Start index: 0, End index: 500"},
      {mdsJobs, "KIBMDS::reconstructXJob", "Start index: 500, End index: 1000"},
  };
  // Looks for each job anywhere in the list; neither the order nor the total number of jobs is
  // checked here.
  for (const auto& e : expected) EXPECT_TRUE(zfntest::hasJob(e.jobs, e.method, e.details));
}

// The projection's loads, in "ZFN_KIB::LoadingTableDataToVector" jobs (the
// text is method and details): the 2 variables of the model in one job; the
// 5001 data rows on 2 threads in two (2501 and 2500 rows), on one thread in
// one, below 5000 rows in one; centring and scoring on the calling thread.
TEST(ProjectionJobs, ProjectionLoadsInJobs) {
  CKIB kib;
  std::vector<double> X;
  for (int i = 0; i < 5001; ++i) {
    X.push_back(i % 7);
    X.push_back((i * 3) % 11);
  }
  // The model is fitted outside the capture, so the PCA's own loading jobs are not counted below.
  const PcaOut o = runPca(kib, dataTable(X, 5001, 2), 2, {{"THREAD_NUMBER", 1, {}, {}}});
  const char* load = "ZFN_KIB::LoadingTableDataToVector";
  const struct {
    int rows, threads;
    std::size_t jobs;
  } cases[] = {{5001, 2, 1 + 2}, {5001, 1, 1 + 1}, {4999, 2, 1 + 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows, THREAD_NUMBER " + std::to_string(c.threads));
    // Two variables per row, so the first 2 * rows values are the first rows of the same data.
    auto data = dataTable(std::vector<double>(X.begin(), X.begin() + 2 * c.rows), c.rows, 2);
    auto proj = projectionTable(2);
    const auto jobs = zfntest::jobsOf([&] {
      kib.PCAPROJECTION(data, makeParams({{"THREAD_NUMBER", c.threads, {}, {}}}), o.loadings, o.scaling, proj);
    });
    EXPECT_EQ(proj->size64(), static_cast<std::uint64_t>(c.rows));
    EXPECT_EQ(jobs.size(), c.jobs);
    for (const auto& j : jobs) {
      EXPECT_EQ(j.method, load);
      EXPECT_EQ(j.details, load);
      EXPECT_EQ(j.context, "KoltUtils::Parallel");
    }
  }
}

TEST(ProjectionMds, EdgeCasesAndRefusals) {
  CKIB kib;
  // result is a handle taken by value: the caller's copy refers to the same table and sees the
  // rows written to it. STATS is made anew and dropped, as these cases do not read it.
  auto run = [&](const TableHandle& data, const std::vector<ParamRow>& params, TableHandle result) {
    auto stats = makeTable("STATS", {{"NAME", 83, {}}, {"VALUE", 100, {}}});
    return nonFatal([&] { kib.MDS(data, makeParams(params), result, stats); });
  };
  auto intResult = [] { return makeTable("RESULT", {{"ID", 73, {}}, {"DIM", 73, {}}, {"V", 100, {}}}); };
  // three observations 0, 1, 3: coordinates -4/3, -1/3, 5/3
  auto three = dataTable({0.0, 1.0, 3.0}, 3, 1);
  auto r = intResult();
  EXPECT_EQ(run(three, {{"INPUT_TYPE", 0, {}, {}}, {"K", 1, {}, {}}}, r), "<none>");
  ASSERT_EQ(r->size64(), 3u);
  // No sign is aligned here, so this check also fixes the direction of the axis.
  expectClose(doubleAt(r, 2, 0), -4.0 / 3, "x0", 1e-12);
  expectClose(doubleAt(r, 2, 2), 5.0 / 3, "x2", 1e-12);
  // Minkowski power 1 is Manhattan
  const MdsCase& m = kMds.front();
  // Reads the first fixture case as 9 observations of 3 variables, so that case must not be one
  // with matrix input.
  auto data = dataTable(m.data, 9, 3);
  auto a = intResult(), b = intResult();
  run(data, {{"INPUT_TYPE", 0, {}, {}}, {"DISTANCE_LEVEL", 1, {}, {}}}, a);
  run(data, {{"INPUT_TYPE", 0, {}, {}}, {"DISTANCE_LEVEL", 3, {}, {}}, {"MINKOWSKI_POWER", {}, 1.0, {}}}, b);
  for (std::size_t i = 0; i < a->size64(); ++i) expectClose(doubleAt(b, 2, i), doubleAt(a, 2, i), "power 1", 1e-9);
  EXPECT_EQ(run(data, {{"INPUT_TYPE", 0, {}, {}}, {"DISTANCE_LEVEL", 3, {}, {}}, {"MINKOWSKI_POWER", {}, 0.0, {}}},
                intResult()),
            "KIB error[73001043]:Value 0 of parameter MINKOWSKI_POWER is invalid. MINKOWSKI_POWER must be greater "
            "than 0.");
  EXPECT_EQ(run(data, {}, intResult()), "KIB error[73001041]:Could not find parameter INPUT_TYPE");
  // More dimensions than the 9 observations can span are refused.
  EXPECT_EQ(run(data, {{"INPUT_TYPE", 0, {}, {}}, {"K", 10, {}, {}}}, intResult()),
            "KIB error[73001043]:Value [10] of parameter K is invalid. ");
  EXPECT_EQ(run(dataTable({1.0, 2.0}, 1, 2), {{"INPUT_TYPE", 0, {}, {}}, {"K", 1, {}, {}}}, intResult()),
            "KIB error[73001811]:The row number of the dataset should be larger than 1.");
  auto textResult = makeTable("RESULT", {{"ID", 83, {}}, {"DIM", 73, {}}, {"V", 100, {}}});
  // This refusal carries no error number, unlike the others in this test.
  EXPECT_EQ(run(data, {{"INPUT_TYPE", 0, {}, {}}}, textResult), "Invalid column type:RESULT.");
  // text identifiers are copied
  auto textData = makeTable("DATA", {{"ID", 83, {"a", "b", "c"}}, {"X", 100, {0.0, 1.0, 3.0}}});
  auto textOut = makeTable("RESULT", {{"ID", 83, {}}, {"DIM", 73, {}}, {"V", 100, {}}});
  EXPECT_EQ(run(textData, {{"INPUT_TYPE", 0, {}, {}}, {"K", 1, {}, {}}}, textOut), "<none>");
  EXPECT_EQ(textAt(textOut.get(), 0, 2), "c");
  // 8-byte integer identifiers are copied as they are
  auto wideIds = makeTable("DATA", {{"ID", 240, {7, 8, 9}}, {"X", 100, {0.0, 1.0, 3.0}}});
  auto wideOut = makeTable("RESULT", {{"ID", 240, {}}, {"DIM", 73, {}}, {"V", 100, {}}});
  EXPECT_EQ(run(wideIds, {{"INPUT_TYPE", 0, {}, {}}, {"K", 1, {}, {}}}, wideOut), "<none>");
  ASSERT_EQ(wideOut->size64(), 3u);
  // Read back from a column of type 240 on both sides, so the identifier has passed through
  // unconverted to another column type.
  EXPECT_EQ(doubleAt(wideOut, 0, 2), 9.0);
  // a dissimilarity table narrower than n + 1 columns
  EXPECT_EQ(run(dataTable({0, 1, 1, 0, 2, 2}, 3, 2), {{"INPUT_TYPE", 1, {}, {}}}, intResult()),
            "KIB error[73001023]:Column size 3 of table DATA does not match expected size 4");
}

// ---- condition index -----------------------------------------------------

TEST(ProjectionConditionIndex, MatchesNumpy) {
  CKIB kib;
  for (const CondCase& c : kCond) {
    auto data = dataTable(c.X, c.n, c.p);
    // The expected number of components comes from the fixture and also sets the last row, q - 1,
    // used for the helper table.
    const int q = static_cast<int>(c.lambda.size());
    std::vector<Col> cols{{"COMPONENT_ID", 83, {}}, {"EIGENVALUE", 100, {}}, {"CONDITION_INDEX", 100, {}}};
    for (int j = 0; j < c.p; ++j) cols.push_back({"X" + std::to_string(j + 1), 100, {}});
    // The result table has an INTERCEPT column whether or not the intercept is included; when it
    // is not, the column has to be NULL.
    cols.push_back({"INTERCEPT", 100, {}});
    auto result = makeTable("RESULTS", cols);
    auto helper = makeTable("HELPER", {{"NAME", 83, {}}, {"VALUE", 100, {}}});
    kib.CONDITIONINDEX_ANY(
        data, makeParams({{"INCLUDE_INTERCEPT", c.intercept, {}, {}}, {"SCALING", c.scaling, {}, {}}}), result, helper);
    ASSERT_EQ(result->size64(), static_cast<std::uint64_t>(q)) << c.name;
    const int vars = c.p + c.intercept;
    for (int m = 0; m < q; ++m) {
      const auto row = static_cast<std::size_t>(m);
      EXPECT_EQ(textAt(result.get(), 0, row), "Comp_" + std::to_string(m + 1));
      expectClose(doubleAt(result, 1, row), c.lambda[row], std::string(c.name) + " eigenvalue", 1e-9);
      // The condition index gets a wider tolerance than the eigenvalues, 1e-7 against 1e-9.
      expectClose(doubleAt(result, 2, row), c.kappa[row], std::string(c.name) + " condition index", 1e-7);
      for (int v = 0; v < vars; ++v)
        EXPECT_NEAR(doubleAt(result, static_cast<std::size_t>(3 + v), row),
                    c.prop[static_cast<std::size_t>(m * vars + v)], 1e-8)
            << c.name << " proportion " << m << "," << v;
      if (!c.intercept) {
        EXPECT_TRUE(std::isnan(doubleAt(result, static_cast<std::size_t>(3 + c.p), row)));
      }
    }
    // The last component has the largest index, which is the condition number of the data. The
    // helper table is filled when it exceeds 30 and stays empty otherwise.
    const double kappa = c.kappa.back();
    if (kappa > 30) {
      ASSERT_GE(helper->size64(), 1u);
      EXPECT_EQ(textAt(helper.get(), 0, 0), "CONDITION_NUMBER");
      std::vector<std::string> listed;
      // Starts at 1 because row 0 is the CONDITION_NUMBER line; the rows after it name variables.
      for (std::uint64_t r = 1; r < helper->size64(); ++r) listed.push_back(textAt(helper.get(), 0, r));
      std::vector<std::string> expected;
      // The variables listed are those with at least half of their variance in the last component.
      // With p = 3 and an intercept, vars is 4 and q is 4: the proportions are prop[12] to
      // prop[15], and v = 3 is the intercept.
      for (int v = 0; v < vars; ++v)
        if (c.prop[static_cast<std::size_t>((q - 1) * vars + v)] >= 0.5)
          expected.push_back(v < c.p ? "X" + std::to_string(v + 1) : "INTERCEPT");
      EXPECT_EQ(listed, expected) << c.name;
    } else {
      EXPECT_EQ(helper->size64(), 0u) << c.name;
    }
  }
}

// The analysis is asked for its scores: it writes the scoring traces.
TEST(ProjectionConditionIndex, AnalysisScoresIntoItsScoresTable) {
  CKIB kib;
  const CondCase& c = kCond[0];
  auto data = dataTable(c.X, c.n, c.p);
  std::vector<Col> cols{{"COMPONENT_ID", 83, {}}, {"EIGENVALUE", 100, {}}, {"CONDITION_INDEX", 100, {}}};
  // The names V0, V1 and so on do not match the variables; the call is expected to fill these
  // columns by position.
  for (int j = 0; j < c.p + 1; ++j) cols.push_back({"V" + std::to_string(j), 100, {}});
  auto result = makeTable("RESULTS", cols);
  auto helper = makeTable("HELPER", {{"NAME", 83, {}}, {"VALUE", 100, {}}});
  const std::string trace = zfntest::traceOf("ZFN_KIB_PCA", 3, [&] {
    kib.CONDITIONINDEX_ANY(data, makeParams({{"INCLUDE_INTERCEPT", 1, {}, {}}}), result, helper);
  });
  EXPECT_EQ(result->size64(), static_cast<std::uint64_t>(c.lambda.size()));
  EXPECT_TRUE(zfntest::inOrder(
      trace, {"Information: Scoring begin.", "Information: Scoring end.", "Information: Writing scoring table begin.",
              "Information: Writing scoring table end."}));
}

TEST(ProjectionConditionIndex, SelectionIdAndRefusals) {
  CKIB kib;
  const CondCase& c = kCond[0];
  auto data = dataTable(c.X, c.n, c.p);
  // Three fixed columns, one per variable and one for the intercept. With the three variables of
  // this case that is 7, and extra = 1 gives the 8 of the width error below.
  auto result = [&](int extra = 0) {
    std::vector<Col> cols{{"C", 83, {}}, {"E", 100, {}}, {"K", 100, {}}};
    for (int j = 0; j < c.p + 1 + extra; ++j) cols.push_back({"V" + std::to_string(j), 100, {}});
    return makeTable("RESULTS", cols);
  };
  auto helper = [] { return makeTable("HELPER", {{"NAME", 83, {}}, {"VALUE", 100, {}}}); };
  auto run = [&](const TableHandle& d, const std::vector<ParamRow>& params, TableHandle res) {
    auto h = helper();
    return nonFatal([&] { kib.CONDITIONINDEX(d, makeParams(params), res, h); });
  };
  // a column left out keeps its result column, filled with NULLs
  auto r1 = result();
  // X2 is left out. Columns 0 to 2 are fixed and X1 is column 3, so X2's proportions are column 4,
  // which must be NULL in each row.
  EXPECT_EQ(run(data, {{"SELECTED_FEATURES", {}, {}, "X1,X3"}}, r1), "<none>");
  for (std::size_t m = 0; m < r1->size64(); ++m) EXPECT_TRUE(std::isnan(doubleAt(r1, 4, m)));
  // The names are split at the comma and not trimmed, so " X3" with its blank is looked up and not
  // found.
  EXPECT_EQ(run(data, {{"SELECTED_FEATURES", {}, {}, "X1, X3"}}, result()),
            "Function executes failed:cannot find variable:  X3\n.");
  // The ID column is part of the table but not a variable, so it cannot be selected.
  EXPECT_EQ(run(data, {{"SELECTED_FEATURES", {}, {}, "ID"}}, result()),
            "Function executes failed:cannot find variable: ID\n.");
  // The width error names the table RESULT_TABLE, while the type error further down uses the
  // table's own name, RESULTS.
  EXPECT_EQ(run(data, {}, result(1)),
            "KIB error[73001023]:Column size 8 of table RESULT_TABLE does not match expected size 7");
  EXPECT_EQ(run(dataTable({1, 2, 3}, 1, 3), {}, result()),
            "KIB error[73001811]:The row number of the dataset should be larger than 1.");
  auto intResult = makeTable("RESULTS", {{"C", 83, {}},
                                         {"E", 73, {}},
                                         {"K", 100, {}},
                                         {"V1", 100, {}},
                                         {"V2", 100, {}},
                                         {"V3", 100, {}},
                                         {"V4", 100, {}}});
  EXPECT_EQ(run(data, {}, intResult),
            "KIB error[73001022]:Data types of input table RESULTS do not match KIB specification");
  // without an ID column the data keep their shape, and the result is the same
  std::vector<Col> cols;
  for (int j = 0; j < c.p; ++j) {
    cols.push_back({"X" + std::to_string(j + 1), 100, {}});
    for (int i = 0; i < c.n; ++i) cols.back().cells.push_back(c.X[static_cast<std::size_t>(i * c.p + j)]);
  }
  auto noId = makeTable("DATA", cols);
  auto r2 = result(), r3 = result();
  EXPECT_EQ(run(data, {}, r2), "<none>");
  EXPECT_EQ(run(noId, {{"HAS_ID", 0, {}, {}}}, r3), "<none>");
  EXPECT_EQ(noId->getColumnCount(), static_cast<std::size_t>(c.p));
  // Equality and not closeness: leaving out the ID column must not change the computation at all.
  for (std::size_t m = 0; m < r2->size64(); ++m) EXPECT_EQ(doubleAt(r2, 2, m), doubleAt(r3, 2, m));
}

// ---- one-hot encoding ----------------------------------------------------

TEST(ProjectionOneHot, MatchesPandasFactorize) {
  CKIB kib;
  const OneHotCase& c = kOneHot.front();
  std::vector<Cell> color, size, flag, id;
  for (std::size_t i = 0; i < c.color.size(); ++i) {
    id.push_back(static_cast<int>(i + 1));
    color.push_back(c.color[i]);
    size.push_back(c.size[i]);
    flag.push_back(c.flag[i]);
  }
  auto data = makeTable("DATA", {{"ID", 73, id}, {"COLOR", 83, color}, {"SIZE", 73, size}, {"FLAG", 83, flag}});
  std::vector<Col> cols{{"ID", 73, {}}};
  // One indicator column for each of the width - 1 codes; the ID is the remaining column.
  for (int j = 1; j < c.width; ++j) cols.push_back({"B" + std::to_string(j), 73, {}});
  auto result = makeTable("RESULT", cols);
  kib.CONV2BINARYVECTOR(data, makeParams({{"OUT_PUT_COLUMNS", c.width, {}, {}}}), result);
  ASSERT_EQ(result->size64(), 7u);
  for (int j = 1; j < c.width; ++j)
    for (std::size_t r = 0; r < 7; ++r)
      EXPECT_EQ(doubleAt(result, static_cast<std::size_t>(j), r), c.indicator[static_cast<std::size_t>(j - 1) * 7 + r])
          << "column " << j << " row " << r;
  // refusals: width stated wrongly, width not the coding's, a double attribute
  auto narrow = makeTable("RESULT", {{"ID", 73, {}}, {"B", 73, {}}});
  // The parameter says 3 and the table has 2 columns. This comparison needs no look at the data.
  EXPECT_EQ(nonFatal([&] {
              kib.CONV2BINARYVECTOR(data, makeParams({{"OUT_PUT_COLUMNS", 3, {}, {}}}), narrow);
            }),
            "KIB error[73001043]:Value 3 of parameter OUT_PUT_COLUMNS is invalid. It should be same with column size "
            "of output table.");
  EXPECT_EQ(
      nonFatal([&] {
        // Now the parameter and the table agree on 2, so the check goes on to the width that the
        // data's own distinct values require.
        kib.CONV2BINARYVECTOR(data, makeParams({{"OUT_PUT_COLUMNS", 2, {}, {}}}), narrow);
      }),
      "KIB error[73001023]:Column size 2 of table RESULT does not match expected size " + std::to_string(c.width));
  auto doubleAttr = makeTable("DATA", {{"ID", 73, {1, 2}}, {"X", 100, {1.0, 2.0}}});
  EXPECT_EQ(nonFatal([&] {
              kib.CONV2BINARYVECTOR(doubleAttr, makeParams({{"OUT_PUT_COLUMNS", 2, {}, {}}}), narrow);
            }),
            "KIB error[73001022]:Data types of input table DATA do not match KIB specification");
  // the identifier columns need not have the same type: DATA's IDs are copied
  auto textIds = makeTable("DATA", {{"ID", 83, {"7", "8", "7"}}, {"C", 83, {"a", "b", "a"}}});
  auto intOut = makeTable("RESULT", {{"ID", 73, {}}, {"A", 73, {}}, {"B", 73, {}}});
  EXPECT_EQ(nonFatal([&] {
              kib.CONV2BINARYVECTOR(textIds, makeParams({{"OUT_PUT_COLUMNS", 3, {}, {}}}), intOut);
            }),
            "<none>");
  ASSERT_EQ(intOut->size64(), 3u);
  // Read back as text although RESULT declared its ID as an integer column.
  EXPECT_EQ(textAt(intOut.get(), 0, 1), "8");
  // Row 2 holds "a" again, so the first indicator is 1 there.
  EXPECT_EQ(textAt(intOut.get(), 1, 2), "1");
  auto intIds = makeTable("DATA", {{"ID", 73, {4, 5}}, {"C", 73, {1, 2}}});
  auto textOut = makeTable("RESULT", {{"ID", 83, {}}, {"A", 73, {}}, {"B", 73, {}}});
  EXPECT_EQ(nonFatal([&] {
              kib.CONV2BINARYVECTOR(intIds, makeParams({{"OUT_PUT_COLUMNS", 3, {}, {}}}), textOut);
            }),
            "<none>");
  ASSERT_EQ(textOut->size64(), 2u);
  EXPECT_EQ(textAt(textOut.get(), 0, 1), "5");
  // an empty first column returns at once, whatever the parameters say
  auto empty = makeTable("DATA", {{"ID", 73, {}}, {"C", 83, {}}});
  // Neither the missing OUT_PUT_COLUMNS nor the two-column output, which is refused for the data
  // above, causes an error here: the empty ID column is noticed first.
  EXPECT_EQ(nonFatal([&] { kib.CONV2BINARYVECTOR(empty, makeParams({}), narrow); }), "<none>");
}

}  // namespace
}  // namespace projection_test
