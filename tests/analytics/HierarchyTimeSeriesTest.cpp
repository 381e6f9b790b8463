// HTS_ANY: the five reconciliations against the numpy formulas
// (TimeSeriesFixtures.py) and hand-derived values; the structure parser and the
// loaders' refusals.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EntryTestSupport.h"
#include "frame/KIBObj.h"

namespace hierarchy_time_series_test {

using namespace kibtest;

namespace {

// expected: numpy 1.24 (TimeSeriesFixtures.py)
#include "HtsNumpyFixtures.inc"

// A hierarchy is a list of these in level order. No parent is named: each node claims the next
// children entries not yet claimed, and 0 makes it a leaf.
struct Node {
  std::string name;
  int children;
};

// Writes the nodes last to first while the keys still follow the list order. T, A, B become the
// rows (30, B), (20, A), (10, T), so the hierarchy is right only if the rows are put in key order
// before they are read.
TableHandle structure(const std::vector<Node>& nodes) {
  Col key{"KEY", 73, {}}, name{"NAME", 83, {}}, children{"CHILDREN", 73, {}};
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    key.cells.push_back(static_cast<int>(10 * (nodes.size() - i)));  // sorted by the driver: descending keys here
    name.cells.push_back(nodes[nodes.size() - 1 - i].name);
    children.cells.push_back(nodes[nodes.size() - 1 - i].children);
  }
  return makeTable("STRUCT", {key, name, children});
}

// (name, time stamp, value[, residual]) rows of a series x steps matrix.
TableHandle rows(const std::string& table, const std::vector<std::string>& names, const std::vector<double>& values,
                 std::size_t steps, const std::vector<double>* residuals = nullptr) {
  // values holds one series after another, steps values each, so step k of series i is element i *
  // steps + k. Time stamps start at 200, the base the result check counts from.
  Col n{"NAME", 83, {}}, ts{"TS", 73, {}}, v{"VALUE", 100, {}}, r{"RESIDUAL", 100, {}};
  // rows in reverse order: the driver sorts by name and time stamp
  for (std::size_t i = names.size(); i-- > 0;)
    for (std::size_t k = steps; k-- > 0;) {
      n.cells.push_back(names[i]);
      ts.cells.push_back(static_cast<int>(200 + k));
      v.cells.push_back(values[i * steps + k]);
      // Without residuals the column is filled with zeros, which is enough for the calls here that
      // do not weight by residuals.
      r.cells.push_back(residuals ? (*residuals)[i * steps + k] : 0.0);
    }
  // The table name decides the shape: PREDICT has three columns, and any other name gets the
  // residual column too.
  if (table == "PREDICT") return makeTable(table, {n, ts, v});
  return makeTable(table, {n, ts, v, r});
}

TableHandle resultTable() { return makeTable("RESULT", {{"NAME", 83, {}}, {"TS", 73, {}}, {"VALUE", 100, {}}}); }
TableHandle statisticTable() { return makeTable("STATISTIC", {{"STAT_NAME", 83, {}}, {"STAT_VALUE", 83, {}}}); }

// The level order of kTree, and also the series order of the fixture matrices and of the result
// rows. A change here has to be made in all of them.
const std::vector<std::string> kNames{"T", "A", "B", "AA", "AB", "BA", "BB", "BC"};
// Read in order, T claims A and B, A claims AA and AB, and B claims BA, BB and BC.
const std::vector<Node> kTree{{"T", 2}, {"A", 2}, {"B", 3}, {"AA", 0}, {"AB", 0}, {"BA", 0}, {"BB", 0}, {"BC", 0}};

std::string reconcile(const TableHandle& original, const TableHandle& predict, const TableHandle& tree, int method,
                      int weights, TableHandle& result) {
  CKIB kib;
  TableHandle stat = statisticTable();
  const auto p = makeParams({{"METHOD", method, {}, {}}, {"WEIGHTS", weights, {}, {}}});
  return nonFatal([&] { kib.HTS_ANY(original, predict, tree, p, result, stat); });
}

}  // namespace

