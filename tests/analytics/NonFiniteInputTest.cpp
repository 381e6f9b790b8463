// NaN and infinity reach the functions, which do with them what they say: the
// signed-rank test drops a NaN difference and ranks an infinite one, the mean
// kernels end in their overflow error; naive Bayes
// refuses an infinite value (it would score every class alike). Where one
// such value would make other rows' results or the whole result NaN, it is
// refused naming its table, column and row; where a rule ranks it or keeps it
// in its own row, or the function never reads it, it passes. A number
// literal of a CSV file beyond the range of a double is refused (named by
// file, line and column). Parameter rows: a name on several rows is a list
// whose smallest value is the parameter's, a reader reads its own value
// column only, and a double that is not finite is a value the checkers judge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../support/ZfncallRun.h"
#include "EntryTestSupport.h"
#include "ErrorOf.h"
#include "ServiceTestTables.h"
#include "frame/KIBObj.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibParameters.h"

namespace non_finite_input_test {

using kibtest::Cell;
using kibtest::Col;
using kibtest::makeParams;
using kibtest::makeTable;
using kibtest::nonFatal;
using kibtest::ParamRow;
using kibtest::TableHandle;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Eight rows of two well-separated groups, with `bad` in row `row` (0-based)
// of column `column` (0 A, 1 B).
TableHandle groups(std::size_t column = 0, std::size_t row = 0, std::optional<double> bad = std::nullopt) {
  Col id{"ID", 73, {}}, a{"A", 100, {}}, b{"B", 100, {}};
  for (int r = 0; r < 8; ++r) {
    id.cells.push_back(r + 1);
    a.cells.push_back(r < 4 ? 0.1 * r : 10.0 + 0.1 * r);
    b.cells.push_back(r < 4 ? 1.0 : 20.0);
  }
  if (bad) (column == 0 ? a : b).cells[row] = Cell(*bad);
  return makeTable("DATA", {id, a, b});
}

std::string kmeans(const TableHandle& data, const std::vector<ParamRow>& rows) {
  CKIB kib;
  TableHandle result = makeTable("RESULT", {{"ID", 73, {}}, {"CLUSTER_ID", 73, {}}, {"DISTANCE", 100, {}}});
  TableHandle centers = makeTable("CENTER_POINTS", {{"CLUSTER_ID", 73, {}}, {"A", 100, {}}, {"B", 100, {}}});
  return nonFatal([&] { kib.KMEANS(data, makeParams(rows), result, centers); });
}

// The reader's error text; "<none>" when it raises none.
std::string readerError(const std::function<void()>& f) {
  const std::string e = kibtest::textOf(f);
  return e.empty() ? "<none>" : e;
}

TableHandle stats() { return makeTable("STATS", {{"NAME", 83, {}}, {"VALUE", 100, {}}}); }

double statValue(const TableHandle& t, const std::string& name) {
  for (std::uint64_t r = 0; r < t->size64(); ++r) {
    std::string n;
    double v = 0;
    if (t->getColumn(0)->get(r, n) && n == name && t->getColumn(1)->get(r, v)) return v;
  }
  return std::numeric_limits<double>::quiet_NaN();
}

// Two paired columns; the differences x - y are -1.5, NaN, -1, -inf, 4, -3, 4.
TableHandle pairs(double second, double fourth) {
  return makeTable(
      "DATA", {{"X", 100, {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0}}, {"Y", 100, {2.5, second, 4.0, fourth, 1.0, 9.0, 3.0}}});
}

}  // namespace

TEST(NonFiniteInput, TheSignedRankTestDropsNaNAndRanksInfinity) {
  CKIB kib;
  // NaN difference dropped, the infinite one ranked last: |d| ranks 1 (1),
  // 1.5 (2), 3 (3), 4 and 4 (4.5 each), inf (6); the positive ranks sum to 9
  TableHandle withBoth = stats();
  EXPECT_EQ(nonFatal([&] { kib.WILCOXTEST(pairs(kNaN, kInf), makeParams({}), withBoth); }), "<none>");
  EXPECT_EQ(statValue(withBoth, "statistic"), 9.0);
  // the same ranks without the NaN row and with a large finite difference
  TableHandle finite = stats();
  TableHandle data =
      makeTable("DATA", {{"X", 100, {1.0, 3.0, 4.0, 5.0, 6.0, 7.0}}, {"Y", 100, {2.5, 4.0, 1e6, 1.0, 9.0, 3.0}}});
  EXPECT_EQ(nonFatal([&] { kib.WILCOXTEST(data, makeParams({}), finite); }), "<none>");
  EXPECT_EQ(statValue(finite, "statistic"), 9.0);
  EXPECT_EQ(statValue(withBoth, "p-value"), statValue(finite, "p-value"));
  // the caller's table as it was
  TableHandle caller = pairs(kNaN, kInf);
  TableHandle out = stats();
  kib.WILCOXTEST(caller, makeParams({}), out);
  double v = 0;
  ASSERT_TRUE(caller->getColumn(1)->get(1, v));
  EXPECT_TRUE(std::isnan(v));
  ASSERT_TRUE(caller->getColumn(1)->get(3, v));
  EXPECT_EQ(v, kInf);
}

