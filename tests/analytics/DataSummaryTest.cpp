// DATASUMMARY(_ANY) through the area object: continuous columns against numpy /
// scipy.stats, hand-worked edge cases, categorical counts, the declarations
// of categorical columns, the ID column and the parameter checks.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/TraceCapture.h"
#include "frame/KIBObj.h"
#include "Statistics/Descriptive/DataSummary.h"
#include "services/kibDefines.h"
#include "ServiceTestTables.h"
#include "frame/ZFNKIBException.h"

namespace data_summary_test {

using namespace kibtest;

namespace {

struct SummaryCase {
  std::vector<double> values;  // NaN: NULL
  double significance, trimmed;
  std::vector<double> expected;  // the 14 continuous statistics
};

// expected: numpy 1.24 / scipy 1.10.1 (DataSummaryFixtures.py)
const std::vector<SummaryCase> kCases = {
#include "DataSummaryScipyFixtures.inc"
};

// The order is part of what is tested: expectContinuous compares row r with kNames[r], and the
// tests pick statistics by index, such as 1 for min, 5 for max, 6 for mean and 9 for the trimmed
// mean.
const char* const kNames[14] = {"valid observations",
                                "min",
                                "lower quartile",
                                "median",
                                "upper quartile",
                                "max",
                                "mean",
                                "CI for mean, lower bound",
                                "CI for mean, upper bound",
                                "trimmed mean",
                                "variance",
                                "standard deviation",
                                "skewness",
                                "kurtosis"};

// Type 100 marks a double column; the tests also use 73 for integers and 83 for texts. Since NaN
// becomes an empty cell here, a column that must hold a real NaN has to be built without this
// helper.
Col doubles(const std::string& name, const std::vector<double>& v) {
  Col c{name, 100, {}};
  for (double x : v) c.cells.push_back(std::isnan(x) ? Cell() : Cell(x));
  return c;
}

// Every instance makes its own two empty tables, so assigning a new run() result to an existing
// variable leaves no rows of the earlier call behind.
struct Outputs {
  TableHandle continuous = makeTable("ContinuousVariableOutput",
                                     {{"VARIABLE_NAME", 83, {}}, {"STAT_NAME", 83, {}}, {"STAT_VALUE", 100, {}}});
  TableHandle categorical =
      makeTable("CategoricalVariableOutput",
                {{"VARIABLE_NAME", 83, {}}, {"CATEGORY", 83, {}}, {"STAT_NAME", 83, {}}, {"STAT_VALUE", 100, {}}});
  std::string error;

  // Rows of one variable in table order: (statistic, value) or
  // (category / statistic, value).
  std::vector<std::pair<std::string, double>> rowsOf(const std::string& variable, bool categoricalTable) const {
    const auto& t = categoricalTable ? categorical : continuous;
    std::vector<std::pair<std::string, double>> out;
    for (std::uint64_t r = 0; r < t->getColumn(0)->size64(); ++r) {
      if (textAt(t.get(), 0, r) != variable) continue;
      // Starting from NaN makes a value that get() did not write fail the later comparisons, as
      // NaN is never near anything.
      double v = std::numeric_limits<double>::quiet_NaN();
      t->getColumn(categoricalTable ? 3 : 2)->get(r, v);
      // Categorical keys join category and statistic, for instance "b/count", so both tables can
      // be compared as one list of pairs.
      out.emplace_back(categoricalTable ? textAt(t.get(), 1, r) + "/" + textAt(t.get(), 2, r) : textAt(t.get(), 1, r),
                       v);
    }
    return out;
  }
};

// A refused call comes back as text in error, with the output tables still readable, so tests can
// check that nothing was stored. Other exception types are not caught and fail the test. An empty
// error means success, which is why the tests check it before they look at rows.
Outputs run(const TableHandle& data, const std::vector<ParamRow>& p, bool anyForm = false) {
  Outputs o;
  CKIB kib;
  TableHandle params = makeParams(p);
  try {
    if (anyForm)
      kib.DATASUMMARY_ANY(data, params, o.continuous, o.categorical);
    else
      kib.DATASUMMARY(data, params, o.continuous, o.categorical);
  } catch (const ZFN_KIB::ZFNKIBNonFatalException& e) {
    o.error = e.what();
  }
  return o;
}

using Rows = std::vector<std::pair<std::string, double>>;

// The tolerance is purely relative, so an expected 0 has to be met exactly. A size mismatch
// returns from this helper only; the calling test goes on.
void expectRows(const Rows& got, const Rows& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t r = 0; r < got.size(); ++r) {
    EXPECT_EQ(got[r].first, want[r].first) << what;
    EXPECT_NEAR(got[r].second, want[r].second, 1e-12 * std::fabs(want[r].second)) << what << " " << got[r].first;
  }
}

// The fixed 1e-13 is needed for statistics whose expected value is 0, such as the skewness of
// symmetric data, where a relative tolerance would allow no rounding at all. With rel 0 it is the
// whole tolerance.
void expectContinuous(const Outputs& o, const std::string& name, const std::vector<double>& want, double rel) {
  const auto rows = o.rowsOf(name, false);
  ASSERT_EQ(rows.size(), 14u) << name;
  for (std::size_t r = 0; r < 14; ++r) {
    EXPECT_EQ(rows[r].first, kNames[r]) << name;
    EXPECT_NEAR(rows[r].second, want[r], rel * std::fabs(want[r]) + 1e-13) << name << " " << kNames[r];
  }
}

}  // namespace

