// Kernel density estimation: kernels and log-space sums, the three
// calculators against scikit-learn (KDEFixtures.py), normalisation constants
// against scipy.integrate, rule-of-thumb bandwidths, parallel prediction,
// KDE_ANY on both roads and KDE_CV_ANY against scikit-learn leave-one-out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include <qtk/allocator.h>
#include <zfnhost/TestHooks.h>

#include "../support/JobCapture.h"
#include "../support/TraceCapture.h"
#include "../support/SettledResident.h"
#include "EntryTestSupport.h"
#include "ServiceTestTables.h"
#include "Statistics/KernelDensity/KDEModel.h"
#include "Statistics/KernelDensity/KDEStateModel.h"
#include "frame/KIBObj.h"
#include "services/kibDefines.h"

namespace kde_test {

using namespace kibtest;
using namespace ZFN_KIB;

namespace {

#include "KDEFixtures.inc"

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kZeroResidue = -25.0;

std::vector<const double*> rowsOf(const double* values, int n, int d) {
  std::vector<const double*> rows;
  for (int i = 0; i < n; ++i) rows.push_back(values + i * d);
  return rows;
}

KDE::BasicCalculator calculator(int kernel, double h = 1.0) {
  KDE::BasicCalculator c;
  c.kernel = static_cast<std::uint8_t>(kernel);
  c.bandwidth = h;
  return c;
}

const double* kdeExpected(int kernel, int metric) {
  static const double* table[6][4] = {
      {kKdeLogDens_0_1, kKdeLogDens_0_2, kKdeLogDens_0_3, kKdeLogDens_0_4},
      {kKdeLogDens_1_1, kKdeLogDens_1_2, kKdeLogDens_1_3, kKdeLogDens_1_4},
      {kKdeLogDens_2_1, kKdeLogDens_2_2, kKdeLogDens_2_3, kKdeLogDens_2_4},
      {kKdeLogDens_3_1, kKdeLogDens_3_2, kKdeLogDens_3_3, kKdeLogDens_3_4},
      {kKdeLogDens_4_1, kKdeLogDens_4_2, kKdeLogDens_4_3, kKdeLogDens_4_4},
      {kKdeLogDens_5_1, kKdeLogDens_5_2, kKdeLogDens_5_3, kKdeLogDens_5_4},
  };
  return table[kernel][metric - 1];
}

// A fitting or scoring table ID, X1 .. Xd from row-major values.
TableHandle dataTable(const std::string& name, const double* values, int n, int d, int firstId = 0) {
  std::vector<Col> cols{{"ID", 73, {}}};
  for (int j = 0; j < d; ++j) cols.push_back({"X" + std::to_string(j + 1), 100, {}});
  for (int i = 0; i < n; ++i) {
    cols[0].cells.push_back(firstId + i);
    for (int j = 0; j < d; ++j) cols[j + 1].cells.push_back(values[i * d + j]);
  }
  return makeTable(name, cols);
}

TableHandle resultTable() { return makeTable("RESULT", {{"ID", 73, {}}, {"DENSITY_VALUE", 100, {}}}); }
TableHandle statisticsTable() { return makeTable("STATISTICS", {{"TEST_ID", 73, {}}, {"FITTING_IDS", 83, {}}}); }

std::string errorText(const std::function<void()>& f) {
  try {
    f();
  } catch (const qtk::exception& e) {
    return kibExceptionText(e);
  }
  return "<none>";
}

}  // namespace

TEST(KDEKernels, LogKernelAndLogSpaceArithmetic) {
  for (int k = 0; k < 6; ++k) {
    const auto c = calculator(k, 2.0);
    EXPECT_EQ(c.computeLogKernel(0.0), 0.0) << k;
    const double atH = c.computeLogKernel(2.0);
    if (k == 0)
      EXPECT_EQ(atH, -0.5);
    else if (k == 3)
      EXPECT_EQ(atH, -1.0);
    else
      EXPECT_EQ(atH, -kInf) << k;
  }
  EXPECT_EQ(calculator(6).computeLogKernel(0.1), -kInf);
  EXPECT_DOUBLE_EQ(calculator(6, 2.0).logKernelNorm(3), -3 * std::log(2.0));
  EXPECT_EQ(KDE::BasicCalculator::logAddExp(-kInf, -kInf), -kInf);
  EXPECT_EQ(KDE::BasicCalculator::logAddExp(1.5, -kInf), 1.5);
  EXPECT_NEAR(KDE::BasicCalculator::logAddExp(std::log(2.0), std::log(3.0)), std::log(5.0), 1e-15);
  EXPECT_NEAR(KDE::BasicCalculator::logSubExp(std::log(5.0), std::log(3.0)), std::log(2.0), 1e-15);
  KDE::BasicCalculator c = calculator(0);
  c.absoluteTolerance = 0.0;
  c.relativeTolerance = 1e-8;
  EXPECT_NEAR(c.logPrecisionBound(-1.2, -3.4), -1.2 - 3.4 + std::log(1e-8), 1e-12);
  EXPECT_DOUBLE_EQ(KDE::BasicCalculator::logVn(0), 0.0);
  EXPECT_DOUBLE_EQ(KDE::BasicCalculator::logVn(1), std::log(2.0));
  EXPECT_DOUBLE_EQ(KDE::BasicCalculator::logVn(2), std::log(M_PI));
}

TEST(KDEKernels, NormalisationAgainstIntegrals) {
  for (int k = 0; k < 6; ++k)
    for (int d = 1; d <= 5; ++d) {
      const double want = kKdeLogNorm[k * 5 + d - 1];
      const auto c = calculator(k);
      if (std::isnan(want)) {
        // cosine, d = 4: the series is negative
        EXPECT_EQ(errorText([&] { c.logKernelNorm(d); }),
                  "KIB error[73001013]:Invalid Parameter: the cosine kernel (KERNEL 5) has no normalisation "
                  "in dimension 4; use another kernel.");
        continue;
      }
      EXPECT_NEAR(c.logKernelNorm(d), want, 1e-9) << "kernel " << k << " d " << d;
      if (!(k == 5 && d % 2 == 0)) {  // the kept cosine series is the integral in odd d only
        EXPECT_NEAR(c.logKernelNorm(d), kKdeLogIntegral[k * 5 + d - 1], 1e-9);
      }
    }
  // d = 2 cosine: the series' factor 4 where the integral is 4 - 8/pi
  EXPECT_DOUBLE_EQ(calculator(5).logKernelNorm(2), -std::log(4.0));
  EXPECT_NEAR(kKdeLogIntegral[5 * 5 + 1], -std::log(4.0 - 8.0 / M_PI), 1e-9);
  // doubling h lowers the norm by d log 2
  for (int k = 0; k < 6; ++k)
    EXPECT_NEAR(calculator(k, 2.0).logKernelNorm(3), calculator(k).logKernelNorm(3) - 3 * std::log(2.0), 1e-12);
}

TEST(KDECalculators, AgainstScikitLearn) {
  const auto rows = rowsOf(kKdeFit, kKdeNf, kKdeD);
  for (int k = 0; k < 6; ++k)
    for (int metric = 1; metric <= 4; ++metric)
      for (int method = 0; method <= 2; ++method)
        for (const bool exact : {true, false}) {
          if (method == 0 && !exact) continue;
          SCOPED_TRACE(::testing::Message()
                       << "kernel " << k << " metric " << metric << " method " << method << " exact " << exact);
          KDE::Settings s;
          s.kernel = k;
          s.method = method;
          s.distanceLevel = metric;
          s.minkowskiPower = 3.0;
          s.bandwidth = kKdeH;
          s.bucketSize = 7;
          s.relativeTolerance = exact ? 0.0 : 1e-8;
          KDE::KernelEstimator est(&s);
          est.train(rows, kKdeD, {kKdeD, &rows});
          const double* want = kdeExpected(k, metric);
          for (int q = 0; q < kKdeNs; ++q) {
            const double got = est.predict(kKdeScore + q * kKdeD, nullptr);
            // A zero sum of a compact kernel leaves the trees (scikit-learn's as
            // ours) a rounding residue of e^-30 or less instead of -inf.
            if (want[q] < kZeroResidue || got < kZeroResidue) {
              EXPECT_LT(std::max(got, want[q]), kZeroResidue) << q;
              if (method == 0) {  // the brute force is exact
                EXPECT_EQ(got, -kInf) << q;
              }
            } else if (exact) {
              EXPECT_NEAR(got, want[q], 1e-10) << q;
            } else {
              EXPECT_LE(std::fabs(std::expm1(got - want[q])), 1e-8 * (1 + 1e-6)) << q;
            }
          }
        }
}

// Queries between and beside two tight clusters: every kernel term lies
// below e^-70, far below the root's bounds. The trees' sums stay right
// (within the relative tolerance of the density) at every leaf size.
TEST(KDECalculators, FarQueriesKeepTheirTinyTerms) {
  const auto rows = rowsOf(kKdeFarFit, kKdeNfar, 2);
  for (int method = 0; method <= 2; ++method)
    for (const int bucket : {1, 5, 30})
      for (const double rtol : {0.0, 1e-8, 1e-4}) {
        SCOPED_TRACE(::testing::Message() << "method " << method << " bucket " << bucket << " rtol " << rtol);
        KDE::Settings s;
        s.method = method;
        s.bandwidth = kKdeHfar;
        s.bucketSize = bucket;
        s.relativeTolerance = rtol;
        KDE::KernelEstimator est(&s);
        est.train(rows, 2, {2, &rows});
        for (int q = 0; q < kKdeNqfar; ++q) {
          const double got = est.predict(kKdeFarQuery + 2 * q, nullptr);
          EXPECT_LE(std::fabs(std::expm1(got - kKdeFarLogDens[q])), std::max(rtol, 1e-12)) << q;
        }
      }
}

TEST(KDECalculators, FittingPositionsAndTrees) {
  const auto rows = rowsOf(kKdeFit, kKdeNf, kKdeD);
  KDE::KernelSettings ks;
  ks.dimension = kKdeD;
  ks.kernel = KDE::KERNEL_TOPHAT;
  ks.bandwidth = 0.5;
  ks.relativeTolerance = 0.0;
  KDE::CalculatorPseudoTree<KDE::DistanceType::Euclidean> brute(ks);
  brute.setPoints(rows);
  KDE::CalculatorKDTree<KDE::DistanceType::Euclidean> tree(ks);
  tree.build(rows, 10);
  KDE::FittingList a, b;
  const double far[3] = {100, 100, 100};
  EXPECT_EQ(brute.kernelDensityEstimation(far, &a), -kInf);
  EXPECT_EQ(a.size(), static_cast<std::size_t>(kKdeNf));  // brute force lists every point
  EXPECT_EQ(tree.kernelDensityEstimation(far, &b), -kInf);
  EXPECT_TRUE(b.empty());  // the root stops at once
  b.clear();
  const double near[3] = {0.1, 0.0, 0.2};
  EXPECT_NEAR(tree.kernelDensityEstimation(near, &b), brute.kernelDensityEstimation(near, nullptr), 1e-12);
  EXPECT_FALSE(b.empty());
  EXPECT_LT(b.size(), static_cast<std::size_t>(kKdeNf));

  // a single training point: the root stops, no id reported
  std::vector<const double*> one{kKdeFit};
  KDE::CalculatorKDTree<KDE::DistanceType::Euclidean> single(ks);
  single.build(one, 30);
  KDE::FittingList c;
  const KDE::BasicCalculator tophat{1, 0.5, 0, 0};
  EXPECT_EQ(single.kernelDensityEstimation(kKdeFit, &c), tophat.logKernelNorm(3));
  EXPECT_TRUE(c.empty());

  // ties at the median: [0, 0, 0, 1] -> {0, 0, 0} | {1}; [0, 1, 1, 1] -> {0} | {1, 1, 1}
  const double v1[4] = {1, 0, 0, 0}, v2[4] = {1, 1, 0, 1};
  for (const double* v : {v1, v2}) {
    std::vector<const double*> r{v, v + 1, v + 2, v + 3};
    std::vector<std::uint64_t> pos{0, 1, 2, 3};
    const auto p = KDE::kdeSplit(r, pos, 0, 4, 1);
    const std::size_t zeros = static_cast<std::size_t>(std::count(v, v + 4, 0.0));
    EXPECT_EQ(p, zeros);
    for (std::uint64_t i = 0; i < 4; ++i) EXPECT_EQ(*r[pos[i]], i < p ? 0.0 : 1.0);
  }
  // identical points: one leaf; the ball's radius is 0
  std::vector<double> same(60, 1.25);
  KDE::CalculatorBallTree<KDE::DistanceType::Euclidean> ball(ks);
  ball.build(rowsOf(same.data(), 20, 3), 2);
  EXPECT_EQ(ball.nodeCount(), 1u);
}

// The trees stop refining once the estimate is within atol + rtol * f of the
// exact density f (the brute-force sum), up to rounding; the points evaluated one by one are
// reported leaf by leaf in the tree's list order, each once.
TEST(KDECalculators, TolerancesHoldOnLargerData) {
  const int n = 3000, d = 3, queries = 60;
  std::vector<double> fit(n * d), score(queries * d);
  std::uint64_t state = 12345;
  const auto uniform = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  // two clusters of sums of uniforms, scoring points spread wider
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < d; ++j) fit[i * d + j] = (i % 2 ? 1.5 : -1.0) + uniform() + uniform() + uniform() - 1.5;
  for (double& v : score) v = 4.0 * uniform() - 2.0;
  const auto rows = rowsOf(fit.data(), n, d);
  struct Case {
    int kernel, method;
    double h, atol, rtol;
  };
  const Case cases[] = {{KDE::KERNEL_GAUSSIAN, 1, 0.1, 0, 1e-4},    {KDE::KERNEL_GAUSSIAN, 2, 0.3, 0, 1e-2},
                        {KDE::KERNEL_GAUSSIAN, 1, 0.5, 1e-3, 1e-6}, {KDE::KERNEL_EPANECHNIKOV, 1, 0.4, 0, 1e-3},
                        {KDE::KERNEL_EXPONENTIAL, 2, 0.2, 0, 1e-5}, {KDE::KERNEL_LINEAR, 2, 0.6, 1e-4, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kernel " << c.kernel << " method " << c.method << " h " << c.h);
    KDE::Settings s;
    s.kernel = c.kernel;
    s.method = c.method;
    s.bandwidth = c.h;
    s.bucketSize = 20;
    s.absoluteTolerance = c.atol;
    s.relativeTolerance = c.rtol;
    KDE::KernelEstimator tree(&s);
    tree.train(rows, d, {d, &rows});
    KDE::Settings exact = s;
    exact.method = 0;
    KDE::KernelEstimator brute(&exact);
    brute.train(rows, d, {d, &rows});
    KDE::KernelSettings ks;
    ks.dimension = d;
    ks.kernel = static_cast<std::uint8_t>(c.kernel);
    ks.bandwidth = c.h;
    ks.absoluteTolerance = c.atol;
    ks.relativeTolerance = c.rtol;
    KDE::CalculatorKDTree<KDE::DistanceType::Euclidean> kd(ks);
    kd.build(rows, 20);
    std::vector<std::uint64_t> listIndex(n);
    for (std::uint64_t i = 0; i < static_cast<std::uint64_t>(n); ++i) listIndex[kd.positions()[i]] = i;
    // removing a node's bounds from the log-space totals leaves a rounding
    // residue of order eps times the kernel's peak density
    const double floor = 1e-13 * std::exp(calculator(c.kernel, c.h).logKernelNorm(d));
    for (int q = 0; q < queries; ++q) {
      const double* x = score.data() + q * d;
      const double want = std::exp(brute.predict(x, nullptr));
      const double got = std::exp(tree.predict(x, nullptr));
      EXPECT_LE(std::fabs(got - want), (c.atol + c.rtol * want) * (1 + 1e-9) + floor) << q;
      KDE::FittingList ids;
      EXPECT_EQ(kd.kernelDensityEstimation(x, &ids), kd.kernelDensityEstimation(x, nullptr)) << q;
      for (std::size_t k = 1; k < ids.size(); ++k) EXPECT_LT(listIndex[ids[k - 1]], listIndex[ids[k]]) << q;
    }
  }
}

TEST(KDEBandwidth, RuleOfThumbVectorsAndRefusals) {
  const auto thumb = [](const double* x, int n) {
    auto rows = rowsOf(x, n, 1);
    return KDE::ruleOfThumbBandwidth({1, &rows});
  };
  EXPECT_NEAR(thumb(kKdeThumbX0, 5), kKdeThumbH0, 1e-14);
  EXPECT_NEAR(thumb(kKdeThumbX0, 5), 1.214735905665934, 1e-14);
  EXPECT_NEAR(thumb(kKdeThumbX1, 8), 1.0437898398651253, 1e-14);
  EXPECT_NEAR(thumb(kKdeThumbX2, 37), kKdeThumbH2, 1e-13);
  // only the first column counts
  std::vector<double> two;
  for (int i = 0; i < 5; ++i) {
    two.push_back(kKdeThumbX0[i]);
    two.push_back(i * i * 7.0);
  }
  auto rows2 = rowsOf(two.data(), 5, 2);
  EXPECT_NEAR(KDE::ruleOfThumbBandwidth({2, &rows2}), kKdeThumbH0, 1e-14);

  // zero quartile spread and a single row: refused, asking for BANDWIDTH
  const double flat[6] = {1, 5, 5, 5, 5, 9};
  const double single[1] = {3.0};
  for (auto [x, n] : {std::pair<const double*, int>{flat, 6}, {single, 1}}) {
    KDE::Settings s;
    KDE::KernelEstimator est(&s);
    auto rows = rowsOf(x, n, 1);
    const std::string msg = errorText([&] { est.train(rows, 1, {1, &rows}); });
    EXPECT_NE(msg.find("set BANDWIDTH"), std::string::npos) << msg;
    EXPECT_FALSE(est.trained());
  }
}

TEST(KDEModelLayer, ParallelPredictionAndRowLists) {
  auto params = makeParams({{"BANDWIDTH", {}, 0.7, {}}, {"BUCKET_SIZE", 5, {}, {}}});
  KDE::DataLoader::Data data;
  data.dimension = kKdeD;
  data.values.assign(kKdeFit, kKdeFit + kKdeNf * kKdeD);
  std::vector<std::uint64_t> trainRows;
  for (std::uint64_t i = 0; i < static_cast<std::uint64_t>(kKdeNf); i += 2) trainRows.push_back(i);
  const auto model = KDE::ModelTrainer()(data, trainRows.size(), params.get(), trainRows.data());
  const std::vector<std::uint64_t> queryRows{5, 1, 9};
  qtk::vector<KDE::FittingList> lists;
  const auto one = model->predict(data.values.data(), 3, 1, &lists, queryRows.data());
  const auto four = model->predict(data.values.data(), 3, 4, nullptr, queryRows.data());
  ASSERT_EQ(lists.size(), 3u);
  for (int b = 0; b < 3; ++b) {
    EXPECT_EQ(one[b], four[b]);
    EXPECT_EQ(one[b], model->predict(data.values.data() + queryRows[b] * kKdeD, 1, 1, nullptr, nullptr)[0]);
    for (auto p : lists[b]) EXPECT_LT(p, trainRows.size());  // positions within the training list
  }
  // reader bounds
  for (const auto& bad : {makeParams({{"BUCKET_SIZE", 0, {}, {}}}), makeParams({{"METHOD", 3, {}, {}}}),
                          makeParams({{"KERNEL", 6, {}, {}}}), makeParams({{"DISTANCE_LEVEL", 0, {}, {}}})})
    EXPECT_NE(errorText([&] { KDE::ModelTrainer::readSettings(bad.get()); }).find("73001043"), std::string::npos);
  // MINKOWSKI_POWER is read only for DISTANCE_LEVEL 3
  auto power = makeParams({{"MINKOWSKI_POWER", {}, -1.0, {}}});
  EXPECT_EQ(errorText([&] { KDE::ModelTrainer::readSettings(power.get()); }), "<none>");
  auto power3 = makeParams({{"MINKOWSKI_POWER", {}, -1.0, {}}, {"DISTANCE_LEVEL", 3, {}, {}}});
  EXPECT_NE(errorText([&] { KDE::ModelTrainer::readSettings(power3.get()); }), "<none>");
}

// A model, its estimator and calculator live in the allocator the trainer
// is given, whatever holds the data: there the calculator keeps its list of
// the N training rows' pointers (N x 8 bytes), and a tree also their
// positions (N x 8) beside its nodes and their bounds; the jobs and results
// of a prediction come from it too. Ending the model gives all of it back.
TEST(KDEModelLayer, TheModelWorksInTheTrainersAllocator) {
  KDE::DataLoader::Data data;
  data.dimension = kKdeD;
  data.values.assign(kKdeFit, kKdeFit + kKdeNf * kKdeD);
  const struct {
    int method;
    std::uint64_t bytes;
  } cases[] = {{0, kKdeNf * 8u}, {1, kKdeNf * 16u}, {2, kKdeNf * 16u}};
  for (const auto& c : cases) {
    KIBSubAllocator node("KdeModelLayerTest");
    auto params = makeParams({{"BANDWIDTH", {}, 0.7, {}}, {"BUCKET_SIZE", 5, {}, {}}, {"METHOD", c.method, {}, {}}});
    auto model = KDE::ModelTrainer(&node.get())(data, kKdeNf, params.get(), nullptr);
    EXPECT_GE(node.get().bytes_in_use(), c.bytes) << c.method;
    const std::uint64_t trained = node.get().bytes_in_use();
    const auto density = model->predict(data.values.data(), kKdeNf, 3, nullptr, nullptr);
    EXPECT_EQ(&density.get_allocator().get_allocator(), &node.get()) << c.method;
    EXPECT_GE(node.get().peak_bytes(), trained + kKdeNf * 8u) << c.method;
    model.reset();
    EXPECT_EQ(node.get().bytes_in_use(), density.size() * 8u) << c.method;
  }
}

class KDEEntries : public ::testing::Test {
protected:
  void SetUp() override { zfnhost::fillZFNBase(&kib); }
  void TearDown() override { zfnhost::clearStates(); }
  CKIB kib;
};

TEST_F(KDEEntries, DensitiesStatisticsAndRefusals) {
  auto fit = dataTable("FITTING_DATA", kKdeFit, kKdeNf, kKdeD, 100);
  auto score = dataTable("SCORING_DATA", kKdeScore, kKdeNs, kKdeD);
  auto params = makeParams({{"BANDWIDTH", {}, kKdeH, {}},
                            {"KERNEL", 1, {}, {}},
                            {"STAT_INFO", 1, {}, {}},
                            {"RELATIVE_RESULT_TOLERANCE", {}, 0.0, {}},
                            {"THREAD_RATIO", {}, 0.5, {}}});
  auto res = resultTable();
  auto stats = statisticsTable();
  kib.KDE_ANY(fit, score, params, res, stats);
  ASSERT_EQ(res->getColumn(0)->size64(), static_cast<std::uint64_t>(kKdeNs));
  for (int q = 0; q < kKdeNs; ++q) {
    EXPECT_EQ(doubleAt(res, 0, q), q);
    const double want = kdeExpected(1, 2)[q];
    if (std::isinf(want))
      EXPECT_TRUE(std::isnan(doubleAt(res, 1, q))) << "a zero density is NULL";
    else
      EXPECT_NEAR(doubleAt(res, 1, q), want, 1e-10);
  }
  // statistics: fitting ids by their own ID texts; long lists cut into 1000-character rows
  const std::string first = textAt(stats.get(), 1, 0);
  EXPECT_TRUE(first == "<null>" || first.rfind("{\"fitting ids\":[1", 0) == 0) << first;
  EXPECT_GE(stats->getColumn(0)->size64(), static_cast<std::uint64_t>(kKdeNs));

  // METHOD 0 lists every fitting row: 200 ids of 3 digits -> 821 characters, one row each
  auto brute = makeParams({{"BANDWIDTH", {}, kKdeH, {}}, {"METHOD", 0, {}, {}}, {"STAT_INFO", 1, {}, {}}});
  auto stats2 = statisticsTable();
  kib.KDE_ANY(fit, score, brute, res, stats2);
  EXPECT_EQ(stats2->getColumn(0)->size64(), static_cast<std::uint64_t>(kKdeNs));
  EXPECT_EQ(textAt(stats2.get(), 1, 0).substr(0, 23), "{\"fitting ids\":[100,101");
  // exactly 1000 characters: a second, empty piece. 16 + 4 * 195 + 194 + 2 = 992, + ids 1000..1001
  std::vector<double> line;
  for (int i = 0; i < 198; ++i) line.push_back(i * 0.01);
  auto fit1000 = dataTable("FITTING_DATA", line.data(), 198, 1, 1000);  // ids 1000..1197: 4 digits
  auto q1 = dataTable("SCORING_DATA", line.data(), 1, 1);
  auto stats3 = statisticsTable();
  kib.KDE_ANY(fit1000, q1, brute, res, stats3);
  const std::string piece = textAt(stats3.get(), 1, 0);
  const std::size_t length = 16 + 4 * 198 + 197 + 2;
  EXPECT_EQ(stats3->getColumn(0)->size64(), length / 1000 + 1);
  EXPECT_EQ(piece.size(), std::min<std::size_t>(length, 1000));

  // refusals: another feature count, mismatched ID types, empty tables
  auto wide = dataTable("SCORING_DATA", kKdeFit, 4, 2);
  EXPECT_EQ(nonFatal([&] { kib.KDE_ANY(fit, wide, params, res, stats); }),
            "KIB error[73001023]:Column size 3 of table SCORING_DATA does not match expected size 4");
  auto textRes = makeTable("RESULT", {{"ID", 83, {}}, {"DENSITY_VALUE", 100, {}}});
  EXPECT_EQ(nonFatal([&] { kib.KDE_ANY(fit, score, params, textRes, stats); }),
            "KIB error[73001033]:Data type of column SCORING_DATA.ID and column RESULT.ID should be the same ID "
            "column data types of record table and result table do not match");
  auto textStats = makeTable("STATISTICS", {{"TEST_ID", 83, {}}, {"FITTING_IDS", 83, {}}});
  EXPECT_EQ(nonFatal([&] { kib.KDE_ANY(fit, score, params, res, textStats); }),
            "KIB error[73001033]:Data type of column SCORING_DATA.ID and column STATISTICS.TEST_ID should be the "
            "same ID column data types of record table and statistic table do not match");
  // the ID types and STAT_INFO are checked before the feature count
  EXPECT_EQ(nonFatal([&] { kib.KDE_ANY(fit, wide, params, textRes, stats); }),
            "KIB error[73001033]:Data type of column SCORING_DATA.ID and column RESULT.ID should be the same ID "
            "column data types of record table and result table do not match");
  auto badStat = makeParams({{"BANDWIDTH", {}, kKdeH, {}}, {"STAT_INFO", 2, {}, {}}});
  EXPECT_NE(nonFatal([&] { kib.KDE_ANY(fit, wide, badStat, res, stats); }).find("STAT_INFO"), std::string::npos);
  auto emptyScore = dataTable("SCORING_DATA", kKdeScore, 0, kKdeD);
  EXPECT_EQ(nonFatal([&] { kib.KDE_ANY(fit, emptyScore, params, res, stats); }),
            "KIB error[73001021]:Input table SCORING_DATA is empty");
  auto emptyFit = dataTable("FITTING_DATA", kKdeFit, 0, kKdeD);
  EXPECT_EQ(nonFatal([&] { kib.KDE_ANY(emptyFit, score, params, res, stats); }),
            "Model table is empty and state ID is not provided.");
  // cosine kernel in 4 dimensions: an error naming kernel and dimension
  std::vector<double> four(40);
  for (int i = 0; i < 40; ++i) four[i] = std::sin(i * 1.3);
  auto fit4 = dataTable("FITTING_DATA", four.data(), 10, 4);
  auto cos4 = makeParams({{"BANDWIDTH", {}, 1.0, {}}, {"KERNEL", 5, {}, {}}});
  EXPECT_NE(nonFatal([&] { kib.KDE_ANY(fit4, fit4, cos4, res, stats); }).find("dimension 4"), std::string::npos);
}

TEST_F(KDEEntries, KeptStatePredictsAsTheModelTablePath) {
  auto fit = dataTable("FITTING_DATA", kKdeFit, kKdeNf, kKdeD);
  auto score = dataTable("SCORING_DATA", kKdeScore, kKdeNs, kKdeD);
  auto direct = makeParams({{"BANDWIDTH", {}, 0.9, {}}, {"STAT_INFO", 1, {}, {}}});
  auto res1 = resultTable(), st1 = statisticsTable();
  kib.KDE_ANY(fit, score, direct, res1, st1);

  // create (from FITTING_DATA, under STATE_ID), then predict with an empty fitting table
  auto keep = makeParams({{"BANDWIDTH", {}, 0.9, {}}, {"STATE_ID", {}, {}, "KDE1"}, {"STAT_INFO", 1, {}, {}}});
  auto res2 = resultTable(), st2 = statisticsTable();
  kib.KDE_ANY(fit, score, keep, res2, st2);
  auto emptyFit = dataTable("FITTING_DATA", kKdeFit, 0, kKdeD);
  auto use = makeParams({{"STATE_ID", {}, {}, "KDE1"}, {"STAT_INFO", 1, {}, {}}});
  auto res3 = resultTable(), st3 = statisticsTable();
  // the kept model's and the predictor's lines, at level 3 and in this order
  const std::string trace = zfntest::traceOf("ZFN_KIB_KDE", 3, [&] { kib.KDE_ANY(emptyFit, score, use, res3, st3); });
  const std::size_t begin = trace.find("KDE PredictWithStateModel::predict BEGIN");
  ASSERT_NE(begin, std::string::npos) << trace;
  EXPECT_NE(trace.find("KDE PredictWithStateModel::predict END", begin), std::string::npos) << trace;
  auto quietRes = resultTable(), quietSt = statisticsTable();
  EXPECT_EQ(zfntest::traceOf("ZFN_KIB_KDE", 2, [&] { kib.KDE_ANY(emptyFit, score, use, quietRes, quietSt); })
                .find("PredictWithStateModel"),
            std::string::npos);
  for (int q = 0; q < kKdeNs; ++q) {
    EXPECT_EQ(doubleAt(res1, 1, q), doubleAt(res2, 1, q));
    EXPECT_EQ(doubleAt(res1, 1, q), doubleAt(res3, 1, q));
  }
  EXPECT_EQ(textAt(st1.get(), 1, 3), textAt(st3.get(), 1, 3));

  // the state entries accept algorithm 25
  auto stateTable = makeTable("STATE", {{"KEY", 83, {}}, {"VALUE", 83, {}}});
  auto createParams = makeParams({{"ALGORITHM", 25, {}, {}}, {"BANDWIDTH", {}, 0.9, {}}});
  const std::string created =
      zfntest::traceOf("ZFN_KIB_KDE", 3, [&] { kib.CREATE_KIB_MODEL_STATE(fit, createParams, stateTable); });
  const std::size_t processBegin = created.find("KDE PredictStateModel::process BEGIN");
  ASSERT_NE(processBegin, std::string::npos) << created;
  EXPECT_NE(created.find("KDE PredictStateModel::process END", processBegin), std::string::npos) << created;
  auto res4 = resultTable();
  auto none = makeParams({});
  kib.PREDICT_WITH_KIB_MODEL_STATE(score, stateTable, none, res4);
  for (int q = 0; q < kKdeNs; ++q) EXPECT_EQ(doubleAt(res1, 1, q), doubleAt(res4, 1, q));
  auto msg = makeTable("MESSAGE", {{"ID", 83, {}}, {"T", 83, {}}, {"E", 73, {}}, {"M", 83, {}}});
  kib.DELETE_KIB_MODEL_STATE(stateTable, none, msg);
  EXPECT_EQ(nonFatal([&] { kib.PREDICT_WITH_KIB_MODEL_STATE(score, stateTable, none, res4); }),
            "Specified state doesn't exist. Please check the validity of the state ID.");
}

TEST_F(KDEEntries, ForeignAndUntrainedStatesRefuse) {
  KIBSubAllocator sub("KDEStateTest");
  struct Foreign : PredictionModel {
    explicit Foreign(qtk::allocator& a) : PredictionModel(a, 3) {}
  };
  auto score = dataTable("SCORING_DATA", kKdeScore, 3, kKdeD);
  auto res = resultTable();
  auto params = makeParams({});
  KIBTableList data{score.get()};
  const KIBTableList results{res.get()};
  KDE::PredictWithStateModel foreign(sub.get(), qtk::make_smart<Foreign>(sub.get(), sub.get()));
  EXPECT_EQ(errorText([&] { foreign.predict(data, params.get(), results); }),
            "KIB error[73001085]:wrong:: predict with state: wrong model type");
  KDE::PredictWithStateModel untrained(sub.get(), qtk::make_smart<KDE::PredictStateModel>(sub.get(), sub.get()));
  EXPECT_EQ(errorText([&] { untrained.predict(data, params.get(), results); }),
            "KIB error[73001085]:wrong:: the kept density model was never trained");
  EXPECT_EQ(res->getColumn(0)->size64(), 0u);
}

TEST_F(KDEEntries, BandwidthSearchAgainstLeaveOneOut) {
  auto data = dataTable("FITTING_DATA", kKdeLoo, kKdeNl, 2);
  std::ostringstream values;
  values << "{0.3, " << kKdeHl << ", 1.5}";
  auto params = makeParams({{"RESAMPLING_METHOD", {}, {}, "loocv"},
                            {"EVALUATION_METRIC", {}, {}, "NLL"},
                            {"PARAM_SEARCH_STRATEGY", {}, {}, "grid"},
                            {"BANDWIDTH_VALUES", {}, {}, values.str()},
                            {"SEED", 7, {}, {}},
                            {"KERNEL", 3, {}, {}},
                            {"THREAD_RATIO", {}, 1.0, {}}});
  auto stats = makeTable("STATISTICS", {{"STAT_NAME", 83, {}}, {"STAT_VALUE", 83, {}}});
  auto cv = makeParams({}, "CV_PARAMETERS");
  kib.KDE_CV_ANY(data, params, stats, cv);
  ASSERT_EQ(cv->getColumn(0)->size64(), 1u);
  EXPECT_EQ(textAt(cv.get(), 0, 0), "BANDWIDTH");
  const double chosen = doubleAt(cv, 2, 0);
  EXPECT_EQ(chosen, kKdeHl);
  EXPECT_EQ(textAt(stats.get(), 0, 0), "timeout");
  EXPECT_EQ(textAt(stats.get(), 1, 0), "FALSE");
  EXPECT_EQ(textAt(stats.get(), 0, 1), "TEST_NLL");
  std::vector<double> nll;
  std::istringstream in(textAt(stats.get(), 1, 1));
  for (std::string item; std::getline(in, item, ',');) nll.push_back(std::stod(item));
  ASSERT_EQ(nll.size(), static_cast<std::size_t>(kKdeNl));
  std::vector<double> want(kKdeLooNll, kKdeLooNll + kKdeNl);
  std::sort(nll.begin(), nll.end());
  std::sort(want.begin(), want.end());
  // the row's values as a text stream writes them: six significant digits
  for (int i = 0; i < kKdeNl; ++i) EXPECT_NEAR(nll[i], want[i], 5e-6 * std::abs(want[i])) << i;
  EXPECT_EQ(textAt(stats.get(), 0, 2), "TEST_NLL.MEAN");
  EXPECT_EQ(textAt(stats.get(), 0, 4), "EVAL_RESULTS_1");

  // the chosen bandwidth fed to KDE_ANY gives the same held-out densities
  auto p = makeParams({{"BANDWIDTH", {}, chosen, {}}});
  std::vector<double> again;
  for (int i = 0; i < kKdeNl; ++i) {
    std::vector<double> rest;
    for (int j = 0; j < kKdeNl; ++j)
      if (j != i) rest.insert(rest.end(), kKdeLoo + 2 * j, kKdeLoo + 2 * j + 2);
    auto fit = dataTable("FITTING_DATA", rest.data(), kKdeNl - 1, 2);
    auto one = dataTable("SCORING_DATA", kKdeLoo + 2 * i, 1, 2);
    auto res = resultTable(), st = statisticsTable();
    kib.KDE_ANY(fit, one, p, res, st);
    EXPECT_NEAR(-doubleAt(res, 1, 0), kKdeLooNll[i], 1e-8);
    again.push_back(-doubleAt(res, 1, 0));
  }
  std::sort(again.begin(), again.end());
  for (int i = 0; i < kKdeNl; ++i) EXPECT_NEAR(again[i], nll[i], 5e-6 * std::abs(nll[i]));
}

// Leave-one-out NLL at a bandwidth far below the gaps: the rows set apart
// from the clusters have held-out densities of e^-150 and less.
TEST_F(KDEEntries, BandwidthSearchFarRowsAgainstExactSums) {
  auto data = dataTable("FITTING_DATA", kKdeFarLoo, kKdeNfarLoo, 2);
  auto params = makeParams({{"RESAMPLING_METHOD", {}, {}, "loocv"},
                            {"EVALUATION_METRIC", {}, {}, "NLL"},
                            {"BANDWIDTH", {}, kKdeHfar, {}},
                            {"SEED", 7, {}, {}}});
  auto stats = makeTable("STATISTICS", {{"STAT_NAME", 83, {}}, {"STAT_VALUE", 83, {}}});
  auto cv = makeParams({}, "CV_PARAMETERS");
  kib.KDE_CV_ANY(data, params, stats, cv);
  ASSERT_EQ(textAt(stats.get(), 0, 1), "TEST_NLL");
  std::vector<double> nll;
  std::istringstream in(textAt(stats.get(), 1, 1));
  for (std::string item; std::getline(in, item, ',');) nll.push_back(std::stod(item));
  ASSERT_EQ(nll.size(), static_cast<std::size_t>(kKdeNfarLoo));
  std::vector<double> want(kKdeFarLooNll, kKdeFarLooNll + kKdeNfarLoo);
  std::sort(nll.begin(), nll.end());
  std::sort(want.begin(), want.end());
  // the scores are written with six significant digits
  for (int i = 0; i < kKdeNfarLoo; ++i) EXPECT_NEAR(nll[i], want[i], 1e-5 * std::fabs(want[i])) << i;
}

TEST_F(KDEEntries, BandwidthSearchTracesItsStepsUnderItsAllocator) {
  auto data = dataTable("FITTING_DATA", kKdeLoo, kKdeNl, 2);
  auto params = makeParams({{"RESAMPLING_METHOD", {}, {}, "loocv"},
                            {"EVALUATION_METRIC", {}, {}, "NLL"},
                            {"PARAM_SEARCH_STRATEGY", {}, {}, "grid"},
                            {"BANDWIDTH_VALUES", {}, {}, "{0.3, 1.5}"},
                            {"KERNEL", 3, {}, {}}});
  auto stats = makeTable("STATISTICS", {{"STAT_NAME", 83, {}}, {"STAT_VALUE", 83, {}}});
  auto cv = makeParams({}, "CV_PARAMETERS");
  std::vector<std::string> allocators;
  const std::string trace = zfntest::traceOf(
      "ZFN_KIB_KDE", 5, [&] { allocators = zfntest::allocatorsOf([&] { kib.KDE_CV_ANY(data, params, stats, cv); }); });
  ASSERT_EQ(cv->getColumn(0)->size64(), 1u);
  EXPECT_TRUE(zfntest::inOrder(trace, {"KDECrossValidation::execute begin", "KDECrossValidation::checkTable",
                                       "KDECrossValidation::readParameters", "KDECrossValidation::buildPrmGrp.",
                                       "KDECrossValidation::execute end"}));
  EXPECT_NE(std::find(allocators.begin(), allocators.end(), "KIBKDECVAllocator"), allocators.end());
}

TEST_F(KDEEntries, BandwidthSearchRefusals) {
  auto data = dataTable("FITTING_DATA", kKdeLoo, 6, 2);
  const auto run = [&](std::vector<ParamRow> rows, TableHandle* table = nullptr) {
    auto params = makeParams(rows);
    auto stats = makeTable("STATISTICS", {{"STAT_NAME", 83, {}}, {"STAT_VALUE", 83, {}}});
    auto cv = makeParams({}, "CV_PARAMETERS");
    return nonFatal([&] { kib.KDE_CV_ANY(table ? *table : data, params, stats, cv); });
  };
  const ParamRow nllRow{"EVALUATION_METRIC", {}, {}, "NLL"};
  const ParamRow h{"BANDWIDTH", {}, 0.5, {}};
  EXPECT_EQ(run({{"RESAMPLING_METHOD", {}, {}, "bootstrap"}, nllRow, h}),
            "KIB error[73001013]:Invalid Parameter: RESAMPLING_METHOD is invalid.");
  EXPECT_EQ(run({nllRow, h}), "KIB error[73001013]:Invalid Parameter: RESAMPLING_METHOD is invalid.");
  EXPECT_EQ(run({{"RESAMPLING_METHOD", {}, {}, "loocv"}, {"EVALUATION_METRIC", {}, {}, "RMSE"}, h}),
            "KIB error[73001013]:Invalid Parameter: EVALUATION_METRIC is invalid.");
  EXPECT_EQ(run({{"RESAMPLING_METHOD", {}, {}, "cv"}, {"FOLD_NUM", 3, {}, {}}, nllRow, h}),
            "KIB error[73001013]:Invalid Parameter: FOLD_NUM is invalid.");
  EXPECT_EQ(run({{"RESAMPLING_METHOD", {}, {}, "loocv"}, nllRow}),
            "KIB error[73001013]:Invalid Parameter: values of BANDWIDTH is invalid.");
  auto oneRow = dataTable("FITTING_DATA", kKdeLoo, 1, 2);
  EXPECT_EQ(run({{"RESAMPLING_METHOD", {}, {}, "loocv"}, nllRow, h}, &oneRow),
            "KIB error[73001811]:The row number of the dataset should be larger than 1.");
  auto textFirst = makeTable("FITTING_DATA", {{"NAME", 83, {"a", "b", "c"}}, {"X", 100, {1.0, 2.0, 4.0}}});
  EXPECT_EQ(run({{"RESAMPLING_METHOD", {}, {}, "loocv"}, nllRow, h, {"HAS_ID", 0, {}, {}}}, &textFirst),
            "Invalid column type:NAME is a string column, and with HAS_ID 0 every column is a feature.");
  // REPEAT_TIMES 2: one row per repetition
  auto params = makeParams({{"RESAMPLING_METHOD", {}, {}, "cv"},
                            {"FOLD_NUM", 6, {}, {}},
                            nllRow,
                            h,
                            {"REPEAT_TIMES", 2, {}, {}},
                            {"HAS_ID", 0, {}, {}}});
  auto stats = makeTable("STATISTICS", {{"STAT_NAME", 83, {}}, {"STAT_VALUE", 83, {}}});
  auto cv = makeParams({}, "CV_PARAMETERS");
  kib.KDE_CV_ANY(data, params, stats, cv);
  EXPECT_EQ(textAt(stats.get(), 0, 1), "TEST_1_NLL");
  EXPECT_EQ(textAt(stats.get(), 0, 2), "TEST_2_NLL");
}

// The KD tree is walked depth first, left child before right: the fitting
// IDs of a query are the points of the leaves that walk evaluates, leaf
// after leaf (KDEFixtures.py walks the same tree in plain Python; within a
// leaf the order is the tree's list order, so each leaf is compared as a set).
TEST_F(KDEEntries, FittingIdsAreTheLeavesOfTheDepthFirstWalk) {
  auto fit = dataTable("FITTING_DATA", kKdeWalkFit, kKdeNwalk, 2);
  auto score = dataTable("SCORING_DATA", kKdeWalkQuery, kKdeNqwalk, 2);
  auto params =
      makeParams({{"BANDWIDTH", {}, kKdeHwalk, {}}, {"BUCKET_SIZE", kKdeWalkLeaf, {}, {}}, {"STAT_INFO", 1, {}, {}}});
  auto res = resultTable();
  auto stats = statisticsTable();
  kib.KDE_ANY(fit, score, params, res, stats);
  // each query's text, its pieces joined
  std::vector<std::string> texts(kKdeNqwalk);
  for (std::uint64_t r = 0; r < stats->getColumn(0)->size64(); ++r)
    texts[static_cast<std::size_t>(doubleAt(stats, 0, r))] += textAt(stats.get(), 1, r);
  const int* sizes = kKdeWalkLeafSize;
  const int* ids = kKdeWalkIds;
  for (int q = 0; q < kKdeNqwalk; ++q) {
    SCOPED_TRACE(q);
    EXPECT_NEAR(doubleAt(res, 1, q), kKdeWalkLogDens[q], 1e-9 * std::fabs(kKdeWalkLogDens[q]));
    const std::string& t = texts[q];
    ASSERT_EQ(t.rfind("{\"fitting ids\":[", 0), 0u) << t;
    std::vector<int> got;
    std::istringstream list(t.substr(16, t.size() - 18));
    for (std::string id; std::getline(list, id, ',');) got.push_back(std::stoi(id));
    std::size_t at = 0;
    for (int leaf = 0; leaf < kKdeWalkLeafCount[q]; ++leaf, ++sizes) {
      ASSERT_LE(at + *sizes, got.size()) << "leaf " << leaf;
      std::vector<int> one(got.begin() + at, got.begin() + at + *sizes);
      std::sort(one.begin(), one.end());
      EXPECT_EQ(one, std::vector<int>(ids, ids + *sizes)) << "leaf " << leaf;
      ids += *sizes;
      at += *sizes;
    }
    EXPECT_EQ(at, got.size());
  }
}

// At a bandwidth whose square is below the doubles (1e-300) the log kernels
// are taken with (r/h)^2: a query on a fitting row has the finite log density
// of that row's kernel alone (about 2066 in three dimensions; scipy's
// logsumexp, KDEFixtures.py), a query off every row a zero density (NULL),
// with every method.
TEST_F(KDEEntries, ATinyBandwidthKeepsItsLogDensities) {
  auto fit = dataTable("FITTING_DATA", kKdeTinyFit, 30, 3);
  auto score = dataTable("SCORING_DATA", kKdeTinyQuery, 4, 3);
  const int kernels[] = {KDE::KERNEL_GAUSSIAN, KDE::KERNEL_EPANECHNIKOV};
  for (int k = 0; k < 2; ++k)
    for (int method = 0; method <= 2; ++method) {
      SCOPED_TRACE(::testing::Message() << "kernel " << kernels[k] << " method " << method);
      auto params =
          makeParams({{"BANDWIDTH", {}, kKdeHtiny, {}}, {"KERNEL", kernels[k], {}, {}}, {"METHOD", method, {}, {}}});
      auto res = resultTable(), stats = statisticsTable();
      kib.KDE_ANY(fit, score, params, res, stats);
      for (int q = 0; q < 4; ++q) {
        const double want = kKdeTinyLogDens[k * 4 + q];
        if (std::isinf(want))
          EXPECT_TRUE(std::isnan(doubleAt(res, 1, q))) << q << ": a zero density is NULL";
        else
          EXPECT_NEAR(doubleAt(res, 1, q), want, 1e-12 * want) << q;
      }
    }
}

// A fitting value that is not a finite number (inf or NaN, in any feature
// column) is refused by the tree searches (the default KD tree and the ball
// tree) as the rule-of-thumb bandwidth refuses one in the first column, also
// when BANDWIDTH is given, on both roads; brute force refuses NaN only.
TEST_F(KDEEntries, AFittingValueThatIsNotFiniteIsRefused) {
  const double bad[] = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                        std::numeric_limits<double>::quiet_NaN()};
  const std::string refusal = "KIB error[73001800]:There is overflow in function statVarianceWithSampleMean";
  auto score = dataTable("SCORING_DATA", kKdeScore, 3, kKdeD);
  for (const double v : bad)
    for (int column = 0; column < kKdeD; ++column)
      for (const bool bandwidth : {false, true})
        for (const int method : {-1, 2, 0}) {  // -1: METHOD left out
          if (method == 0 && !std::isnan(v)) continue;
          SCOPED_TRACE(::testing::Message() << v << " in column " << column << (bandwidth ? " with" : " without")
                                            << " BANDWIDTH, METHOD " << method);
          std::vector<double> values(kKdeFit, kKdeFit + 20 * kKdeD);
          values[7 * kKdeD + column] = v;
          auto fit = dataTable("FITTING_DATA", values.data(), 20, kKdeD);
          const auto rows = [&](std::vector<ParamRow> r) {
            if (bandwidth) r.push_back({"BANDWIDTH", {}, 0.5, {}});
            if (method >= 0) r.push_back({"METHOD", method, {}, {}});
            return makeParams(r);
          };
          auto res = resultTable(), stats = statisticsTable();
          EXPECT_EQ(nonFatal([&] { kib.KDE_ANY(fit, score, rows({}), res, stats); }), refusal);
          EXPECT_EQ(res->getColumn(0)->size64(), 0u);
          EXPECT_EQ(nonFatal([&] {
                      kib.KDE_ANY(fit, score, rows({{"STATE_ID", {}, {}, "KDEBAD"}}), res, stats);
                    }),
                    refusal);
        }
}