TEST(NonFiniteInput, EachFunctionDoesWhatItSaysWithThem) {
  struct Case {
    const char* label;
    double bad;
    std::function<std::string(TableHandle&)> call;  // the failure text, "<none>" on success
    std::string expected;
  };
  const std::string overflow = "KIB error[73001800]:There is overflow in function statParallelMean";
  CKIB kib;
  auto column = [](double bad) { return makeTable("DATA", {{"X", 100, {1.0, bad, 3.0, 2.0, 5.0}}}); };
  const std::vector<Case> cases = {
      {"t test, NaN", kNaN,
       [&](TableHandle& out) { return nonFatal([&] { kib.TTEST(column(kNaN), makeParams({}), out); }); }, overflow},
      {"t test, infinity", kInf,
       [&](TableHandle& out) { return nonFatal([&] { kib.TTEST(column(kInf), makeParams({}), out); }); }, overflow},
      {"univariate statistics, NaN", kNaN,
       [&](TableHandle& out) {
         TableHandle res = makeTable("RESULT", {{"STAT", 83, {}}, {"X", 100, {}}});
         const std::string e = nonFatal([&] { kib.UNIVARSTAT(column(kNaN), makeParams({}), res); });
         out = res;
         return e;
       },
       overflow},
      {"univariate statistics, -infinity", -kInf,
       [&](TableHandle& out) {
         TableHandle res = makeTable("RESULT", {{"STAT", 83, {}}, {"X", 100, {}}});
         const std::string e = nonFatal([&] { kib.UNIVARSTAT(column(-kInf), makeParams({}), res); });
         out = res;
         return e;
       },
       overflow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TableHandle out = stats();
    EXPECT_EQ(c.call(out), c.expected);
    EXPECT_EQ(out->size64(), 0u);  // nothing written
  }
  // the FFT refuses them: one such value spreads over the whole spectrum
  // (numpy.fft.fft([1, nan, 3, inf, 2, 5]) is NaN in every bin), a result of
  // nothing; the first one is named and nothing is written
  TableHandle series =
      makeTable("DATA", {{"ID", 73, {1, 2, 3, 4, 5, 6}}, {"X", 100, {1.0, kNaN, 3.0, kInf, 2.0, 5.0}}});
  TableHandle transformed = makeTable("T", {{"ID", 73, {}}, {"REAL", 100, {}}, {"IMAG", 100, {}}});
  EXPECT_EQ(nonFatal([&] { kib.FFT(series, makeParams({}), transformed); }),
            "Invalid value:nan, row 2 of column X of table DATA is not a finite number.");
  EXPECT_EQ(transformed->size64(), 0u);
}

TEST(NonFiniteInput, TheVerifierRefusesOnlyWhenAskedNamingTableColumnAndRow) {
  using ZFN_KIB::TableVerifier;
  TableHandle data = groups(1, 5, kInf);
  TableVerifier plain("[IS][Id]+");
  EXPECT_EQ(readerError([&] { plain.verify(data.get()); }), "<none>");
  struct Case {
    std::size_t column, row;
    double value;
    bool infiniteOnly;
    std::string text;
  };
  const std::vector<Case> cases = {
      {0, 0, kNaN, false, "Invalid value:nan, row 1 of column A of table DATA is not a finite number."},
      {1, 5, kInf, false, "Invalid value:inf, row 6 of column B of table DATA is not a finite number."},
      {0, 7, -kInf, true, "Invalid value:-inf, row 8 of column A of table DATA is not a finite number."},
      {0, 2, kNaN, true, "<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TableVerifier v("[IS][Id]+");
    if (c.infiniteOnly)
      v.refuseInfinite();
    else
      v.refuseNonFinite();
    TableHandle t = groups(c.column, c.row, c.value);
    EXPECT_EQ(readerError([&] { v.verify(t.get()); }), c.text);
  }
  // a NULL cell is no value, not a refused one
  TableHandle withNull = groups();
  withNull->getColumn(1)->setNull(2);
  TableVerifier v("[IS][Id]+");
  v.refuseNonFinite();
  EXPECT_EQ(readerError([&] { v.verify(withNull.get()); }), "<none>");
}

TEST(NonFiniteInput, AFunctionThatSaysWhatItDoesWithThemStillTakesThem) {
  // min-max scaling keeps a NaN cell where it was
  CKIB kib;
  TableHandle data = makeTable("DATA", {{"ID", 73, {1, 2, 3}}, {"X", 100, {1.0, kNaN, 3.0}}});
  TableHandle result = makeTable("RESULT", {{"ID", 73, {}}, {"X", 100, {}}});
  TableHandle model = makeTable("MODEL", {{"ROW_INDEX", 73, {}}, {"CONTENT", 83, {}}});
  TableHandle stat = makeTable("STAT", {{"STAT_NAME", 83, {}}, {"STAT_VALUE", 83, {}}});
  TableHandle placeholder = makeTable("PH", {});
  const auto params = makeParams({{"SCALING_METHOD", 0, {}, {}}, {"NEW_MIN", {}, 0.0, {}}, {"NEW_MAX", {}, 1.0, {}}});
  EXPECT_EQ(nonFatal([&] { kib.SCALINGRANGE_ANY(data, params, result, model, stat, placeholder); }), "<none>");
  ASSERT_EQ(result->size64(), 3u);
  double v = 0;
  ASSERT_TRUE(result->getColumn(1)->get(1, v));
  EXPECT_TRUE(std::isnan(v));
}

namespace fixtures {
#include "NonFiniteNumpyFixtures.inc"
}  // namespace fixtures

// Where a function's rule ranks an infinity, keeps a NaN in its own row or
// reads only part of a column, the value passes: the trend tests order an
// infinity above every value (and difference it in its own two rows), a
// median ranks it, a column imputed by a given value, by none or by a model
// keeps a NaN where it is, a discretized naive Bayes attribute puts an
// infinity in its last interval, and a correlation series ends at its first
// NULL. Numbers from numpy, scipy and statsmodels (NonFiniteFixtures.py).
TEST(NonFiniteInput, WhereARuleRanksThemOrLeavesThemInTheirRowTheyPass) {
  CKIB kib;
  const auto cells = [](const std::vector<double>& v) {
    std::vector<Cell> out;
    for (double x : v) out.emplace_back(x);
    return out;
  };
  const auto isNull = [](const TableHandle& t, std::size_t col, std::uint64_t row) {
    return !t->getColumn(col)->isValid(row);
  };
  {
    SCOPED_TRACE("Mann-Kendall over an infinity");
    Col t{"T", 73, {}};
    for (std::size_t r = 0; r < fixtures::kTrendSeries.size(); ++r) t.cells.push_back(static_cast<int>(r + 1));
    TableHandle stat = makeTable("STATS", {{"STAT_NAME", 83, {}}, {"STAT_VALUE", 100, {}}});
    TableHandle detrended = makeTable("DETRENDED", {{"T", 73, {}}, {"DETRENDED_SERIES", 100, {}}});
    const auto data = makeTable("DATA", {t, {"X", 100, cells(fixtures::kTrendSeries)}});
    ASSERT_EQ(nonFatal([&] { kib.TRENDTEST_ANY(data, makeParams({}), stat, detrended); }), "<none>");
    EXPECT_EQ(statValue(stat, "TREND"), 1.0);
    EXPECT_EQ(statValue(stat, "S"), fixtures::kTrendS);
    EXPECT_NEAR(statValue(stat, "P-VALUE"), fixtures::kTrendPValue, 1e-15);
    ASSERT_EQ(detrended->size64(), fixtures::kTrendDetrended.size());
    for (std::uint64_t r = 0; r < detrended->size64(); ++r)
      EXPECT_EQ(kibtest::doubleAt(detrended, 1, r), fixtures::kTrendDetrended[r]) << r;
  }
  {
    SCOPED_TRACE("imputation: a median ranks an infinity; NaN stays in its row");
    // A by its median, B by nothing, C by its mean (no NULL to fill: its
    // NaN stays and no statistics row reports the mean)
    const std::vector<double>& m = fixtures::kMedianValues;
    const auto data = makeTable("DATA", {{"ID", 73, {1, 2, 3, 4, 5}},
                                         {"A", 100, {m[0], {}, m[1], m[2], m[3]}},
                                         {"B", 100, {4.0, 5.0, {}, 6.0, kNaN}},
                                         {"C", 100, {1.0, 2.0, kNaN, 3.0, 4.0}}});
    TableHandle result = makeTable("RESULT", {{"ID", 73, {}}, {"A", 100, {}}, {"B", 100, {}}, {"C", 100, {}}});
    TableHandle stat =
        makeTable("STATISTICS", {{"COLUMN_NAME", 83, {}}, {"SUBSTITUTE_VALUE", 83, {}}, {"COUNT", 73, {}}});
    const auto params = makeParams({{"HAS_ID", 1, {}, {}}, {"A", 201, {}, {}}, {"B", 0, {}, {}}});
    ASSERT_EQ(nonFatal([&] { kib.SUBSTITUTE_MISSING_VALUES(data, params, result, stat); }), "<none>");
    EXPECT_EQ(kibtest::doubleAt(result, 1, 1), fixtures::kMedian);
    EXPECT_EQ(kibtest::doubleAt(result, 1, 2), kInf);
    EXPECT_TRUE(isNull(result, 2, 2));
    EXPECT_TRUE(std::isnan(kibtest::doubleAt(result, 2, 4)));
    EXPECT_TRUE(std::isnan(kibtest::doubleAt(result, 3, 2)));
    ASSERT_EQ(stat->size64(), 1u);
    std::string name, value;
    ASSERT_TRUE(stat->getColumn(0)->get(0, name) && stat->getColumn(1)->get(0, value));
    EXPECT_EQ(name + " " + value, "A 4.5");
    // a model's fill value: the NULL takes it, the NaN stays
    const auto model =
        makeTable("MODEL", {{"KEY", 83, {"A.IMPUTATION_TYPE", "A.IMPUTED_VALUE"}}, {"VALUE", 83, {"MEAN", "3.5"}}});
    const auto fresh = makeTable("DATA", {{"ID", 73, {1, 2, 3}}, {"A", 100, {1.0, {}, kNaN}}});
    TableHandle applied = makeTable("RESULT", {{"ID", 73, {}}, {"A", 100, {}}});
    TableHandle appliedStat = makeTable("STATISTICS", {{"STAT_NAME", 83, {}}, {"STAT_VALUE", 83, {}}});
    ASSERT_EQ(nonFatal([&] {
                kib.MISSING_VALUE_HANDLING_WITH_MODEL_ANY(fresh, model, makeParams({{"HAS_ID", 1, {}, {}}}), applied,
                                                          appliedStat);
              }),
              "<none>");
    EXPECT_EQ(kibtest::doubleAt(applied, 1, 1), 3.5);
    EXPECT_TRUE(std::isnan(kibtest::doubleAt(applied, 1, 2)));
  }
  {
    SCOPED_TRACE("discretized naive Bayes: an infinity is the largest value");
    const auto model = [&](double big) {
      Col x{"X", 100, {}}, c{"C", 83, {}};
      for (int i = 0; i < 8; ++i) {
        x.cells.emplace_back(1 + 0.1 * i);
        c.cells.emplace_back("a");
        x.cells.emplace_back(i == 1 ? big : 5 + 0.1 * i);
        c.cells.emplace_back("b");
      }
      TableHandle m = makeTable("MODEL", {{"ROW_INDEX", 73, {}}, {"MODEL_CONTENT", 83, {}}});
      TableHandle st = makeTable("STATS", {{"STAT_NAME", 83, {}}, {"STAT_VALUE", 83, {}}});
      TableHandle sel = makeTable(
          "SEL", {{"PARAM_NAME", 83, {}}, {"INT_VALUE", 73, {}}, {"DOUBLE_VALUE", 100, {}}, {"STRING_VALUE", 83, {}}});
      EXPECT_EQ(nonFatal([&] {
                  kib.NBCTRAIN_ANY(makeTable("DATA", {x, c}), makeParams({{"DISCRETIZATION", 1, {}, {}}}), m, st, sel);
                }),
                "<none>");
      std::string text;
      if (m->size64() > 0) m->getColumn(1)->get(0, text);
      return text;
    };
    const std::string withInfinity = model(kInf);
    EXPECT_NE(withInfinity.find("(3.35,+infinite)"), std::string::npos) << withInfinity;
    EXPECT_EQ(withInfinity, model(1e300));
  }
  {
    SCOPED_TRACE("a correlation series ends at its first NULL");
    const std::vector<double>& x = fixtures::kAcfPrefix;
    Col id{"ID", 73, {}}, v{"X", 100, cells(x)};
    for (std::size_t r = 0; r < x.size() + 2; ++r) id.cells.push_back(static_cast<int>(r + 1));
    v.cells.emplace_back();  // NULL
    v.cells.emplace_back(kNaN);
    TableHandle r = makeTable("RESULT", {{"LAG", 73, {}}, {"CV", 100, {}}, {"CF", 100, {}}, {"PACF", 100, {}}});
    ASSERT_EQ(nonFatal([&] {
                kib.CORRELATIONFUNCTION_ANY(makeTable("DATA", {id, v}), makeParams({{"MAX_LAG", 2, {}, {}}}), r);
              }),
              "<none>");
    ASSERT_EQ(r->size64(), 3u);
    for (std::uint64_t k = 0; k < 3; ++k) {
      EXPECT_NEAR(kibtest::doubleAt(r, 1, k), fixtures::kAcv[k], 1e-12) << k;
      EXPECT_NEAR(kibtest::doubleAt(r, 2, k), fixtures::kAcf[k], 1e-12) << k;
      EXPECT_NEAR(kibtest::doubleAt(r, 3, k), fixtures::kPacf[k], 1e-12) << k;
    }
  }
}

TEST(NonFiniteInput, ParameterRowsFollowTheReadersRule) {
  using ZFN_KIB::KibParameters;
  // a double that is not finite is read; a checker judges it
  struct Case {
    std::vector<ParamRow> rows;
    double expected;  // NaN: the value read is NaN
  };
  const std::vector<Case> doubles = {
      {{{"GROUP_NUMBER", 2, {}, {}}, {"EXIT_THRESHOLD", {}, kNaN, {}}}, kNaN},
      {{{"EXIT_THRESHOLD", {}, kInf, {}}}, kInf},
      {{{"EXIT_THRESHOLD", {}, -kInf, {}}}, -kInf},
      {{{"EXIT_THRESHOLD", {}, 1e-3, {}}, {"X", {}, {}, {}}, {"EXIT_THRESHOLD", {}, 1e-6, {}}}, 1e-6},
      {{{"EXIT_THRESHOLD", 1, 1e-4, {}}}, 1e-4},
  };
  for (const Case& c : doubles) {
    SCOPED_TRACE(c.expected);
    auto p = makeParams(c.rows);
    KibParameters<double> dp(p.get());
    EXPECT_EQ(readerError([&] { dp.registerParameter("EXIT_THRESHOLD", 1e-6); }), "<none>");
    const double v = dp["EXIT_THRESHOLD"];
    EXPECT_TRUE(std::isnan(c.expected) ? std::isnan(v) : v == c.expected) << v;
    // the free getter reads the first row of the name
    double first = 0;
    EXPECT_EQ(readerError([&] { ZFN_KIB::getFloatArgValue(first, "EXIT_THRESHOLD", 1e-6, p.get()); }), "<none>");
  }
  auto ratio = makeParams({{"GROUP_NUMBER", 2, {}, {}}, {"THREAD_RATIO", {}, kNaN, {}}});
  KibParameters<double> rp(ratio.get());
  EXPECT_EQ(readerError([&] { rp.registerParameter("THREAD_RATIO", 0.0); }), "<none>");
}

TEST(NonFiniteInput, EntriesTakeRepeatedParametersAndRowsWithTwoValues) {
  // k-means over two well-separated groups: GROUP_NUMBER on two rows (3, then
  // 2) takes the smallest, and a row filling two value columns is read in the
  // column of its type
  auto clusters = [](const std::vector<ParamRow>& rows) {
    CKIB kib;
    TableHandle result = makeTable("RESULT", {{"ID", 73, {}}, {"CLUSTER_ID", 73, {}}, {"DISTANCE", 100, {}}});
    TableHandle centers = makeTable("CENTER_POINTS", {{"CLUSTER_ID", 73, {}}, {"A", 100, {}}, {"B", 100, {}}});
    const std::string e = nonFatal([&] { kib.KMEANS(groups(), makeParams(rows), result, centers); });
    EXPECT_EQ(e, "<none>");
    return centers->size64();
  };
  EXPECT_EQ(clusters({{"GROUP_NUMBER", 3, {}, {}}}), 3u);
  EXPECT_EQ(clusters({{"GROUP_NUMBER", 3, {}, {}}, {"GROUP_NUMBER", 2, {}, {}}}), 2u);
  EXPECT_EQ(clusters({{"GROUP_NUMBER", 2, {}, {}}, {"DISTANCE_LEVEL", 2, {}, "2"}}), 2u);
  EXPECT_EQ(clusters({{"GROUP_NUMBER", 2, 5.0, "x"}}), 2u);
  // an out-of-range value on any row is still refused
  const std::string e = kmeans(groups(), {{"GROUP_NUMBER", 2, {}, {}}, {"GROUP_NUMBER", 0, {}, {}}});
  EXPECT_NE(e.find("of parameter GROUP_NUMBER is invalid"), std::string::npos) << e;
}

#ifdef ZFNCALL_PATH
TEST(NonFiniteInput, ZfncallRefusesLiteralsBeyondADoubleAndPassesNotANumberToTheFunction) {
  zfntest::ZfncallRunner runner{ZFNCALL_PATH};
  const std::string params = runner.file("p.csv", "NAME,INTARGS,DOUBLEARGS,STRINGARGS\n");
  struct Case {
    std::string header, cell;
    int exit;  // 2: the input file is refused; 0: the function takes the value
    std::string text;
  };
  const std::vector<Case> cases = {
      {"A,B", "1e400", 2, "d.csv line 4, column A: \"1e400\" is beyond the range of a DOUBLE"},
      {"A:DOUBLE,B", "-1e400", 2, "d.csv line 4, column A: \"-1e400\" is beyond the range of a DOUBLE"},
      {"A,B", "1e-400", 2, "d.csv line 4, column A: \"1e-400\" is beyond the range of a DOUBLE"},
      {"A:DOUBLE,B", "nan", 0, "statistic,"},
      {"A:DOUBLE,B", "-inf", 0, "statistic,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    std::string rows = c.header + "\n";
    for (int r = 0; r < 8; ++r) rows += (r == 2 ? c.cell : std::to_string(r * r)) + "," + std::to_string(3 * r) + "\n";
    const std::string data = runner.file("d.csv", rows);
    const zfntest::ZfncallResult r =
        runner.run({"call", ZFNKIB_LIBRARY_PATH, "WILCOXTEST", "--in", "DATA=d.csv", "--in", "PARAMETERS=p.csv"});
    EXPECT_EQ(r.exit, c.exit) << r.err;
    EXPECT_NE((c.exit == 0 ? r.out : r.err).find(c.text), std::string::npos) << r.out << r.err;
  }
}

TEST(NonFiniteInput, NaiveBayesRefusesAnInfiniteValueAndBoostRefusesNaN) {
  zfntest::ZfncallRunner runner{ZFNCALL_PATH};
  runner.file("p.csv", "NAME,INTARGS,DOUBLEARGS,STRINGARGS\n");
  std::string train = "X:DOUBLE,C:VARCHAR\n";
  for (int i = 0; i < 8; ++i) train += std::to_string(1 + 0.1 * i) + ",a\n" + std::to_string(5 + 0.1 * i) + ",b\n";
  runner.file("t.csv", train);
  const zfntest::ZfncallResult trained = runner.run({"call", ZFNKIB_LIBRARY_PATH, "NBCTRAIN_ANY", "--in", "DATA=t.csv",
                                                     "--in", "PARAMETERS=p.csv", "--out", "MODEL=m.csv"});
  ASSERT_EQ(trained.exit, 0) << trained.err;
  struct Case {
    std::string cell;
    int exit;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"1", 0, ""},
      {"inf", 1, "Invalid value:inf, row 2 of column X of table DATA is not a finite number."},
      {"-inf", 1, "Invalid value:-inf, row 2 of column X of table DATA is not a finite number."},
      {"nan", 1, "Random variate x is nan, but must be finite!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    runner.file("d.csv", "ID:INTEGER,X:DOUBLE\n1,1\n2," + c.cell + "\n3,5\n");
    const zfntest::ZfncallResult r = runner.run({"call", ZFNKIB_LIBRARY_PATH, "NBCPREDICT_ANY", "--in", "DATA=d.csv",
                                                 "--in", "MODEL=m.csv", "--in", "PARAMETERS=p.csv"});
    EXPECT_EQ(r.exit, c.exit) << r.err;
    EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
  }
}
// One value that is not finite would turn every row's result or the whole
// model into NaN (k-means put every row in cluster 0 at distance NaN, a NaN
// training row was every query's nearest neighbour, an SVM, a logistic
// regression and the recommenders wrote models of NaN; every smoothed value
// after it, a decomposition, a correlation, a mean imputed into the NULLs, a
// covariance matrix, a variance test's flags, a silhouette and a naive Bayes
// model were NaN; the regressions failed in a constant-column check, a
// distribution function or a divergence): refused, naming the table, column
// and row. A NaN in a query row stays that row's own (KNN), a column the
// function does not read is not looked at, and parameters that are not finite
// get the errors of their ranges.
TEST(NonFiniteInput, OneValueThatWouldMakeEveryResultNaNIsRefused) {
  zfntest::ZfncallRunner runner{ZFNCALL_PATH};
  // 12 rows: ID, A, B (DOUBLE) and a last column, whole numbers (C) or a
  // binary target (Y); row 3 of column B (1-based) is the bad cell
  const auto rows = [](const std::string& bad, bool binary) {
    const int a[] = {8, 4, 11, 7, 3, 10, 6, 2, 9, 5, 1, 8}, b[] = {7, 12, 4, 9, 14, 6, 11, 3, 8, 13, 5, 10},
              c[] = {4, 7, 3, 6, 2, 5, 1, 4, 7, 3, 6, 2}, y[] = {1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1};
    std::string t = binary ? "ID:INTEGER,A:INTEGER,B:DOUBLE,Y:INTEGER\n" : "ID:INTEGER,A:INTEGER,B:DOUBLE,C:INTEGER\n";
    for (int r = 0; r < 12; ++r)
      t += std::to_string(r + 1) + "," + std::to_string(a[r]) + "," + (r == 2 ? bad : std::to_string(b[r])) + "," +
           std::to_string(binary ? y[r] : c[r]) + "\n";
    return t;
  };
  const auto ints = [&](const std::string& bad) { return rows(bad, false); };
  const auto binary = [&](const std::string& bad) { return rows(bad, true); };
  // `text` with its first `from` written as `to`
  const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  };
  // a series (T, X) of 12 steps, `bad` at step 3
  const auto series = [](const std::string& bad) {
    const int x[] = {12, 15, 11, 9, 14, 18, 13, 10, 16, 20, 15, 12};
    std::string t = "T:INTEGER,X:DOUBLE\n";
    for (int r = 0; r < 12; ++r) t += std::to_string(r + 1) + "," + (r == 2 ? bad : std::to_string(x[r])) + "\n";
    return t;
  };
  // two groups of 10 steps (G, T, V), `bad` at step 3 of S2 (row 13)
  const auto groups = [](const std::string& bad) {
    const int x[] = {12, 15, 11, 9, 14, 18, 13, 10, 16, 20};
    std::string t = "G:VARCHAR,T:INTEGER,V:DOUBLE\n";
    for (const char* g : {"S1", "S2"})
      for (int r = 0; r < 10; ++r)
        t += std::string(g) + "," + std::to_string(r + 1) + "," +
             (g[1] == '2' && r == 2 ? bad : std::to_string(x[r] + (g[1] == '2'))) + "\n";
    return t;
  };
  // ID, A (a NULL in row 1, `a3` in row 3), B (`b4` in row 4)
  const auto missing = [](const std::string& a3, const std::string& b4) {
    return "ID:INTEGER,A:DOUBLE,B:DOUBLE\n1,,1\n2,2,4\n3," + a3 + ",2\n4,5," + b4 + "\n5,7,6\n6,3,5\n";
  };
  const auto cox = [](const std::string& bad) {
    return "ID:INTEGER,TIME:DOUBLE,STATUS:INTEGER,X1:DOUBLE,X2:INTEGER\n1,5,1,3,0\n2,8,1,1,1\n3,12,0," + bad +
           ",0\n4,3,1,4,1\n5,9,1,2,1\n6,14,0,1,0\n7,6,1,3,0\n8,11,1,1,1\n9,4,0,4,0\n10,15,1,0,1\n11,7,1,2,0\n"
           "12,10,0,3,1\n";
  };
  const std::string classes =
      "ID:INTEGER,CLASS_TYPE:INTEGER\n1,1\n2,0\n3,1\n4,0\n5,0\n6,1\n7,1\n8,0\n9,0\n10,1\n11,0\n12,1\n";
  const std::string groupParameters =
      "GROUP_ID:VARCHAR,NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nS1,FORECAST_MODEL_NAME,,,"
      "SESM\nS1,OPTIMIZER_RANDOM_SEED,1,,\nS2,FORECAST_MODEL_NAME,,,SESM\nS2,OPTIMIZER_RANDOM_SEED,1,,\n";
  const std::string header = "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\n";
  struct Case {
    std::string entry;
    std::vector<std::pair<std::string, std::string>> tables;  // input name, content
    std::string parameters;                                   // rows after the header
    int exit;
    std::string text;  // on standard error (refusals) or in the output (successes)
    // another name of the parameter table: `parameters` is then its whole content
    std::string parameterTable = "PARAMETERS";
  };
  const auto notFinite = [](const std::string& value, int row, const std::string& column, const std::string& table) {
    return "Invalid value:" + value + ", row " + std::to_string(row) + " of column " + column + " of table " + table +
           " is not a finite number.";
  };
  const std::string nanB = "Invalid value:nan, row 3 of column B of table ";
  // a network of one hidden layer of 3, trained by the quasi-Newton batch
  const std::string kMlpRows =
      "HIDDEN_LAYER_SIZE,,,3\nHIDDEN_LAYER_ACTIVE_FUNC,3,,\nOUTPUT_LAYER_ACTIVE_FUNC,3,,\nTRAINING_STYLE,0,,\n"
      "MAX_ITERATION,20,,\n";
  const std::vector<Case> cases = {
      {"KMEANS_ANY", {{"DATA", ints("nan")}}, "GROUP_NUMBER,3,,\n", 1, nanB + "DATA is not a finite number."},
      {"KMEANS",
       {{"DATA", ints("inf")}},
       "GROUP_NUMBER,3,,\n",
       1,
       "Invalid value:inf, row 3 of column B of table DATA is not a finite number."},
      {"ACCELERATEDKMEANS",
       {{"DATA", ints("-inf")}},
       "GROUP_NUMBER,3,,\n",
       1,
       "Invalid value:-inf, row 3 of column B of table DATA is not a finite number."},
      {"KMEDIANS", {{"DATA", ints("nan")}}, "GROUP_NUMBER,3,,\n", 1, nanB + "DATA is not a finite number."},
      // the multinomial fit stopped at its all-zero start; the layout moved
      // as a whole
      {"LRMCTR_ANY", {{"DATA", binary("nan")}}, "MAX_ITERATION,100,,\n", 1, nanB + "DATA is not a finite number."},
      {"TSNE_ANY",
       {{"DATA", ints("inf")}},
       "PERPLEXITY,,2.0,\nMAX_ITER,50,,\n",
       1,
       "Invalid value:inf, row 3 of column B of table DATA is not a finite number."},
      {"KMEANS_ANY",
       {{"DATA", ints("5")}},
       "GROUP_NUMBER,3,,\nEXIT_THRESHOLD,,inf,\n",
       1,
       "Value [inf] of parameter EXIT_THRESHOLD is invalid."},
      {"KMEANS_ANY", {{"DATA", ints("5")}}, "GROUP_NUMBER,3,,\nEXIT_THRESHOLD,,1e300,\n", 0, "CLUSTER_ID"},
      {"ANOMALYDETECTION", {{"DATA", ints("nan")}}, "GROUP_NUMBER,2,,\n", 1, nanB + "DATA is not a finite number."},
      {"SLIGHTSILHOUETTE", {{"DATA", ints("nan")}}, "DISTANCE_LEVEL,1,,\n", 1, nanB + "DATA is not a finite number."},
      {"KNN",
       {{"TRAINING_DATA", ints("nan")}, {"CLASS_DATA", ints("5")}},
       "K_NEAREST_NEIGHBOURS,3,,\n",
       1,
       nanB + "TRAINING_DATA is not a finite number."},
      {"KNN_ANY",
       {{"TRAINING_DATA", ints("inf")}, {"CLASS_DATA", ints("5")}},
       "K_NEAREST_NEIGHBOURS,3,,\n",
       1,
       "Invalid value:inf, row 3 of column B of table TRAINING_DATA is not a finite number."},
      // a column ATTRIBUTE_NUM leaves out is not read (ID, C, A kept; B
      // removed), and the checks of the dependent's type come first
      {"KNN",
       {{"TRAINING_DATA", ints("nan")}, {"CLASS_DATA", ints("5")}},
       "K_NEAREST_NEIGHBOURS,3,,\nDEPENDENT_VARIABLE,,,C\nATTRIBUTE_NUM,1,,\n",
       0,
       "ID"},
      {"KNN_ANY",
       {{"TRAINING_DATA", ints("nan")}, {"CLASS_DATA", ints("5")}},
       "K_NEAREST_NEIGHBOURS,3,,\nDEPENDENT_VARIABLE,,,B\n",
       1,
       "dependent variable type does not match functionality"},
      // a NaN query row stays its own: the call runs
      {"KNN", {{"TRAINING_DATA", ints("5")}, {"CLASS_DATA", ints("nan")}}, "K_NEAREST_NEIGHBOURS,3,,\n", 0, "ID"},
      {"SVMTRAIN_ANY", {{"DATA", binary("nan")}}, "TYPE,1,,\n", 1, nanB + "DATA is not a finite number."},
      {"SVMTRAIN_ANY",
       {{"DATA", binary("5")}},
       "TYPE,1,,\nRBF_GAMMA,,inf,\n",
       1,
       "Value [inf] of parameter RBF_GAMMA is invalid."},
      {"SVMTRAIN_ANY",
       {{"DATA", binary("5")}},
       "TYPE,1,,\nKERNEL_TYPE,1,,\nCOEF_CONST,,nan,\n",
       1,
       "Value [nan] of parameter COEF_CONST is invalid."},
      // the RBF kernel reads no coefficient, classification no tube, data
      // without a categorical column no category weight: taken
      {"SVMTRAIN_ANY",
       {{"DATA", binary("5")}},
       "TYPE,1,,\nCOEF_CONST,,nan,\nCOEF_LIN,,-inf,\nREGRESSION_EPS,,inf,\nCATEGORY_WEIGHT,,inf,\n",
       0,
       "obj,\"\"\"1<=>0\"\":-125.786\""},  // the objective of the defaults' model
      {"LOGISTICREGRESSION_ANY",
       {{"DATA", binary("inf")}},
       "HAS_ID,1,,\n",
       1,
       "Invalid value:inf, row 3 of column B of table DATA is not a finite number."},
      {"ALS_ANY",
       {{"DATA", "ID:INTEGER,U:INTEGER,I:INTEGER,R:DOUBLE\n1,1,1,4\n2,1,2,3\n3,2,1,nan\n4,2,2,1\n"}},
       "HAS_ID,1,,\nSEED,1,,\n",
       1,
       "Invalid value:nan, row 3 of column R of table DATA is not a finite number."},
      // a row with a NULL user or item is dropped, its rating never read
      {"ALS_ANY",
       {{"DATA", "ID:INTEGER,U:INTEGER,I:INTEGER,R:DOUBLE\n1,1,1,4\n2,1,2,3\n3,,1,nan\n4,2,2,1\n5,2,,inf\n"}},
       "HAS_ID,1,,\nSEED,1,,\n",
       0,
       "FACTOR"},
      {"FFM_ANY", {{"DATA", ints("nan")}}, "HAS_ID,1,,\nSEED,1,,\n", 1, nanB + "DATA is not a finite number."},
      // a row the missing-value handling drops (its response NULL) is not read
      {"FFM_ANY",
       {{"DATA", replaced(ints("nan"), "3,11,nan,3\n", "3,11,nan,\n")}},
       "HAS_ID,1,,\nSEED,1,,\n",
       0,
       "COEFF_INDEX"},
      // a classification target is read by its sign: inf is a positive one, NaN has none
      {"FFM_ANY",
       {{"DATA", replaced(binary("5"), "Y:INTEGER", "Y:DOUBLE") + "13,2,6,inf\n14,3,7,-inf\n"}},
       "HAS_ID,1,,\nSEED,1,,\nTASK,,,classification\n",
       0,
       "COEFF_INDEX"},
      {"FFM_ANY",
       {{"DATA", replaced(binary("5"), "Y:INTEGER", "Y:DOUBLE") + "13,2,6,nan\n"}},
       "HAS_ID,1,,\nSEED,1,,\nTASK,,,classification\n",
       1,
       notFinite("nan", 13, "Y", "DATA")},
      // smoothing and forecasts: every smoothed value from there on (and the
      // measures, the seasons, the line) would be NaN; Croston took a NaN
      // demand for none
      {"SINGLESMOOTH", {{"DATA", series("nan")}}, "", 1, notFinite("nan", 3, "X", "DATA")},
      {"SINGLESMOOTH", {{"DATA", series("inf")}}, "ADAPTIVE_METHOD,1,,\n", 1, notFinite("inf", 3, "X", "DATA")},
      {"DOUBLESMOOTH", {{"DATA", series("-inf")}}, "FORECAST_NUM,2,,\n", 1, notFinite("-inf", 3, "X", "DATA")},
      {"TRIPLESMOOTH", {{"DATA", series("nan")}}, "CYCLE,3,,\n", 1, notFinite("nan", 3, "X", "DATA")},
      {"BROWNEXPSMOOTH", {{"DATA", series("inf")}}, "ADAPTIVE_METHOD,1,,\n", 1, notFinite("inf", 3, "X", "DATA")},
      {"FORECASTSMOOTHING",
       {{"DATA", series("nan")}},
       "FORECAST_MODEL_NAME,,,SESM\nOPTIMIZER_RANDOM_SEED,1,,\n",
       1,
       notFinite("nan", 3, "X", "DATA")},
      {"MULTIPLEFORECASTSMOOTHING",
       {{"input", groups("inf")}},
       groupParameters,
       1,
       notFinite("inf", 13, "V", "input"),
       "parameter"},
      {"CROSTON", {{"DATA", series("nan")}}, "FORECAST_NUM,2,,\n", 1, notFinite("nan", 3, "X", "DATA")},
      {"LRWITHSEASONALADJUST", {{"DATA", series("inf")}}, "FORECAST_LENGTH,2,,\n", 1, notFinite("inf", 3, "X", "DATA")},
      // the decomposition, the correlations and the Mann-Kendall counts
      {"SEASONALITYTEST", {{"DATA", series("nan")}}, "", 1, notFinite("nan", 3, "X", "DATA")},
      {"CORRELATIONFUNCTION", {{"DATA", series("inf")}}, "", 1, notFinite("inf", 3, "X", "DATA")},
      {"TRENDTEST", {{"DATA", series("nan")}}, "", 1, notFinite("nan", 3, "X", "DATA")},
      // a mean or median imputed into the NULL of row 1, the ALS model over
      // every numeric column
      {"SUBSTITUTE_MISSING_VALUES",
       {{"DATA", missing("nan", "6")}},
       "HAS_ID,1,,\n",
       1,
       notFinite("nan", 3, "A", "DATA")},
      {"MISSING_VALUE_HANDLING_ANY",
       {{"DATA", missing("inf", "6")}},
       "HAS_ID,1,,\n",
       1,
       notFinite("inf", 3, "A", "DATA")},
      {"MISSING_VALUE_HANDLING_ANY",
       {{"DATA", missing("nan", "6")}},
       "HAS_ID,1,,\nA_IMPUTATION_TYPE,201,,\n",
       1,
       notFinite("nan", 3, "A", "DATA")},
      {"MISSING_VALUE_HANDLING_ANY",
       {{"DATA", missing("2", "nan")}},
       "HAS_ID,1,,\nIMPUTATION_TYPE,4,,\n",
       1,
       notFinite("nan", 4, "B", "DATA")},
      // whole statistics and models
      // taken: the centred products put NaN in B's own row and column only
      {"MULTIVARSTAT", {{"DATA", ints("nan")}}, "", 0, "\nB,nan,nan,nan,nan\n"},
      {"VARIANCETEST", {{"DATA", series("inf")}}, "", 1, notFinite("inf", 3, "X", "DATA")},
      {"VALIDATEKMEANS",
       {{"DATA", ints("nan")}, {"CLASS_DATA", classes}},
       "VARIABLE_NUM,2,,\n",
       1,
       nanB + "DATA is not a finite number."},
      // a column beyond VARIABLE_NUM is not read
      {"VALIDATEKMEANS", {{"DATA", ints("nan")}, {"CLASS_DATA", classes}}, "VARIABLE_NUM,1,,\n", 0, "Silhouette"},
      {"NBCTRAIN", {{"DATA", binary("nan")}}, "HAS_ID,1,,\n", 1, nanB + "DATA is not a finite number."},
      {"NBCTRAIN_ANY", {{"DATA", binary("inf")}}, "HAS_ID,1,,\n", 1, notFinite("inf", 3, "B", "DATA")},
      // discretized, an infinity falls in the last interval
      {"NBCTRAIN_ANY", {{"DATA", binary("inf")}}, "HAS_ID,1,,\nDISCRETIZATION,1,,\n", 0, "+infinite)"},
      // refused before the fit instead of a constant column, a failed
      // distribution function or a divergence
      {"LRREGRESSION", {{"DATA", ints("nan")}}, "", 1, nanB + "DATA is not a finite number."},
      {"GLM_ANY", {{"DATA", ints("inf")}}, "", 1, notFinite("inf", 3, "B", "DATA")},
      // named by its row of the caller's table after a row with a NULL went
      {"GLM_ANY",
       {{"DATA",
         "ID:INTEGER,Y:DOUBLE,A:DOUBLE,B:DOUBLE\n1,1,,2\n2,2,1,3\n3,3,2,nan\n4,5,3,1\n5,4,5,2\n6,6,4,7\n"
         "7,8,6,5\n8,7,8,6\n"}},
       "",
       1,
       notFinite("nan", 3, "B", "DATA")},
      {"COXPH_ANY", {{"DATA", cox("nan")}}, "", 1, notFinite("nan", 3, "X1", "DATA")},
      {"GMM_ANY",
       {{"DATA", ints("-inf")}, {"INITIALIZE_PARAMETERS", "ID:INTEGER,VALUE:INTEGER\n0,2\n"}},
       "INIT_MODE,0,,\nSEED,1,,\n",
       1,
       notFinite("-inf", 3, "B", "DATA")},
      // an infinite feature made its column's scatter NaN, refused as "feature is
      // constant in each class" (a NaN is a missing value: it passes, below)
      {"LDAFIT_ANY", {{"DATA", ints("inf")}}, "HAS_ID,1,,\n", 1, notFinite("inf", 3, "B", "DATA")},
      {"LDAFIT", {{"DATA", ints("-inf")}}, "HAS_ID,1,,\nDO_PROJECTION,1,,\n", 1, notFinite("-inf", 3, "B", "DATA")},
      // a network trained on one such label or input was all NaN, its
      // training error too, and reported "Converged"
      {"CREATEMLP_ANY",
       {{"DATA", ints("nan")}},
       "HAS_ID,1,,\nFUNCTIONALITY,1,,\nDEPENDENT_VARIABLE,,,B\n" + kMlpRows,
       1,
       nanB + "DATA is not a finite number."},
      {"CREATEMLP_ANY",
       {{"DATA", ints("inf")}},
       "HAS_ID,1,,\nFUNCTIONALITY,1,,\nDEPENDENT_VARIABLE,,,B\n" + kMlpRows,
       1,
       notFinite("inf", 3, "B", "DATA")},
      {"CREATEMLP_ANY",
       {{"DATA", binary("nan")}},
       "HAS_ID,1,,\nNORMALIZATION,0,,\n" + kMlpRows,
       1,
       nanB + "DATA is not a finite number."},
  };
  // one batch: every call in a process of its own, forked after the library
  // is loaded once
  std::string lines;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    const std::string stem = "c" + std::to_string(k) + "_";
    lines += stem + "out " + stem + "err '" + ZFNKIB_LIBRARY_PATH + "' " + c.entry;
    for (const auto& [name, content] : c.tables) {
      runner.file(stem + name + ".csv", content);
      lines += " --in " + name + "=" + stem + name + ".csv";
    }
    runner.file(stem + "p.csv", c.parameterTable == "PARAMETERS" ? header + c.parameters : c.parameters);
    lines += " --in " + c.parameterTable + "=" + stem + "p.csv --print-all\n";
  }
  runner.file("calls.txt", lines);
  const zfntest::ZfncallResult batch = runner.run({"batch", "calls.txt"});
  ASSERT_EQ(batch.exit, 0) << batch.err;
  std::vector<int> exits(cases.size(), -1);
  std::istringstream answers(batch.out);
  for (std::size_t line = 0, code = 0; answers >> line >> code;)
    if (line >= 1 && line <= cases.size()) exits[line - 1] = static_cast<int>(code);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.entry + " " + c.parameters);
    const std::string stem = runner.dir() + "/c" + std::to_string(k) + "_";
    const std::string out = zfntest::slurp(stem + "out"), err = zfntest::slurp(stem + "err");
    EXPECT_EQ(exits[k], c.exit) << err;
    EXPECT_NE((c.exit == 0 ? out : err).find(c.text), std::string::npos) << out << err;
  }
}

