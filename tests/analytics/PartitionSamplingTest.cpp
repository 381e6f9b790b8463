// Data partition and sampling through the area object: the rows chosen for
// fixed seeds against a Python MT19937 with the host's seeding and the
// documented shuffle, quotas and methods (PartitionSamplingFixtures.py), the
// thread independence of stratified partitions, and the parameter and table
// refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/JobCapture.h"
#include "EntryTestSupport.h"
#include "ServiceTestTables.h"
#include "frame/KIBObj.h"

namespace partition_sampling_test {

using namespace kibtest;

namespace {

// One partition call and its result. When stratified is true, strata needs a label for each of the
// n rows, because partitionData indexes it by row.
struct PartitionCase {
  const char* name;
  int n;
  std::vector<double> fractions;
  int seed;
  bool stratified;
  std::vector<const char*> strata;
  // Both halves have the same length m. For example, {4, 2, 1, 3} would mean that the output holds
  // row 4 in set 1 and then row 2 in set 3. Rows count from 0.
  std::vector<int> expected;  // the rows, then their set numbers
};

// One sampling call on the 30 rows of samplingData. The columns go into COLUMN_CHOOSE and count
// from 1, while the rows count from 0 and are compared in output order.
struct SamplingCase {
  const char* name;
  int method, n, seed;
  std::vector<int> columns;
  std::vector<int> rows;
};

// expected: numpy 1.24.2 MT19937 (PartitionSamplingFixtures.py)
const std::vector<PartitionCase> kPartition = {
#define PS_PARTITION_CASES
#include "PartitionSamplingFixtures.inc"
#undef PS_PARTITION_CASES
};
#define PS_SAMPLING_DATA
#include "PartitionSamplingFixtures.inc"
#undef PS_SAMPLING_DATA
// The same include is read once per table, each time with a different macro defined. The #undef
// after each use keeps that macro from being active in the next one.
const std::vector<SamplingCase> kSampling = {
#define PS_SAMPLING_CASES
#include "PartitionSamplingFixtures.inc"
#undef PS_SAMPLING_CASES
};

// ID 100 + row, CAT (text) when given, X (double).
TableHandle partitionData(int n, const std::vector<const char*>& strata = {}) {
  // CAT goes between ID and X, so it is column 1 when present, and X is the last column either
  // way. The loop relies on both positions.
  std::vector<Col> cols{{"ID", 73, {}}};
  if (!strata.empty()) cols.push_back({"CAT", 83, {}});
  cols.push_back({"X", 100, {}});
  for (int i = 0; i < n; ++i) {
    // IDs start at 100, so a row index written to the output in place of the ID would not match.
    cols[0].cells.push_back(100 + i);
    if (!strata.empty()) cols[1].cells.push_back(strata[static_cast<std::size_t>(i)]);
    cols.back().cells.push_back(0.5 * i);
  }
  return makeTable("DATA", cols);
}

// The ID column has the same type as in partitionData; a different type is refused, as the last
// check of the Refusals test shows.
TableHandle partitionResult() { return makeTable("OUTPUT", {{"ID", 73, {}}, {"TYPE", 73, {}}}); }

// The order is training, testing, validation, and f must have three elements. The values are
// fractions of 1, although the parameter names say percent.
std::vector<ParamRow> fractionRows(const std::vector<double>& f) {
  return {{"TRAINING_PERCENT", {}, f[0], {}}, {"TESTING_PERCENT", {}, f[1], {}}, {"VALIDATION_PERCENT", {}, f[2], {}}};
}

TEST(PartitionRows, MatchThePythonGenerator) {
  CKIB kib;
  for (const PartitionCase& c : kPartition) {
    // Without stratification the table gets no CAT column, even if the case carries labels.
    auto data = partitionData(c.n, c.stratified ? c.strata : std::vector<const char*>{});
    std::vector<ParamRow> rows = fractionRows(c.fractions);
    rows.push_back({"RANDOM_SEED", c.seed, {}, {}});
    if (c.stratified) {
      rows.push_back({"PARTITION_METHOD", 1, {}, {}});
      rows.push_back({"STRATIFIED_COLUMN", {}, {}, "CAT"});
    }
    // Both thread counts are held to the same expected rows, so a result that depended on the
    // split into jobs would fail for one of them.
    for (int threads : {1, 3}) {
      std::vector<ParamRow> r = rows;
      r.push_back({"THREAD_NUMBER", threads, {}, {}});
      auto out = partitionResult();
      kib.PARTITION_ANY(data, makeParams(r), out);
      const std::size_t m = c.expected.size() / 2;
      // This must stop the test, since the loop below reads m rows of the output. It also ends the
      // remaining cases, as it returns from the test body.
      ASSERT_EQ(out->size64(), m) << c.name;
      for (std::size_t i = 0; i < m; ++i) {
        // The output order is part of the expectation: entry i is the row index, and adding 100
        // turns it into the ID.
        EXPECT_EQ(doubleAt(out, 0, i), 100 + c.expected[i]) << c.name << " row " << i;
        EXPECT_EQ(doubleAt(out, 1, i), c.expected[m + i]) << c.name << " row " << i;
      }
    }
  }
}

TEST(PartitionRows, FractionsAndSizes) {
  CKIB kib;
  auto data = partitionData(10);
  // Runs one partition of the 10 rows into a fresh output and counts the rows that carry the given
  // set number. In these cases 1 is training and 2 is testing.
  auto count = [&](const std::vector<ParamRow>& rows, int set) {
    auto out = partitionResult();
    kib.PARTITION(data, makeParams(rows), out);
    int k = 0;
    for (std::size_t i = 0; i < out->size64(); ++i) k += doubleAt(out, 1, i) == set ? 1 : 0;
    return k;
  };
  EXPECT_EQ(count({{"RANDOM_SEED", 1, {}, {}}}, 1), 8);  // defaults 0.8, 0.1, 0.1
  EXPECT_EQ(count({{"TRAINING_SIZE", 5, {}, {}}, {"RANDOM_SEED", 1, {}, {}}}, 1), 5);
  // When both are given and valid, the fraction wins over the size: 0.6 of 10 rows gives 6, not 5.
  EXPECT_EQ(count({{"TRAINING_PERCENT", {}, 0.6, {}}, {"TRAINING_SIZE", 5, {}, {}}, {"RANDOM_SEED", 1, {}, {}}}, 1), 6);
  // a fraction outside [0, 1] falls back to its size, a size outside [0, n]
  // to the default, without an error
  struct Fallback {
    std::vector<ParamRow> rows;
    int set, count;
  };
  // With 10 rows, a fraction of 80.0 is out of range, so the size 5 is used. If the size is 11,
  // that is out of range too, and the default 0.8 gives 8. A testing size of 11 or -1 ends at the
  // default 0.1, which is 1 row. The last case shows that the limits 0 and 10 are themselves
  // valid; the other two sets are 0 there so that the total stays at 100%.
  const Fallback fallbacks[] = {
      {{{"TRAINING_PERCENT", {}, 80.0, {}}, {"TRAINING_SIZE", 5, {}, {}}}, 1, 5},
      {{{"TRAINING_PERCENT", {}, -0.5, {}}, {"TRAINING_SIZE", 4, {}, {}}}, 1, 4},
      {{{"TRAINING_PERCENT", {}, 80.0, {}}, {"TRAINING_SIZE", 11, {}, {}}}, 1, 8},
      {{{"TRAINING_PERCENT", {}, 1.5, {}}}, 1, 8},
      {{{"TESTING_SIZE", 11, {}, {}}}, 2, 1},
      {{{"TESTING_SIZE", -1, {}, {}}}, 2, 1},
      {{{"TESTING_SIZE", 10, {}, {}}, {"TRAINING_PERCENT", {}, 0.0, {}}, {"VALIDATION_SIZE", 0, {}, {}}}, 2, 10},
  };
  for (const Fallback& f : fallbacks) {
    std::vector<ParamRow> rows = f.rows;
    rows.push_back({"RANDOM_SEED", 1, {}, {}});
    EXPECT_EQ(count(rows, f.set), f.count) << f.rows[0].name;
  }
  // fractions below 1 leave rows out
  auto out = partitionResult();
  // No seed is set, so only the number of rows can be checked: 3 + 2 + 1 = 6 of 10.
  kib.PARTITION(data, makeParams(fractionRows({0.3, 0.2, 0.1})), out);
  EXPECT_EQ(out->size64(), 6u);
  // the same seed twice gives the same rows
  auto a = partitionResult(), b = partitionResult();
  kib.PARTITION(data, makeParams({{"RANDOM_SEED", 99, {}, {}}}), a);
  kib.PARTITION(data, makeParams({{"RANDOM_SEED", 99, {}, {}}}), b);
  // Reading ten rows relies on the default fractions, which add up to 1 and so place every row of
  // the data.
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(doubleAt(a, 0, i), doubleAt(b, 0, i));
}

TEST(PartitionRows, Refusals) {
  CKIB kib;
  auto data = partitionData(10, {"a", "b", "a", "b", "a", "b", "a", "b", "a", "b"});
  // Returns the error text of one call. The default argument is evaluated anew for each call, so
  // no run sees the output table of another.
  auto run = [&](const TableHandle& d, const std::vector<ParamRow>& rows, TableHandle out = partitionResult()) {
    return nonFatal([&] { kib.PARTITION(d, makeParams(rows), out); });
  };
  // The fractions add up to 1.1, and the refusal comes for the total even though each one is valid
  // alone.
  EXPECT_EQ(run(data, fractionRows({0.8, 0.2, 0.1})),
            "KIB error[73001912]:Sum of the percentage of Training, Testing and Validation table > 100%");
  EXPECT_EQ(run(partitionData(0), {}), "KIB error[73001021]:Input table DATA is empty");
  EXPECT_EQ(run(data, {{"PARTITION_METHOD", 1, {}, {}}}),
            "KIB error[73001041]:Could not find parameter STRATIFIED_COLUMN");
  // The column is CAT; the lookup by name is case-sensitive.
  EXPECT_EQ(run(data, {{"PARTITION_METHOD", 1, {}, {}}, {"STRATIFIED_COLUMN", {}, {}, "cat"}}),
            "KIB error[73001031]:Could not find column cat");
  EXPECT_EQ(run(data, {{"PARTITION_METHOD", 1, {}, {}}, {"STRATIFIED_COLUMN", {}, {}, "X"}}),
            "KIB error[73001402]:Data table column X cannot be handled as continuous type");
  // Cell() is a NULL label. It is refused rather than treated as a stratum of its own.
  auto withNull = makeTable("DATA", {{"ID", 73, {1, 2, 3}}, {"CAT", 83, {"a", Cell(), "b"}}});
  EXPECT_EQ(run(withNull, {{"PARTITION_METHOD", 1, {}, {}}, {"STRATIFIED_COLUMN", {}, {}, "CAT"}}),
            "KIB error[73001032]:Column CAT contains null value");
  EXPECT_EQ(run(data, {{"RANDOM_SEED", -1, {}, {}}}),
            "KIB error[73001043]:Value [-1] of parameter RANDOM_SEED is invalid. ");
  // The output declares ID as 83 while the data has 73. Both columns are called ID, which is why
  // the message repeats the name.
  EXPECT_EQ(run(data, {}, makeTable("OUTPUT", {{"ID", 83, {}}, {"TYPE", 73, {}}})),
            "KIB error[73001033]:Data type of column ID and column ID should be the same");
}

// ---- sampling ------------------------------------------------------------

TableHandle samplingData(std::size_t n = 30) {
  Col id{"ID", 73, {}}, cat{"CAT", 83, {}}, g{"G", 73, {}}, v{"V", 100, {}};
  // The labels and groups repeat through the modulo, so n may be larger than either array. The ID
  // is the row index plus 1, which sampledRows undoes.
  for (std::size_t i = 0; i < n; ++i) {
    id.cells.push_back(static_cast<int>(i + 1));
    cat.cells.push_back(kSamplingCat[i % kSamplingCat.size()]);
    g.cells.push_back(kSamplingGroup[i % kSamplingGroup.size()]);
    v.cells.push_back(0.25 * static_cast<double>(i));
  }
  return makeTable("DATA", {id, cat, g, v});
}

// Sampling copies whole rows, so the output needs the same number of columns and the same types as
// samplingData.
TableHandle samplingResult() {
  return makeTable("RESULT", {{"ID", 73, {}}, {"CAT", 83, {}}, {"G", 73, {}}, {"V", 100, {}}});
}

// The data rows (0-based) a SAMPLING call copied, checking the whole rows.
std::vector<int> sampledRows(CKIB& kib, const TableHandle& data, const std::vector<ParamRow>& params) {
  auto out = samplingResult();
  kib.SAMPLING_ANY(data, makeParams(params), out);
  std::vector<int> rows;
  for (std::size_t i = 0; i < out->size64(); ++i) {
    // The ID leads back to the source row, whose text and double cells must then agree with the
    // copied ones. A function that returns a value cannot use the ASSERT macros, so mismatches are
    // recorded and the loop goes on.
    const int r = static_cast<int>(doubleAt(out, 0, i)) - 1;
    rows.push_back(r);
    EXPECT_EQ(textAt(out.get(), 1, i), textAt(data.get(), 1, static_cast<std::size_t>(r)));
    EXPECT_EQ(doubleAt(out, 3, i), doubleAt(data, 3, static_cast<std::size_t>(r)));
  }
  return rows;
}

TEST(SamplingRows, RandomMethodsMatchThePythonGenerator) {
  CKIB kib;
  auto data = samplingData();
  for (const SamplingCase& c : kSampling) {
    std::vector<ParamRow> params{
        {"SAMPLING_METHOD", c.method, {}, {}}, {"SAMPLING_SIZE", c.n, {}, {}}, {"RANDOM_SEED", c.seed, {}, {}}};
    // Several columns are passed as several rows with the same parameter name, one row for each
    // column.
    for (int col : c.columns) params.push_back({"COLUMN_CHOOSE", col, {}, {}});
    EXPECT_EQ(sampledRows(kib, data, params), c.rows) << c.name;
  }
}

TEST(SamplingRows, FixedMethodsAndSizes) {
  CKIB kib;
  auto data = samplingData();
  // The extra rows are taken by value because the method is appended to them.
  auto rows = [&](int method, std::vector<ParamRow> extra) {
    extra.push_back({"SAMPLING_METHOD", method, {}, {}});
    return sampledRows(kib, data, extra);
  };
  EXPECT_EQ(rows(0, {{"SAMPLING_SIZE", 3, {}, {}}}), (std::vector<int>{0, 1, 2}));
  // Method 1 takes a block from the middle. The start is pinned by examples: sizes 4 and 6 both
  // begin at row 13, size 29 at row 1 and size 30 at row 0. A plain (30 - size) / 2 would not give
  // these, for instance 12 for size 6.
  EXPECT_EQ(rows(1, {{"SAMPLING_SIZE", 4, {}, {}}}), (std::vector<int>{13, 14, 15, 16}));
  EXPECT_EQ(rows(1, {{"SAMPLING_SIZE", 6, {}, {}}}), (std::vector<int>{13, 14, 15, 16, 17, 18}));
  EXPECT_EQ(rows(1, {{"SAMPLING_SIZE", 29, {}, {}}}).front(), 1);
  EXPECT_EQ(rows(1, {{"SAMPLING_SIZE", 30, {}, {}}}).front(), 0);
  // Method 2 takes rows from the end and returns the last one first.
  EXPECT_EQ(rows(2, {{"SAMPLING_SIZE", 3, {}, {}}}), (std::vector<int>{29, 28, 27}));
  // With interval 7 the first row taken is the seventh, index 6. After 27 the next would be 34,
  // beyond the last index 29.
  EXPECT_EQ(rows(3, {{"INTERVAL", 7, {}, {}}}), (std::vector<int>{6, 13, 20, 27}));
  EXPECT_TRUE(rows(3, {{"SAMPLING_SIZE", 3, {}, {}}}).empty());  // no INTERVAL row: nothing copied
  // The fraction wins over SAMPLING_SIZE: 0.25 of 30 is 7.5 and gives 8 rows, not 3. Below, 0.24
  // of 30 is 7.2 and gives 7.
  EXPECT_EQ(rows(0, {{"PERCENTAGE", {}, 0.25, {}}, {"SAMPLING_SIZE", 3, {}, {}}}).size(), 8u);  // 7.5 rounds up
  EXPECT_EQ(rows(0, {{"PERCENTAGE", {}, 0.24, {}}}).size(), 7u);
  EXPECT_EQ(rows(7, {{"RANDOM_SEED", 5, {}, {}}}).size(), 1u);  // the defaults: one row
  // the largest remainder gets the extra unit: strata of 2 and 3 rows, n = 3
  auto five = makeTable("DATA", {{"ID", 73, {1, 2, 3, 4, 5}}, {"C", 83, {"a", "b", "a", "b", "b"}}});
  auto out = makeTable("RESULT", {{"ID", 73, {}}, {"C", 83, {}}});
  kib.SAMPLING(five,
               makeParams({{"SAMPLING_METHOD", 8, {}, {}},
                           {"SAMPLING_SIZE", 3, {}, {}},
                           {"COLUMN_CHOOSE", 2, {}, {}},
                           {"RANDOM_SEED", 3, {}, {}}}),
               out);
  ASSERT_EQ(out->size64(), 3u);
  EXPECT_EQ(textAt(out.get(), 1, 0), "a");
  EXPECT_EQ(textAt(out.get(), 1, 1), "b");
  EXPECT_EQ(textAt(out.get(), 1, 2), "b");
}

TEST(SamplingRows, Refusals) {
  CKIB kib;
  auto data = samplingData();
  // A null d stands for the shared data table. A default argument cannot name a local variable, so
  // the choice is made inside the body.
  auto run = [&](const std::vector<ParamRow>& params, TableHandle out = samplingResult(),
                 const TableHandle* d = nullptr) {
    return nonFatal([&] { kib.SAMPLING(d ? *d : data, makeParams(params), out); });
  };
  EXPECT_EQ(
      run({{"SAMPLING_METHOD", 6, {}, {}}, {"SAMPLING_SIZE", 0, {}, {}}}),
      "KIB error[73001043]:Value 0 of parameter SAMPLING_SIZE is invalid. Systematic sampling needs a sample size "
      "above 0.");
  EXPECT_EQ(run({{"SAMPLING_METHOD", 7, {}, {}}, {"COLUMN_CHOOSE", 5, {}, {}}}),
            "KIB error[73001043]:Value 5 of parameter COLUMN_CHOOSE is invalid. It should name a column of the data "
            "table (1 to 4).");
  // V holds doubles and cannot define strata, while the text column is accepted as a stratum
  // column in the test above.
  EXPECT_EQ(run({{"SAMPLING_METHOD", 8, {}, {}}, {"COLUMN_CHOOSE", 4, {}, {}}}),
            "KIB error[73001030]:Data type of column V is not supported");
  EXPECT_EQ(run({{"SAMPLING_METHOD", 3, {}, {}}, {"INTERVAL", 0, {}, {}}}),
            "KIB error[73001043]:Value [0] of parameter INTERVAL is invalid. ");
  // The table has 30 rows, so 31 is refused. PARTITION instead falls back silently when a size is
  // too large.
  EXPECT_EQ(run({{"SAMPLING_SIZE", 31, {}, {}}}),
            "KIB error[73001043]:Value [31] of parameter SAMPLING_SIZE is invalid. ");
  // A parameter table without rows is an error here, although a single row is enough for the rest
  // to take defaults.
  EXPECT_EQ(run({}), "KIB error[73001021]:Input table PARAMETERS is empty");
  EXPECT_EQ(run({{"SAMPLING_SIZE", 2, {}, {}}}, makeTable("RESULT", {{"ID", 73, {}}})),
            "KIB error[73001023]:Column size 4 of table dataTab does not match expected size 1");
  // The column count fits this time, so the check reaches the types, where CAT is text in the data
  // and 73 in the output.
  EXPECT_EQ(run({{"SAMPLING_SIZE", 2, {}, {}}},
                makeTable("RESULT", {{"ID", 73, {}}, {"CAT", 73, {}}, {"G", 73, {}}, {"V", 100, {}}})),
            "KIB error[73001033]:Data type of column CAT and column CAT should be the same");
  auto empty = samplingData(0);
  EXPECT_EQ(run({{"SAMPLING_SIZE", 2, {}, {}}}, samplingResult(), &empty),
            "KIB error[73001021]:Input table DATA is empty");
}

// The host's job list of a stratified partition of 7 strata: one
// StratifiedJob below two threads; otherwise one per thread, job k over
// strata [k q, (k + 1) q) with q = 7 / threads and the last one up to 7
// (with more threads than strata the first jobs are empty).
TEST(PartitionRows, StratifiedJobsAndTheirRanges) {
  CKIB kib;
  std::vector<const char*> strata;
  const char* names[] = {"s0", "s1", "s2", "s3", "s4", "s5", "s6"};
  // Cycling through the seven names gives each stratum 10 of the 70 rows.
  for (int i = 0; i < 70; ++i) strata.push_back(names[i % 7]);
  const auto data = partitionData(70, strata);
  // For 3 threads q is 7 / 3 = 2, so the jobs cover [0, 2), [2, 4) and, for the last one, [4, 7).
  // For 9 threads q is 0, so eight jobs are empty and the ninth covers all 7 strata.
  const struct {
    int threads;
    std::vector<std::string> details;
  } cases[] = {
      {1, {"Begin index: 0 End index: 7"}},
      {3, {"Begin index: 0 End index: 2", "Begin index: 2 End index: 4", "Begin index: 4 End index: 7"}},
      {9,
       {"Begin index: 0 End index: 0", "Begin index: 0 End index: 0", "Begin index: 0 End index: 0",
        "Begin index: 0 End index: 0", "Begin index: 0 End index: 0", "Begin index: 0 End index: 0",
        "Begin index: 0 End index: 0", "Begin index: 0 End index: 0", "Begin index: 0 End index: 7"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("THREAD_NUMBER " + std::to_string(c.threads));
    std::vector<ParamRow> rows = fractionRows({0.6, 0.2, 0.2});
    rows.push_back({"PARTITION_METHOD", 1, {}, {}});
    rows.push_back({"STRATIFIED_COLUMN", {}, {}, "CAT"});
    rows.push_back({"RANDOM_SEED", 5, {}, {}});
    rows.push_back({"THREAD_NUMBER", c.threads, {}, {}});
    auto out = partitionResult();
    // The output is filled while the jobs are being recorded, so the row count can be checked on
    // the same run.
    const auto jobs = zfntest::jobsOf([&] { kib.PARTITION_ANY(data, makeParams(rows), out); });
    // The fractions add up to 1, so each stratum places all its 10 rows and none is left out,
    // however the strata are spread over the jobs.
    ASSERT_EQ(out->size64(), 70u);
    std::vector<std::string> got;
    for (const auto& j : jobs) {
      EXPECT_EQ(j.method, "StratifiedJob");
      EXPECT_EQ(j.context, "KoltUtils::Parallel");
      got.push_back(j.details);
    }
    // The comparison covers the number of jobs and their order as well as each range.
    EXPECT_EQ(got, c.details);
  }
}

}  // namespace
}  // namespace partition_sampling_test