TEST(HierarchyEntry, ReconciliationsMatchTheNumpyFormulas) {
  // h is the number of forecast steps per series and K the number of history steps.
  const std::size_t h = 3, K = 12;
  const TableHandle predict = rows("PREDICT", kNames, kHtsForecasts, h);
  const TableHandle residuals = rows("ORIGINAL", kNames, kHtsHistory, K, &kHtsResiduals);
  struct Case {
    int method, weights;
    const std::vector<double>* expected;
  } cases[] = {
      {0, 0, &kHtsOls}, {0, 1, &kHtsMintCov}, {0, 2, &kHtsMintDiag}, {1, 0, &kHtsBottomUp}, {2, 0, &kHtsTopDown}};
  for (const Case& c : cases) {
    // A new table for each case, so the row count checked below comes from one call.
    TableHandle result = resultTable();
    ASSERT_EQ(reconcile(residuals, predict, structure(kTree), c.method, c.weights, result), "<none>");
    ASSERT_EQ(result->size64(), kNames.size() * h);
    for (std::size_t j = 0; j < kNames.size(); ++j)
      for (std::size_t k = 0; k < h; ++k) {
        // Results come series by series in structure order with time ascending, although the input
        // rows were reversed: series B (j = 2) at step 1 is row 7.
        const std::size_t row = j * h + k;
        EXPECT_EQ(textAt(result.get(), 0, row), kNames[j]);
        EXPECT_EQ(doubleAt(result, 1, row), 200.0 + k);
        EXPECT_NEAR(doubleAt(result, 2, row), (*c.expected)[j * h + k], 1e-10)
            << c.method << "/" << c.weights << " " << kNames[j];
      }
    // coherent: every aggregate is the sum of its parts
    for (std::size_t k = 0; k < h; ++k) {
      auto at = [&](std::size_t j) { return doubleAt(result, 2, j * h + k); };
      // The tolerance is wider than the 1e-10 for single values because up to four of them, each
      // with its own error, meet in one sum.
      EXPECT_NEAR(at(0), at(1) + at(2), 1e-9);
      EXPECT_NEAR(at(1), at(3) + at(4), 1e-9);
      EXPECT_NEAR(at(2), at(5) + at(6) + at(7), 1e-9);
    }
  }
}

TEST(HierarchyEntry, HandDerivedValues) {
  const std::vector<Node> tree{{"T", 2}, {"A", 0}, {"B", 0}};
  // The forecasts disagree on purpose: A + B is 8 while T says 10, so each method has a gap of 2
  // to settle.
  const TableHandle predict = rows("PREDICT", {"T", "A", "B"}, {10, 3, 5}, 1);
  // An empty history is accepted for bottom-up and for METHOD 0 with WEIGHTS 0, which work from
  // the forecasts and the structure alone.
  const TableHandle empty = makeTable("ORIGINAL", {{"N", 83, {}}, {"T", 73, {}}, {"V", 100, {}}, {"R", 100, {}}});
  TableHandle bu = resultTable(), ols = resultTable(), td = resultTable();
  ASSERT_EQ(reconcile(empty, predict, structure(tree), 1, 0, bu), "<none>");
  // Bottom-up ignores the forecast of 10 for T and adds the leaves, 3 + 5.
  EXPECT_EQ(doubleAt(bu, 2, 0), 8.0);
  EXPECT_EQ(doubleAt(bu, 2, 1), 3.0);
  ASSERT_EQ(reconcile(empty, predict, structure(tree), 0, 0, ols), "<none>");
  // Least squares spreads the gap of 2 evenly over the three series: T drops by 2/3 and A and B
  // each rise by 2/3, so 3 2/3 + 5 2/3 gives 9 1/3.
  EXPECT_NEAR(doubleAt(ols, 2, 0), 9 + 1 / 3.0, 1e-12);
  EXPECT_NEAR(doubleAt(ols, 2, 1), 3 + 2 / 3.0, 1e-12);
  EXPECT_NEAR(doubleAt(ols, 2, 2), 5 + 2 / 3.0, 1e-12);
  // Top-down averages the shares of each step, not the totals. A has 1/2 and 3/4 of T, on average
  // 0.625, and B 1/2 and 1/4, on average 0.375, so a T of 8 splits into 5 and 3. Shares of the
  // summed history would give A 5 1/3.
  const TableHandle history = rows("ORIGINAL", {"T", "A", "B"}, {2, 4, 1, 3, 1, 1}, 2);
  // The zero forecasts for A and B show that top-down uses the root's forecast only.
  const TableHandle p8 = rows("PREDICT", {"T", "A", "B"}, {8, 0, 0}, 1);
  ASSERT_EQ(reconcile(history, p8, structure(tree), 2, 0, td), "<none>");
  EXPECT_NEAR(doubleAt(td, 2, 0), 8.0, 1e-12);
  EXPECT_NEAR(doubleAt(td, 2, 1), 5.0, 1e-12);
  EXPECT_NEAR(doubleAt(td, 2, 2), 3.0, 1e-12);
  // the residuals' scale does not change WEIGHTS 1 and 2
  const std::vector<double> e{1, -2, 0.5, 3, 0.5, -1, 2, 1, 1.5, -0.5, 1, 2};
  // Ten times the residuals make W a hundred times larger. The factor cancels, since the formula
  // holds W once inverted and once inside an inverse, and the reconciled values must stay the
  // same.
  std::vector<double> e10(e);
  for (double& v : e10) v *= 10;
  for (int w : {1, 2}) {
    TableHandle a = resultTable(), b = resultTable();
    ASSERT_EQ(reconcile(rows("ORIGINAL", {"T", "A", "B"}, e, 4, &e), predict, structure(tree), 0, w, a), "<none>");
    ASSERT_EQ(reconcile(rows("ORIGINAL", {"T", "A", "B"}, e, 4, &e10), predict, structure(tree), 0, w, b), "<none>");
    for (std::size_t r = 0; r < 3; ++r) EXPECT_NEAR(doubleAt(a, 2, r), doubleAt(b, 2, r), 1e-10);
  }
}

