// FACTOR_ANALYSIS_ANY through the area object: eigenvalues, loadings,
// varimax / promax rotations, factor correlations, score model and scores
// against the numpy hand computation of FactorAnalysisFixtures.py (varimax
// cross-checked there against scikit-learn); table rules and refusals.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/JobCapture.h"

#include "frame/KIBObj.h"
#include "ServiceTestTables.h"
#include "frame/ZFNKIBException.h"

namespace factor_analysis_test {

using namespace kibtest;

namespace {

const double kNull = std::numeric_limits<double>::quiet_NaN();

// One fixture: n observations of p variables, k factors, ROTATION 0 (none), 1 (varimax) or 2
// (promax), and COR 1 for the correlation matrix or 0 for the covariance matrix. The entries of
// the .inc file initialise the members by position, so the order here must match it. The vectors
// are indexed without a bounds check, so their lengths must follow the shapes noted below.
struct FaCase {
  const char* name;
  int n, p, k, rotation, cor;
  double kappa;
  std::vector<double> x;                                     // n x p
  std::vector<double> eig, L, R, T, S, Phi, W, F, mean, sd;  // row-major, p x k / k x k / n x k
};

// expected: numpy 1.24.2 hand computation, varimax checked against
// scikit-learn 1.2.1 (FactorAnalysisFixtures.py)
const std::vector<FaCase>& cases() {
  // Built on the first call and kept for the rest of the program, so the returned reference stays
  // valid. The .inc file supplies the brace-enclosed entries of this list.
  static const std::vector<FaCase> c = {
#include "FactorAnalysisFixtures.inc"
  };
  return c;
}

// The eleven output tables of one call. makeOut fills them by position, so its list and this one
// must keep the same order.
struct Tables {
  TableHandle eig, var, comm, load, rot, str, rmat, fcor, smodel, scores, stats;
};

// Code 100 is used for the columns that receive doubles, as 73 is for integer cells and 83 for
// text.
Col dcol(const std::string& name) { return {name, 100, {}}; }

// A table with one leading column and p double columns, so variable v sits in column v + 1; p = 3
// gives 4 columns. The tables with one column per factor have this width too, and their columns
// beyond k stay NULL.
TableHandle wide(const std::string& name, int p, const char* first = "NAME", int firstCode = 83) {
  std::vector<Col> c{{first, firstCode, {}}};
  for (int v = 0; v < p; ++v) c.push_back(dcol("V" + std::to_string(v)));
  return makeTable(name, c);
}

// p must be the number of variables in the data: the call compares the column counts and refuses a
// mismatch, which RefusedInputs provokes on purpose.
Tables makeOut(int p) {
  return {makeTable("EIGENVALUES", {{"FACTOR_ID", 83, {}}, dcol("EIGENVALUE"), dcol("VAR_PROP"), dcol("CUM")}),
          makeTable("VARIANCE_EXPLANATION", {{"FACTOR_ID", 83, {}},
                                             dcol("VAR"),
                                             dcol("VAR_PROP"),
                                             dcol("CUM"),
                                             dcol("ROT_VAR"),
                                             dcol("ROT_VAR_PROP"),
                                             dcol("ROT_CUM")}),
          wide("COMMUNALITIES", p),
          wide("LOADINGS", p),
          wide("ROTATED_LOADINGS", p),
          wide("STRUCTURE", p),
          wide("ROTATION_MATRIX", p),
          wide("FACTOR_COR", p),
          wide("SCORE_MODEL", p),
          wide("SCORES", p, "ID", 73),
          makeTable("STATISTICS", {{"STAT_NAME", 83, {}}, dcol("STAT_VALUE")})};
}

// Returns the message of a non-fatal refusal, or an empty string on success. An exception of
// another type passes through and fails the test.
std::string run(const TableHandle& data, const TableHandle& params, Tables& o) {
  CKIB kib;
  try {
    kib.FACTOR_ANALYSIS_ANY(data, params, o.eig, o.var, o.comm, o.load, o.rot, o.str, o.rmat, o.fcor, o.smodel,
                            o.scores, o.stats);
  } catch (const ZFN_KIB::ZFNKIBNonFatalException& e) {
    return e.what();
  }
  return "";
}

// Arguments are table, column, row, in that order. The checks below expect an unfilled cell to
// read as NaN.
constexpr auto at = doubleAt;

// x is row-major: variable v of observation i is x[i * p + v], so with p = 2 the X2 of the second
// row is x[3]. IDs run from 1 to n. A default-constructed Cell makes a NULL, and n = 0 gives the
// columns without rows.
TableHandle makeData(int n, int p, const std::vector<Cell>& x) {
  std::vector<Col> c{{"ID", 73, {}}};
  for (int v = 0; v < p; ++v) c.push_back(dcol("X" + std::to_string(v + 1)));
  for (int i = 0; i < n; ++i) {
    c[0].cells.push_back(i + 1);
    for (int v = 0; v < p; ++v) c[1 + v].cells.push_back(x[static_cast<std::size_t>(i * p + v)]);
  }
  return makeTable("DATA", c);
}

// Checks that the table received no rows, not that it has rows of NULLs.
void expectAllNull(const TableHandle& t, const std::string& what) { EXPECT_EQ(t->size64(), 0u) << what; }

}  // namespace

TEST(FactorAnalysis, MatchesNumpyHandComputation) {
  // Pins the number of fixtures, so one dropped from the .inc file fails here instead of quietly
  // shortening the loop.
  ASSERT_EQ(cases().size(), 6u);
  for (const FaCase& c : cases()) {
    const std::size_t p = c.p, k = c.k, n = c.n;
    TableHandle data = makeData(c.n, c.p, std::vector<Cell>(c.x.begin(), c.x.end()));
    Tables o = makeOut(c.p);
    // KAPPA goes into the double field of its parameter row, the other three into the integer
    // field.
    ASSERT_EQ(run(data,
                  makeParams({{"FACTOR_NUMBER", c.k, {}, {}},
                              {"ROTATION", c.rotation, {}, {}},
                              {"COR", c.cor, {}, {}},
                              {"KAPPA", {}, c.kappa, {}}}),
                  o),
              "")
        << c.name;
    const std::string w = c.name;
    const double tol = 1e-8;
    // The eigenvalues sum to the total variance, which is the denominator of each proportion
    // below.
    double total = 0;
    for (double e : c.eig) total += e;
    ASSERT_EQ(o.eig->size64(), p);
    double cum = 0;
    for (std::size_t i = 0; i < p; ++i) {
      // Added before the comparison, because CUM includes the row's own eigenvalue.
      cum += c.eig[i];
      EXPECT_EQ(textAt(o.eig.get(), 0, i), "FACTOR_" + std::to_string(i + 1));
      // The factor 1 + |value| makes the tolerance absolute near zero and relative for large
      // eigenvalues.
      EXPECT_NEAR(at(o.eig, 1, i), c.eig[i], tol * (1 + std::fabs(c.eig[i]))) << w;
      EXPECT_NEAR(at(o.eig, 2, i), c.eig[i] / total, tol) << w;
      EXPECT_NEAR(at(o.eig, 3, i), cum / total, tol) << w;
    }
    // LOADINGS: one row per factor, one column per variable.
    ASSERT_EQ(o.load->size64(), k);
    // Covariance loadings carry the units of the data and can be larger, so they get ten times the
    // tolerance; sums of their squares get scale * scale, a hundred times.
    const double scale = c.cor ? 1.0 : 10.0;
    // The table is the transpose of the fixture: L is p x k, the table has factors as rows. With k
    // = 2, L[2] is variable 1 on factor 0 and is found in column 2, row 0.
    for (std::size_t f = 0; f < k; ++f)
      for (std::size_t v = 0; v < p; ++v)
        EXPECT_NEAR(at(o.load, v + 1, f), c.L[v * k + f], tol * scale) << w << " loading " << v << "," << f;
    ASSERT_EQ(o.comm->size64(), 1u);
    EXPECT_EQ(textAt(o.comm.get(), 0, 0), "COMMUNALITIES");
    for (std::size_t v = 0; v < p; ++v) {
      // A variable's communality is the sum of its squared loadings over the k factors kept.
      double h = 0;
      for (std::size_t f = 0; f < k; ++f) h += c.L[v * k + f] * c.L[v * k + f];
      EXPECT_NEAR(at(o.comm, v + 1, 0), h, tol * scale * scale) << w;
    }
    ASSERT_EQ(o.var->size64(), k);
    double cumRot = 0;
    for (std::size_t f = 0; f < k; ++f) {
      // A factor's variance is the sum of squares over the variables. After varimax it comes from
      // the rotated loadings, after promax from the structure matrix, which also reflects the
      // correlations between factors.
      double var = 0, rvar = 0;
      for (std::size_t v = 0; v < p; ++v) {
        var += c.L[v * k + f] * c.L[v * k + f];
        if (c.rotation == 1) rvar += c.R[v * k + f] * c.R[v * k + f];
        if (c.rotation == 2) rvar += c.S[v * k + f] * c.S[v * k + f];
      }
      cumRot += rvar;
      EXPECT_NEAR(at(o.var, 1, f), var, tol * scale * scale) << w;
      EXPECT_NEAR(at(o.var, 2, f), var / total, tol) << w;
      if (c.rotation == 0) {
        EXPECT_TRUE(std::isnan(at(o.var, 4, f)));
      } else {
        EXPECT_NEAR(at(o.var, 4, f), rvar, tol * scale * scale) << w;
      }
      // Proportions after rotation are expected for varimax alone. Promax factors may be
      // correlated, so their variances overlap and would not add up to a share of the total.
      if (c.rotation == 1) {
        EXPECT_NEAR(at(o.var, 5, f), rvar / total, tol) << w;
        EXPECT_NEAR(at(o.var, 6, f), cumRot / total, tol) << w;
      } else {
        EXPECT_TRUE(std::isnan(at(o.var, 5, f))) << w;
        EXPECT_TRUE(std::isnan(at(o.var, 6, f))) << w;
      }
    }
    if (c.rotation == 0) {
      expectAllNull(o.rot, w);
      expectAllNull(o.rmat, w);
    } else {
      ASSERT_EQ(o.rot->size64(), k);
      ASSERT_EQ(o.rmat->size64(), k);
      for (std::size_t f = 0; f < k; ++f) {
        EXPECT_EQ(textAt(o.rmat.get(), 0, f), "ROTATION_" + std::to_string(f + 1));
        for (std::size_t v = 0; v < p; ++v)
          EXPECT_NEAR(at(o.rot, v + 1, f), c.R[v * k + f], 1e-7 * scale) << w << " rotated";
        // T is compared row for row, without the transposition used for the loadings.
        for (std::size_t g = 0; g < k; ++g) EXPECT_NEAR(at(o.rmat, g + 1, f), c.T[f * k + g], 1e-7) << w << " rotation";
        // The table is p columns wide but the rotation is k x k, so the remaining columns must be
        // NULL.
        for (std::size_t g = k; g < p; ++g) EXPECT_TRUE(std::isnan(at(o.rmat, g + 1, f))) << w;
      }
    }
    // Structure and factor correlations belong to the oblique rotation; for the other two the
    // tables stay empty.
    if (c.rotation != 2) {
      expectAllNull(o.str, w);
      expectAllNull(o.fcor, w);
    } else {
      ASSERT_EQ(o.str->size64(), k);
      ASSERT_EQ(o.fcor->size64(), k);
      for (std::size_t f = 0; f < k; ++f) {
        for (std::size_t v = 0; v < p; ++v)
          EXPECT_NEAR(at(o.str, v + 1, f), c.S[v * k + f], 1e-7 * scale) << w << " structure";
        // The factor correlation matrix is symmetric, so the order of the indexes into Phi does
        // not matter.
        for (std::size_t g = 0; g < k; ++g)
          EXPECT_NEAR(at(o.fcor, g + 1, f), c.Phi[g * k + f], 1e-7) << w << " factor cor";
      }
    }
    // Score model and scores (SCORE defaults to 1).
    ASSERT_EQ(o.smodel->size64(), k + 2);
    // The two extra rows follow the k coefficient rows: with k = 2, _MEAN is row 2 and _SD is row
    // 3.
    EXPECT_EQ(textAt(o.smodel.get(), 0, k), "_MEAN");
    EXPECT_EQ(textAt(o.smodel.get(), 0, k + 1), "_SD");
    for (std::size_t v = 0; v < p; ++v) {
      for (std::size_t f = 0; f < k; ++f)
        EXPECT_NEAR(at(o.smodel, v + 1, f), c.W[v * k + f], 1e-7 * (1 + std::fabs(c.W[v * k + f])))
            << w << " score coefficient";
      EXPECT_NEAR(at(o.smodel, v + 1, k), c.mean[v], 1e-12 * (1 + std::fabs(c.mean[v]))) << w;
      EXPECT_NEAR(at(o.smodel, v + 1, k + 1), c.sd[v], 1e-10 * (1 + c.sd[v])) << w;
    }
    ASSERT_EQ(o.scores->size64(), n);
    for (std::size_t i = 0; i < n; ++i) {
      EXPECT_EQ(at(o.scores, 0, i), static_cast<double>(i + 1));
      for (std::size_t f = 0; f < k; ++f)
        EXPECT_NEAR(at(o.scores, f + 1, i), c.F[i * k + f], 1e-7 * (1 + std::fabs(c.F[i * k + f])))
            << w << " score " << i;
      // Scores fill the first k columns after the ID; the rest of the p columns stay NULL.
      for (std::size_t g = k; g < p; ++g) EXPECT_TRUE(std::isnan(at(o.scores, g + 1, i)));
    }
    EXPECT_EQ(o.stats->size64(), 0u);
  }
}

// The correlation matrix of a single variable is the number 1, so eigenvalue, loading, rotation,
// factor correlation and structure must all be 1. ROTATION 2 is chosen because it fills the
// largest set of tables.
TEST(FactorAnalysis, OneVariableAndOneFactor) {
  TableHandle data = makeData(3, 1, {1.0, 2.0, 4.0});
  Tables o = makeOut(1);
  ASSERT_EQ(run(data, makeParams({{"FACTOR_NUMBER", 1, {}, {}}, {"ROTATION", 2, {}, {}}}), o), "");
  EXPECT_NEAR(at(o.eig, 1, 0), 1.0, 1e-15);
  EXPECT_NEAR(at(o.load, 1, 0), 1.0, 1e-15);
  EXPECT_NEAR(at(o.rot, 1, 0), 1.0, 1e-15);
  EXPECT_NEAR(at(o.rmat, 1, 0), 1.0, 1e-15);
  EXPECT_NEAR(at(o.fcor, 1, 0), 1.0, 1e-15);
  EXPECT_NEAR(at(o.str, 1, 0), 1.0, 1e-15);
}

TEST(FactorAnalysis, NullCellTakesColumnMean) {
  // The NULL in X2 becomes the mean of 2, 4 and 9 (5), which changes neither
  // the mean nor the sum of squared deviations of the column.
  TableHandle withNull = makeData(4, 2, {1.0, 2.0, 2.0, Cell(), 3.0, 4.0, 5.0, 9.0});
  TableHandle imputed = makeData(4, 2, {1.0, 2.0, 2.0, 5.0, 3.0, 4.0, 5.0, 9.0});
  Tables a = makeOut(2), b = makeOut(2);
  // COR 0 keeps the eigenvalues dependent on the variances, so a wrong imputed value would show in
  // them.
  const auto params = makeParams({{"FACTOR_NUMBER", 2, {}, {}}, {"COR", 0, {}, {}}});
  ASSERT_EQ(run(withNull, params, a), "");
  ASSERT_EQ(run(imputed, params, b), "");
  // Exact equality is intended: after imputation both calls work on the same numbers.
  for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(at(a.eig, 1, i), at(b.eig, 1, i));
  EXPECT_EQ(at(a.smodel, 2, 2), 5.0);  // _MEAN of X2
}

// A correlation needs division by the standard deviation, which is 0 for X2, so the call must
// refuse, name the column and leave the tables empty. The covariance matrix needs no such
// division.
TEST(FactorAnalysis, ConstantColumnIsNamed) {
  TableHandle data = makeData(4, 3, {1.0, 7.0, 2.0, 2.0, 7.0, 1.0, 3.0, 7.0, 5.0, 4.0, 7.0, 3.0});
  Tables o = makeOut(3);
  const std::string msg = run(data, makeParams({{"FACTOR_NUMBER", 2, {}, {}}}), o);
  EXPECT_NE(msg.find("FACTORANALYSIS: column X2 is constant"), std::string::npos) << msg;
  EXPECT_EQ(o.eig->size64(), 0u);
  EXPECT_EQ(o.load->size64(), 0u);
  // A column constant apart from NULLs (imputed with that same value) too.
  TableHandle nulls = makeData(3, 2, {1.0, Cell(), 2.0, 3.5, 4.0, Cell()});
  Tables o2 = makeOut(2);
  const std::string msg2 = run(nulls, makeParams({{"FACTOR_NUMBER", 1, {}, {}}}), o2);
  EXPECT_NE(msg2.find("column X2 is constant"), std::string::npos) << msg2;
  // The covariance analysis stays finite and is carried out.
  Tables o3 = makeOut(3);
  ASSERT_EQ(run(data, makeParams({{"FACTOR_NUMBER", 2, {}, {}}, {"COR", 0, {}, {}}}), o3), "");
  for (std::size_t f = 0; f < 2; ++f)
    for (std::size_t v = 1; v <= 3; ++v) EXPECT_TRUE(std::isfinite(at(o3.load, v, f)));
}

TEST(FactorAnalysis, CollinearColumnsStayFinite) {
  // X2 = 2 X1 and X3 = X1 + 1: the correlation matrix has rank 1, and its
  // two zero eigenvalues may come out slightly negative by rounding.
  std::vector<Cell> x;
  for (int i = 0; i < 6; ++i) {
    const double v = 0.1 * i * i + 0.3;
    // Each pass appends one row of three variables, the layout makeData expects.
    x.insert(x.end(), {v, 2 * v, v + 1});
  }
  // All three factors are requested, so the zero eigenvalues are used too. A root of a slightly
  // negative one would be NaN, and a division by zero would make the score coefficients infinite.
  for (int rotation = 0; rotation < 3; ++rotation) {
    Tables o = makeOut(3);
    ASSERT_EQ(run(makeData(6, 3, x), makeParams({{"FACTOR_NUMBER", 3, {}, {}}, {"ROTATION", rotation, {}, {}}}), o),
              "");
    // The trace of a 3 x 3 correlation matrix is 3, and at rank 1 the first eigenvalue takes all
    // of it.
    EXPECT_NEAR(at(o.eig, 1, 0), 3.0, 1e-12);
    for (std::size_t f = 0; f < 3; ++f)
      for (std::size_t v = 1; v <= 3; ++v) {
        EXPECT_TRUE(std::isfinite(at(o.load, v, f))) << rotation;
        EXPECT_TRUE(std::isfinite(at(o.smodel, v, f))) << rotation;
      }
    // Each standardised variable equals the one factor, hence loadings of 1. This also checks the
    // sign, which an eigenvector by itself leaves open.
    for (std::size_t v = 1; v <= 3; ++v) EXPECT_NEAR(at(o.load, v, 0), 1.0, 1e-12);
  }
}

TEST(FactorAnalysis, NoScoresAndNoRotation) {
  TableHandle data = makeData(4, 2, {1.0, 2.0, 2.0, 1.0, 3.0, 4.0, 5.0, 9.0});
  Tables o = makeOut(2);
  ASSERT_EQ(run(data, makeParams({{"FACTOR_NUMBER", 2, {}, {}}, {"SCORE", 0, {}, {}}, {"ROTATION", 0, {}, {}}}), o),
            "");
  EXPECT_EQ(o.smodel->size64(), 0u);
  EXPECT_EQ(o.scores->size64(), 0u);
  EXPECT_EQ(o.rot->size64(), 0u);
  EXPECT_EQ(o.rmat->size64(), 0u);
  EXPECT_EQ(o.load->size64(), 2u);
}

// The scores' working copy of the centred data lives in the call's node
// beside the data and the scores: at least (2 n p + n k) doubles at its peak.
TEST(FactorAnalysis, ScoreDataInTheCallsNode) {
  const int n = 2000, p = 5;
  std::vector<Cell> x;
  // A deterministic series in which no column is constant, as the default correlation analysis
  // would refuse one.
  for (int i = 0; i < n * p; ++i) x.push_back(std::sin(0.37 * i) + 0.01 * (i % 7));
  TableHandle data = makeData(n, p, x);
  Tables o = makeOut(p);
  std::string msg;
  const auto used = zfntest::allocatorReportOf([&] { msg = run(data, makeParams({{"FACTOR_NUMBER", 2, {}, {}}}), o); });
  ASSERT_EQ(msg, "");
  // The bound is 2 x 2000 x 5 + 2 x 2000 = 24000 doubles, or 192000 bytes. It is a lower bound, so
  // further allocations in the node do not break the test.
  EXPECT_GE(zfntest::peakBytesOf(used, "KIBFactorAnalysis"), (2u * n * p + 2u * n) * sizeof(double));
}

TEST(FactorAnalysis, RefusedInputs) {
  // outCols is the variable count the output tables are built for, and msg a fragment that the
  // refusal must contain.
  struct Case {
    TableHandle data;
    std::vector<ParamRow> params;
    int outCols;
    std::string msg;
  };
  const std::vector<Cell> x{1.0, 2.0, 2.0, 1.0, 3.0, 4.0};
  std::vector<Case> cs;
  cs.push_back({makeData(0, 2, {}), {{"FACTOR_NUMBER", 1, {}, {}}}, 2, "Input table DATA is empty"});
  cs.push_back({makeData(3, 2, x), {}, 2, "Could not find parameter FACTOR_NUMBER"});
  // FACTOR_NUMBER must lie between 1 and the number of variables: with two variables, 0 and 3 are
  // just outside.
  cs.push_back({makeData(3, 2, x), {{"FACTOR_NUMBER", 0, {}, {}}}, 2, "FACTOR_NUMBER"});
  cs.push_back({makeData(3, 2, x), {{"FACTOR_NUMBER", 3, {}, {}}}, 2, "FACTOR_NUMBER"});
  cs.push_back({makeData(3, 2, x), {{"FACTOR_NUMBER", 1, {}, {}}, {"METHOD", 1, {}, {}}}, 2, "METHOD"});
  cs.push_back({makeData(3, 2, x), {{"FACTOR_NUMBER", 1, {}, {}}, {"ROTATION", 3, {}, {}}}, 2, "ROTATION"});
  cs.push_back({makeData(1, 2, {1.0, 2.0}),
                {{"FACTOR_NUMBER", 1, {}, {}}},
                2,
                "FACTORANALYSIS: constructor: number of observations should be none less than number of variables."});
  cs.push_back({makeData(3, 2, {1.0, 2.0, std::numeric_limits<double>::infinity(), 1.0, 3.0, 4.0}),
                {{"FACTOR_NUMBER", 1, {}, {}}},
                2,
                "statParallelMean"});
  // X2 holds nothing but NULLs, so it has no mean to impute from.
  cs.push_back(
      {makeData(3, 2, {1.0, Cell(), 2.0, Cell(), 3.0, Cell()}), {{"FACTOR_NUMBER", 1, {}, {}}}, 2, "statParallelMean"});
  // Output tables for three variables have 4 columns, while DATA has an ID and two variables, 3
  // columns.
  cs.push_back({makeData(3, 2, x),
                {{"FACTOR_NUMBER", 1, {}, {}}},
                3,
                "FACTORANALYSIS: Number of columns of table COMMUNALITIES: 4, should be equal to that of table "
                "DATA: 3."});
  for (Case& c : cs) {
    // Fresh tables for each case, so the emptiness check at the end speaks for this call alone.
    Tables o = makeOut(c.outCols);
    const std::string msg = run(c.data, makeParams(c.params), o);
    EXPECT_NE(msg.find(c.msg), std::string::npos) << msg;
    EXPECT_EQ(o.eig->size64(), 0u);
  }
}

}  // namespace factor_analysis_test
