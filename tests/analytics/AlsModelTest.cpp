// The alternating-least-squares factor model: initial factors, explicit and
// implicit sweeps with both solvers, cost checks, parallel phases and
// prediction. Expected values: AlsFixtures.py (numpy 1.24, the same updates
// written independently, factors drawn from numpy's MT19937 stream).
#include "Utilities/FactorModel/ALSModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <Execution/Context.h>
#include <qtk/exception.h>
#include <zfnhost/TestHooks.h>

#include "../support/JobCapture.h"
#include "ErrorOf.h"
#include "ServiceTestTables.h"
#include "frame/ZFNKIBException.h"

namespace als_model_test {

using kibtest::textOf;
using ZFN_KIB::ALSModel;
using ZFN_KIB::ALSModelParameter;

namespace {

// One rating: zero-based user row u, item column i and the value r, which the fixture below casts
// to its own rating type.
struct Cell3 {
  int u, i;
  double r;
};
// 6 users x 5 items; user 5 and item 4 have no ratings.
const std::vector<Cell3> kCells = {{0, 0, 5}, {0, 1, 3}, {0, 3, 1}, {1, 0, 4}, {1, 2, 1},
                                   {1, 3, 1}, {2, 0, 1}, {2, 1, 1}, {2, 3, 5}, {3, 1, 1},
                                   {3, 2, 5}, {3, 3, 4}, {4, 0, 2}, {4, 2, 4}, {4, 3, 3}};

// Holds the same 15 ratings in both storage orders, because the model's constructor takes a
// row-major and a column-major matrix of one shape. Tests declare it ahead of the model, so both
// matrices outlive the model built from them.
template <class R>
struct Ratings {
  typename ALSModel<R>::RowMajorMatrix row{6, 5};
  typename ALSModel<R>::ColMajorMatrix col{6, 5};
  Ratings() {
    std::vector<Eigen::Triplet<R, int>> t;
    // The ratings are whole numbers, so the cast to int loses nothing. No (u, i) pair occurs
    // twice, which matters because setFromTriplets adds up duplicates by default.
    for (const auto& c : kCells) t.emplace_back(c.u, c.i, static_cast<R>(c.r));
    row.setFromTriplets(t.begin(), t.end());
    col.setFromTriplets(t.begin(), t.end());
  }
};

// Sets the four values that most tests vary and leaves the others at the record's defaults. Tests
// change further fields on the returned copy before they build a model from it. An iteration count
// of 0 leaves the model at its initial factors.
ALSModelParameter param(int k, double lambda, int seed, int iterations) {
  ALSModelParameter p;
  p.factorNumber = k;
  p.regularization = lambda;
  p.seed = seed;
  p.maxIteration = iterations;
  return p;
}

// Shared by most models here. Tests that count bytes create a child of it instead, so that only
// their own model's memory shows in the figures.
qtk::allocator& alloc() { return qtk::allocator::global_allocator(); }

// Compares a k x n factor matrix with a flat list stored column by column, so each run of k
// numbers is one user's or one item's vector. With k = 3, entry (1, 2) is at index 2 * 3 + 1 = 7.
void expectMatrix(const Eigen::MatrixXd& m, const std::vector<double>& expectedColumnwise, double tol) {
  // A size mismatch returns from this helper before the loops could index past the end of the
  // list. It leaves only the helper; the calling test goes on.
  ASSERT_EQ(static_cast<std::size_t>(m.size()), expectedColumnwise.size());
  for (Eigen::Index c = 0; c < m.cols(); ++c)
    for (Eigen::Index r = 0; r < m.rows(); ++r)
      EXPECT_NEAR(m(r, c), expectedColumnwise[static_cast<std::size_t>(c * m.rows() + r)], tol)
          << "entry (" << r << ", " << c << ")";
}

}  // namespace

// expected: AlsFixtures.py "initial V (k 3, seed 42)": item means in row 0,
// MT19937(42) draws in [0, 2) scaled by mean * 0.01 / (k - 1) below.
TEST(AlsModel, InitialFactorsFollowTheSeededStream) {
  Ratings<double> r;
  ALSModel<double> m(r.row, r.col, param(3, 0.1, 42, 0), alloc());
  m.train();  // no iteration: the initial factors and one cost
  // The item means are 12/4 = 3, 5/3, 10/3 and 14/5 = 2.8, and 0 for the unrated item 4. For item
  // 0 the scale below the mean is 3 * 0.01 / 2 = 0.015, so its two drawn entries lie in [0, 0.03).
  expectMatrix(m.getV(),
               {3, 0.02389628952863538, 0.0055030436368010537, 1.6666666666666667, 0.012994849960211021,
                0.0099475026930009418, 3.3333333333333335, 0.014861091918281114, 0.0033324973514613581,
                2.7999999999999998, 0.012858968859917096, 0.009343841122522234, 0, 0, 0},
               1e-15);
  // Tolerance 0 asks for exact zeros: the user factors are first computed by a sweep, and none has
  // run.
  EXPECT_TRUE(m.getU().isZero(0.0));
  EXPECT_EQ(m.getIteration(), 0);
  EXPECT_EQ(m.getCostHistory().size(), 1u);
}

// One training setup with its expected results. The solver is kept as an int, 0 for Cholesky and 1
// for conjugate gradient, and cast to the enum in the loop. U holds 6 * k and V holds 5 * k
// numbers, column by column.
struct SweepCase {
  const char* name;
  bool implicit;
  int solver;
  int k;
  double lambda;
  int seed;
  int iterations;
  double cost, rmse;
  std::vector<double> U, V;
};

// expected: AlsFixtures.py, the four "show" lines (numpy.linalg.solve for the
// Cholesky forms, the same three conjugate-gradient steps for the CG forms).
TEST(AlsModel, SweepsMatchNumpy) {
  // Each U and V list ends in k zeros, for user 5 and item 4, which have no ratings. The two
  // explicit cases differ by up to some 1e-7, so the 1e-9 tolerance tells the solvers apart. The
  // implicit cases have k = 2, where conjugate gradient reaches the exact solution in two steps
  // apart from rounding, so their lists agree to about 1e-12 and the tolerance cannot separate
  // them.
  const std::vector<SweepCase> cases = {
      {"explicit cholesky",
       false,
       0,
       3,
       0.1,
       42,
       5,
       0.90250613323156292,
       0.19473335063888478,
       {1.1730566928317152, 1.6406709444971239, 0.4293030752616851, 0.91629585339223452, 1.2397894205074909,
        0.47628397341659323, 1.4565859141392101, -1.5838132791476647, 0.23202745548629775, 1.4419131860887506,
        -0.99740140977460212, -0.21964960428136768, 1.2623301476500188, -0.44808474463509668, -0.19423984390863205, 0,
        0, 0},
       {2.0102926493130719, 1.3327194787858763, 0.51744523504320838, 1.2613015953541518, 0.67558243170188659,
        0.44802334314174447, 2.547369764214737, -1.0169157632332142, -0.27328002695284759, 2.0548735088650143,
        -0.97147046723588082, 0.31518223841820314, 0, 0, 0}},
      {"explicit cg",
       false,
       1,
       3,
       0.1,
       42,
       5,
       0.90250607909408398,
       0.19473332919503358,
       {1.1730566605887791, 1.6406714083792437, 0.42930162407492622, 0.91629611380932097, 1.2397899054968686,
        0.47628200764883727, 1.4565864645232836, -1.583812889331071, 0.23202803867047811, 1.4419133163275244,
        -0.99740116988053806, -0.21964896694689504, 1.2623301487251364, -0.44808480143254931, -0.19423973025061889, 0,
        0, 0},
       {2.0102925614783822, 1.33272024168272, 0.51744311425612632, 1.2613014739954473, 0.67558297891190822,
        0.4480224902208132, 2.5473695958355922, -1.0169161109959264, -0.27327999231509909, 2.0548736363348477,
        -0.97146988386294841, 0.3151818954168118, 0, 0, 0}},
      {"implicit cholesky",
       true,
       0,
       2,
       0.05,
       9,
       4,
       0.12211624313064615,
       0.27210487947741563,
       {0.30941149374191784, 0.83728527623394888, 0.35062116661906478, 0.095246324538311555, 0.30377972322124741,
        0.88170540728401348, 0.36435810702289401, 0.36700296987570369, 0.34436482891128001, 0.14512433786624407, 0, 0},
       {2.5581020817303339, 0.22491264582380321, 0.79848581931418849, 0.92320463094850069, 3.3085198276046164,
        -0.8679030636000753, 2.6081261732787415, 0.23085713210952263, 0, 0}},
      {"implicit cg",
       true,
       1,
       2,
       0.05,
       9,
       4,
       0.12211624313064137,
       0.27210487947741302,
       {0.30941149374189919, 0.83728527623391091, 0.35062116661907333, 0.09524632453823989, 0.30377972322122498,
        0.88170540728397606, 0.36435810702289395, 0.36700296987562508, 0.34436482891128728, 0.14512433786617399, 0, 0},
       {2.558102081730302, 0.22491264582388193, 0.79848581931438023, 0.92320463094848892, 3.308519827604361,
        -0.86790306359999814, 2.6081261732787127, 0.2308571321096041, 0, 0}},
  };
  Ratings<double> r;
  for (const SweepCase& c : cases) {
    SCOPED_TRACE(c.name);
    ALSModelParameter p = param(c.k, c.lambda, c.seed, c.iterations);
    p.implicitTrain = c.implicit;
    p.alpha = 2.0;
    p.linearSystemSolver = static_cast<ALSModelParameter::LinearSystemSolver>(c.solver);
    ALSModel<double> m(r.row, r.col, p, alloc());
    m.train();
    EXPECT_EQ(m.getIteration(), c.iterations);
    // These runs of 4 or 5 iterations record a single cost, taken on the final factors. The
    // assertion also keeps the back() calls below from reading an empty history.
    ASSERT_EQ(m.getCostHistory().size(), 1u);
    EXPECT_NEAR(m.getCostHistory().back(), c.cost, 1e-11);
    EXPECT_NEAR(m.getRMSEHistory().back(), c.rmse, 1e-11);
    expectMatrix(m.getU(), c.U, 1e-9);
    expectMatrix(m.getV(), c.V, 1e-9);
    // prediction = U(:, u) . V(:, i)
    EXPECT_NEAR(m.predict(2, 3), m.getU().col(2).dot(m.getV().col(3)), 1e-15);
  }
}

// expected: AlsFixtures.py "exit threshold": checks after 5, 10, ... stop at 25 with 5 costs.
TEST(AlsModel, ExitThresholdStopsAtACheck) {
  Ratings<double> r;
  // The limit of 40 iterations is well above the expected stop at 25, so reaching the limit cannot
  // be mistaken for the threshold's exit.
  ALSModelParameter p = param(3, 0.1, 42, 40);
  p.exitThreshold = 1e-3;
  ALSModel<double> m(r.row, r.col, p, alloc());
  m.train();
  EXPECT_EQ(m.getIteration(), 25);
  // Checks after 5, 10, 15, 20 and 25 iterations give five entries, and the cost and RMSE
  // histories grow together.
  EXPECT_EQ(m.getCostHistory().size(), 5u);
  EXPECT_EQ(m.getRMSEHistory().size(), 5u);
}

TEST(AlsModel, FactorsBeyondTheMemoryAreRefusedBeforeAllocation) {
  Ratings<double> r;
  // The largest int as factor number: the factors alone would take 8 * 2147483647 * (6 + 5) bytes,
  // about 189 GB, and the two k x k Gram caches push the total beyond what 64 bits can count. The
  // constructor itself must refuse this, as train() is not called.
  ALSModelParameter p = param(2147483647, 0.1, 42, 1);
  const std::string text = kibtest::messageOf([&] { ALSModel<double> m(r.row, r.col, p, alloc()); });
  EXPECT_NE(text.find("ALS factor matrices needs about"), std::string::npos) << text;
}

TEST(AlsModel, ParallelPhasesGiveTheSerialFactors) {
  Ratings<double> r;
  for (int solver : {0, 1})
    for (bool implicit : {false, true}) {
      ALSModelParameter p = param(3, 0.1, 42, 6);
      p.linearSystemSolver = static_cast<ALSModelParameter::LinearSystemSolver>(solver);
      p.implicitTrain = implicit;
      // The serial model is built and trained before p gets its thread number and block size, so
      // it runs with the default of one thread.
      ALSModel<double> serial(r.row, r.col, p, alloc());
      serial.train();
      p.threadNumber = 4;
      p.parallelBlockSize = 0;  // taken as 1
      ALSModel<double> parallel(r.row, r.col, p, alloc());
      parallel.train();
      // Exact equality is possible because a user's solve needs only that user's ratings and the
      // fixed item factors, and the other way round for items. Which job solves a row therefore
      // cannot change its bits.
      EXPECT_EQ(serial.getU(), parallel.getU());
      EXPECT_EQ(serial.getV(), parallel.getV());
      // The cost is held to 1e-12 here; SameBitsOnAnyJobCount asks for identical bits.
      EXPECT_NEAR(serial.getCostHistory().back(), parallel.getCostHistory().back(), 1e-12);
      // Nine (user, item) pairs read in parallel: six valid ones, including the unrated item 4 and
      // user 5, then user -1, user 6 and item 5, each just outside its range.
      const std::vector<int> users = {0, 1, 2, 3, 4, 5, -1, 6, 0};
      const std::vector<int> items = {0, 1, 2, 3, 4, 0, 0, 0, 5};
      auto a = serial.predict(users.data(), items.data(), 9, 1, alloc());
      auto b = parallel.predict(users.data(), items.data(), 9, 3, alloc());
      for (std::size_t t = 0; t < 6; ++t) EXPECT_EQ(a[t], b[t]);
      // Pairs out of range give NaN and do not fail the whole batch. They need their own loop,
      // since NaN never compares equal to NaN and EXPECT_EQ would fail on them.
      for (std::size_t t = 6; t < 9; ++t) EXPECT_TRUE(std::isnan(a[t]) && std::isnan(b[t]));
    }
}

// The host's job list of one training iteration and one prediction: every
// phase starts thread-number jobs (3 over 6 users or 5 items) in the
// parallel context, each showing its class text as method and details; one
// thread runs them on the calling thread.
TEST(AlsModel, PhaseJobsAndTheirTexts) {
  Ratings<double> r;
  for (const int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    ALSModelParameter p = param(3, 0.1, 42, 1);
    p.threadNumber = threads;
    p.parallelBlockSize = 2;
    ALSModel<double> model(r.row, r.col, p, alloc());
    const auto training = zfntest::jobsOf([&] { model.train(); });
    const std::vector<int> users = {0, 1, 2, 3, 4}, items = {0, 1, 2, 3, 4};
    // The batch prediction takes its thread count as an argument, separate from the thread number
    // the model was trained with.
    const auto prediction = zfntest::jobsOf([&] { model.predict(users.data(), items.data(), 5, threads, alloc()); });
    std::map<std::string, int> count;
    for (const auto* jobs : {&training, &prediction})
      for (const auto& j : *jobs) {
        ++count[j.method];
        EXPECT_EQ(j.details, j.method);
        EXPECT_EQ(j.context, "KoltUtils::Parallel");
      }
    // With one thread no job may be recorded at all, so the map must be empty and the checks per
    // phase are skipped.
    if (threads == 1) {
      EXPECT_TRUE(count.empty());
      continue;
    }
    for (const char* m : {"ZFN_KIB::ALSModel::UpdateUJob", "ZFN_KIB::ALSModel::UpdateVJob",
                          "ZFN_KIB::ALSModel::CalculateSSEJob", "ZFN_KIB::ALSModel::PredictJob"}) {
      // operator[] adds a missing name with count 0, so a phase that started no jobs fails here;
      // the remainder test alone would let 0 through.
      EXPECT_GT(count[m], 0) << m;
      EXPECT_EQ(count[m] % 3, 0) << m;
    }
    // One prediction is one phase, so its count is exactly 3. The training phases are held only to
    // multiples of 3, which leaves open how often each of them ran.
    EXPECT_EQ(count["ZFN_KIB::ALSModel::PredictJob"], 3);
  }
}

// Factors, cost and RMSE histories are the same bits on 1 and several jobs
// and block sizes: 240 users x 70 items with skewed rating counts (user u
// rates about 1 + 40 / (1 + u % 13) items), cost checks every 2 iterations.
TEST(AlsModel, SameBitsOnAnyJobCount) {
  // The data come from a small generator with a fixed start, so a run can be repeated. No stored
  // numbers depend on them: the test only compares models built from the same two matrices.
  const int users = 240, items = 70;
  std::vector<Eigen::Triplet<double, int>> t;
  unsigned state = 12345u;
  // Unsigned arithmetic wraps modulo 2^32 by definition. The shift drops the low bits, which
  // repeat with short periods in such a generator, and leaves a value below 2^24.
  auto next = [&state] { return (state = state * 1664525u + 1013904223u) >> 8; };
  for (int u = 0; u < users; ++u) {
    // Users with u % 13 = 0 get 41 draws and those with u % 13 = 12 get 1 + 40 / 13 = 4, so equal
    // blocks of users carry very unequal work.
    const int count = 1 + 40 / (1 + u % 13);
    for (int c = 0; c < count; ++c)
      t.emplace_back(u, static_cast<int>((next() + static_cast<unsigned>(c) * 7u) % items),
                     1.0 + static_cast<double>(next() % 5));
  }
  ALSModel<double>::RowMajorMatrix row(users, items);
  ALSModel<double>::ColMajorMatrix col(users, items);
  // The draws can hit the same item twice for one user. Without this functor setFromTriplets would
  // add such ratings up and leave the range 1 to 5. Both matrices need the same rule, or they
  // would describe different ratings.
  auto keepLast = [](const double&, const double& b) { return b; };
  row.setFromTriplets(t.begin(), t.end(), keepLast);
  col.setFromTriplets(t.begin(), t.end(), keepLast);
  for (int solver : {0, 1})
    for (bool implicit : {false, true}) {
      ALSModelParameter p = param(4, 0.05, 7, 7);
      p.linearSystemSolver = static_cast<ALSModelParameter::LinearSystemSolver>(solver);
      p.implicitTrain = implicit;
      // A threshold this small keeps the early exit from ending the run, so the checks after 2, 4
      // and 6 of the 7 iterations leave at least the three costs asserted below.
      p.exitThreshold = 1e-300;
      p.exitInterval = 2;
      ALSModel<double> serial(row, col, p, alloc());
      serial.train();
      ASSERT_GE(serial.getCostHistory().size(), 3u);
      // Six combinations of jobs and block size for each of the four solver and form pairs, all
      // compared with the one serial model trained before p is changed.
      for (int threads : {2, 3, 7})
        for (int block : {1, 4}) {
          SCOPED_TRACE(testing::Message()
                       << "solver " << solver << " implicit " << implicit << " jobs " << threads << " block " << block);
          p.threadNumber = threads;
          p.parallelBlockSize = block;
          ALSModel<double> parallel(row, col, p, alloc());
          parallel.train();
          EXPECT_EQ(serial.getU(), parallel.getU());
          EXPECT_EQ(serial.getV(), parallel.getV());
          // The sizes must match before the loop indexes both histories with one counter.
          ASSERT_EQ(serial.getCostHistory().size(), parallel.getCostHistory().size());
          for (std::size_t h = 0; h < serial.getCostHistory().size(); ++h) {
            // Floating-point addition is not associative, so equal bits here mean that the order
            // in which the squared errors are summed does not depend on how the rows are shared
            // among jobs.
            EXPECT_EQ(serial.getCostHistory()[h], parallel.getCostHistory()[h]) << "cost " << h;
            EXPECT_EQ(serial.getRMSEHistory()[h], parallel.getRMSEHistory()[h]) << "RMSE " << h;
          }
        }
    }
}

// The rating type changes only how the input is stored: factors and costs are double in both
// models. As the ratings are whole numbers, both start from equal values and must end with equal
// bits.
TEST(AlsModel, IntegerAndDoubleRatingsAgree) {
  Ratings<double> rd;
  Ratings<int> ri;
  ALSModel<double> md(rd.row, rd.col, param(3, 0.1, 42, 5), alloc());
  ALSModel<int> mi(ri.row, ri.col, param(3, 0.1, 42, 5), alloc());
  md.train();
  mi.train();
  EXPECT_EQ(md.getU(), mi.getU());
  EXPECT_EQ(md.getV(), mi.getV());
  EXPECT_EQ(md.getCostHistory().back(), mi.getCostHistory().back());
}

TEST(AlsModel, OneFactorAndEdgeRows) {
  Ratings<double> r;
  ALSModel<double> m(r.row, r.col, param(1, 0.1, 0, 0), alloc());  // seed 0: nothing is drawn with k = 1
  m.train();
  // With k = 1 there is no row below the means, so V is just the item means and the scale's
  // divisor k - 1 = 0 never comes into play.
  expectMatrix(m.getV(), {3, 5.0 / 3, 10.0 / 3, 2.8, 0}, 1e-15);
  ALSModel<double> t(r.row, r.col, param(2, 0.1, 3, 4), alloc());
  t.train();
  EXPECT_TRUE(t.getU().col(5).isZero(0.0));  // user without ratings
  EXPECT_TRUE(t.getV().col(4).isZero(0.0));  // item without ratings
  // An index within range but without ratings predicts exactly 0, the product with a zero vector.
  // NaN is kept for indices outside 0..5 for users and 0..4 for items, as the next two lines
  // check.
  EXPECT_EQ(t.predict(5, 0), 0.0);
  EXPECT_TRUE(std::isnan(t.predict(-1, 0)));
  EXPECT_TRUE(std::isnan(t.predict(0, 5)));
  // explicit, one rating, k = 1: x = r v / (v^2 + lambda)
  ALSModel<double>::RowMajorMatrix row(1, 1);
  ALSModel<double>::ColMajorMatrix col(1, 1);
  row.insert(0, 0) = 3.0;
  col.insert(0, 0) = 3.0;
  // A 1 x 1 problem with lambda 0.5 and one iteration, small enough to work by hand: u = 9 / 9.5 =
  // 0.9474, then v = 3u / (u^2 + 0.5) = 2.8421 / 1.3975 = 2.0337.
  ALSModel<double> one(row, col, param(1, 0.5, 1, 1), alloc());
  one.train();
  const double v = one.getV()(0, 0);
  const double u = 3.0 * 3.0 / (9.0 + 0.5);  // first user update with v = 3 (the item mean)
  EXPECT_NEAR(one.getU()(0, 0), u, 1e-15);
  // The expected v uses the new u, which fixes the order within an iteration: users first from the
  // old item factors, then items from the updated users.
  EXPECT_NEAR(v, 3.0 * u / (u * u + 0.5), 1e-15);
}

TEST(AlsModel, ErrorsAndCancellation) {
  // A model made from an allocator alone has no ratings: train() reports this as an error, while
  // predict() answers NaN.
  ALSModel<double> empty(alloc());
  EXPECT_NE(textOf([&] { empty.train(); }).find("train(): m_RRowMajor or m_RColMajor is invalid!"), std::string::npos);
  EXPECT_TRUE(std::isnan(empty.predict(0, 0)));
  Ratings<double> r;
  ALSModel<double> m(r.row, r.col, param(3, 0.1, 42, 5), alloc());
  Execution::Context::createSelf();
  zfnhost::test::setCancelFlag(true);
  const std::string e = textOf([&] { m.train(); });
  // The flag is cleared straight after the canceled run and before any assertion, so that it does
  // not cancel later trainings in the same process.
  zfnhost::test::setCancelFlag(false);
  EXPECT_NE(e.find("User canceled"), std::string::npos) << e;
  // The shape is transposed, 5 x 6 against the row matrix's 6 x 5. The constructor must refuse the
  // pair, since the lambda never trains the model.
  ALSModel<double>::ColMajorMatrix wrong(5, 6);
  EXPECT_NE(textOf([&] { ALSModel<double> bad(r.row, wrong, param(3, 0.1, 42, 5), alloc()); }).find("ALS_MODEL"),
            std::string::npos);
}

TEST(AlsModel, ParameterRecordFromTable) {
  using namespace kibtest;
  // An empty parameter table leaves every field at its default. The table handle is a temporary
  // that ends with this statement, so the fields checked below must not depend on it.
  ALSModelParameter d(makeParams({}).get());
  EXPECT_EQ(d.factorNumber, 8);
  EXPECT_EQ(d.regularization, 0.01);
  EXPECT_EQ(d.threadNumber, 1);
  EXPECT_EQ(d.maxIteration, 20);
  EXPECT_EQ(d.exitInterval, 5);
  EXPECT_EQ(d.cgMaxIteration, 3);
  EXPECT_EQ(d.cgExitThreshold, 1e-8);
  // Each row is a name followed by its integer, double and string cells, with the unused ones left
  // empty: FACTOR_NUMBER is given as an integer, ALPHA as a double.
  ALSModelParameter p(makeParams({{"FACTOR_NUMBER", 4, {}, {}},
                                  {"IMPLICIT_TRAIN", 1, {}, {}},
                                  {"ALPHA", {}, 0.5, {}},
                                  {"LINEAR_SYSTEM_SOLVER", 1, {}, {}},
                                  {"THREAD_RATIO", {}, 2.0, {}}})
                          .get());
  EXPECT_EQ(p.factorNumber, 4);
  EXPECT_TRUE(p.implicitTrain);
  EXPECT_EQ(p.alpha, 0.5);
  EXPECT_EQ(p.linearSystemSolver, ALSModelParameter::CONJUGATE_GRADIENT_SOLVER);
  // A THREAD_RATIO of 2.0 raises no error and leaves the thread number at 1.
  EXPECT_EQ(p.threadNumber, 1);
  // Only a non-empty error text is required for these two: a factor number of 0 and a solver
  // number above the two known ones, 0 and 1.
  EXPECT_NE(textOf([] { ALSModelParameter(makeParams({{"FACTOR_NUMBER", 0, {}, {}}}).get()); }), "");
  EXPECT_NE(textOf([] { ALSModelParameter(makeParams({{"LINEAR_SYSTEM_SOLVER", 2, {}, {}}}).get()); }), "");
}

// A rank-1 matrix r(u, i) = a_u b_i with two thirds of the cells known: with a
// tiny regularisation the explicit model recovers the unknown cells.
TEST(AlsModel, CompletesALowRankMatrix) {
  const int m = 10, n = 6;
  std::vector<Eigen::Triplet<double, int>> t;
  auto value = [](int u, int i) { return (1.0 + 0.3 * u) * (2.0 - 0.25 * i); };
  for (int u = 0; u < m; ++u)
    for (int i = 0; i < n; ++i)
      if ((u + 2 * i) % 3 != 0) t.emplace_back(u, i, value(u, i));
  ALSModel<double>::RowMajorMatrix row(m, n);
  ALSModel<double>::ColMajorMatrix col(m, n);
  row.setFromTriplets(t.begin(), t.end());
  col.setFromTriplets(t.begin(), t.end());
  ALSModel<double> model(row, col, param(1, 1e-9, 11, 60), alloc());  // k = rank: the completion is unique
  model.train();
  for (int u = 0; u < m; ++u)
    for (int i = 0; i < n; ++i)
      if ((u + 2 * i) % 3 == 0) {
        EXPECT_NEAR(model.predict(u, i), value(u, i), 1e-4) << u << "," << i;
      }
  // The RMSE covers the known cells, which are fitted far more closely than the 1e-4 allowed for
  // the recovered ones.
  EXPECT_LT(model.getRMSEHistory().back(), 1e-6);
}

// The factors (k x users, k x items) and their Gram caches (k x k each)
// are held by the model's allocator, in both forms, and given back with it.
TEST(AlsModel, FactorsAreHeldByTheModelsAllocator) {
  int options = 0;
  const qtk::refcounted_handle<qtk::allocator> node = alloc().create_child("AlsModelFactors", options);
  // Worked out: 8 * 3 * (6 + 5 + 2 * 3) = 408 bytes, made up of 144 for U, 120 for V and 72 for
  // each of the two Gram caches.
  const std::uint64_t k = 3, users = 6, items = 5, factorBytes = 8 * k * (users + items + 2 * k);
  {
    Ratings<double> r;
    ALSModelParameter p = param(static_cast<int>(k), 0.1, 42, 2);
    p.implicitTrain = true;
    ALSModel<double> m(r.row, r.col, p, *node);
    EXPECT_GE(node->bytes_in_use(), factorBytes);
    m.train();
    EXPECT_GE(node->bytes_in_use(), factorBytes);
  }
  // The inner block has ended, so the model is destroyed and must have returned everything,
  // scratch and histories included. The node is declared outside the block because it has to
  // outlive the model.
  EXPECT_EQ(node->bytes_in_use(), 0u);
  {
    // Construction from an allocator alone takes no memory; resizeFactors takes it and leaves the
    // factors zeroed. The same byte count applies with int ratings, since the factors stay double.
    ALSModel<int> kept(*node);
    EXPECT_EQ(node->bytes_in_use(), 0u);
    kept.resizeFactors(static_cast<Eigen::Index>(k), static_cast<Eigen::Index>(users),
                       static_cast<Eigen::Index>(items));
    EXPECT_GE(node->bytes_in_use(), factorBytes);
    EXPECT_EQ(kept.getU().rows(), static_cast<Eigen::Index>(k));
    EXPECT_EQ(kept.getV().cols(), static_cast<Eigen::Index>(items));
    EXPECT_TRUE(kept.getV().isZero(0.0));
  }
  EXPECT_EQ(node->bytes_in_use(), 0u);
}

// A sweep's row solves work in the model's allocator too: each worker's (each
// job's) scratch set (for the Cholesky form the k x k system factorised in
// place, the factorisation's k work values and k 32-bit pivots, and the
// right-hand side; three k-vectors for conjugate gradient) is taken there
// once per sweep, beyond the factors the constructor took. The cost pass
// needs at most 15 terms and the histories a few doubles (well below the
// factorisation's 12 k bytes of k = 20).
TEST(AlsModel, RowSolvesWorkInTheModelsAllocator) {
  constexpr std::uint64_t k = 20;
  // scratchBytes is the need of one worker. With k = 20 the Cholesky form takes 8 * (400 + 40) +
  // 80 = 3600 bytes and conjugate gradient 8 * 60 = 480.
  struct Case {
    ALSModelParameter::LinearSystemSolver solver;
    bool implicit;
    int threads;
    std::uint64_t scratchBytes;
  };
  const Case cases[] = {
      {ALSModelParameter::CHOLESKY_SOLVER, false, 1, 8 * (k * k + 2 * k) + 4 * k},
      {ALSModelParameter::CHOLESKY_SOLVER, true, 1, 8 * (k * k + 2 * k) + 4 * k},
      {ALSModelParameter::CHOLESKY_SOLVER, false, 2, 8 * (k * k + 2 * k) + 4 * k},
      {ALSModelParameter::CONJUGATE_GRADIENT_SOLVER, false, 1, 8 * 3 * k},
      {ALSModelParameter::CONJUGATE_GRADIENT_SOLVER, true, 2, 8 * 3 * k},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "solver " << c.solver << " implicit " << c.implicit << " threads "
                                      << c.threads);
    int options = 0;
    const qtk::refcounted_handle<qtk::allocator> node = alloc().create_child("AlsModelScratch", options);
    {
      Ratings<double> r;
      ALSModelParameter p = param(static_cast<int>(k), 0.1, 42, 2);
      p.linearSystemSolver = c.solver;
      p.implicitTrain = c.implicit;
      p.threadNumber = c.threads;
      p.parallelBlockSize = 1;
      ALSModel<double> m(r.row, r.col, p, *node);
      // Read after construction and before training, so it is the level from which the scratch of
      // the sweeps is counted.
      const std::uint64_t factors = node->bytes_in_use();
      m.train();
      // The peak is used because the scratch may be given back before train() returns. With two
      // threads both sets must be held at once, so 2 * 3600 = 7200 bytes are expected above the
      // factors for Cholesky. It is a lower bound, as the cost pass and the histories may add to
      // it.
      EXPECT_GE(node->peak_bytes(), factors + static_cast<std::uint64_t>(c.threads) * c.scratchBytes);
    }
    EXPECT_EQ(node->bytes_in_use(), 0u);
  }
}

}  // namespace als_model_test