TEST(DataSummary, ContinuousColumnsMatchNumpyAndScipy) {
  // The cases come from an include; without this check an empty or shortened list would pass the
  // loop unnoticed.
  ASSERT_EQ(kCases.size(), 6u);
  for (std::size_t i = 0; i < kCases.size(); ++i) {
    const SummaryCase& c = kCases[i];
    // Odd cases go through DATASUMMARY_ANY and even ones through DATASUMMARY, so both entry points
    // are held to the same figures.
    const Outputs o =
        run(makeTable("DATA", {doubles("X", c.values)}),
            {{"SIGNIFICANCE_LEVEL", {}, c.significance, {}}, {"TRIMMED_PERCENTAGE", {}, c.trimmed, {}}}, i % 2 == 1);
    ASSERT_EQ(o.error, "") << i;
    EXPECT_EQ(o.categorical->getColumn(0)->size64(), 0u);
    expectContinuous(o, "X", c.expected, 1e-9);
  }
}

TEST(DataSummary, HandWorkedContinuousCases) {
  std::vector<double> oneToTen;
  for (int i = 1; i <= 10; ++i) oneToTen.push_back(i);
  // The squared deviations of 1 to 10 from 5.5 add up to 82.5; divided by n - 1 = 9 this is 55/6.
  const double sd = std::sqrt(55.0 / 6);
  const double t975 = 2.2621571627409915;  // expected: scipy 1.10.1 t.ppf(0.975, 9)
  // With no parameters the defaults apply, and the 0.975 quantile with 9 degrees of freedom shows
  // a default significance level of 0.05. The quartiles 3 and 8 are the medians of the halves 1 to
  // 5 and 6 to 10.
  Outputs o = run(makeTable("DATA", {doubles("A", oneToTen)}), {});
  ASSERT_EQ(o.error, "");
  expectContinuous(o, "A",
                   {10, 1, 3, 5.5, 8, 10, 5.5, 5.5 - sd * t975 / std::sqrt(10.0), 5.5 + sd * t975 / std::sqrt(10.0),
                    5.5, 55.0 / 6, sd, 0, -1.2242424242424242},
                   1e-10);  // the Boost and scipy t quantiles differ by about 2e-11 relative

  // A share of 0.2 drops two values at each end, leaving 3 to 8 with mean 5.5. Min, max and the
  // plain mean must still come from all ten values.
  o = run(makeTable("DATA", {doubles("A", oneToTen)}), {{"TRIMMED_PERCENTAGE", {}, 0.2, {}}});
  ASSERT_EQ(o.error, "");
  auto rows = o.rowsOf("A", false);
  EXPECT_DOUBLE_EQ(rows[9].second, 5.5);
  EXPECT_DOUBLE_EQ(rows[6].second, 5.5);
  EXPECT_EQ(rows[1].second, 1.0);
  EXPECT_EQ(rows[5].second, 10.0);

  // Even count, unsorted: median and quartiles from the middle pairs.
  o = run(makeTable("DATA", {doubles("B", {4, 1, 3, 2})}), {});
  rows = o.rowsOf("B", false);
  ASSERT_EQ(rows.size(), 14u);
  EXPECT_EQ(rows[2].second, 1.5);
  EXPECT_EQ(rows[3].second, 2.5);
  EXPECT_EQ(rows[4].second, 3.5);

  // One repeated value, a single value and only NULLs.
  const double nan = std::nan("");
  // Nulls are left out of the count. With equal values or a single one the spread is zero, or has
  // no n - 1 to divide by; variance, skewness and kurtosis are then reported as 0 and the
  // confidence bounds fall on the mean.
  o = run(makeTable("DATA", {doubles("C", {7, 7, nan, 7}), doubles("D", {nan, 3, nan, nan}),
                             doubles("E", {nan, nan, nan, nan})}),
          {});
  ASSERT_EQ(o.error, "");
  expectContinuous(o, "C", {3, 7, 7, 7, 7, 7, 7, 7, 7, 7, 0, 0, 0, 0}, 0);
  expectContinuous(o, "D", {1, 3, 3, 3, 3, 3, 3, 3, 3, 3, 0, 0, 0, 0}, 0);
  // A column without valid values yields just its count row, not fourteen rows with undefined
  // figures.
  rows = o.rowsOf("E", false);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].first, "valid observations");
  EXPECT_EQ(rows[0].second, 0.0);
}