// Brute force takes an infinite fitting value: the row is infinitely far
// from every query and adds a kernel of 0. Gaussian kernel, bandwidth 1, over
// (0,0), (1,0), (0,1), (+-inf,1), (2,2): the density at q is the sum of
// exp(-|q - x|^2 / 2) over the rows, divided by 5 * 2 pi (by hand).
TEST_F(KDEEntries, BruteForceTakesAnInfinitelyFarFittingRow) {
  const double inf = std::numeric_limits<double>::infinity();
  const double e = std::exp(1.0);
  const double want[] = {std::log((1 + 2 / std::sqrt(e)) + std::exp(-4.0)) - std::log(10 * M_PI),
                         std::log(2 / e + 2 / std::sqrt(e)) - std::log(10 * M_PI),
                         std::log(std::exp(-25.0) + 2 * std::exp(-20.5) + std::exp(-9.0)) - std::log(10 * M_PI)};
  const double query[] = {0, 0, 1, 1, 5, 5};
  for (const double v : {inf, -inf})
    for (const bool keep : {false, true}) {
      SCOPED_TRACE(::testing::Message() << v << (keep ? " in a kept model" : ""));
      const double fitting[] = {0, 0, 1, 0, 0, 1, v, 1, 2, 2};
      auto fit = dataTable("FITTING_DATA", fitting, 5, 2);
      auto score = dataTable("SCORING_DATA", query, 3, 2);
      std::vector<ParamRow> rows = {{"BANDWIDTH", {}, 1.0, {}}, {"METHOD", 0, {}, {}}};
      if (keep) rows.push_back({"STATE_ID", {}, {}, "KDEFAR"});
      auto res = resultTable(), stats = statisticsTable();
      EXPECT_EQ(nonFatal([&] { kib.KDE_ANY(fit, score, makeParams(rows), res, stats); }), "<none>");
      ASSERT_EQ(res->getColumn(0)->size64(), 3u);
      for (int q = 0; q < 3; ++q) EXPECT_NEAR(doubleAt(res, 1, q), want[q], 1e-12 * std::fabs(want[q])) << q;
    }
}

