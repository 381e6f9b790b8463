// Link prediction and PageRank against numpy formulas (GraphNumpyFixtures.inc,
// written by GraphFixtures.py), and the hand-derived cases of link
// prediction, PageRank, ABC analysis and the weighted score table.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/JobCapture.h"
#include "EntryTestSupport.h"
#include "ServiceTestTables.h"
#include "frame/KIBObj.h"

namespace graph_scoring_test {

using namespace kibtest;

#include "GraphNumpyFixtures.inc"

namespace {

std::string head(const std::string& e) {
  const auto end = e.find(']');
  return end == std::string::npos ? e : e.substr(0, end + 1);
}

TableHandle fixtureGraph() {
  Col a{"NODE_1", 83, {}}, b{"NODE_2", 83, {}};
  for (int e = 0; e < kGraphEdges; ++e) {
    a.cells.push_back(kGraphFrom[e]);
    b.cells.push_back(kGraphTo[e]);
  }
  return makeTable("DATA", {a, b});
}

std::string links(const TableHandle& graph, const std::vector<ParamRow>& p, TableHandle& res, int idCode = 83) {
  CKIB kib;
  TableHandle params = makeParams(p);
  res = makeTable("RESULT", {{"NODE_1", idCode, {}}, {"NODE_2", idCode, {}}, {"SCORE", 100, {}}});
  return nonFatal([&] { kib.LINKPREDICTION(graph, params, res); });
}

std::string pagerank(const TableHandle& graph, const std::vector<ParamRow>& p, std::vector<double>& ranks,
                     std::vector<std::string>* names = nullptr) {
  CKIB kib;
  TableHandle params = makeParams(p);
  TableHandle res = makeTable("RESULT", {{"NODE", 83, {}}, {"RANK", 100, {}}});
  const std::string e = nonFatal([&] { kib.PAGERANK_ANY(graph, params, res); });
  ranks.clear();
  if (names != nullptr) names->clear();
  for (std::uint64_t r = 0; r < res->size64(); ++r) {
    ranks.push_back(doubleAt(res, 1, r));
    if (names != nullptr) names->push_back(textAt(res.get(), 0, r));
  }
  return e;
}

}  // namespace

TEST(LinkPrediction, FourMethodsMatchNumpy) {
  const TableHandle graph = fixtureGraph();
  const double* expected[] = {kLinkScores1, kLinkScores2, kLinkScores3, kLinkScores4};
  const int rows[] = {kLinkRows1, kLinkRows2, kLinkRows3, kLinkRows4};
  for (int m = 1; m <= 4; ++m) {
    TableHandle res;
    ASSERT_EQ(links(graph, {{"METHOD", m, {}, {}}, {"BETA", {}, kKatzBeta, {}}}, res), "<none>") << m;
    ASSERT_EQ(res->size64(), static_cast<std::uint64_t>(rows[m - 1])) << m;
    for (int r = 0; r < rows[m - 1]; ++r) {
      const double* e = expected[m - 1] + 3 * r;
      EXPECT_EQ(textAt(res.get(), 0, r), kGraphNodes[static_cast<int>(e[0])]);
      EXPECT_EQ(textAt(res.get(), 1, r), kGraphNodes[static_cast<int>(e[1])]);
      EXPECT_NEAR(doubleAt(res, 2, r), e[2], 1e-14 * std::max(1.0, std::fabs(e[2]))) << m << " row " << r;
    }
  }
  // MIN_SCORE keeps only pairs at or above it
  TableHandle res;
  ASSERT_EQ(links(graph, {{"METHOD", 2, {}, {}}, {"MIN_SCORE", {}, 0.25, {}}}, res), "<none>");
  int kept = 0;
  for (int r = 0; r < kLinkRows2; ++r) kept += kLinkScores2[3 * r + 2] >= 0.25;
  EXPECT_EQ(res->size64(), static_cast<std::uint64_t>(kept));
}

TEST(LinkPrediction, HandCasesIdsAndErrors) {
  // edges (A, B), (B, C): the one pair (A, C)
  const TableHandle abc = makeTable("G", {{"N1", 83, {"A", "B"}}, {"N2", 83, {"B", "C"}}});
  const double beta = 0.005;
  const double want[] = {1.0 / 3, 1.0, 1.0 / std::log(2.0), beta * beta / (1 - 2 * beta * beta)};
  for (int m = 1; m <= 4; ++m) {
    TableHandle res;
    ASSERT_EQ(links(abc, {{"METHOD", m, {}, {}}}, res), "<none>");
    ASSERT_EQ(res->size64(), 1u);
    EXPECT_EQ(textAt(res.get(), 0, 0), "A");
    EXPECT_EQ(textAt(res.get(), 1, 0), "C");
    EXPECT_NEAR(doubleAt(res, 2, 0), want[m - 1], 1e-15) << m;
  }
  // integer ids keep their type; node 1 is the node seen first
  TableHandle res;
  ASSERT_EQ(links(makeTable("G", {{"N1", 73, {5, 3}}, {"N2", 73, {3, 9}}}), {{"METHOD", 1, {}, {}}}, res, 73),
            "<none>");
  ASSERT_EQ(res->size64(), 1u);
  EXPECT_EQ(doubleAt(res, 0, 0), 5.0);
  EXPECT_EQ(doubleAt(res, 1, 0), 9.0);
  // 19-digit integer ids (code 240) are read and written as such, not taken as an empty graph
  ASSERT_EQ(links(makeTable("G", {{"N1", 240, {5, 3}}, {"N2", 240, {3, 9}}}), {{"METHOD", 4, {}, {}}}, res, 240),
            "<none>");
  ASSERT_EQ(res->size64(), 1u);
  EXPECT_EQ(textAt(res.get(), 1, 0), "9");
  // a complete graph leaves nothing to predict
  ASSERT_EQ(
      links(makeTable("G", {{"N1", 83, {"x", "y", "x"}}, {"N2", 83, {"y", "z", "z"}}}), {{"METHOD", 3, {}, {}}}, res),
      "<none>");
  EXPECT_EQ(res->size64(), 0u);

  for (const auto& bad : std::vector<ParamRow>{{"METHOD", 0, {}, {}},
                                               {"METHOD", 5, {}, {}},
                                               {"BETA", {}, 0.0, {}},
                                               {"BETA", {}, 1.0, {}},
                                               {"MIN_SCORE", {}, -0.1, {}},
                                               {"THREAD_NUMBER", 513, {}, {}},
                                               {"NORMALIZATION", 3, {}, {}},
                                               {"LEAVE_TRACE", 2, {}, {}}})
    EXPECT_EQ(head(links(abc, {{"METHOD", 1, {}, {}}, bad}, res)), "KIB error[73001043]") << bad.name;
  EXPECT_EQ(head(links(abc, {}, res)), "KIB error[73001041]");
  EXPECT_EQ(head(links(makeTable("G", {{"N1", 73, {1}}, {"N2", 73, {2}}}), {{"METHOD", 1, {}, {}}}, res, 83)),
            "KIB error[73001033]");
  EXPECT_EQ(
      head(links(makeTable("G", {{"N1", 83, {"a", Cell()}}, {"N2", 83, {"b", "c"}}}), {{"METHOD", 1, {}, {}}}, res)),
      "KIB error[73001020]");
  EXPECT_EQ(head(links(makeTable("G", {{"N1", 83, {}}, {"N2", 83, {}}}), {{"METHOD", 1, {}, {}}}, res)),
            "KIB error[73001021]");
  EXPECT_EQ(head(links(makeTable("G", {{"N1", 83, {"a"}}, {"N2", 73, {1}}}), {{"METHOD", 1, {}, {}}}, res)),
            "KIB error[73001033]");
  // Katz: I - beta A of a triangle is singular for beta 0.5 (A has the eigenvalue 2), not for 0.3
  const TableHandle triangle = makeTable("G", {{"N1", 83, {"p", "q", "r", "r"}}, {"N2", 83, {"q", "r", "p", "s"}}});
  EXPECT_EQ(head(links(triangle, {{"METHOD", 4, {}, {}}, {"BETA", {}, 0.3, {}}}, res)), "<none>");
  EXPECT_EQ(res->size64(), 2u);
  const TableHandle closed = makeTable("G", {{"N1", 83, {"p", "q", "r"}}, {"N2", 83, {"q", "r", "p"}}});
  EXPECT_EQ(head(links(closed, {{"METHOD", 4, {}, {}}, {"BETA", {}, 0.5, {}}}, res)), "KIB error[73001080]");
  // The two texts of a failed factorisation (worked by hand): the triangle's
  // last pivot is exactly 0; followed by a separate edge, the triangle's
  // column has no pivot left before the last row.
  const std::string prefix = "KIB error[73001080]:Matrix internal error. Check trace for details. ";
  EXPECT_EQ(links(closed, {{"METHOD", 4, {}, {}}, {"BETA", {}, 0.5, {}}}, res),
            prefix + " this square matrix can not decomposited by LU. ");
  // A 4-cycle (eigenvalues 2, 0, 0, -2) at BETA 0.5: singular, though its last
  // pivot rounds to about 1e-16 and not to 0; at 0.3 the pair two steps apart
  // scores 0.25 / (1 - 0.6) + 0.25 / (1 + 0.6) - 0.5 = 0.28125 (its eigenvectors, by hand)
  const TableHandle cycle = makeTable("G", {{"N1", 73, {1, 2, 3, 4}}, {"N2", 73, {2, 3, 4, 1}}});
  EXPECT_EQ(links(cycle, {{"METHOD", 4, {}, {}}, {"BETA", {}, 0.5, {}}}, res, 73),
            prefix + " this square matrix can not decomposited by LU. ");
  ASSERT_EQ(links(cycle, {{"METHOD", 4, {}, {}}, {"BETA", {}, 0.3, {}}}, res, 73), "<none>");
  ASSERT_EQ(res->size64(), 2u);
  EXPECT_NEAR(doubleAt(res, 2, 0), 0.28125, 1e-12);
  EXPECT_NEAR(doubleAt(res, 2, 1), 0.28125, 1e-12);
  const TableHandle apart = makeTable("G", {{"N1", 83, {"p", "q", "r", "s"}}, {"N2", 83, {"q", "r", "p", "t"}}});
  EXPECT_EQ(links(apart, {{"METHOD", 4, {}, {}}, {"BETA", {}, 0.5, {}}}, res),
            prefix + "this square matrix can not decomposited by LU. ");
}

TEST(PageRank, MatchesTheDampedSystem) {
  const TableHandle graph = fixtureGraph();
  std::vector<double> r;
  std::vector<std::string> names;
  ASSERT_EQ(pagerank(graph, {{"THRESHOLD", {}, 1e-14, {}}}, r, &names), "<none>");
  ASSERT_EQ(r.size(), static_cast<std::size_t>(kGraphNodeCount));
  double sum = 0;
  for (int k = 0; k < kGraphNodeCount; ++k) {
    EXPECT_EQ(names[k], kGraphNodes[k]);
    EXPECT_NEAR(r[k], kPageRank85[k], 1e-10) << names[k];
    sum += r[k];
  }
  // repeated edge rows are weighted, so the ranks keep a total of 1
  EXPECT_NEAR(sum, 1.0, 1e-10);
  // the fixed point does not depend on INIT_RANK
  ASSERT_EQ(pagerank(graph,
                     {{"DAMPING", {}, 0.5, {}},
                      {"INIT_RANK", {}, 3.0, {}},
                      {"THREAD_NUMBER", 2, {}, {}},
                      {"THRESHOLD", {}, 1e-12, {}}},
                     r),
            "<none>");
  for (int k = 0; k < kGraphNodeCount; ++k) EXPECT_NEAR(r[k], kPageRank50[k], 1e-6);
  // the default THRESHOLD bounds the mean change of a step, not the distance to the fixed point
  ASSERT_EQ(pagerank(graph, {{"DAMPING", {}, 0.5, {}}}, r), "<none>");
  for (int k = 0; k < kGraphNodeCount; ++k) EXPECT_NEAR(r[k], kPageRank50[k], 1e-4);
  ASSERT_EQ(pagerank(graph, {{"MAX_ITERATION", 1, {}, {}}}, r), "<none>");
  for (int k = 0; k < kGraphNodeCount; ++k) EXPECT_NEAR(r[k], kPageRankOneStep[k], 1e-15);
  // a threshold the first step passes leaves every rank at INIT_RANK
  ASSERT_EQ(pagerank(graph, {{"THRESHOLD", {}, 10.0, {}}}, r), "<none>");
  for (double v : r) EXPECT_EQ(v, 0.25);
  // integer ids come back as text
  ASSERT_EQ(
      pagerank(makeTable("G", {{"F", 73, {7, 8, 7}}, {"T", 73, {8, 7, 7}}}), {{"THRESHOLD", {}, 1e-12, {}}}, r, &names),
      "<none>");
  EXPECT_EQ(names, (std::vector<std::string>{"7", "8"}));
  // 7 -> 8 and 7 -> 7 (half each), 8 -> 7: r7 = 0.075 + 0.85 (r7 / 2 + r8), r7 + r8 = 1
  EXPECT_NEAR(r[0], 0.925 / 1.425, 1e-10);
}

TEST(PageRank, NonConvergingIterationAndErrors) {
  std::vector<double> r;
  // a periodic chain with damping 1 (a -> b, a -> c, b -> a, c -> a) swings between two rank vectors for
  // ever: the iteration ends after its cap of 100000 steps, an even number, back at the start ranks
  const TableHandle periodic = makeTable("G", {{"F", 83, {"a", "a", "b", "c"}}, {"T", 83, {"b", "c", "a", "a"}}});
  ASSERT_EQ(pagerank(periodic, {{"DAMPING", {}, 1.0, {}}}, r), "<none>");
  EXPECT_EQ(r, (std::vector<double>{0.25, 0.25, 0.25}));
  const TableHandle edge = makeTable("G", {{"F", 83, {"a"}}, {"T", 83, {"b"}}});
  for (const auto& bad : std::vector<ParamRow>{{"DAMPING", {}, 1.5, {}},
                                               {"INIT_RANK", {}, 0.0, {}},
                                               {"THRESHOLD", {}, 0.0, {}},
                                               {"MAX_ITERATION", -1, {}, {}},
                                               {"THREAD_NUMBER", 600, {}, {}}})
    EXPECT_EQ(head(pagerank(edge, {bad}, r)), "KIB error[73001043]") << bad.name;
  EXPECT_EQ(pagerank(edge, {{"THREAD_NUMBER", 600, {}, {}}, {"THREAD_RATIO", {}, 0.5, {}}}, r), "<none>");
  EXPECT_EQ(head(pagerank(makeTable("G", {{"F", 83, {}}, {"T", 83, {}}}), {}, r)), "KIB error[73001021]");
  EXPECT_EQ(head(pagerank(makeTable("G", {{"F", 83, {"a"}}, {"T", 73, {1}}}), {}, r)), "KIB error[73001033]");
}

namespace {

std::string abc(const std::vector<Cell>& ids, const std::vector<double>& values, const std::vector<ParamRow>& p,
                std::vector<std::string>& classes, std::vector<std::string>& order) {
  CKIB kib;
  Col v{"VALUE", 100, {}};
  for (double x : values) v.cells.push_back(x);
  TableHandle data = makeTable("DATA", {{"ID", 83, ids}, v}), params = makeParams(p);
  TableHandle res = makeTable("RESULT", {{"CLASS", 83, {}}, {"ID", 83, {}}});
  const std::string e = nonFatal([&] { kib.ABC_ANY(data, params, res); });
  classes.clear();
  order.clear();
  for (std::uint64_t r = 0; r < res->size64(); ++r) {
    classes.push_back(textAt(res.get(), 0, r));
    order.push_back(textAt(res.get(), 1, r));
  }
  return e;
}

std::vector<ParamRow> shares(double a, double b, double c, int threads = 1) {
  return {
      {"PERCENT_A", {}, a, {}}, {"PERCENT_B", {}, b, {}}, {"PERCENT_C", {}, c, {}}, {"THREAD_NUMBER", threads, {}, {}}};
}

}  // namespace

TEST(AbcAnalysis, ClassesByShare) {
  using V = std::vector<std::string>;
  V classes, order;
  ASSERT_EQ(abc({"w", "x", "y", "z"}, {15, 50, 5, 30}, shares(0.5, 0.3, 0.2), classes, order), "<none>");
  EXPECT_EQ(order, (V{"x", "z", "w", "y"}));
  EXPECT_EQ(classes, (V{"A", "B", "C", "C"}));
  // PERCENT_A 0: the most valuable item alone is A; PERCENT_B 0: exactly one item is B
  ASSERT_EQ(abc({"w", "x", "y", "z"}, {15, 50, 5, 30}, shares(0.0, 0.5, 0.5), classes, order), "<none>");
  EXPECT_EQ(classes, (V{"A", "B", "B", "B"}));
  ASSERT_EQ(abc({"w", "x", "y", "z"}, {15, 50, 5, 30}, shares(0.5, 0.0, 0.5), classes, order), "<none>");
  EXPECT_EQ(classes, (V{"A", "B", "C", "C"}));
  ASSERT_EQ(abc({"p", "q", "r"}, {0, 0, 0}, shares(0.5, 0.3, 0.2), classes, order), "<none>");
  EXPECT_EQ(classes, (V{"A", "B", "C"}));
  ASSERT_EQ(abc({"p", "q"}, {-1, -2}, shares(0.2, 0.3, 0.5), classes, order), "<none>");
  EXPECT_EQ(classes, (V{"A", "A"}));
  // the total in four jobs of 25 rows is the same sum
  std::vector<Cell> ids;
  std::vector<double> values;
  for (int i = 0; i < 100; ++i) {
    ids.push_back("i" + std::to_string(i));
    values.push_back(i + 1);
  }
  ASSERT_EQ(abc(ids, values, shares(0.7, 0.2, 0.1, 4), classes, order), "<none>");
  // the largest values until 70 % of 5050: 100 + 99 + ... + 55 = 3565 >= 3535 (46 items)
  EXPECT_EQ(std::count(classes.begin(), classes.end(), "A"), 46);
  EXPECT_EQ(head(abc({"p"}, {1}, shares(0.7, 0.2, 0.11), classes, order)), "KIB error[73001910]");
  EXPECT_EQ(abc({"p"}, {1}, shares(0.7, 0.2, 0.1000001), classes, order), "<none>");
  EXPECT_EQ(head(abc({}, {}, shares(0.7, 0.2, 0.1), classes, order)), "KIB error[73001021]");
  EXPECT_EQ(head(abc({"p"}, {1}, shares(1.0, 0.0, 0.0), classes, order)), "KIB error[73001043]");
}

namespace {

std::string weighted(const TableHandle& data, const TableHandle& map, const TableHandle& weights, int threads,
                     std::vector<double>& scores) {
  CKIB kib;
  TableHandle params = makeParams({{"THREAD_NUMBER", threads, {}, {}}});
  TableHandle res = makeTable("RESULT", {{"ID", 73, {}}, {"SCORE", 100, {}}});
  const std::string e = nonFatal([&] { kib.WEIGHTEDTABLE(data, map, weights, params, res); });
  scores.clear();
  for (std::uint64_t r = 0; r < res->size64(); ++r) scores.push_back(doubleAt(res, 1, r));
  return e;
}

}  // namespace

TEST(WeightedTable, ScoresAndShapes) {
  // red, 2, 50.0 with weights 0.5 (discrete), 0.3 (discrete), 0.2 (continuous):
  // 0.5 * 10 + 0.3 * 2 + 0.2 * 5 = 6.6 in single precision
  const TableHandle data = makeTable("DATA", {{"ID", 73, {1, 2, 3, 4, 5}},
                                              {"COLOUR", 83, {"red", "blue", "green", "red", "blue"}},
                                              {"LEVEL", 73, {2, 3, 1, 9, 2}},
                                              {"AMOUNT", 100, {50.0, 10.0, -1.0, 100.0, 1e6}}});
  const TableHandle map = makeTable("MAP", {{"K1", 83, {"red", "blue", "red"}},
                                            {"V1", 100, {10.0, 5.0, 99.0}},
                                            {"K2", 73, {1, 2, 3}},
                                            {"V2", 100, {1.0, 2.0, 3.0}},
                                            {"K3", 100, {0.0, 10.0, 100.0}},
                                            {"V3", 100, {1.0, 5.0, 9.0}}});
  const TableHandle weights = makeTable(
      "WEIGHTS", {{"WEIGHT", 100, {0.5, 0.3, 0.2}}, {"IS_DISCRETE", 73, {1, 1, 0}}, {"ROW_NUMBER", 73, {3, 3, 3}}});
  std::vector<double> scores;
  for (int threads : {1, 2}) {
    ASSERT_EQ(weighted(data, map, weights, threads, scores), "<none>");
    ASSERT_EQ(scores.size(), 5u);
    const auto f = [](double a, double b, double c) {
      float s = 0;
      s = static_cast<float>(s + static_cast<float>(0.5f * static_cast<float>(a)));
      s = static_cast<float>(s + static_cast<float>(0.3f * static_cast<float>(b)));
      return static_cast<double>(static_cast<float>(s + static_cast<float>(0.2f * static_cast<float>(c))));
    };
    EXPECT_EQ(scores[0], f(10, 2, 5));  // the first row of a repeated key wins; 50 falls in [10, 100)
    EXPECT_EQ(scores[1], f(5, 3, 5));   // a value on a boundary takes that boundary's value
    EXPECT_EQ(scores[2], f(0, 1, 0));   // green is not mapped; -1 is below the smallest boundary
    EXPECT_EQ(scores[3], f(10, 0, 9));  // 9 is not mapped; 100 is the largest boundary
    EXPECT_EQ(scores[4], f(5, 2, 9));   // above the largest boundary
    EXPECT_NEAR(scores[0], 6.6, 1e-6);
  }
  const auto err = [&](const TableHandle& d, const TableHandle& m, const TableHandle& w) {
    return head(weighted(d, m, w, 1, scores));
  };
  const TableHandle twoWeightColumns = makeTable("W", {{"WEIGHT", 100, {0.5, 0.3, 0.2}}, {"D", 73, {1, 1, 0}}});
  EXPECT_EQ(err(data, map, twoWeightColumns), "KIB error[73001023]");
  const TableHandle fewWeights = makeTable("W", {{"WEIGHT", 100, {0.5, 0.3}}, {"D", 73, {1, 1}}, {"R", 73, {3, 3}}});
  EXPECT_EQ(err(data, map, fewWeights), "KIB error[73001911]");
  const TableHandle nullWeight =
      makeTable("W", {{"WEIGHT", 100, {0.5, 0.3, 0.2, Cell()}}, {"D", 73, {1, 1, 0, 1}}, {"R", 73, {3, 3, 3, 1}}});
  EXPECT_EQ(err(data, map, nullWeight), "KIB error[73001032]");
  const TableHandle zeroRows =
      makeTable("W", {{"WEIGHT", 100, {0.5, 0.3, 0.2}}, {"D", 73, {1, 1, 0}}, {"R", 73, {3, 0, 3}}});
  EXPECT_EQ(err(data, map, zeroRows), "KIB error[73001911]");
  const TableHandle tooManyRows =
      makeTable("W", {{"WEIGHT", 100, {0.5, 0.3, 0.2}}, {"D", 73, {1, 1, 0}}, {"R", 73, {3, 4, 3}}});
  EXPECT_NE(weighted(data, map, tooManyRows, 1, scores).find("ROW_NUMBER"), std::string::npos);
  const TableHandle textContinuous =
      makeTable("W", {{"WEIGHT", 100, {0.5, 0.3, 0.2}}, {"D", 73, {0, 1, 0}}, {"R", 73, {3, 3, 3}}});
  EXPECT_EQ(err(data, map, textContinuous), "KIB error[73001030]");
  const TableHandle narrowMap = makeTable("MAP", {{"K1", 83, {"red"}}, {"V1", 100, {10.0}}});
  EXPECT_EQ(err(data, narrowMap, weights), "KIB error[73001023]");
  EXPECT_EQ(err(makeTable("DATA", {{"ID", 73, {1}}}), map, weights), "KIB error[73001023]");
  EXPECT_EQ(err(makeTable("DATA", {{"ID", 73, {}}, {"C", 83, {}}}), map, weights), "KIB error[73001021]");
  // an empty id column is refused as empty before the shape of the data is looked at
  EXPECT_EQ(err(makeTable("DATA", {{"ID", 73, {}}}), map, weights), "KIB error[73001021]");
}

// The host's job list: the summing jobs of ABC (100 rows, THREAD_NUMBER 4:
// 25 rows each) and the score jobs of the weighted table (10 rows,
// THREAD_NUMBER 4: chunks of 2 rows, the last one to the end) name their
// rows. The weighted table's attribute is an integer step function, its
// boundaries read in one bulk read and sorted.
TEST(ScoreJobs, JobsShowTheirRows) {
  zfnhost::test::setCoreHint(4);
  std::vector<Cell> ids;
  std::vector<double> values;
  for (int i = 0; i < 100; ++i) {
    ids.push_back("i" + std::to_string(i));
    values.push_back(i + 1);
  }
  std::vector<std::string> classes, order;
  std::string abcError;
  const auto abcJobs = zfntest::jobsOf([&] { abcError = abc(ids, values, shares(0.7, 0.2, 0.1, 4), classes, order); });
  Col id{"ID", 73, {}}, level{"LEVEL", 73, {}};
  for (int i = 0; i < 10; ++i) {
    id.cells.push_back(i + 1);
    level.cells.push_back(i);
  }
  const TableHandle map = makeTable("MAP", {{"K1", 73, {5, 1}}, {"V1", 100, {50.0, 10.0}}});
  const TableHandle weights =
      makeTable("WEIGHTS", {{"WEIGHT", 100, {1.0}}, {"IS_DISCRETE", 73, {0}}, {"ROW_NUMBER", 73, {2}}});
  std::vector<double> scores;
  std::string weightedError;
  const auto weightedJobs = zfntest::jobsOf([&] {
    weightedError = weighted(makeTable("DATA", {id, level}), map, weights, 4, scores);
  });
  zfnhost::test::reloadEnvironment();
  ASSERT_EQ(abcError, "<none>");
  EXPECT_EQ(std::count(classes.begin(), classes.end(), "A"), 46);  // as in ClassesByShare
  ASSERT_EQ(weightedError, "<none>");
  // below the smallest boundary 1: 0; from 1 on: 10; from 5 on: 50
  EXPECT_EQ(scores, (std::vector<double>{0, 10, 10, 10, 10, 50, 50, 50, 50, 50}));
  const struct {
    const std::vector<zfnhost::test::JobRecord>& jobs;
    const char* method;
    const char* details;
  } expected[] = {
      {abcJobs, "CalculateSumJob", "Start index: 0 End index: 25"},
      {abcJobs, "CalculateSumJob", "Start index: 25 End index: 50"},
      {abcJobs, "CalculateSumJob", "Start index: 50 End index: 75"},
      {abcJobs, "CalculateSumJob", "Start index: 75 End index: 100"},
      {weightedJobs, "CalculateJob", "Start index: 0 End index: 2"},
      {weightedJobs, "CalculateJob", "Start index: 2 End index: 4"},
      {weightedJobs, "CalculateJob", "Start index: 4 End index: 6"},
      {weightedJobs, "CalculateJob", "Start index: 6 End index: 10"},
  };
  for (const auto& e : expected) EXPECT_TRUE(zfntest::hasJob(e.jobs, e.method, e.details));
}

}  // namespace graph_scoring_test