// The traced steps of a call at level 3: every row appended to a result
// table traces its table's kind, a categorical column its end.
TEST(DataSummary, TracesEveryStepAndEveryStoredRow) {
  Col x{"X", 100, {1.0, 2.0, 4.0, 8.0, 16.0}};
  Col s{"S", 83, {"a", "b", "a", Cell(), "c"}};
  const TableHandle data = makeTable("DATA", {x, s});
  Outputs o;
  const std::string text = zfntest::traceOf("ZFN_KIB_DATASUMMARY", 3, [&] { o = run(data, {}); });
  ASSERT_EQ(o.error, "");
  // Each job stores its column's rows as it makes them; the calling thread
  // traces the end of the jobs after the last row is stored.
  EXPECT_TRUE(zfntest::inOrder(
      text, {"Verify table passed!", "get arguments completes!", "get names and indices of all variables!",
             "process all columns parallelly!", "execute the procedure successfully!"}));
  // Comparing the last stored row with the first end message proves that no row comes after it. A
  // missing row message also fails, because rfind() then returns npos, the largest position.
  EXPECT_LT(text.rfind("save one continuous column results into table!"), text.find("process all columns parallelly!"));
  EXPECT_LT(text.rfind("save one categorical column results into table!"),
            text.find("process all columns parallelly!"));
  EXPECT_LT(text.rfind("process one column in input table and store result!"),
            text.find("process all columns parallelly!"));
  EXPECT_GT(text.find("save one continuous column results into table!"),
            text.find("get names and indices of all variables!"));
  // A job's own lines: its rows stored, then its end.
  for (const bool continuous : {true, false}) {
    SCOPED_TRACE(continuous ? "continuous" : "categorical");
    // One column means one job, so its lines cannot mix with those of another job and their exact
    // order can be checked. In the two-column trace above only the order relative to the calling
    // thread's lines is certain.
    Outputs one;
    const std::string job =
        zfntest::traceOf("ZFN_KIB_DATASUMMARY", 3, [&] { one = run(makeTable("DATA", {continuous ? x : s}), {}); });
    ASSERT_EQ(one.error, "");
    const std::string save = continuous ? "save one continuous column results into table!"
                                        : "save one categorical column results into table!";
    const std::string done = continuous ? "calculation of a continuous column data has been finished!"
                                        : "process and store a categorical column!";
    EXPECT_TRUE(zfntest::inOrder(
        job, {continuous ? "get valid data and copy it into vector!" : "count the occurance of each category!",
              save.c_str(), done.c_str(), "process one column in input table and store result!",
              "process all columns parallelly!", "execute the procedure successfully!"}));
    EXPECT_LT(job.rfind(save), job.find(done)) << job;
  }
  // The search resumes one character after each hit, so it counts occurrences in the whole trace.
  auto count = [&](const std::string& line) {
    std::size_t n = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
  };
  // Exact counts catch a message traced once per column instead of once per row, or the reverse.
  // The last entry must not appear at all.
  const struct {
    const char* line;
    std::size_t times;
  } lines[] = {
      {"save one continuous column results into table!", 14},
      // NULL, a, b, c: a count and a percentage each
      {"save one categorical column results into table!", 8},
      {"process and store a categorical column!", 1},
      {"calculation of a continuous column data has been finished!", 1},
      {"process one column in input table and store result!", 2},
      {"save the results of column", 0},
  };
  for (const auto& l : lines) EXPECT_EQ(count(l.line), l.times) << l.line;
  EXPECT_EQ(o.rowsOf("X", false).size(), 14u);
  EXPECT_EQ(o.rowsOf("S", true).size(), 8u);
}