// A search job reads the cancel flag at its start and at every 1000th of
// its queries: 2500 queries on one thread poll twice more than 10 (a cancel
// set at a chosen poll finds the last poll of a call; before, the flag was
// read before every query).
TEST_F(KDEEntries, TheSearchPollsTheCancelEvery1000Queries) {
  auto fit = dataTable("FITTING_DATA", kKdeFit, 20, kKdeD);
  std::vector<double> many(2500 * kKdeD);
  for (std::size_t i = 0; i < many.size(); ++i) many[i] = std::sin(0.37 * static_cast<double>(i));
  auto params = makeParams({{"BANDWIDTH", {}, 0.5, {}}});
  const auto cancelledAt = [&](const TableHandle& score, std::uint64_t at) {
    zfnhost::test::setCancelAtPoll(at);
    auto res = resultTable(), stats = statisticsTable();
    auto scoring = score;
    const std::string error = nonFatal([&] { kib.KDE_ANY(fit, scoring, params, res, stats); });
    zfnhost::test::setCancelAtPoll(0);
    zfnhost::test::setCancelFlag(false);
    if (error == "<none>") return false;
    EXPECT_NE(error.find("User canceled"), std::string::npos) << error;
    return true;
  };
  // the last poll at which a cancel still ends the call
  const auto pollsOf = [&](const TableHandle& score) -> std::uint64_t {
    std::uint64_t low = 0, high = 1;
    while (cancelledAt(score, high)) {
      low = high;
      high *= 2;
      if (high > (1u << 16)) return 0;
    }
    while (high - low > 1) {
      const std::uint64_t mid = low + (high - low) / 2;
      (cancelledAt(score, mid) ? low : high) = mid;
    }
    return low;
  };
  const std::uint64_t few = pollsOf(dataTable("SCORING_DATA", many.data(), 10, kKdeD));
  const std::uint64_t all = pollsOf(dataTable("SCORING_DATA", many.data(), 2500, kKdeD));
  ASSERT_GT(few, 0u);
  EXPECT_EQ(all, few + 2);
}