TEST(NonFiniteInput, ZfncallWarnsAboutRepeatedRowsAndRunsTheCall) {
  zfntest::ZfncallRunner runner{ZFNCALL_PATH};
  runner.file("d.csv",
              "ID:INTEGER,A:DOUBLE,B:DOUBLE\n1,0,1\n2,0.1,1\n3,0.2,1\n4,0.3,1\n5,10,20\n6,10.1,20\n7,10.2,20\n"
              "8,10.3,20\n");
  runner.file("p.csv", "NAME,INTARGS,DOUBLEARGS,STRINGARGS\nGROUP_NUMBER,3,,\nDISTANCE_LEVEL,2,,2\nGROUP_NUMBER,2,,\n");
  const zfntest::ZfncallResult r = runner.run({"call", ZFNKIB_LIBRARY_PATH, "KMEANS", "--in", "DATA=d.csv", "--in",
                                               "PARAMETERS=p.csv", "--out", "CENTER_POINTS=-"});
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_NE(r.err.find("zfncall: warning: KMEANS: the parameter GROUP_NUMBER is given on rows 1 and 3 of the "
                       "parameter table"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("zfncall: warning: KMEANS: row 2 of the parameter table gives DISTANCE_LEVEL in more than one "
                       "value column (INTARGS, STRINGARGS)"),
            std::string::npos)
      << r.err;
  // two centres, in either order: the smaller GROUP_NUMBER
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3) << r.out;
  EXPECT_NE(r.out.find(",0.15000000000000002,1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(",10.15,20\n"), std::string::npos) << r.out;
}
TEST(NonFiniteInput, ZfncallCallsThatTakeThemAsTheFunctionsSay) {
  zfntest::ZfncallRunner runner{ZFNCALL_PATH};
  runner.file("p.csv", "NAME,INTARGS,DOUBLEARGS,STRINGARGS\n");
  runner.file("anova.csv", "G:VARCHAR,V:DOUBLE\na,1\na,2\na,nan\nb,4\nb,5\nb,6\n");
  runner.file("x.csv", "X:DOUBLE\n1\n2\ninf\n4\n");
  runner.file("y.csv", "Y:DOUBLE\n1\n3\n5\n7\n");
  std::string fit = "ID:INTEGER,X1:DOUBLE,X2:DOUBLE\n";
  for (int i = 0; i < 12; ++i)
    fit += std::to_string(i + 1) + "," + std::to_string(0.1 * i) + "," + std::to_string(1 - 0.05 * i) + "\n";
  runner.file("fit.csv", fit);
  runner.file("score.csv", "ID:INTEGER,X1:DOUBLE,X2:DOUBLE\n1,0.5,0.6\n2,nan,0.6\n");
  struct Case {
    std::vector<std::string> args;
    int exit;
    std::string text;  // in standard error (exit 1) or output (exit 0)
  };
  const std::vector<Case> cases = {
      {{"ANOVAONEWAY_ANY", "--in", "DATA=anova.csv", "--in", "PARAMETERS=p.csv"},
       1,
       "There is overflow in function statSum"},
      {{"VAREQUALTEST_ANY", "--in", "INPUT_1=x.csv", "--in", "INPUT_2=y.csv", "--in", "PARAMETERS=p.csv"},
       1,
       "There is overflow in function statParallelMean"},
      {{"KDE_ANY", "--in", "FITTING_DATA=fit.csv", "--in", "SCORING_DATA=score.csv", "--in", "PARAMETERS=p.csv",
        "--out", "RESULT=-"},
       0,
       "\n2,nan\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::vector<std::string> args{"call", ZFNKIB_LIBRARY_PATH};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const zfntest::ZfncallResult r = runner.run(args);
    EXPECT_EQ(r.exit, c.exit) << r.err;
    EXPECT_NE((c.exit == 0 ? r.out : r.err).find(c.text), std::string::npos) << r.out << r.err;
  }
  // the discriminant analysis skips a NaN cell as it skips a NULL one
  std::string withNaN = "X1:DOUBLE,X2:DOUBLE,C:VARCHAR\n", withNull = withNaN;
  for (int i = 0; i < 20; ++i) {
    const std::string x1 = std::to_string((i < 10 ? 0.0 : 3.0) + 0.13 * (i % 7));
    const std::string rest = "," + std::to_string((i < 10 ? 1.0 : -1.0) + 0.07 * (i % 5)) + (i < 10 ? ",a\n" : ",b\n");
    withNaN += (i == 4 ? std::string("nan") : x1) + rest;
    withNull += (i == 4 ? std::string() : x1) + rest;
  }
  runner.file("nan.csv", withNaN);
  runner.file("null.csv", withNull);
  const zfntest::ZfncallResult a =
      runner.run({"call", ZFNKIB_LIBRARY_PATH, "LDAFIT_ANY", "--in", "DATA=nan.csv", "--in", "PARAMETERS=p.csv"});
  const zfntest::ZfncallResult b =
      runner.run({"call", ZFNKIB_LIBRARY_PATH, "LDAFIT_ANY", "--in", "DATA=null.csv", "--in", "PARAMETERS=p.csv"});
  EXPECT_EQ(a.exit, 0) << a.err;
  EXPECT_EQ(b.exit, 0) << b.err;
  EXPECT_FALSE(a.out.empty());
  EXPECT_EQ(a.out, b.out);
}
#endif

}  // namespace non_finite_input_test