TEST(DataSummary, CategoricalCountsAndDeclarations) {
  // Six rows make one occurrence 100/6 percent. "B" and "b" are separate categories, and "B" sorts
  // before "a" because the order follows the byte values.
  Col text{"S", 83, {"b", "a", "b", Cell(), "B", "ab"}};
  Col noNulls{"T", 83, {"x", "x", "x", "x", "x", "x"}};
  Col nulls{"U", 83, {Cell(), Cell(), Cell(), Cell(), Cell(), Cell()}};
  Col ints{"K", 73, {10, 9, 10, Cell(), 10, 9}};
  Col plainInts{"L", 73, {1, 2, 3, 4, 5, 6}};
  Col dbl{"Q", 100, {1.5, 2.5, 1.5, 1.5, 2.5, 1.5}};
  const TableHandle data = makeTable("DATA", {text, noNulls, nulls, ints, plainInts, dbl});
  Outputs o =
      run(data,
          {{"CATEGORICAL_VARIABLE", {}, {}, "K"}, {"CATEGORICAL_VARIABLE", {}, {}, "Q"}, {"CATEGORY_COL", 5, {}, {}}});
  ASSERT_EQ(o.error, "");
  const double sixth = 100.0 / 6;
  expectRows(o.rowsOf("S", true),
             Rows{{"__KIB_NULL__/count", 1},
                  {"__KIB_NULL__/percentage(%)", sixth},
                  {"B/count", 1},
                  {"B/percentage(%)", sixth},
                  {"a/count", 1},
                  {"a/percentage(%)", sixth},
                  {"ab/count", 1},
                  {"ab/percentage(%)", sixth},
                  {"b/count", 2},
                  {"b/percentage(%)", 2 * sixth}},
             "S");
  expectRows(
      o.rowsOf("T", true),
      Rows{{"__KIB_NULL__/count", 0}, {"__KIB_NULL__/percentage(%)", 0}, {"x/count", 6}, {"x/percentage(%)", 100}},
      "T");
  // The null pair comes first for every categorical column, even with count 0 as in T. When there
  // are only nulls it is the whole result.
  expectRows(o.rowsOf("U", true), Rows{{"__KIB_NULL__/count", 6}, {"__KIB_NULL__/percentage(%)", 100}}, "U");
  // Integer keys as texts, ordered bytewise.
  expectRows(o.rowsOf("K", true),
             Rows{{"__KIB_NULL__/count", 1},
                  {"__KIB_NULL__/percentage(%)", sixth},
                  {"10/count", 3},
                  {"10/percentage(%)", 3 * sixth},
                  {"9/count", 2},
                  {"9/percentage(%)", 2 * sixth}},
             "K");
  // CATEGORY_COL is not read when names are given; a double column stays continuous.
  EXPECT_EQ(o.rowsOf("L", false).size(), 14u);
  EXPECT_EQ(o.rowsOf("Q", false).size(), 14u);
  // L and Q give 14 rows each, so none of the other four columns leaked into the continuous table.
  EXPECT_EQ(o.continuous->getColumn(0)->size64(), 28u);

  // Positions instead of names; an invalid CATEGORY_COL is then not reported when names are given.
  o = run(data, {{"CATEGORY_COL", 5, {}, {}}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.rowsOf("L", true).size(), 14u);
  EXPECT_EQ(o.rowsOf("K", false).size(), 14u);
  o = run(data, {{"CATEGORY_COL", -5, {}, {}}, {"CATEGORICAL_VARIABLE", {}, {}, "K"}});
  EXPECT_EQ(o.error, "");
  // Without names the position is read, and the error has to mention the parameter.
  o = run(data, {{"CATEGORY_COL", -5, {}, {}}});
  EXPECT_NE(o.error.find("CATEGORY_COL"), std::string::npos) << o.error;
}

TEST(DataSummary, IdColumnIsSkippedAndPositionsCountIt) {
  const TableHandle data =
      makeTable("DATA", {{"ID", 73, {1, 2, 3, 4}}, {"K", 73, {5, 5, 6, 7}}, {"M", 73, {1, 2, 3, 4}}});
  // Position 2 means K only if the ID column counts as 1. K then has 5, 6, 7 and null, two rows
  // each, hence 8. Counting from the first column after the ID would make M categorical instead.
  Outputs o = run(data, {{"HAS_ID", 1, {}, {}}, {"CATEGORY_COL", 2, {}, {}}}, true);
  ASSERT_EQ(o.error, "");
  EXPECT_TRUE(o.rowsOf("ID", false).empty());
  EXPECT_TRUE(o.rowsOf("ID", true).empty());
  EXPECT_EQ(o.rowsOf("K", true).size(), 8u);
  EXPECT_EQ(o.rowsOf("M", false).size(), 14u);
  EXPECT_EQ(data->getColumnCount(), 3u);  // the caller's table is unchanged

  // Only the ID column: nothing to summarise, no error.
  o = run(makeTable("DATA", {{"ID", 73, {1, 2}}}), {{"HAS_ID", 1, {}, {}}});
  EXPECT_EQ(o.error, "");
  EXPECT_EQ(o.continuous->getColumn(0)->size64(), 0u);
}

TEST(DataSummary, EmptyTableManyColumnsAndRefusals) {
  // A table without rows produces no output for either kind of column, not even the count row that
  // a column holding only nulls gets.
  Outputs o = run(makeTable("DATA", {{"A", 100, {}}, {"S", 83, {}}}), {});
  EXPECT_EQ(o.error, "");
  EXPECT_EQ(o.continuous->getColumn(0)->size64(), 0u);
  EXPECT_EQ(o.categorical->getColumn(0)->size64(), 0u);

  // More columns than one batch of jobs holds: every column complete, its rows in order.
  std::vector<Col> cols;
  // There are 23 double columns, plus a text column for j = 0, 4, 8, 12, 16 and 20. Each text
  // column gives null, p and q with two rows apiece, which explains the 6 * 6 below.
  for (int j = 0; j < 23; ++j) {
    std::vector<double> v;
    for (int i = 0; i < 50; ++i) v.push_back(std::sin(i * (j + 1.0)) * (j + 1));
    cols.push_back(doubles("V" + std::to_string(j), v));
    if (j % 4 == 0) cols.push_back({"C" + std::to_string(j), 83, {"p", "q", "p"}});
  }
  o = run(makeTable("DATA", cols), {});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.continuous->getColumn(0)->size64(), 23u * 14);
  EXPECT_EQ(o.categorical->getColumn(0)->size64(), 6u * 6);
  // rowsOf keeps the table order, so this fails if the rows of one variable are stored out of
  // sequence.
  for (int j = 0; j < 23; ++j) {
    const auto rows = o.rowsOf("V" + std::to_string(j), false);
    ASSERT_EQ(rows.size(), 14u);
    for (std::size_t r = 0; r < 14; ++r) EXPECT_EQ(rows[r].first, kNames[r]);
  }

  const TableHandle data = makeTable("DATA", {doubles("A", {1, 2, 3})});
  // The limits themselves are refused: significance must lie strictly between 0 and 1, and a
  // trimmed share of 0.5 would leave nothing to average. The message must name the parameter, and
  // no row may be stored.
  for (const ParamRow& p : std::vector<ParamRow>{{"SIGNIFICANCE_LEVEL", {}, 0.0, {}},
                                                 {"SIGNIFICANCE_LEVEL", {}, 1.0, {}},
                                                 {"TRIMMED_PERCENTAGE", {}, 0.5, {}},
                                                 {"TRIMMED_PERCENTAGE", {}, -0.1, {}},
                                                 {"HAS_ID", 2, {}, {}}}) {
    o = run(data, {p});
    EXPECT_NE(o.error.find(p.name), std::string::npos) << p.name << ": " << o.error;
    EXPECT_EQ(o.continuous->getColumn(0)->size64(), 0u);
  }
  // Wrong table shapes.
  o = run(makeTable("DATA", {{"G", 64, {}}}), {});
  EXPECT_NE(o.error, "");
}