// STAT_INFO 1 asks for its fitting lists before it keeps them. Where every
// fitting row is listed for every query (a bandwidth far wider than the
// data), the lists of 20000 x 20000 rows are refused with the memory error
// without growing the call's allocator; where the tree lists few (a compact
// kernel), lists that fit are kept after they are counted, the same as
// without a limit.
TEST_F(KDEEntries, FittingListsAreAskedForBeforeTheyAreKept) {
  std::vector<double> points(20000 * 2);
  for (std::size_t i = 0; i < 20000; ++i) {
    points[2 * i] = std::sin(0.37 * static_cast<double>(i));
    points[2 * i + 1] = std::cos(0.91 * static_cast<double>(i));
  }
  auto fit = dataTable("FITTING_DATA", points.data(), 20000, 2);
  qtk::allocator& host = qtk::allocator::global_allocator();
  const std::uint64_t before = host.limit();
  host.set_limit(zfntest::settledResidentBytes() + (std::uint64_t{64} << 20));
  auto wide = makeParams({{"BANDWIDTH", {}, 100.0, {}}, {"STAT_INFO", 1, {}, {}}});
  std::string error;
  const auto report = zfntest::allocatorReportOf([&] {
    auto res = resultTable();
    auto stats = statisticsTable();
    error = nonFatal([&] { kib.KDE_ANY(fit, fit, wide, res, stats); });
  });
  EXPECT_EQ(error.rfind("Memory allocation failed:the fitting lists of 20000 rows over 20000 "
                        "fitting rows needs about ",
                        0),
            0u)
      << error;
  EXPECT_EQ(error.find("more after taking"), std::string::npos) << error;
  // the two matrices, the densities and a job's list: well below the limit
  EXPECT_LT(zfntest::peakBytesOf(report, "KIBKDEAllocator"), std::uint64_t{8} << 20);

  // the tophat kernel lists only the leaves its ball of 0.05 reaches
  auto narrow = makeParams({{"BANDWIDTH", {}, 0.05, {}}, {"KERNEL", 1, {}, {}}, {"STAT_INFO", 1, {}, {}}});
  auto score = dataTable("SCORING_DATA", points.data(), 1000, 2);
  auto limitedRes = resultTable(), limitedStats = statisticsTable();
  EXPECT_EQ(nonFatal([&] { kib.KDE_ANY(fit, score, narrow, limitedRes, limitedStats); }), "<none>");
  host.set_limit(before);
  auto res = resultTable(), stats = statisticsTable();
  kib.KDE_ANY(fit, score, narrow, res, stats);
  ASSERT_EQ(limitedStats->getColumn(0)->size64(), stats->getColumn(0)->size64());
  for (std::uint64_t r = 0; r < stats->getColumn(0)->size64(); ++r)
    ASSERT_EQ(textAt(limitedStats.get(), 1, r), textAt(stats.get(), 1, r)) << r;
  for (int q = 0; q < 1000; ++q) ASSERT_EQ(doubleAt(limitedRes, 1, q), doubleAt(res, 1, q)) << q;
}

}  // namespace kde_test

