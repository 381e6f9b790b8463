// t-SNE: the matrix kit's product operations, the perplexity calibration,
// the exact gradient and objective against numpy, Barnes-Hut forces against
// the exact ones, coincident points, and TSNE_ANY end to end (objective rows,
// refusals, the caller's tables untouched, trustworthiness against
// scikit-learn's TSNE; TSNEFixtures.py).
#include "Utilities/EigenCommon/EigenCommon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <numeric>

#include <zfnhost/TestHooks.h>

#include "../support/JobCapture.h"
#include "../support/TraceCapture.h"
#include "EntryTestSupport.h"
#include "ServiceTestTables.h"
#include "Utilities/Matrix/EigenMatrixVectorOperation.h"
#include "Visualization/TSNE/SPTree.h"
#include "Visualization/TSNE/TSNEInput.h"
#include "Visualization/TSNE/TSNEKernels.h"
#include "frame/KIBObj.h"

namespace tsne_test {

using namespace kibtest;
using namespace ZFN_KIB;
using namespace ZFN_KIB::TSNE;

namespace {

#include "TSNEFixtures.inc"

// Trustworthiness of an embedding (k neighbours, Euclidean), as
// sklearn.manifold.trustworthiness defines it.
double trustworthiness(const std::vector<double>& X, std::size_t f, const std::vector<double>& E, std::size_t d,
                       std::size_t k) {
  const std::size_t n = X.size() / f;
  const auto dist = [](const double* a, const double* b, std::size_t m) {
    double s = 0;
    for (std::size_t t = 0; t < m; ++t) s += (a[t] - b[t]) * (a[t] - b[t]);
    return s;
  };
  double penalty = 0;
  for (std::size_t i = 0; i < n; ++i) {
    std::vector<std::size_t> byInput, byEmbed;
    for (std::size_t j = 0; j < n; ++j)
      if (j != i) {
        byInput.push_back(j);
        byEmbed.push_back(j);
      }
    std::stable_sort(byInput.begin(), byInput.end(), [&](std::size_t a, std::size_t b) {
      return dist(&X[i * f], &X[a * f], f) < dist(&X[i * f], &X[b * f], f);
    });
    std::stable_sort(byEmbed.begin(), byEmbed.end(), [&](std::size_t a, std::size_t b) {
      return dist(&E[i * d], &E[a * d], d) < dist(&E[i * d], &E[b * d], d);
    });
    std::vector<std::size_t> rank(n, 0);
    for (std::size_t r = 0; r < byInput.size(); ++r) rank[byInput[r]] = r + 1;
    for (std::size_t r = 0; r < k; ++r)
      if (rank[byEmbed[r]] > k) penalty += static_cast<double>(rank[byEmbed[r]] - k);
  }
  const double nn = static_cast<double>(n), kk = static_cast<double>(k);
  return 1.0 - penalty * 2.0 / (nn * kk * (2.0 * nn - 3.0 * kk - 1.0));
}

TableHandle blobTable(int rows) {
  std::vector<Col> cols{{"ID", 73, {}}};
  for (int j = 0; j < kTsneBlobF; ++j) cols.push_back({"F" + std::to_string(j), 100, {}});
  for (int i = 0; i < rows; ++i) {
    cols[0].cells.push_back(i);
    for (int j = 0; j < kTsneBlobF; ++j) cols[j + 1].cells.push_back(kTsneBlob[i * kTsneBlobF + j]);
  }
  return makeTable("DATA", cols);
}

TableHandle tsneResult() {
  return makeTable("RESULT", {{"ID", 73, {}}, {"x", 100, {}}, {"y", 100, {}}, {"z", 100, {}}});
}
TableHandle tsneStatistics() { return makeTable("STATISTICS", {{"STAT_NAME", 83, {}}, {"STAT_VALUE", 83, {}}}); }
TableHandle tsneObjectives() { return makeTable("OBJECTIVES", {{"ITER", 73, {}}, {"OBJ_VALUE", 100, {}}}); }

}  // namespace

TEST(TSNEProducts, AgainstNumpyAndOneThread) {
  const ConstRowMap X(kTsneX, 9, 4);
  for (std::uint64_t threads : {1u, 4u}) {
    RowMatrixXd D(9, 9);
    eigen_matrix_impl::matrixProductnAB(-2.0, X, X.transpose(), D, threads);
    Eigen::MatrixXd s(9, 1);
    eigen_matrix_impl::matrixProductnAB(1.0, X.array().square().matrix(), Eigen::MatrixXd::Ones(4, 1), s, threads);
    for (int i = 0; i < 9; ++i) {
      EXPECT_NEAR(s(i, 0), kTsneRowSq[i], 1e-13);
      for (int j = 0; j < 9; ++j) EXPECT_NEAR(D(i, j), kTsneXXt[i * 9 + j], 1e-13);
    }
    // adding twice adds the product twice
    RowMatrixXd acc = RowMatrixXd::Zero(9, 9);
    eigen_matrix_impl::matrixProductAddnAB(1.0, X, X.transpose(), acc, threads);
    eigen_matrix_impl::matrixProductAddnAB(1.0, X, X.transpose(), acc, threads);
    EXPECT_NEAR((acc + D).norm(), 0.0, 1e-12);
    RowMatrixXd e(9, 9);
    eigen_matrix_impl::arrayProductnAB(0.5, D, D, e, threads);
    EXPECT_NEAR(e(3, 4), 0.5 * D(3, 4) * D(3, 4), 1e-12);
  }
  // ten rows over four jobs: [0, 3), [3, 6), [6, 8), [8, 10)
  std::vector<std::uint64_t> starts;
  for (std::uint64_t k = 0; k <= 4; ++k) starts.push_back(splitStart(10, 4, k));
  EXPECT_EQ(starts, (std::vector<std::uint64_t>{0, 3, 6, 8, 10}));
  EXPECT_EQ(tsneRowJobs(10, 4), 4u);
  EXPECT_EQ(tsneRowJobs(3, 4), 1u);
  EXPECT_EQ(tsneRowJobs(10, 1), 1u);
}

TEST(TSNEKernels, ExactGradientObjectiveAndCalibration) {
  qtk::allocator& memory = qtk::allocator::adaptor_allocator();
  const int n = kTsneKN;
  const ConstRowMap P(kTsneP, n, n), Y(kTsneY, n, 2);
  for (std::uint32_t threads : {1u, 3u}) {
    RowMatrixXd D(n, n), dY(n, 2);
    RowMap dm(D.data(), n, n), gm(dY.data(), n, 2);
    computeExactGradient(P, Y, dm, gm, threads, memory);
    for (int i = 0; i < n * 2; ++i) EXPECT_NEAR(dY.data()[i], kTsneGrad[i], 1e-10);
    EXPECT_NEAR(evaluateError(P, ConstRowMap(D.data(), n, n), memory), kTsneKL, 1e-10);
    // an exaggerated P is taken as it is: sum 12 p ln(12 p / q) = 12 KL + 12 ln 12 (P sums to 1)
    const RowMatrixXd P12 = P * 12.0;
    EXPECT_NEAR(evaluateError(ConstRowMap(P12.data(), n, n), ConstRowMap(D.data(), n, n), memory),
                12.0 * kTsneKL + 12.0 * std::log(12.0), 1e-9);
    EXPECT_EQ(D(2, 2), 0.0);
  }
  // Barnes-Hut at THETA 1e-8 gives the exact forces and objective
  RowSpMatrixXd sp = P.sparseView();
  sp.makeCompressed();
  const SPTree tree(2, kTsneY, n, 1e-8, 2, qtk::allocator::adaptor_allocator());
  RowMatrixXd bh(n, 2);
  RowMap bm(bh.data(), n, 2);
  computeBarnesHutGradient(tree, sp, Y, bm, 2, memory);
  for (int i = 0; i < n * 2; ++i) EXPECT_NEAR(bh.data()[i], kTsneGrad[i], 1e-8);
  EXPECT_NEAR(evaluateError(tree, sp, Y, 2, memory), kTsneKL, 1e-8);

  // calibration: every row's entropy is ln(perplexity)
  const ConstRowMap X(kTsneBlob, 60, kTsneBlobF);
  RowMatrixXd DD(60, 60), PP(60, 60);
  RowMap dd(DD.data(), 60, 60), pp(PP.data(), 60, 60);
  computeSquaredEuclideanDistance(X, dd, 2);
  EXPECT_EQ(computeProbWithPerplexity(ConstRowMap(DD.data(), 60, 60), pp, 10.0, true), 0u);
  for (int i = 0; i < 60; ++i) {
    double h = 0;
    for (int j = 0; j < 60; ++j)
      if (PP(i, j) > 0) h -= PP(i, j) * std::log(PP(i, j));
    EXPECT_NEAR(h, std::log(10.0), 1e-5) << i;
    EXPECT_NEAR(PP.row(i).sum(), 1.0, 1e-12);
  }
}

TEST(TSNEKernels, CoincidentPointsAndTreeSplits) {
  // 50 points on 3 positions: the tree ends (coincident points form one
  // leaf) and the forces equal the exact ones
  std::vector<double> y;
  for (int i = 0; i < 50; ++i) {
    y.push_back(i % 3 == 0 ? 1.0 : (i % 3 == 1 ? -2.0 : 0.5));
    y.push_back(i % 3 == 0 ? 1.0 : 0.25);
  }
  const SPTree tree(2, y.data(), 50, 1e-8, 4, qtk::allocator::adaptor_allocator());
  EXPECT_EQ(tree.cumulativeSize(), 50u);
  std::vector<double> f(100, 0.0);
  double z = 0;
  tree.parallelComputeNegF(50, f.data(), &z, 3);
  double zExact = 0;
  std::vector<double> fExact(100, 0.0);
  for (int i = 0; i < 50; ++i)
    for (int j = 0; j < 50; ++j) {
      if (i == j) continue;
      const double dx = y[2 * i] - y[2 * j], dy = y[2 * i + 1] - y[2 * j + 1];
      const double q = 1.0 / (1.0 + dx * dx + dy * dy);
      zExact += q;
      fExact[2 * i] += q * q * dx;
      fExact[2 * i + 1] += q * q * dy;
    }
  EXPECT_NEAR(z, zExact, 1e-9 * zExact);
  for (int k = 0; k < 100; ++k) EXPECT_NEAR(f[k], fExact[k], 1e-9);
  // all points identical: one leaf of 50, Z = 50 * 49
  std::vector<double> same(100, 3.0);
  const SPTree one(2, same.data(), 50, 0.5, 1, qtk::allocator::adaptor_allocator());
  EXPECT_TRUE(one.isLeaf());
  double z1 = 0;
  std::vector<double> f1(100, 0.0);
  one.parallelComputeNegF(50, f1.data(), &z1, 1);
  EXPECT_EQ(z1, 50.0 * 49.0);
  // a point on a box centre goes to the upper side
  const double two[4] = {0.0, 0.0, 2.0, 2.0};
  const SPTree t2(2, two, 2, 0.5, 1, qtk::allocator::adaptor_allocator());
  ASSERT_FALSE(t2.isLeaf());
  EXPECT_EQ(t2.child(0)->cumulativeSize(), 1u);  // (2, 2): above the centre (1, 1)
  EXPECT_EQ(t2.child(3)->cumulativeSize(), 1u);
}

class TSNEEntry : public ::testing::Test {
protected:
  CKIB kib;
};

TEST_F(TSNEEntry, EmbeddingQualityAndOutputs) {
  auto data = blobTable(kTsneBlobN);
  const std::size_t columnsBefore = data->getColumnCount();
  auto params = makeParams({{"MAX_ITER", 1000, {}, {}},
                            {"SEED", 5, {}, {}},
                            {"THREAD_NUMBER", 3, {}, {}},
                            {"OBJ_FREQ", 300, {}, {}},
                            {"EXCLUDED_FEATURE", {}, {}, "NO_SUCH_COLUMN"}});
  auto res = tsneResult(), stats = tsneStatistics(), obj = tsneObjectives();
  kib.TSNE_ANY(data, params, res, stats, obj);
  EXPECT_EQ(data->getColumnCount(), columnsBefore);
  ASSERT_EQ(res->getColumn(0)->size64(), static_cast<std::uint64_t>(kTsneBlobN));
  std::vector<double> E;
  for (int i = 0; i < kTsneBlobN; ++i) {
    EXPECT_EQ(doubleAt(res, 0, i), i);
    E.push_back(doubleAt(res, 1, i));
    E.push_back(doubleAt(res, 2, i));
    EXPECT_TRUE(std::isnan(doubleAt(res, 3, i)));  // z stays empty for NO_DIM 2
  }
  const std::vector<double> X(kTsneBlob, kTsneBlob + kTsneBlobN * kTsneBlobF);
  const double ours = trustworthiness(X, kTsneBlobF, E, 2, 5);
  EXPECT_NEAR(ours, kTsneSklearnTrust, 0.02);
  EXPECT_EQ(textAt(stats.get(), 0, 0), "method");
  EXPECT_EQ(textAt(stats.get(), 1, 0), "barnes-hut");
  EXPECT_EQ(textAt(stats.get(), 1, 1), "1000");
  // objective rows at 300, 600, 900 and the final one at 1000
  ASSERT_EQ(obj->getColumn(0)->size64(), 4u);
  EXPECT_EQ(doubleAt(obj, 0, 3), 1000);
  EXPECT_EQ(std::stod(textAt(stats.get(), 1, 2)), doubleAt(obj, 1, 3));
  EXPECT_GT(doubleAt(obj, 1, 0), doubleAt(obj, 1, 3));  // the plain-P objective falls

  // the same SEED gives the same embedding
  auto shortRun = makeParams({{"MAX_ITER", 60, {}, {}}, {"SEED", 5, {}, {}}, {"OBJ_FREQ", 60, {}, {}}});
  auto res1 = tsneResult(), stats1 = tsneStatistics(), obj1 = tsneObjectives();
  kib.TSNE_ANY(data, shortRun, res1, stats1, obj1);
  auto res2 = tsneResult(), stats2 = tsneStatistics(), obj2 = tsneObjectives();
  kib.TSNE_ANY(data, shortRun, res2, stats2, obj2);
  EXPECT_EQ(doubleAt(res1, 1, 7), doubleAt(res2, 1, 7));
}

// Up to iteration 250 the run descends along EXAGGERATION x P, and the
// objectives it records there are taken against that P: KL(12 P || Q) =
// 12 KL(P || Q) + 12 ln 12 is at least 12 ln 12. Iteration 250 takes the
// exaggeration out after its step, so the final objective of 251 iterations
// is against P itself and far below that bound.
TEST_F(TSNEEntry, ObjectivesFollowTheExaggeratedSimilaritiesUpToIteration250) {
  auto data = blobTable(30);
  const double bound = 12.0 * std::log(12.0);
  for (const double theta : {0.0, 0.5}) {
    SCOPED_TRACE(theta);
    auto params = makeParams({{"MAX_ITER", 251, {}, {}},
                              {"OBJ_FREQ", 50, {}, {}},
                              {"THETA", {}, theta, {}},
                              {"PERPLEXITY", {}, 5.0, {}},
                              {"SEED", 3, {}, {}},
                              {"THREAD_NUMBER", 2, {}, {}}});
    auto res = tsneResult(), stats = tsneStatistics(), obj = tsneObjectives();
    kib.TSNE_ANY(data, params, res, stats, obj);
    ASSERT_EQ(obj->getColumn(0)->size64(), 6u);  // 50, 100, 150, 200, 250 and the final 251
    for (std::uint32_t r = 0; r < 5; ++r) {
      EXPECT_EQ(doubleAt(obj, 0, r), 50.0 * (r + 1));
      EXPECT_GT(doubleAt(obj, 1, r), bound) << r;
    }
    EXPECT_EQ(doubleAt(obj, 0, 5), 251.0);
    EXPECT_LT(doubleAt(obj, 1, 5), bound / 4);
    EXPECT_EQ(std::stod(textAt(stats.get(), 1, 2)), doubleAt(obj, 1, 5));
  }
}

TEST_F(TSNEEntry, TracedRunsWriteTheirStepsAndJobsTheirRows) {
  zfnhost::test::setCoreHint(4);
  auto data = blobTable(30);
  for (const double theta : {0.0, 0.5}) {
    SCOPED_TRACE(theta);
    auto params = makeParams({{"MAX_ITER", 20, {}, {}},
                              {"OBJ_FREQ", 10, {}, {}},
                              {"THETA", {}, theta, {}},
                              {"PERPLEXITY", {}, 5.0, {}},
                              {"SEED", 2, {}, {}},
                              {"THREAD_NUMBER", 3, {}, {}}});
    auto res = tsneResult(), stats = tsneStatistics(), obj = tsneObjectives();
    std::vector<zfnhost::test::JobRecord> jobs;
    std::string out;
    const std::string trace = zfntest::traceOf("ZFN_KIB_TSNE", 5, [&] {
      out = zfntest::standardOutputOf(
          [&] { jobs = zfntest::jobsOf([&] { kib.TSNE_ANY(data, params, res, stats, obj); }); });
    });
    ASSERT_EQ(res->getColumn(0)->size64(), 30u);
    const bool exact = theta == 0.0;
    const auto pick = [exact](const char* e, const char* b) { return exact ? e : b; };
    // the loading line, the calibration's pass counter, the objective lines
    // and the three tables are debug lines of the trace (level 5): a correct
    // call writes nothing to the host's standard output
    EXPECT_EQ(out, "");
    const std::string loading = "[Call Data Job] input size30 " + std::to_string(kTsneBlobF);
    EXPECT_TRUE(zfntest::inOrder(
        trace, {loading.c_str(), "Enter Multi Thread", "====MAX_ITER====", "10th iteration Error is ",
                "20th (last) iteration Error is ", "following is m_result", "ID\tx\ty\tz", "real value comp",
                "following is m_statisics", "STAT_NAME\tSTAT_VALUE", "following is m_objectives", "ITER\tOBJ_VALUE"}))
        << trace;
    std::string info;
    zfntest::traceOf("ZFN_KIB_TSNE", 3, [&] { kib.TSNE_ANY(data, params, res, stats, obj); }).swap(info);
    for (const char* debug : {"[Call Data Job]", "Enter Multi Thread", "====MAX_ITER====", "iteration Error is",
                              "following is m_", "real value comp", "STAT_NAME\tSTAT_VALUE"})
      EXPECT_EQ(info.find(debug), std::string::npos) << debug;
    EXPECT_TRUE(zfntest::inOrder(
        trace, {"Information: TSNEDriver::execute() begin.",
                pick("Info: Reading data and calculate distances(exact) start.",
                     "Info: Reading data and calculate distances(barnes-hut) start."),
                pick("Info: Reading data and calculate distances(exact) end.",
                     "Info: Reading data and calculate distances(barnes-hut) end."),
                pick("Info: Calculate probability(exact) start.", "Info: Calculate probability(barnes-hut) start."),
                pick("Info: Calculate probability(exact) end.", "Info: Calculate probability(barnes-hut) end."),
                pick("Info: Symmetrize probability(exact) start.", "Info: Symmetrize probability(barnes-hut) start."),
                pick("Info: Symmetrize probability(exact) end.", "Info: Symmetrize probability(barnes-hut) end."),
                "Info: gradient descent start.", "Info: gradient descent finish."}));
    // the run traces no closing line of its own
    EXPECT_EQ(trace.find("TSNEDriver::execute() end"), std::string::npos);
    // each job names what it holds: rows 0..10, 10..20, 20..30 of the three-way splits
    struct Expected {
      const char* method;
      const char* details;
    };
    std::vector<Expected> expected = {{"TSNELoadingDataJob", " Begin index: 10 End index: 20"},
                                      {"TSNEWriteDataJob", " Begin index: 0 End index: 30"}};
    if (theta != 0.0) {
      expected.push_back({"KDTreeSearchKNNJob", " Begin index: 20 End index: 30"});
      expected.push_back({"SPTreeDecomposeJob", " Decompose Job "});
      expected.push_back({"SPTreePosFJob", " Begin index: 0 End index: 10"});
      expected.push_back({"SPTreeNegFJob", " Begin index: 10 End index: 20"});
    }
    for (const Expected& e : expected) EXPECT_TRUE(zfntest::hasJob(jobs, e.method, e.details));
  }
  zfnhost::test::reloadEnvironment();
}

// The Barnes-Hut force passes run as jobs also when one job covers all
// points (one thread, or fewer points than threads): per iteration one
// SPTreePosFJob and one SPTreeNegFJob over [0, N), and one more
// SPTreeNegFJob for each recorded and for the final objective.
TEST_F(TSNEEntry, ForcePassesOfOneJobStillRunAsJobs) {
  auto data = blobTable(30);
  for (const int threads : {1, 64}) {
    SCOPED_TRACE(threads);
    auto params = makeParams({{"MAX_ITER", 20, {}, {}},
                              {"OBJ_FREQ", 10, {}, {}},
                              {"THETA", {}, 0.5, {}},
                              {"PERPLEXITY", {}, 5.0, {}},
                              {"SEED", 2, {}, {}},
                              {"THREAD_NUMBER", threads, {}, {}}});
    auto res = tsneResult(), stats = tsneStatistics(), obj = tsneObjectives();
    const std::vector<zfnhost::test::JobRecord> jobs =
        zfntest::jobsOf([&] { kib.TSNE_ANY(data, params, res, stats, obj); });
    std::size_t pos = 0, neg = 0;
    for (const auto& j : jobs) {
      const bool isPos = j.method == "SPTreePosFJob", isNeg = j.method == "SPTreeNegFJob";
      if (!isPos && !isNeg) continue;
      EXPECT_EQ(j.details, " Begin index: 0 End index: 30");
      (isPos ? pos : neg) += 1;
    }
    EXPECT_EQ(pos, 20u);
    EXPECT_EQ(neg, 22u);  // 20 gradients, the objective at iteration 10 and the final one
  }
}

TEST_F(TSNEEntry, ExactMethodObjectiveRowsAndIdenticalRows) {
  auto data = blobTable(40);
  auto params = makeParams({{"MAX_ITER", 120, {}, {}},
                            {"THETA", {}, 0.0, {}},
                            {"PERPLEXITY", {}, 8.0, {}},
                            {"SEED", 3, {}, {}},
                            {"THREAD_RATIO", {}, 0.0, {}},
                            {"NO_DIM", 3, {}, {}}});
  auto res = tsneResult(), stats = tsneStatistics(), obj = tsneObjectives();
  kib.TSNE_ANY(data, params, res, stats, obj);
  EXPECT_EQ(textAt(stats.get(), 1, 0), "exact");
  ASSERT_EQ(obj->getColumn(0)->size64(), 3u);
  EXPECT_EQ(doubleAt(obj, 0, 0), 50);
  EXPECT_EQ(doubleAt(obj, 0, 1), 100);
  EXPECT_EQ(doubleAt(obj, 0, 2), 120);
  for (int r = 0; r < 3; ++r) EXPECT_GT(doubleAt(obj, 1, r), 0.0);
  EXPECT_FALSE(std::isnan(doubleAt(res, 3, 0)));

  // all rows identical: no division by a zero scale, finite results
  auto same = makeTable("DATA", {{"ID", 73, {1, 2, 3, 4, 5, 6, 7, 8}},
                                 {"A", 100, {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0}},
                                 {"B", 73, {2, 2, 2, 2, 2, 2, 2, 2}},
                                 {"C", 100, {0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5}}});
  for (double theta : {0.0, 0.5}) {
    auto p = makeParams(
        {{"MAX_ITER", 50, {}, {}}, {"THETA", {}, theta, {}}, {"PERPLEXITY", {}, 2.0, {}}, {"SEED", 1, {}, {}}});
    auto r2 = tsneResult(), s2 = tsneStatistics(), o2 = tsneObjectives();
    kib.TSNE_ANY(same, p, r2, s2, o2);
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(std::isfinite(doubleAt(r2, 1, i))) << theta;
    EXPECT_TRUE(std::isfinite(doubleAt(o2, 1, 0)));
  }
}

TEST_F(TSNEEntry, Refusals) {
  auto data = blobTable(30);
  const auto run = [&](std::vector<ParamRow> rows, TableHandle* table = nullptr) {
    auto p = makeParams(rows);
    auto res = tsneResult(), stats = tsneStatistics(), obj = tsneObjectives();
    return nonFatal([&] { kib.TSNE_ANY(table ? *table : data, p, res, stats, obj); });
  };
  EXPECT_EQ(run({{"PERPLEXITY", {}, 10.5, {}}}), "KIB error[73002901]:wrong:: PERPLEXITY value is set too large");
  // 3 x PERPLEXITY = N exactly: K = N is refused too
  EXPECT_EQ(run({{"PERPLEXITY", {}, 10.0, {}}}), "KIB error[73002901]:wrong:: PERPLEXITY value is set too large");
  EXPECT_EQ(run({{"PERPLEXITY", {}, 9.9, {}}, {"MAX_ITER", 40, {}, {}}}),
            "KIB error[73002901]:wrong:: OBJ_FREQ value 50 is larger than MAX_ITER value 40");
  EXPECT_EQ(run({{"THETA", {}, 1.0, {}}}), "KIB error[73001043]:Value [1] of parameter THETA is invalid. ");
  // an exaggeration whose first steps overflow: no embedding to go on with
  // (its positions at infinity once split the tree without end), in either
  // method
  for (double theta : {0.5, 0.0})
    EXPECT_EQ(run({{"EXAGGERATION", {}, 1e300, {}}, {"THETA", {}, theta, {}}, {"PERPLEXITY", {}, 5.0, {}}}),
              "KIB error[73002901]:wrong:: the embedding is no longer finite after iteration 2 (EXAGGERATION 1e+300)")
        << theta;
  EXPECT_EQ(run({{"EXCLUDED_FEATURE", {}, {}, "ID"}}),
            "KIB error[73001060]:Internal error. cannot exclude column ID "
            "since it's an ID column.");
  auto narrow = makeTable("DATA", {{"ID", 73, {1, 2, 3, 4}},
                                   {"A", 100, {1.0, 2.0, 3.0, 4.0}},
                                   {"B", 100, {1.0, 0.0, 3.0, 4.0}},
                                   {"C", 100, {1.0, 2.0, 0.0, 4.0}}});
  EXPECT_EQ(run({{"EXCLUDED_FEATURE", {}, {}, "B"}, {"PERPLEXITY", {}, 1.0, {}}}, &narrow), "Invalid column size:3.");
  EXPECT_EQ(narrow->getColumnCount(), 4u);  // the caller's table keeps its columns
  auto withText = makeTable("DATA", {{"ID", 83, {"a", "b", "c", "d"}},
                                     {"A", 100, {1.0, 2.0, 3.0, 4.0}},
                                     {"B", 83, {"x", "y", "z", "w"}},
                                     {"C", 100, {1.0, 2.0, 0.0, 4.0}}});
  EXPECT_EQ(run({{"PERPLEXITY", {}, 1.0, {}}}, &withText), "Invalid column type:B should not be string.");
  auto withNull = makeTable("DATA", {{"ID", 73, {1, 2, 3, 4}},
                                     {"A", 100, {1.0, Cell(), 3.0, 4.0}},
                                     {"B", 100, {1.0, 0.0, 3.0, 4.0}},
                                     {"C", 100, {1.0, 2.0, 0.0, 4.0}}});
  EXPECT_EQ(run({{"PERPLEXITY", {}, 1.0, {}}}, &withNull), "KIB error[73001032]:Column A contains null value");
  auto two =
      makeTable("DATA", {{"ID", 73, {1, 2}}, {"A", 100, {1.0, 2.0}}, {"B", 100, {1.0, 0.0}}, {"C", 100, {1.0, 2.0}}});
  EXPECT_EQ(run({{"PERPLEXITY", {}, 1.0, {}}}, &two),
            "KIB error[73002901]:wrong:: Barnes-Hut method has too small samples set");
  // an exact run whose matrices cannot be held is refused before allocating
  // (90,000 rows would need about 240 GiB)
  std::vector<Cell> ids(90000), vals(90000);
  for (int i = 0; i < 90000; ++i) {
    ids[i] = i;
    vals[i] = i * 0.5;
  }
  auto big = makeTable("DATA", {{"ID", 73, ids}, {"A", 100, vals}, {"B", 100, vals}, {"C", 100, vals}});
  const std::string msg = run({{"THETA", {}, 0.0, {}}}, &big);
  EXPECT_NE(msg.find("Memory allocation failed:the working memory of the exact method (THETA below 1e-08) for 90000 "
                     "rows needs about "),
            std::string::npos)
      << msg;
}

// After the calibration the console shows "====MAX_ITER====" and the passes
// that ended without convergence: 0 when the first pass converges (three
// points at one distance and perplexity 2 have entropy ln 2 for every
// precision), 0 again after the cap of 200 (perplexity 5 among three points
// is out of reach), and the slowest row's count otherwise.
TEST(TSNEKernels, CalibrationShowsItsPassCounter) {
  struct Case {
    std::vector<double> d;
    Eigen::Index n;
    double perplexity;
    std::uint64_t unconverged;
    const char* counter;  // nullptr: a count from 1 to 199
  };
  std::vector<double> blob(60 * 60);
  {
    const ConstRowMap X(kTsneBlob, 60, kTsneBlobF);
    RowMap bd(blob.data(), 60, 60);
    computeSquaredEuclideanDistance(X, bd, 1);
  }
  const std::vector<Case> cases = {
      {{0, 4, 4, 4, 0, 4, 4, 4, 0}, 3, 2.0, 0, "0"},
      {{0, 4, 4, 4, 0, 4, 4, 4, 0}, 3, 5.0, 3, "0"},
      {blob, 60, 10.0, 0, nullptr},
  };
  for (const Case& c : cases) {
    RowMatrixXd P(c.n, c.n);
    RowMap pm(P.data(), c.n, c.n);
    std::uint64_t unconverged = 0;
    // the two lines are debug lines of the trace (level 5)
    std::string out;
    const std::string trace = zfntest::traceOf("ZFN_KIB_TSNE", 5, [&] {
      out = zfntest::standardOutputOf(
          [&] { unconverged = computeProbWithPerplexity(ConstRowMap(c.d.data(), c.n, c.n), pm, c.perplexity, true); });
    });
    EXPECT_EQ(unconverged, c.unconverged);
    EXPECT_EQ(trace.find("perplexity calibration"), std::string::npos) << trace;
    EXPECT_EQ(out, "");
    const std::size_t at = trace.find("====MAX_ITER====");
    ASSERT_NE(at, std::string::npos) << trace;
    // the counter is the next trace line's text
    const std::size_t next = trace.find('\n', at);
    ASSERT_NE(next, std::string::npos) << trace;
    const std::string line = trace.substr(next + 1, trace.find('\n', next + 1) - next - 1);
    const std::string counter =
        line.substr(line.find_last_of(' ') == std::string::npos ? 0 : line.find_last_of(' ') + 1);
    if (c.counter != nullptr) {
      EXPECT_EQ(counter, c.counter) << out;
    } else {
      const int passes = std::stoi(counter);
      EXPECT_GT(passes, 0) << out;
      EXPECT_LT(passes, 200) << out;
    }
  }
}

}  // namespace tsne_test