TEST(DataSummary, SelectionsAgreeWithSortedValues) {
  // Quartiles, extremes and trimmed mean from the partial orderings against
  // the sorted values, over many sizes, trimmed shares and ties.
  ZFN_KIB::KIBSubAllocator sub("KIBDataSummaryTestAllocator");
  // The fixed seed makes a failure repeatable. The product is meant to wrap, which is well defined
  // for an unsigned type.
  std::uint64_t seed = 12345;
  auto next = [&] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    // The low bits of such a generator repeat quickly, so they are shifted away. The results are
    // whole numbers from -20 to 20, which brings many ties and forces them once n exceeds 41.
    return static_cast<double>((seed >> 33) % 41) - 20;
  };
  for (std::size_t n = 2; n <= 70; ++n)
    for (double p : {0.0, 0.05, 0.1, 0.2, 0.26, 0.3, 0.49}) {
      std::vector<double> x(n);
      for (double& v : x) v = next();
      std::vector<double> s = x;
      std::sort(s.begin(), s.end());
      auto median = [](const double* a, std::size_t c) { return c % 2 ? a[c / 2] : (a[c / 2 - 1] + a[c / 2]) / 2; };
      // The halves leave out the middle value of an odd count: for n = 5 the lower one is s[0] to
      // s[1] and the upper one starts at index 2 + 1 = 3.
      const std::size_t h = n / 2;
      // The count cut at each end is rounded down, so n = 10 with p = 0.26 drops 2. Shares below
      // 0.5 keep n - 2k above zero; n = 70 with 0.49 drops 34 at each end and still averages 2
      // values.
      const auto k = static_cast<std::size_t>(std::floor(p * static_cast<double>(n)));
      double tm = 0;
      for (std::size_t i = k; i < n - k; ++i) tm += s[i];
      tm /= static_cast<double>(n - 2 * k);
      double out[14];
      // The statistics land in out in the order of kNames. On a true return only the extremes are
      // compared.
      const bool equal = ZFN_KIB::DataSummary::continuousStatistics(x.data(), n, 0.05, p, sub.get(), out);
      const std::string what = "n " + std::to_string(n) + " p " + std::to_string(p);
      EXPECT_EQ(out[1], s[0]) << what;
      EXPECT_EQ(out[5], s[n - 1]) << what;
      if (equal) continue;
      // Exact comparison works because the sum and half of small whole numbers have no rounding
      // error; the trimmed mean divides by other counts and needs a tolerance.
      EXPECT_EQ(out[2], median(s.data(), h)) << what;
      EXPECT_EQ(out[3], median(s.data(), n)) << what;
      EXPECT_EQ(out[4], median(s.data() + h + n % 2, h)) << what;
      EXPECT_NEAR(out[9], tm, 1e-12) << what;
      // The call may rearrange x while selecting. Sorting it afterwards and comparing shows that
      // no value was lost, repeated or changed.
      std::sort(x.begin(), x.end());
      EXPECT_EQ(x, s) << what;  // only reordered
    }
}

TEST(DataSummary, NotANumberInAColumnIsRefused) {
  // The column is written out directly because doubles() would turn the NaN into a null, which is
  // skipped instead of refused.
  const Outputs o = run(makeTable("DATA", {{"X", 100, {1.0, std::numeric_limits<double>::quiet_NaN(), 3.0, 2.0}}}),
                        {{"TRIMMED_PERCENTAGE", {}, 0.3, {}}});
  EXPECT_NE(o.error.find("statParallelMean"), std::string::npos) << o.error;
}

}  // namespace data_summary_test