namespace kde_test {

// A grid takes every point of its range: one it cannot hold is refused as
// memory before it is taken, naming the range and its count of points,
// truncate((end - start) / step) + 1 (1e+600 for a step of 1e-300 over [0.5,
// 1e300]; 1,000,000 for 1e-5 over [0.5, 10.5]). A random search draws its
// candidates from the same range and needs no count: it chooses one of them.
TEST_F(KDEEntries, AGridRangeThatCannotBeHeldIsRefusedNamingIt) {
  auto data = dataTable("FITTING_DATA", kKdeLoo, 6, 2);
  const auto run = [&](std::vector<ParamRow> rows, TableHandle& cv) {
    rows.insert(rows.end(), {{"RESAMPLING_METHOD", {}, {}, "loocv"}, {"EVALUATION_METRIC", {}, {}, "NLL"}});
    auto params = makeParams(rows);
    auto stats = makeTable("STATISTICS", {{"STAT_NAME", 83, {}}, {"STAT_VALUE", 83, {}}});
    return nonFatal([&] { kib.KDE_CV_ANY(data, params, stats, cv); });
  };
  auto cv = makeParams({}, "CV_PARAMETERS");
  const std::string huge =
      run({{"PARAM_SEARCH_STRATEGY", {}, {}, "grid"}, {"BANDWIDTH_RANGE", {}, {}, "[0.5,1e-300,1e300]"}}, cv);
  EXPECT_EQ(huge.rfind("Memory allocation failed:parameter search of 1e+600 candidates of BANDWIDTH_RANGE "
                       "[0.5,1e-300,1e300] over 6 rows needs about ",
                       0),
            0u)
      << huge;
  EXPECT_NE(huge.find("e+59"), std::string::npos) << huge;  // some 1e+59x MiB
  EXPECT_EQ(cv->getColumn(0)->size64(), 0u);

  qtk::allocator& host = qtk::allocator::global_allocator();
  const std::uint64_t before = host.limit();
  host.set_limit(zfntest::settledResidentBytes() + (std::uint64_t{64} << 20));
  std::string limited;
  const auto report = zfntest::allocatorReportOf([&] {
    limited = run({{"PARAM_SEARCH_STRATEGY", {}, {}, "grid"}, {"BANDWIDTH_RANGE", {}, {}, "[0.5,1e-5,10.5]"}}, cv);
  });
  host.set_limit(before);
  EXPECT_EQ(limited.rfind("Memory allocation failed:parameter search of 1000000 candidates of BANDWIDTH_RANGE "
                          "[0.5,1e-5,10.5] over 6 rows needs about ",
                          0),
            0u)
      << limited;
  EXPECT_LT(zfntest::peakBytesOf(report, "KIBKDECVAllocator"), std::uint64_t{1} << 20);

  EXPECT_EQ(run({{"PARAM_SEARCH_STRATEGY", {}, {}, "random"},
                 {"RANDOM_SEARCH_TIMES", 3, {}, {}},
                 {"SEED", 11, {}, {}},
                 {"BANDWIDTH_RANGE", {}, {}, "[0.5,1e-300,1e300]"}},
                cv),
            "<none>");
  ASSERT_EQ(cv->getColumn(0)->size64(), 1u);
  EXPECT_EQ(textAt(cv.get(), 0, 0), "BANDWIDTH");
  EXPECT_GE(doubleAt(cv, 2, 0), 0.5);
  EXPECT_LT(doubleAt(cv, 2, 0), 1e300);
}

}  // namespace kde_test