TEST(HierarchyEntry, Refusals) {
  const std::vector<Node> tree{{"T", 2}, {"A", 0}, {"B", 0}};
  const TableHandle predict = rows("PREDICT", {"T", "A", "B"}, {10, 3, 5, 11, 4, 6}, 2);
  // Shared by all the refused calls below, so the one check at the end covers each of them.
  TableHandle result = resultTable();
  auto run = [&](const TableHandle& original, const TableHandle& p, const std::vector<Node>& t, int m, int w) {
    return reconcile(original, p, structure(t), m, w, result);
  };
  // a zero root history (top-down)
  const TableHandle zeroRoot = rows("ORIGINAL", {"T", "A", "B"}, {2, 0, 1, 0, 1, 0}, 2);
  // T is 2 and then 0. One zero step is enough for the refusal, because top-down divides by the
  // root's value at each step.
  EXPECT_NE(run(zeroRoot, predict, tree, 2, 0).find("history of the root series T is 0"), std::string::npos);
  // residuals of zero: W is singular (WEIGHTS 1) and so is U'WU (WEIGHTS 2)
  const std::vector<double> zeros(6, 0.0);
  const TableHandle flat = rows("ORIGINAL", {"T", "A", "B"}, zeros, 2, &zeros);
  EXPECT_NE(run(flat, predict, tree, 0, 1).find("MinT needs covariance matrix to be positive definite"),
            std::string::npos);
  EXPECT_NE(run(flat, predict, tree, 0, 2).find("U'WU is singular"), std::string::npos);
  // leaves at different depths: B is a leaf beside A's children
  const std::vector<Node> uneven{{"T", 2}, {"A", 2}, {"B", 0}, {"AA", 0}, {"AB", 0}};
  const TableHandle p5 = rows("PREDICT", {"T", "A", "B", "AA", "AB"}, {1, 2, 3, 4, 5}, 1);
  // AA and AB lie two levels below the root and B only one. zeroRoot has no rows for AA and AB,
  // yet the message expected is the one about the structure.
  EXPECT_NE(run(zeroRoot, p5, uneven, 1, 0).find("The structure of STRUCT is incorrect"), std::string::npos);
  // T claims three children but only two nodes follow.
  EXPECT_NE(run(zeroRoot, p5, {{"T", 3}, {"A", 0}, {"B", 0}}, 1, 0).find("is incorrect"), std::string::npos);
  // a structure series without forecasts (A and B have two blocks each)
  const std::vector<Node> four{{"T", 3}, {"A", 0}, {"B", 0}, {"C", 0}};
  const TableHandle doubled = rows("PREDICT", {"A", "B"}, {1, 2, 3, 4, 5, 6, 7, 8}, 4);
  // Eight rows divide evenly among four series, so the row count alone would not reveal that T and
  // C are absent.
  EXPECT_NE(run(zeroRoot, doubled, four, 1, 0).find("Cannot find T series in PREDICT"), std::string::npos);
  // a history whose series outnumber the structure: blocks of 4 rows over runs of 3
  const TableHandle extra = rows("ORIGINAL", {"T", "A", "B", "C"}, std::vector<double>(12, 1.0), 3);
  EXPECT_NE(run(extra, predict, tree, 2, 0).find("The length of"), std::string::npos);
  // loader checks
  const TableHandle ragged = rows("PREDICT", {"T", "A", "B"}, {1, 2, 3, 4, 5, 6}, 2);
  // The rows run backwards, B, B, A, A, T, T, so row 2 is the later one of A. The total stays at
  // six, and only the counts per series are off.
  ragged->getColumn(0)->set(2, std::string_view("B"));  // B gets 3 rows, A 1
  EXPECT_NE(run(zeroRoot, ragged, tree, 1, 0).find("do not match"), std::string::npos);
  const TableHandle stranger = rows("PREDICT", {"T", "A", "X"}, {1, 2, 3}, 1);
  EXPECT_NE(run(zeroRoot, stranger, tree, 1, 0).find("Cannot find X series in structure table"), std::string::npos);
  const TableHandle noPredict = makeTable("PREDICT", {{"N", 83, {}}, {"T", 73, {}}, {"V", 100, {}}});
  EXPECT_NE(run(zeroRoot, noPredict, tree, 1, 0).find("is empty"), std::string::npos);
  // METHOD goes from 0 to 2, so 3 is the first value past the range; the message has to name the
  // parameter.
  EXPECT_NE(run(zeroRoot, predict, tree, 3, 0).find("METHOD"), std::string::npos);
  const TableHandle narrow = makeTable("STRUCT", {{"KEY", 73, {1}}, {"NAME", 83, {"T"}}});
  // Calls reconcile directly because run builds its structure through structure(), which has all
  // three columns, and this table lacks the one with the child counts.
  EXPECT_NE(reconcile(zeroRoot, predict, narrow, 1, 0, result).find("STRUCT do not match"), std::string::npos);
  // a failed call writes nothing
  EXPECT_EQ(result->size64(), 0u);
}

}  // namespace hierarchy_time_series_test
