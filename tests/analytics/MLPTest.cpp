// The multilayer perceptron: activations, the network's forward pass, loss
// and gradient (numpy, scipy check_grad), batch training from zero weights
// (scipy L-BFGS-B on the same objective), the model text byte for byte and
// its reader's messages, the entries with their kept models, the search and
// the older pair.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <zfnhost/TestHooks.h>

#include "../support/JobCapture.h"
#include "Classification/NeuralNetwork/MLP/MLPModel.h"
#include "Classification/NeuralNetwork/MLP/MLPModelText.h"
#include "Classification/NeuralNetwork/MLP/MLPNormalization.h"
#include "Classification/NeuralNetwork/MLP/MLPStateModel.h"
#include "Classification/NeuralNetwork/MLP/MLPTrainer.h"
#include "EntryTestSupport.h"
#include "ErrorOf.h"
#include "dispatch/KIBMethodFrame.h"
#include "frame/KIBObj.h"
#include "services/kibDefines.h"
#include "Utilities/Matrix/VectorMathAvx2.h"
#include "Utilities/Optimization/State.h"

namespace mlp_test {

#include "MLPFixtures.inc"
#include "MLPWideFixtures.inc"

using namespace kibtest;
using ZFN_KIB::NN::ScalingFunc;
using ZFN_KIB::NN::Network::ConnectionInf;
using ZFN_KIB::NN_MLP::ColumnInformation;
using ZFN_KIB::NN_MLP::Model;

// Checks the perceptron on three levels: a bare Model built from numbers, the model text with its
// reader and trainer helpers, and the CKIB entries run on tables. Bare-model tests build a network
// through buildDense or a connection list, then call predict or a BatchUpdater, whose State
// carries the parameter point in and the value and gradient out. Entry tests fill data and
// parameter tables, run train or a CKIB method and read the output tables; nonFatal turns a
// refusal into text to match. Parameter vectors hold the weights in layer order, then one bias per
// unit, input units included. Tests that set the clock, a cancel poll or kept states reset them at
// their end, because later tests share those hooks.
std::vector<ZFN_KIB::KibInPtr<ZFN_KIB::NN::Function>> functions(const std::vector<int>& codes) {
  std::vector<ZFN_KIB::KibInPtr<ZFN_KIB::NN::Function>> f;
  for (const int c : codes) f.push_back(ZFN_KIB::NN::createFunction(ZFN_KIB::NN::toFunctionType(c)));
  return f;
}

// Fully connected, weight w[c] on connection c, biases after the weights.
void buildDense(Model& m, const std::vector<std::uint64_t>& sizes, const std::vector<int>& codes,
                std::vector<ScalingFunc> scalings, const double* params) {
  std::vector<ConnectionInf> conns;
  // Unit ids run on from layer to layer and base is the first id of layer l. Sizes {3, 4, 3, 2}
  // give ids 0-2, 3-6, 7-9 and 10-11, hence 12 + 12 + 6 = 30 weights, 12 biases and 42 parameters.
  std::uint64_t base = 0, n = 0;
  for (const auto s : sizes) n += s;
  // The source unit is the outer loop and the target unit the inner one. Tests that ask isDense()
  // about a network built here expect true, so changing this order would take them off the
  // contiguous-weight path.
  for (std::size_t l = 0; l + 1 < sizes.size(); ++l) {
    for (std::uint64_t i = 0; i < sizes[l]; ++i)
      for (std::uint64_t j = 0; j < sizes[l + 1]; ++j) conns.push_back({base + i, base + sizes[l] + j, 0});
    base += sizes[l];
  }
  for (std::size_t c = 0; c < conns.size(); ++c) conns[c].weight = params[c];
  // n counts the input units too, so construct gets a bias for every unit, and params must hold
  // conns.size() + n numbers.
  std::vector<double> biases(params + conns.size(), params + conns.size() + n);
  m.construct(sizes, functions(codes), std::move(scalings), biases, conns);
}

std::string modelMessage(const std::string& text);

TEST(MLP, ActivationsMatchNumpy) {
  const std::size_t np = sizeof(kActPoints) / sizeof(double);
  for (int code = 1; code <= 13; ++code) {
    auto f = ZFN_KIB::NN::createFunction(ZFN_KIB::NN::toFunctionType(code));
    ASSERT_TRUE(f) << code;
    EXPECT_EQ(f->getFunctionType(), code);
    // The expected tables hold np values for each code, code 1 first, so the row of a code starts
    // at (code - 1) * np. The tolerance grows with the argument: at x = 100 it is 1.01e-13.
    for (std::size_t i = 0; i < np; ++i) {
      const double x = kActPoints[i];
      EXPECT_NEAR(f->run(x), kActRun[(code - 1) * np + i], 1e-15 * (1 + std::fabs(x))) << code << " " << x;
      EXPECT_NEAR(f->runDer(x), kActDer[(code - 1) * np + i], 1e-15 * (1 + std::fabs(x))) << code << " " << x;
    }
  }
  // 0 and 14 lie just outside the codes 1 to 13. For them the factory hands back an empty pointer,
  // which callers have to test before use.
  EXPECT_FALSE(ZFN_KIB::NN::createFunction(ZFN_KIB::NN::toFunctionType(0)));
  EXPECT_FALSE(ZFN_KIB::NN::createFunction(ZFN_KIB::NN::toFunctionType(14)));
  auto relu = ZFN_KIB::NN::createFunction(ZFN_KIB::NN::RELU);
  // NaN fails every ordered comparison, so a ReLU that asks whether x > 0 gives 0 here, while one
  // that passes its argument through would give NaN.
  EXPECT_EQ(relu->run(std::nan("")), 0.0);
  // ReLU has no derivative at its kink; the rule kept here is 0. The refusal of an all-zero start
  // for this activation, tested further down, agrees with it.
  EXPECT_EQ(relu->runDer(0.0), 0.0);
  EXPECT_FALSE(relu->needValueMap());
  EXPECT_EQ(ZFN_KIB::NN::createFunction(ZFN_KIB::NN::LINEAR)->getLowerBound(), std::numeric_limits<double>::min());
}

#ifdef ZFN_VECTOR_MATH_AVX2

// The four-wide tanh of the batch objective against numpy's at fixed points
// and against the C library's on a sweep: within four units in the last place.
__attribute__((target("avx2,fma"))) void vectorTanhAgainstNumpy() {
  const std::size_t count = sizeof(kTanhPoints) / sizeof(double);
  double out[4];
  for (std::size_t i = 0; i < count; ++i) {
    // The same value fills the four lanes, so looking at lane 0 is enough here; the sweep below
    // puts different values in the lanes.
    _mm256_storeu_pd(out, ZFN_KIB::tanhAvx2(_mm256_set1_pd(kTanhPoints[i])));
    // The bound is relative to the expected value, so an expected 0 allows no deviation at all.
    EXPECT_LE(std::fabs(out[0] - kTanhValues[i]),
              4 * std::numeric_limits<double>::epsilon() * std::fabs(kTanhValues[i]))
        << kTanhPoints[i];
  }
  double worst = 0;
  // 400,001 steps of 2.5e-4 cover about -50 to 50. The i % 11 term shifts points by up to 1e-6 off
  // the regular grid, and the 40 * x lane reaches about 2,000 in size, far into the range where
  // tanh is 1 or -1.
  for (int i = -200000; i <= 200000; ++i) {
    const double x = 2.5e-4 * i + 1e-7 * (i % 11);
    _mm256_storeu_pd(out, ZFN_KIB::tanhAvx2(_mm256_setr_pd(x, -x, 0.5 * x, 40 * x)));
    const double want[4] = {std::tanh(x), std::tanh(-x), std::tanh(0.5 * x), std::tanh(40 * x)};
    // A zero has no relative error: at i = 0 all four expected values are 0, and dividing by them
    // would give NaN.
    for (int l = 0; l < 4; ++l)
      if (want[l] != 0) worst = std::max(worst, std::fabs(out[l] - want[l]) / std::fabs(want[l]));
  }
  EXPECT_LT(worst, 4 * std::numeric_limits<double>::epsilon());
  const double inf = std::numeric_limits<double>::infinity();
  // setr fills the lanes in the order written, so out[0] belongs to NaN and out[3] to -0.0.
  _mm256_storeu_pd(out, ZFN_KIB::tanhAvx2(_mm256_setr_pd(std::nan(""), inf, -inf, -0.0)));
  EXPECT_TRUE(std::isnan(out[0]));
  EXPECT_EQ(out[1], 1.0);
  EXPECT_EQ(out[2], -1.0);
  // -0.0 compares equal to 0.0, so this line accepts both signs; the signbit check after it is
  // what requires the sign to be kept.
  EXPECT_EQ(out[3], 0.0);
  EXPECT_TRUE(std::signbit(out[3]));
}

TEST(MLP, VectorTanhMatchesNumpy) {
  // This check has to come before the call: the function is compiled for AVX2 and FMA, and running
  // it on a CPU without them would stop the whole test program on an illegal instruction.
  if (!ZFN_KIB::vectorMathHasAvx2Fma()) GTEST_SKIP() << "no AVX2 and FMA on this CPU";
  vectorTanhAgainstNumpy();
}

#endif

// Layers of 13 and 10 tanh units (the block products over units, their
// tails of four and of fewer, the padded tanh group) on 300 rows: two blocks
// in one job, and three or seven jobs claiming the rows one at a time (the
// sums to rounding), against numpy.
TEST(MLP, WideLayersLossAndGradientMatchNumpy) {
  // 6 * 13 + 13 * 10 + 10 * 3 = 238 weights and 6 + 13 + 10 + 3 = 32 biases make 270 parameters,
  // the length kWideGrad must have.
  Model m;
  buildDense(m, {6, 13, 10, 3}, {1, 1, 3}, {}, kWideParams);
  ASSERT_TRUE(m.isDense());
  ASSERT_EQ(m.parameterCount(), sizeof(kWideGrad) / sizeof(double));
  const std::uint64_t rows = sizeof(kWideX) / sizeof(double) / 6;
  std::vector<double> data;
  // A training row is nine numbers: six inputs, then the target as a one-hot triple of class r %
  // 3. Row 4 ends in 0, 1, 0.
  for (std::uint64_t r = 0; r < rows; ++r) {
    data.insert(data.end(), kWideX + 6 * r, kWideX + 6 * r + 6);
    for (std::uint64_t c = 0; c < 3; ++c) data.push_back(r % 3 == c ? 1.0 : 0.0);
  }
  for (const std::size_t jobs : {1, 3, 7}) {
    // The number of contexts sets the number of jobs, and each job has a context of its own to
    // work in, sized by the neuron count.
    std::vector<ZFN_KIB::NN_MLP::TwoWayContext> contexts(jobs, ZFN_KIB::NN_MLP::TwoWayContext(m.neuronCount()));
    Model::BatchUpdater updater(m, data.data(), rows, contexts, nullptr, nullptr, ZFN_KIB::getGlobalKIBAllocator());
    ZFN_KIB::State s(ZFN_KIB::getGlobalKIBAllocator());
    // The updater evaluates the objective at s.point, and writes the results to s.value and
    // s.gradient.
    s.point.assign(kWideParams, kWideParams + m.parameterCount());
    // one batch job per context, a lone one included, in the parallel context
    const auto list = zfntest::jobsOf([&] { updater.updateObjective(s); });
    ASSERT_EQ(list.size(), jobs);
    for (const auto& j : list)
      EXPECT_EQ(j.context + "|" + j.method + "|" + j.details,
                "KoltUtils::Parallel|ZFN_KIB::NN_MLP::Model::BatchJob|ZFN_KIB::NN_MLP::Model::BatchJob");
    EXPECT_NEAR(s.value, kWideLoss, 1e-12) << jobs;
    // A fatal check, since the loop below indexes kWideGrad by the gradient's length and a longer
    // gradient would read past the fixture.
    ASSERT_EQ(s.gradient.size(), m.parameterCount());
    for (std::size_t i = 0; i < s.gradient.size(); ++i)
      EXPECT_NEAR(s.gradient[i], kWideGrad[i], 1e-12) << jobs << " " << i;
  }
}

// Every connection of a layered net of these sizes, weighted from kNetParams
// in layer order and listed last first; `weights` and `units` count them.
std::vector<ConnectionInf> reversedConnections(const std::vector<std::uint64_t>& sizes, std::uint64_t& weights,
                                               std::uint64_t& units) {
  std::vector<ConnectionInf> conns;
  std::uint64_t base = 0;
  // Both counters are added to and not reset, so callers must pass zeros. `weights` also serves as
  // the index of the next number to take from kNetParams.
  for (const auto sz : sizes) units += sz;
  for (std::size_t l = 0; l + 1 < sizes.size(); ++l) {
    for (std::uint64_t i = 0; i < sizes[l]; ++i)
      for (std::uint64_t j = 0; j < sizes[l + 1]; ++j)
        conns.push_back({base + i, base + sizes[l] + j, kNetParams[weights++]});
    base += sizes[l];
  }
  // The reversal comes after the weights are handed out, so a connection keeps the weight it has
  // in the dense network. Both networks compute the same function; just the list order, and with
  // it isDense(), differs.
  std::reverse(conns.begin(), conns.end());
  return conns;
}

// Each batch and scoring job polls the cancel flag when it starts and after
// every 1,000 rows it claimed: one job over 2,500 rows polls three times,
// three jobs over ten rows once each, dense or not; a cancel at the last
// poll raises the cancel error.
TEST(MLP, JobsPollCancelAtStartAndEveryThousandRows) {
  const std::vector<std::uint64_t> sizes{3, 4, 3, 2};
  Model dense, records;
  buildDense(dense, sizes, {1, 8, 3}, {}, kNetParams);
  std::uint64_t n = 0, c = 0;
  const std::vector<ConnectionInf> conns = reversedConnections(sizes, c, n);
  // After the helper c is 30 and n is 12, so the biases are the twelve numbers from kNetParams +
  // 30 on, as in the dense network.
  records.construct(sizes, functions({1, 8, 3}), {}, std::vector<double>(kNetParams + c, kNetParams + c + n), conns);
  ASSERT_TRUE(dense.isDense());
  ASSERT_FALSE(records.isDense());
  std::vector<double> data;
  // Five numbers make a row: three inputs and two targets. Their values are arbitrary but finite,
  // because these cases count polls and look at no result.
  for (int r = 0; r < 2500; ++r)
    for (int k = 0; k < 5; ++k) data.push_back(std::sin(0.37 * r + k));
  // Whether a cancel at poll `at` stops f (with the cancel error).
  const auto cancelledAt = [](std::uint64_t at, const std::function<void()>& f) {
    zfnhost::test::setCancelAtPoll(at);
    const std::string error = textOf(f);
    // The poll is disarmed and the flag lowered before either return. A flag left up would cancel
    // the next run as well, whatever poll that run asks for.
    zfnhost::test::setCancelAtPoll(0);
    zfnhost::test::setCancelFlag(false);
    if (error.empty()) return false;
    EXPECT_NE(error.find("User canceled"), std::string::npos) << error;
    return true;
  };
  // One job on 2,500 rows polls at its start, after row 1,000 and after row 2,000. 999 rows stay
  // below the first thousand and leave the start poll alone, while exactly 1,000 rows reach a
  // second one. Three jobs on ten rows give one start poll each.
  const struct { std::uint64_t rows, jobs, polls; } cases[] = {{2500, 1, 3}, {10, 3, 3}, {999, 1, 1}, {1000, 1, 2}};
  for (Model* m : {&dense, &records})
    for (const auto& k : cases) {
      SCOPED_TRACE(std::string(m->isDense() ? "dense, " : "records, ") + std::to_string(k.rows) + " rows, " +
                   std::to_string(k.jobs) + " jobs");
      const auto batch = [&] {
        std::vector<ZFN_KIB::NN_MLP::TwoWayContext> contexts(k.jobs, ZFN_KIB::NN_MLP::TwoWayContext(m->neuronCount()));
        Model::BatchUpdater updater(*m, data.data(), k.rows, contexts, nullptr, nullptr,
                                    ZFN_KIB::getGlobalKIBAllocator());
        ZFN_KIB::State s(ZFN_KIB::getGlobalKIBAllocator());
        // The point is read from the model, so it is right whatever order the model keeps its
        // reversed connections in; kNetParams itself is in layer order.
        std::vector<double> p;
        m->getParameters(p);
        s.point.assign(p.begin(), p.end());
        updater.updateObjective(s);
      };
      // The two checks together pin the count exactly: a cancel at the last expected poll stops
      // the run, and one set for the poll after it is never reached. With 2,500 rows and one job,
      // poll 3 stops and poll 4 does not.
      EXPECT_TRUE(cancelledAt(k.polls, batch));
      EXPECT_FALSE(cancelledAt(k.polls + 1, batch));
      // scoring rows of three inputs
      const auto score = [&] { m->predict(data.data(), k.rows, k.jobs, ZFN_KIB::getGlobalKIBAllocator()); };
      // predict reads the buffer as packed triples without targets, so its rows are cut
      // differently from the batch's five-number rows: 2,500 of them use the first 7,500 of 12,500
      // numbers. The poll count does not depend on it.
      EXPECT_TRUE(cancelledAt(k.polls, score));
      EXPECT_FALSE(cancelledAt(k.polls + 1, score));
    }
}

TEST(MLP, ForwardLossAndGradientMatchNumpy) {
  Model m;
  // A scaling is two (original, normalized) pairs, in the order the regression text below also
  // shows. {0, 0, 10, 1} ties 0 to 0 and 10 to 1; {1, 0, 3, 2} ties 1 to 0 and 3 to 2, so an
  // original 2 goes with 1.
  buildDense(m, {3, 4, 3, 2}, {1, 8, 3}, {{0, 0, 10, 1}, {1, 0, 3, 2}}, kNetParams);
  ASSERT_EQ(m.parameterCount(), sizeof(kNetGrad) / sizeof(double));
  const std::uint64_t rows = sizeof(kNetT) / sizeof(double) / 2;
  std::vector<double> data;
  // Training rows interleave three inputs and two targets, five numbers each, while predict below
  // takes kNetX with its inputs packed and no targets between them.
  for (std::uint64_t r = 0; r < rows; ++r) {
    data.insert(data.end(), kNetX + 3 * r, kNetX + 3 * r + 3);
    data.insert(data.end(), kNetT + 2 * r, kNetT + 2 * r + 2);
  }
  std::vector<double> y;
  // jobCount prediction jobs even for fewer rows than that
  const auto list = zfntest::jobsOf([&] { y = m.predict(kNetX, rows, 3, ZFN_KIB::getGlobalKIBAllocator()); });
  ASSERT_EQ(list.size(), 3u);
  for (const auto& j : list)
    EXPECT_EQ(j.context + "|" + j.method + "|" + j.details,
              "KoltUtils::Parallel|NN_MLP::Model::PredictJob|NN_MLP::Model::PredictJob");
  for (std::size_t i = 0; i < y.size(); ++i) EXPECT_NEAR(y[i], kNetY[i], 1e-13) << i;
  // with no rows at all the jobs still start and find none
  EXPECT_EQ(
      zfntest::jobsOf([&] { EXPECT_TRUE(m.predict(kNetX, 0, 2, ZFN_KIB::getGlobalKIBAllocator()).empty()); }).size(),
      2u);
  ZFN_KIB::NN_MLP::OneWayContext one(m.neuronCount());
  // calculateError needs somewhere to put these two outputs; the test does not look at them.
  double mn = 0, mx = 0;
  // The serial error and the batch objective are the same quantity, which is why both are held
  // against kNetLoss.
  EXPECT_NEAR(m.calculateError(data.data(), rows, one, nullptr, mn, mx), kNetLoss, 1e-12);
  // the batch objective with more jobs than rows
  std::vector<ZFN_KIB::NN_MLP::TwoWayContext> contexts;
  for (int j = 0; j < 4; ++j) contexts.emplace_back(m.neuronCount());
  double last = 0;
  std::vector<double> history;
  // The last two pointers are optional outputs, null in other tests. One updateObjective call
  // stores its value in `last` and appends one entry to `history`.
  Model::BatchUpdater updater(m, data.data(), rows, contexts, &last, &history, ZFN_KIB::getGlobalKIBAllocator());
  ZFN_KIB::State s(ZFN_KIB::getGlobalKIBAllocator());
  s.point.assign(kNetParams, kNetParams + m.parameterCount());
  updater.updateObjective(s);
  EXPECT_NEAR(s.value, kNetLoss, 1e-12);
  EXPECT_EQ(history.size(), 1u);
  EXPECT_EQ(last, s.value);
  for (std::size_t i = 0; i < s.gradient.size(); ++i) EXPECT_NEAR(s.gradient[i], kNetGrad[i], 1e-11) << i;
  // A fully connected network in construction order is summed over contiguous weights: bit for bit the sums of
  // the connection records. The same network with its connections listed in another order uses the records.
  ASSERT_TRUE(m.isDense());
  // Each row is compared by itself, with fresh contexts and zeroed gradient buffers: both
  // functions add to the buffer they get, so leftovers would show up in the sums. The record
  // version uses the weights stored in m, the dense one those passed in, and the two agree only
  // because m holds kNetParams.
  for (std::uint64_t r = 0; r < rows; ++r) {
    ZFN_KIB::NN_MLP::TwoWayContext a(m.neuronCount()), b(m.neuronCount());
    std::vector<double> ga(m.parameterCount(), 0.0), gb(m.parameterCount(), 0.0);
    double ea = 0, eb = 0;
    m.accumulateGradient(&data[r * 5], &data[r * 5 + 3], a, ga.data(), &ea);
    m.accumulateGradientDense(kNetParams, &data[r * 5], &data[r * 5 + 3], b, gb.data(), &eb);
    EXPECT_EQ(ea, eb) << r;
    EXPECT_EQ(ga, gb) << r;
  }
  {
    Model shuffled;
    std::uint64_t n = 0, c = 0;
    const std::vector<std::uint64_t> sizes{3, 4, 3, 2};
    const std::vector<ConnectionInf> conns = reversedConnections(sizes, c, n);
    std::vector<double> biases(kNetParams + c, kNetParams + c + n);
    shuffled.construct(sizes, functions({1, 8, 3}), {{0, 0, 10, 1}, {1, 0, 3, 2}}, biases, conns);
    EXPECT_FALSE(shuffled.isDense());
    Model::BatchUpdater other(shuffled, data.data(), rows, contexts, nullptr, nullptr,
                              ZFN_KIB::getGlobalKIBAllocator());
    ZFN_KIB::State t(ZFN_KIB::getGlobalKIBAllocator());
    // Asking the model for its parameters avoids any assumption on how it orders connections that
    // were listed last first.
    std::vector<double> p;
    shuffled.getParameters(p);
    t.point.assign(p.begin(), p.end());
    other.updateObjective(t);
    // The value does not depend on the order of the parameters, so it can be compared directly; a
    // gradient would first have to be brought into the order of kNetGrad.
    EXPECT_NEAR(t.value, kNetLoss, 1e-12);
  }
  // one job: every row in one block of matrix products
  {
    // A single context means a single job, which then takes all the rows.
    std::vector<ZFN_KIB::NN_MLP::TwoWayContext> single(1, ZFN_KIB::NN_MLP::TwoWayContext(m.neuronCount()));
    Model::BatchUpdater whole(m, data.data(), rows, single, nullptr, nullptr, ZFN_KIB::getGlobalKIBAllocator());
    ZFN_KIB::State t(ZFN_KIB::getGlobalKIBAllocator());
    t.point.assign(kNetParams, kNetParams + m.parameterCount());
    whole.updateObjective(t);
    EXPECT_NEAR(t.value, kNetLoss, 1e-12);
    for (std::size_t i = 0; i < t.gradient.size(); ++i) EXPECT_NEAR(t.gradient[i], kNetGrad[i], 1e-11) << i;
  }
  // zero rows leave the state alone
  Model::BatchUpdater none(m, data.data(), 0, contexts, nullptr, nullptr, ZFN_KIB::getGlobalKIBAllocator());
  // 42 is a marker that no evaluation here would produce, so finding it afterwards shows that the
  // value was not written, not even as 0.
  s.value = 42;
  none.updateObjective(s);
  EXPECT_EQ(s.value, 42);
}

TEST(MLP, ConstructionChecksAndWeightInitialisation) {
  // `functions`, `scalings` and `biases` are counts, filled with fixed values below; sizes and
  // conns go in as written. An empty message marks a network that must be accepted.
  struct Case {
    std::vector<std::uint64_t> sizes;
    int functions;
    std::size_t scalings;
    std::size_t biases;
    std::vector<ConnectionInf> conns;
    std::string message;
  };
  // A refused case breaks one rule: at least three layers, one activation per layer after the
  // input, no scaling or one per output, no empty layer, one bias per unit. In {2, 2, 1} the ids
  // are 0 to 4, so a connection to 5 is invalid. The one from 0 to 4 is accepted although it skips
  // the hidden layer: connections need not join neighbouring layers.
  const std::vector<Case> cases = {
      {{2, 1}, 1, 0, 3, {}, "not enough layers"},
      {{2, 2, 1}, 1, 0, 5, {}, "not enough active function"},
      {{2, 2, 2}, 2, 1, 6, {}, "not enough scaling function"},
      {{2, 0, 1}, 2, 0, 3, {}, "layer is empty"},
      {{2, 2, 1}, 2, 0, 4, {}, "bias number does not match"},
      {{2, 2, 1}, 2, 0, 5, {{0, 5, 1.0}}, "connection invalid"},
      {{2, 2, 1}, 2, 0, 5, {{0, 4, 1.0}}, ""},
  };
  for (const Case& c : cases) {
    Model m;
    const std::string got = nonFatal([&] {
      ZFN_KIB::kibRunGuarded([&] {
        m.construct(c.sizes, functions(std::vector<int>(c.functions, 3)),
                    std::vector<ScalingFunc>(c.scalings, {0, 0, 1, 1}), std::vector<double>(c.biases, 0.5), c.conns);
      });
    });
    if (c.message.empty())
      EXPECT_EQ(got, "<none>");
    else
      EXPECT_NE(got.find(c.message), std::string::npos) << c.message << ": " << got;
  }
  // without connections every neuron outputs run(bias)
  Model m;
  m.construct({1, 1, 1}, functions({2, 3}), {}, {0, 0.25, -0.5}, {});
  // Activation 3 is 1 / (1 + exp(-2x)), so the output bias -0.5 gives 1 / (1 + e), about 0.269.
  // The input 3 has no influence, as nothing connects to the output.
  const double x = 3;
  EXPECT_DOUBLE_EQ(m.predict(&x, 1, 1, ZFN_KIB::getGlobalKIBAllocator())[0], 1 / (1 + std::exp(1.0)));
  // weight schemes: zero, and the fan bounds
  Model d;
  // 6 + 3 weights and 6 biases make 15 parameters. They start at 1, so the zeros read back after
  // scheme 0 must have been written by it.
  std::vector<double> p(2 * 3 + 3 * 1 + 6, 1.0);
  buildDense(d, {2, 3, 1}, {1, 2}, {}, p.data());
  // Random weights are drawn from a seed that depends on the clock, so the time is fixed before
  // the draws that are compared.
  zfnhost::test::setNowMicros(1700000000000000ULL);
  d.initNetwork(0);
  d.getParameters(p);
  for (double v : p) EXPECT_EQ(v, 0.0);
  d.initNetwork(4);
  d.getParameters(p);
  for (std::size_t i = 0; i < 6; ++i) EXPECT_LE(std::fabs(p[i]), std::sqrt(7.5));  // m = 2.5
  // Indices 0 to 5 are the weights into the hidden layer, 6 to 8 those into the output, and 9 to
  // 14 the biases, which scheme 4 sets to 0.
  for (std::size_t i = 9; i < p.size(); ++i) EXPECT_EQ(p[i], 0.0);
  std::vector<double> again;
  d.initNetwork(4);
  d.getParameters(again);
  EXPECT_EQ(again, p);  // the same clock second draws the same weights
  d.initNetwork(2);
  d.getParameters(p);
  // Scheme 2 draws from 0 up to but not including 1, and unlike scheme 4 it may give the biases
  // values too.
  for (double v : p) EXPECT_TRUE(v >= 0 && v < 1);
  // Later tests in the same process read the same clock hook, so it must not stay fixed.
  zfnhost::test::resetClock();
}

// stochasticTrain is run on one small network three times in a row, and each run starts from the
// parameters the one before it left. The order of the calls therefore matters to the numbers
// expected.
TEST(MLP, StochasticTrainingStopsAndKeepsTheBest) {
  Model m;
  const double zeros[] = {0, 0, 0, 0, 0};
  buildDense(m, {1, 1, 1}, {2, 2}, {}, zeros);
  // rows (input, target): the zero network fits targets 0 exactly
  const std::vector<double> exact = {1, 0, 2, 0, 3, 0};
  std::vector<double> history;
  double best = -1;
  // Output 0 against target 0 leaves no error, so training ends after the first of at most 50
  // epochs, reports true and records one history entry. The weights stay 0, which the next run
  // relies on.
  EXPECT_TRUE(m.stochasticTrain(exact.data(), 3, 0.1, 0.5, 2, 50, 0, &best, &history));
  EXPECT_EQ(history.size(), 1u);
  EXPECT_EQ(best, 0.0);
  // no epochs: false, the initial network and its error
  const std::vector<double> rows = {1, 1, 2, 2, 3, 3};
  history.clear();
  EXPECT_FALSE(m.stochasticTrain(rows.data(), 3, 0.1, 0.5, 1, 0, 0, &best, &history));
  EXPECT_TRUE(history.empty());
  // The network still gives 0, so the targets 1, 2 and 3 cost half their squares, 0.5, 2 and 4.5,
  // and the mean is 7 / 3.
  EXPECT_DOUBLE_EQ(best, (0.5 + 2 + 4.5) / 3);
  // a line y = x: the error falls and the best epoch is kept
  EXPECT_TRUE(m.stochasticTrain(rows.data(), 3, 0.05, 0.5, 8, 500, 0, &best, &history) || !history.empty());
  // From zeros just the output bias receives a gradient, since the hidden value and the output
  // weight are both 0. A constant output of 2 would cost (0.5 + 0 + 0.5) / 3 = 1 / 3, which is
  // still well below the starting 7 / 3.
  EXPECT_LT(best, (0.5 + 2 + 4.5) / 3);
  // `history` was empty before this run, so its minimum is taken over this run's epochs alone and
  // must equal the reported best exactly.
  EXPECT_EQ(best, *std::min_element(history.begin(), history.end()));
}

TEST(MLP, NormalizationPointsAndSoftmax) {
  ZFN_KIB::NN::NormArg lo, hi;
  // A range narrower than the target interval is centred and not stretched. 0.2 and 0.4 have the
  // middle 0.3, which goes to 0.5, and the slope stays 1, giving 0.4 and 0.6.
  const double a[] = {0.2, 0.4};
  ZFN_KIB::NN::ScalingNormalization(0, 1).normalize(a, 2, 1, lo, hi);
  EXPECT_NEAR(ZFN_KIB::NN::normalizeValue(0.2, lo.orig, lo.norm, hi.orig, hi.norm), 0.4, 1e-15);
  EXPECT_NEAR(ZFN_KIB::NN::normalizeValue(0.4, lo.orig, lo.norm, hi.orig, hi.norm), 0.6, 1e-15);
  // This range is 5 wide, more than the interval, so it is shrunk to fit: the ends go exactly to 0
  // and 1.
  const double b[] = {-10, -5};
  ZFN_KIB::NN::ScalingNormalization(0, 1).normalize(b, 2, 1, lo, hi);
  EXPECT_EQ(ZFN_KIB::NN::normalizeValue(-10, lo.orig, lo.norm, hi.orig, hi.norm), 0.0);
  EXPECT_EQ(ZFN_KIB::NN::normalizeValue(-5, lo.orig, lo.norm, hi.orig, hi.norm), 1.0);
  // The first set has mean 2 and standard deviation 1 with divisor n - 1, so 3 becomes 1. The
  // second has mean 0.2 and deviation 0.1; dividing would give 1 for 0.3, but the expected 0.1
  // shows that a deviation below 1 leads to a shift without scaling.
  const double c[] = {1, 2, 3}, d[] = {0.1, 0.2, 0.3};
  ZFN_KIB::NN::StudentTNormalization().normalize(c, 3, 1, lo, hi);
  EXPECT_NEAR(ZFN_KIB::NN::normalizeValue(3, lo.orig, lo.norm, hi.orig, hi.norm), 1.0, 1e-15);
  ZFN_KIB::NN::StudentTNormalization().normalize(d, 3, 1, lo, hi);
  EXPECT_NEAR(ZFN_KIB::NN::normalizeValue(0.3, lo.orig, lo.norm, hi.orig, hi.norm), 0.1, 1e-15);
  // Values are taken in groups of two. The equal pair gives one half each. exp(1000) overflows a
  // double, so the exact 1 and 0 of the second pair need a form that works with differences:
  // exp(-1000) underflows to 0.
  const auto s = ZFN_KIB::NN_MLP::ModelEvaluator::softmax({1, 1, 1000, 0}, 2);
  EXPECT_EQ(s[0], 0.5);
  EXPECT_EQ(s[2], 1.0);
  EXPECT_EQ(s[3], 0.0);
  // Runs of digits are the sizes, with commas, blanks and semicolons between them. A size of 0 is
  // dropped, and a minus is not taken as a sign, so "-3" reads as 3.
  EXPECT_EQ(ZFN_KIB::NN_MLP::ModelTrainer::parseHiddenLayerSize("10, 0, 5"), (std::vector<std::uint64_t>{10, 5}));
  EXPECT_EQ(ZFN_KIB::NN_MLP::ModelTrainer::parseHiddenLayerSize("8;4"), (std::vector<std::uint64_t>{8, 4}));
  EXPECT_EQ(ZFN_KIB::NN_MLP::ModelTrainer::parseHiddenLayerSize("-3"), (std::vector<std::uint64_t>{3}));
}

// A 1-1-1 regression network as the writer puts it. Keys stand in byte order, capitals first;
// whole numbers end in .0, fractions carry a closing zero (0.5 as 0.50, 0.25 as 0.250), and the
// text ends in a newline. Other tests edit this string by exact substring, so a change of spelling
// here breaks their patterns as well.
const char* const kRegressionText =
    "{\"CurrentVersion\":\"1.0\",\"DataDictionary\":[{\"dataType\":\"double\",\"name\":\"X\",\"optype\":"
    "\"continuous\"},{\"dataType\":\"double\",\"name\":\"Y\",\"optype\":\"continuous\"}],\"NeuralNetwork\":{"
    "\"NeuralInputs\":[{\"DerivedField\":{\"NormContinuous\":{\"Norms\":[{\"norm\":0.0,\"orig\":0.0},{\"norm\":1.0,"
    "\"orig\":1.0}],\"field\":\"X\"},\"dataType\":\"double\",\"optype\":\"continuous\"},\"id\":0}],\"NeuralLayers\":["
    "{\"Neurons\":[{\"ConnectionsFrom\":[{\"from\":0,\"weight\":0.50}],\"bias\":0.0,\"id\":1}],\"activeFunc\":1},{"
    "\"Neurons\":[{\"ConnectionsFrom\":[{\"from\":1,\"weight\":-0.250}],\"bias\":0.0,\"id\":2}],\"activeFunc\":3}],"
    "\"NeuralOutputs\":[{\"DerivedField\":{\"NormContinuous\":{\"Norms\":[{\"norm\":0.0,\"orig\":-7.0},{\"norm\":1.0,"
    "\"orig\":-3.0}],\"field\":\"Y\"},\"dataType\":\"double\",\"optype\":\"continuous\"}}],\"algorithmName\":\"BP\","
    "\"functionName\":\"regression\"}}\n";

// The categorical input C becomes one input unit per level, so C and X give ids 0 to 2; the hidden
// unit is 3 and the two classes of Y are outputs 4 and 5. The discrete outputs carry a class value
// in place of norms.
const char* const kClassificationText =
    "{\"CurrentVersion\":\"1.0\",\"DataDictionary\":[{\"dataType\":\"string\",\"name\":\"C\",\"optype\":"
    "\"categorical\"},{\"dataType\":\"double\",\"name\":\"X\",\"optype\":\"continuous\"},{\"dataType\":\"string\","
    "\"name\":\"Y\",\"optype\":\"categorical\"}],\"NeuralNetwork\":{\"NeuralInputs\":[{\"DerivedField\":{"
    "\"NormDiscrete\":{\"field\":\"C\",\"value\":\"a\"},\"dataType\":\"double\",\"optype\":\"continuous\"},\"id\":0},"
    "{\"DerivedField\":{\"NormDiscrete\":{\"field\":\"C\",\"value\":\"b\"},\"dataType\":\"double\",\"optype\":"
    "\"continuous\"},\"id\":1},{\"DerivedField\":{\"NormContinuous\":{\"Norms\":[{\"norm\":0.0,\"orig\":0.0},{"
    "\"norm\":1.0,\"orig\":1.0}],\"field\":\"X\"},\"dataType\":\"double\",\"optype\":\"continuous\"},\"id\":2}],"
    "\"NeuralLayers\":[{\"Neurons\":[{\"ConnectionsFrom\":[{\"from\":0,\"weight\":0.50},{\"from\":1,\"weight\":-0.50},"
    "{\"from\":2,\"weight\":1.0}],\"bias\":0.250,\"id\":3}],\"activeFunc\":1},{\"Neurons\":[{\"ConnectionsFrom\":[{"
    "\"from\":3,\"weight\":2.0}],\"bias\":0.0,\"id\":4},{\"ConnectionsFrom\":[{\"from\":3,\"weight\":-2.0}],\"bias\":"
    "0.0,\"id\":5}],\"activeFunc\":3}],\"NeuralOutputs\":[{\"DerivedField\":{\"NormDiscrete\":{\"field\":\"Y\","
    "\"value\":\"yes\"},\"dataType\":\"double\",\"optype\":\"continuous\"}},{\"DerivedField\":{\"NormDiscrete\":{"
    "\"field\":\"Y\",\"value\":\"no\"},\"dataType\":\"double\",\"optype\":\"continuous\"}}],\"algorithmName\":\"BP\","
    "\"functionName\":\"classification\"}}\n";

// Giving levels is what makes a column categorical. The norm ties 0 to 0 and 1 to 1, so values
// pass through unchanged.
ColumnInformation column(const std::string& name, int type, std::vector<std::string> levels = {}) {
  ColumnInformation c;
  c.name = name;
  c.dataType = type;
  c.isCategorical = levels.empty() ? 0 : 1;
  // A level's number is the count of levels entered before it: {"a", "b"} gives a 0 and b 1.
  for (const auto& l : levels) c.stringLevels.emplace(l, c.stringLevels.size());
  c.norm = {0, 0, 1, 1};
  return c;
}

TEST(MLP, ModelTextsByteForByte) {
  Model reg;
  // The output norms in the text come from the network's scaling, -7 and -3, and not from the
  // column of Y, whose norm here is 0 and 1.
  reg.construct({1, 1, 1}, functions({1, 3}), {{-7, 0, -3, 1}}, {0, 0, 0}, {{0, 1, 0.5}, {1, 2, -0.25}});
  EXPECT_EQ(ZFN_KIB::NN_MLP::serializeToJson(reg, {column("X", 2), column("Y", 2)}, 1, false), kRegressionText);
  Model cls;
  // One bias per unit in id order. The first three belong to the input units, for which the text
  // has no bias; the hidden unit's 0.25 is the fourth.
  cls.construct({3, 1, 2}, functions({1, 3}), {}, {0, 0, 0, 0.25, 0, 0},
                {{0, 3, 0.5}, {1, 3, -0.5}, {2, 3, 1}, {3, 4, 2}, {3, 5, -2}});
  EXPECT_EQ(ZFN_KIB::NN_MLP::serializeToJson(
                cls, {column("C", 1, {"a", "b"}), column("X", 2), column("Y", 1, {"yes", "no"})}, 1, true),
            kClassificationText);
  // read back: same network, same text
  ZFN_KIB::NN_MLP::ModelInternalTableAdapter a;
  // The text is cut at character 700 and its pieces are stored in reverse, with row index 2 on the
  // first row. The reader has to join them by ROW_INDEX and not by table position, or the JSON
  // would begin in the middle.
  auto model = makeTable(
      "MODEL", {{"ROW_INDEX", 73, {2, 1}},
                {"MODEL_CONTENT",
                 83,
                 {std::string(kClassificationText).substr(700), std::string(kClassificationText).substr(0, 700)}}});
  a.load(model.get(), nullptr, ZFN_KIB::getGlobalKIBAllocator());
  EXPECT_TRUE(a.info().isClassification);
  ASSERT_EQ(a.info().outputNeurons.size(), 2u);
  EXPECT_EQ(a.info().outputNeurons[1].textValue, "no");
  // The inputs stand for C = "b" (0, 1) and X = 0.3.
  const double in[] = {0, 1, 0.3};
  const auto y = a.model().predict(in, 1, 1, ZFN_KIB::getGlobalKIBAllocator());
  // The hidden sum is 0.25 - 0.5 + 0.3 = 0.05, so h is about 0.0572. In the exponent of the
  // outputs one 2 is the activation's own factor and the other the connection weight, giving about
  // 0.557 and 0.443. These are raw outputs; no softmax has been applied.
  const double h = 1.7159 * std::tanh(2.0 * (0.25 - 0.5 + 0.3) / 3.0);
  EXPECT_NEAR(y[0], 1 / (1 + std::exp(-2 * 2 * h)), 1e-15);
  EXPECT_NEAR(y[1], 1 / (1 + std::exp(2 * 2 * h)), 1e-15);
}

TableHandle modelTableOf(const std::string& text) {
  return makeTable("MODEL", {{"ROW_INDEX", 73, {1}}, {"MODEL_CONTENT", 83, {text}}});
}

// A loaded network lives in the allocator its load is given: the kept
// model's node holds the 3-1-2 network of the classification text, its 6
// neurons (6 x 80 bytes), 5 connections (5 x 32) and their 10 list entries
// (10 x 8 bytes), and the legacy form's one-row table loads the same way; the
// network goes with the model.
TEST(MLP, LoadedNetworksLiveInTheLoadsAllocator) {
  const std::uint64_t network = 6 * 80 + 5 * 32 + 10 * 8;
  for (const bool old : {false, true}) {
    ZFN_KIB::KIBSubAllocator node("MLPLoadTest");
    {
      // The inner block ends the kept model's life before the allocator is read again. `node` is
      // declared outside it because the model gives its memory back to that allocator when
      // destroyed.
      ZFN_KIB::KIBTableList tables;
      TableHandle current = modelTableOf(kClassificationText);
      TableHandle legacy = makeTable("MODEL", {{"NAME", 83, {"MODEL"}}, {"MODEL_CONTENT", 83, {kClassificationText}}});
      tables.push_back(old ? legacy.get() : current.get());
      std::unique_ptr<ZFN_KIB::PredictionModel> kept;
      // Each table form has its own class: the older one takes a name column and the text, the
      // current one a row index and the text.
      if (old)
        kept = std::make_unique<ZFN_KIB::NN_MLP::PredictStateModel_old>(node.get());
      else
        kept = std::make_unique<ZFN_KIB::NN_MLP::PredictStateModel>(node.get());
      kept->process(tables, nullptr);
      // A lower bound, because the model may keep more than the network in the same allocator.
      EXPECT_GE(node.get().bytes_in_use(), network) << old;
    }
    EXPECT_EQ(node.get().bytes_in_use(), 0u) << old;
  }
}

std::string modelMessage(const std::string& text) {
  CKIB kib;
  auto data = makeTable("DATA", {{"ID", 73, {1, 2}}, {"X", 100, {0.5, -1.0}}});
  auto model = modelTableOf(text);
  auto params = makeParams({});
  auto result = makeTable("RESULT", {{"ID", 73, {}}, {"LABEL", 83, {}}, {"VALUE", 100, {}}});
  auto softmax = makeTable("SOFTMAX", {{"ID", 73, {}}, {"CLASS", 83, {}}, {"P", 100, {}}});
  return nonFatal([&] { kib.PREDICTWITHMLP_ANY(data, model, params, result, softmax); });
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  // The first match alone is replaced. A pattern that is not found fails the test, since the
  // unchanged text would be valid and the case would no longer test what it names.
  const auto p = text.find(from);
  EXPECT_NE(p, std::string::npos) << from;
  if (p != std::string::npos) text.replace(p, from.size(), to);
  return text;
}

TEST(MLP, ReaderRefusesMalformedTextsInOrder) {
  const std::string t = kRegressionText;
  // Each edit starts from the valid text, so the message shows which check meets that fault first.
  // The halved text still begins correctly and gets as far as the JSON parser, while a leading
  // blank is refused before that. An integer 0 is refused for "orig" but accepted for "weight", so
  // the last case expects no error.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {" " + t, "unsupported model type"},
      {replaced(t, "\"1.0\"", "\"1.00\""), "version is not supported"},
      {replaced(t, "\"CurrentVersion\":\"1.0\",", ""), "version is invalid"},
      {replaced(t, "\"regression\"", "\"Regression\""), "[functionName] value is invalid"},
      {replaced(t, "\"BP\"", "\"RBF\""), "[algorithmName] is invalid"},
      {replaced(t, "\"orig\":0.0", "\"orig\":0"), "[norm] is invalid"},
      {replaced(t, "{\"from\":1,", "{\"from\":2,"), "[from] id is not found in previous layers"},
      {replaced(t, "\"activeFunc\":3", "\"activeFunc\":14"), "invalid active function"},
      {replaced(t, "\"id\":1}", "\"id\":0}"), "duplicated neuron [id]"},
      {replaced(t, ",{\"norm\":1.0,\"orig\":1.0}]", "]"), "[Norms] is invalid"},
      {replaced(t, "\"NeuralLayers\":[{", "\"NeuralLayers\":[\"layer\",{"), "[activeFunc] is invalid"},
      {replaced(t, "\"field\":\"X\"", "\"field\":\"\""), "[field] value is invalid"},
      {replaced(t, "\"ConnectionsFrom\":[{\"from\":0,\"weight\":0.50}]", "\"ConnectionsFrom\":[]"),
       "neuron connection is empty"},
      {t.substr(0, t.size() / 2), "model text is not valid JSON"},
      {"{\"CurrentVersion\":\"1.0\",\"NeuralNetwork\":7}", "[functionName] value type is invalid"},
      {"{\"CurrentVersion\":\"1.0\",\"NeuralNetwork\":{\"functionName\":\"regression\",\"algorithmName\":\"BP\","
       "\"NeuralInputs\":[],\"NeuralLayers\":[],\"NeuralOutputs\":[]}}",
       "not enough layers"},
      {replaced(t, "\"weight\":0.50", "\"weight\":0"), "<none>"},
  };
  for (const auto& [text, message] : cases) {
    const std::string got = modelMessage(text);
    EXPECT_NE(got.find(message), std::string::npos) << message << " <- " << got;
  }
  auto data = makeTable("DATA", {{"ID", 73, {1}}, {"X", 100, {0.5}}});
  EXPECT_NE(modelMessage("").find("empty model table"), std::string::npos);
}

// Regression and classification data tables of the fixtures.
TableHandle batchData() {
  Col x1{"X1", 100, {}}, x2{"X2", 100, {}}, y{"Y", 100, {}};
  const std::size_t n = sizeof(kBatchY) / sizeof(double);
  for (std::size_t r = 0; r < n; ++r) {
    x1.cells.push_back(kBatchX[2 * r]);
    x2.cells.push_back(kBatchX[2 * r + 1]);
    y.cells.push_back(kBatchY[r]);
  }
  // The target goes last. The training call on this table names no dependent variable, and the
  // scores come back under the name Y.
  return makeTable("DATA", {x1, x2, y});
}

// The output tables of one training call, created empty in the column layout the entry expects. A
// fresh object is needed for each call whose outputs are to be looked at alone.
struct Trained {
  TableHandle model = makeTable("MODEL", {{"ROW_INDEX", 73, {}}, {"MODEL_CONTENT", 83, {}}});
  TableHandle log = makeTable("LOG", {{"ITERATION", 73, {}}, {"ERROR", 100, {}}});
  TableHandle stat = makeTable("STAT", {{"NAME", 83, {}}, {"VALUE", 83, {}}});
  TableHandle sel = makeTable("SEL", {{"N", 83, {}}, {"I", 73, {}}, {"D", 100, {}}, {"S", 83, {}}});
  // Columns 0 and 1 are name and value, both text. A name occurring twice would keep the value of
  // its later row.
  std::map<std::string, std::string> stats() const {
    std::map<std::string, std::string> m;
    for (std::uint64_t r = 0; r < stat->size64(); ++r) m[textAt(stat.get(), 0, r)] = textAt(stat.get(), 1, r);
    return m;
  }
};

Trained train(const TableHandle& data, const TableHandle& params) {
  CKIB kib;
  Trained t;
  // The check is not fatal, so after a failed training the tables are still returned; callers
  // assert on their contents before using them.
  const std::string message = nonFatal([&] { kib.CREATEMLP_ANY(data, params, t.model, t.log, t.stat, t.sel); });
  EXPECT_EQ(message, "<none>");
  return t;
}

// The rows with `more` added; a name of `more` replaces its rows.
std::vector<ParamRow> with(std::vector<ParamRow> rows, const std::vector<ParamRow>& more) {
  // All replaced names are removed before anything is added. Two rows of the same name in `more`
  // therefore both survive, which the case with two dependent variables needs.
  for (const ParamRow& m : more)
    rows.erase(std::remove_if(rows.begin(), rows.end(), [&](const ParamRow& r) { return r.name == m.name; }),
               rows.end());
  rows.insert(rows.end(), more.begin(), more.end());
  return rows;
}

TEST(MLP, BatchTrainingFromZeroWeightsMatchesScipyLbfgs) {
  auto data = batchData();
  // Zero weights need no random draw, so scipy can start from the very same point and no clock is
  // fixed. Activation 3 is 0.5 at 0 and so gives the output weights a gradient at once; an
  // activation that is 0 there would be refused.
  auto params = makeParams({{"FUNCTIONALITY", 1, {}, {}},
                            {"TRAINING_STYLE", 0, {}, {}},
                            {"NORMALIZATION", 0, {}, {}},
                            {"WEIGHT_INIT", 0, {}, {}},
                            {"HIDDEN_LAYER_SIZE", {}, {}, "3"},
                            {"HIDDEN_LAYER_ACTIVE_FUNC", 3, {}, {}},
                            {"OUTPUT_LAYER_ACTIVE_FUNC", 2, {}, {}},
                            {"MAX_ITERATION", 2000, {}, {}},
                            {"THREAD_RATIO", {}, 0.5, {}}});
  Trained t = train(data, params);
  const auto s = t.stats();
  ASSERT_EQ(s.count("ERROR"), 1u) << textAt(t.stat.get(), 0, 0);
  EXPECT_EQ(s.at("solution status"), "Converged");
  const double loss = std::stod(s.at("ERROR"));
  // Two minimizers stop at slightly different points near the same minimum, so the loss is
  // compared to one part in a million and not to rounding.
  EXPECT_NEAR(loss, kBatchLoss, 1e-6 * kBatchLoss);
  EXPECT_GT(t.log->size64(), 5u);
  // Exact equality holds although the statistic is stored as text: its digits must be enough to
  // give the same double back.
  EXPECT_EQ(doubleAt(t.log, 1, t.log->size64() - 1), loss);
  // the written model scores as trained
  CKIB kib;
  const std::size_t n = sizeof(kBatchY) / sizeof(double);
  Col id{"ID", 73, {}};
  for (std::size_t r = 0; r < n; ++r) id.cells.push_back(static_cast<int>(r));
  auto pred = makeTable("PRED", {id, {"X1", 100, {}}, {"X2", 100, {}}});
  for (std::size_t r = 0; r < n; ++r) {
    pred->getColumn(1)->set(r, kBatchX[2 * r]);
    pred->getColumn(2)->set(r, kBatchX[2 * r + 1]);
  }
  auto result = makeTable("RESULT", {{"ID", 73, {}}, {"NAME", 83, {}}, {"VALUE", 100, {}}});
  auto softmax = makeTable("SOFTMAX", {{"ID", 73, {}}, {"CLASS", 83, {}}, {"P", 100, {}}});
  auto none = makeParams({});
  kib.PREDICTWITHMLP_ANY(pred, t.model, none, result, softmax);
  ASSERT_EQ(result->size64(), n);
  EXPECT_EQ(softmax->size64(), 0u);
  // The loss is worked out again from the written predictions: half the squared difference,
  // averaged over the rows. A difference of 0.2 adds 0.02 to the sum. It can be compared directly
  // because normalization is off.
  double sum = 0;
  for (std::size_t r = 0; r < n; ++r) {
    EXPECT_EQ(textAt(result.get(), 1, r), "Y");
    const double d = kBatchY[r] - doubleAt(result, 2, r);
    sum += 0.5 * d * d;
  }
  EXPECT_NEAR(sum / static_cast<double>(n), loss, 1e-12);
  // the caller's tables come back as passed
  EXPECT_EQ(data->getColumnCount(), 3u);
  EXPECT_EQ(params->size64(), 9u);
}

TableHandle qualityData(int idBase = 0) {
  Col id{"ID", 73, {}}, x1{"X1", 100, {}}, x2{"X2", 100, {}}, y{"CLASS", 83, {}};
  const std::size_t n = sizeof(kQualY) / sizeof(int);
  for (std::size_t r = 0; r < n; ++r) {
    id.cells.push_back(static_cast<int>(r) + idBase);
    x1.cells.push_back(kQualX[2 * r]);
    x2.cells.push_back(kQualX[2 * r + 1]);
    y.cells.push_back(kQualY[r] ? "B" : "A");
  }
  // CLASS stands between the ID and the inputs, so neither the first nor the last column is the
  // target, and callers name it or rearrange the table.
  return makeTable("DATA", {id, y, x1, x2});
}

TEST(MLP, ClassifierScoresFromTableAndKeptStateAlike) {
  // Weight scheme 1 draws random numbers from the clock, so the time stays fixed over both
  // trainings below; otherwise their model texts could differ.
  zfnhost::test::setNowMicros(1766000000000000ULL);
  auto data = qualityData();
  auto params = makeParams({{"HAS_ID", 1, {}, {}},
                            {"DEPENDENT_VARIABLE", {}, {}, "CLASS"},
                            {"TRAINING_STYLE", 0, {}, {}},
                            {"WEIGHT_INIT", 1, {}, {}},
                            {"HIDDEN_LAYER_SIZE", {}, {}, "6"},
                            {"HIDDEN_LAYER_ACTIVE_FUNC", 1, {}, {}},
                            {"OUTPUT_LAYER_ACTIVE_FUNC", 3, {}, {}},
                            {"MAX_ITERATION", 500, {}, {}}});
  Trained t = train(data, params);
  ASSERT_GT(t.model->size64(), 0u) << textAt(t.stat.get(), 1, 0);
  Trained again = train(data, params);
  ASSERT_EQ(again.model->size64(), t.model->size64());
  for (std::uint64_t r = 0; r < t.model->size64(); ++r)
    EXPECT_EQ(textAt(again.model.get(), 1, r), textAt(t.model.get(), 1, r));  // the clock repeats the draws
  EXPECT_EQ(textAt(data.get(), 0, 0), "0");                                   // the ID stays in the caller's table
  EXPECT_EQ(data->getColumnCount(), 4u);

  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  auto pred = qualityData();
  // Removing CLASS leaves ID, X1 and X2, the layout the scoring call takes.
  pred->removeColumn(1);
  auto none = makeParams({{"THREAD_RATIO", {}, 1.0, {}}});
  auto result = makeTable("RESULT", {{"ID", 73, {}}, {"LABEL", 83, {}}, {"P", 100, {}}});
  auto softmax = makeTable("SOFTMAX", {{"ID", 73, {}}, {"CLASS", 83, {}}, {"P", 100, {}}});
  kib.PREDICTWITHMLP_ANY(pred, t.model, none, result, softmax);
  const std::size_t n = sizeof(kQualY) / sizeof(int);
  ASSERT_EQ(result->size64(), n);
  ASSERT_EQ(softmax->size64(), 2 * n);
  std::size_t hits = 0;
  // Each input row has two rows in the softmax table, at 2r and 2r + 1, one per class, and their
  // probabilities add up to 1.
  for (std::size_t r = 0; r < n; ++r) {
    hits += textAt(result.get(), 1, r) == (kQualY[r] ? "B" : "A");
    EXPECT_NEAR(doubleAt(softmax, 2, 2 * r) + doubleAt(softmax, 2, 2 * r + 1), 1.0, 1e-15);
    EXPECT_EQ(textAt(softmax.get(), 1, 2 * r), "A");  // classes in first-appearance order
  }
  const double accuracy = static_cast<double>(hits) / static_cast<double>(n);
  // Another implementation ends in a different minimum, so the accuracy may be up to 0.05 lower
  // than the reference.
  EXPECT_GE(accuracy, kQualSklearnAccuracy - 0.05);

  // kept: made from the model table, then used by STATE_ID with an empty model table
  auto state = makeTable("STATE", {{"KEY", 83, {}}, {"VALUE", 83, {}}});
  auto createParams = makeParams({{"ALGORITHM", 9, {}, {}}});
  // The entry takes five model tables, and this kind of model uses the first; one empty table
  // fills the other four places.
  auto empty = makeTable("EMPTY", {{"V", 73, {}}});
  kib.CREATE_KIB_MODEL_STATE_ANY(t.model, empty, empty, empty, empty, createParams, state);
  // The first row's VALUE is the id of the kept model, which the scoring call below gets as
  // STATE_ID.
  const std::string id = textAt(state.get(), 1, 0);
  auto keptParams = makeParams({{"STATE_ID", {}, {}, id}});
  auto emptyModel = makeTable("MODEL", {{"ROW_INDEX", 73, {}}, {"MODEL_CONTENT", 83, {}}});
  auto kept = makeTable("RESULT", {{"ID", 73, {}}, {"LABEL", 83, {}}, {"P", 100, {}}});
  auto keptSoftmax = makeTable("SOFTMAX", {{"ID", 73, {}}, {"CLASS", 83, {}}, {"P", 100, {}}});
  kib.PREDICTWITHMLP_ANY(pred, emptyModel, keptParams, kept, keptSoftmax);
  ASSERT_EQ(kept->size64(), n);
  for (std::size_t r = 0; r < n; ++r) {
    EXPECT_EQ(textAt(kept.get(), 1, r), textAt(result.get(), 1, r));
    // Scores must agree bit for bit: both calls run the same network on the same rows, once read
    // from the table and once kept.
    EXPECT_EQ(doubleAt(kept, 2, r), doubleAt(result, 2, r));
  }
  // the older predictor refuses the current kept model
  auto oldResult = makeTable("RESULT", {{"ID", 73, {}}, {"LABEL", 83, {}}});
  // The model is kept and can be used, as the call above shows, so the refusal is about its kind
  // and not about a missing state.
  EXPECT_NE(nonFatal([&] {
              kib.PREDICT_WITH_KIB_MODEL_STATE(pred, state, none, oldResult);
            }).find("predict with state: wrong model type"),
            std::string::npos);
  // Kept models and the fixed clock outlive this test unless they are cleared here.
  zfnhost::clearStates();
  zfnhost::test::resetClock();
}

// From all weights zero, a hidden activation whose value or slope at 0 is 0
// (tanh, linear, the symmetric sigmoid, Elliot and sine, both Gaussians, both
// cosines, ReLU) gets no gradient into the hidden layer: the start is refused,
// naming WEIGHT_INIT. The asymmetric sigmoid (0.5, slope 0.5), Elliot (0.5,
// 0.5) and sine (0.5, 0.5) train from it.
TEST(MLP, ZeroWeightsRefusedWhereTheyAreAStationaryPoint) {
  const std::set<int> trains = {3, 7, 9};
  for (int code = 1; code <= 13; ++code) {
    SCOPED_TRACE("HIDDEN_LAYER_ACTIVE_FUNC " + std::to_string(code));
    // WEIGHT_INIT is left out on purpose of the check: the refusal below names value 0, so 0 is
    // what a call without it gets.
    auto params = makeParams({{"DEPENDENT_VARIABLE", {}, {}, "CLASS"},
                              {"HIDDEN_LAYER_SIZE", {}, {}, "2"},
                              {"HIDDEN_LAYER_ACTIVE_FUNC", code, {}, {}},
                              {"OUTPUT_LAYER_ACTIVE_FUNC", 3, {}, {}},
                              {"TRAINING_STYLE", 0, {}, {}},
                              {"MAX_ITERATION", 5, {}, {}}});
    CKIB kib;
    Trained t;
    auto data = qualityData();
    const std::string got = nonFatal([&] { kib.CREATEMLP_ANY(data, params, t.model, t.log, t.stat, t.sel); });
    if (trains.count(code)) {
      EXPECT_EQ(got, "<none>");
    } else {
      // The message has to begin at position 0, so nothing may be put in front of the error code.
      EXPECT_EQ(got.find("KIB error[73001043]:Value 0 of parameter WEIGHT_INIT is invalid."), 0u) << got;
      EXPECT_EQ(t.model->size64(), 0u);
    }
  }
}

TEST(MLP, DriverRefusesBadTargetsAndParameters) {
  // With activation 1 and no WEIGHT_INIT this set alone would be refused for its zero start, as
  // the test above shows. The messages that name something else must therefore come from checks
  // made earlier than that one.
  auto base = std::vector<ParamRow>{{"DEPENDENT_VARIABLE", {}, {}, "CLASS"}, {"HIDDEN_LAYER_SIZE", {}, {}, "2"},
                                    {"HIDDEN_LAYER_ACTIVE_FUNC", 1, {}, {}}, {"OUTPUT_LAYER_ACTIVE_FUNC", 3, {}, {}},
                                    {"TRAINING_STYLE", 0, {}, {}},           {"MAX_ITERATION", 5, {}, {}}};
  auto data = qualityData();
  // Three cases turn on how values are read. Two DEPENDENT_VARIABLE rows count as two targets and
  // are refused by number. A hidden size of "0" is dropped by the parser, which leaves no layer.
  // RMSE is a regression measure, so a classifier's cross-validation does not take it.
  const std::vector<std::pair<std::vector<ParamRow>, std::string>> cases = {
      {with(base, {{"HAS_ID", 1, {}, {}}, {"DEPENDENT_VARIABLE", {}, {}, "ID"}}), "ID is ID and cannot be dependent"},
      {with(base, {{"DEPENDENT_VARIABLE", {}, {}, "NOPE"}}), "wrong number of target column number"},
      {with(base, {{"DEPENDENT_VARIABLE", {}, {}, "X1"}}), "Data type of column X1 is not supported"},
      {with(base, {{"DEPENDENT_VARIABLE", {}, {}, "X1"}, {"DEPENDENT_VARIABLE", {}, {}, "X2"}}),
       "wrong number of target column number"},
      {with(base, {{"FUNCTIONALITY", 1, {}, {}}, {"DEPENDENT_VARIABLE", {}, {}, "CLASS"}}),
       "Data type of column CLASS is not supported"},
      // the trainer's own checks name the parameter only (the template's other places stay as they are)
      {with(base, {{"HIDDEN_LAYER_ACTIVE_FUNC", 14, {}, {}}}),
       "KIB error[73001043]:Value $VAL$ of parameter HIDDEN_LAYER_ACTIVE_FUNC is invalid. $APPEND$"},
      {with(base, {{"OUTPUT_LAYER_ACTIVE_FUNC", 0, {}, {}}}),
       "KIB error[73001043]:Value $VAL$ of parameter OUTPUT_LAYER_ACTIVE_FUNC is invalid. $APPEND$"},
      {with(base, {{"WEIGHT_INIT", 5, {}, {}}}), "WEIGHT_INIT"},
      {with(base, {{"HIDDEN_LAYER_SIZE", {}, {}, "0"}}),
       "KIB error[73001043]:Value $VAL$ of parameter HIDDEN_LAYER_SIZE is invalid. $APPEND$"},
      {{{"DEPENDENT_VARIABLE", {}, {}, "CLASS"},
        {"HIDDEN_LAYER_SIZE", {}, {}, "2"},
        {"HIDDEN_LAYER_ACTIVE_FUNC", 1, {}, {}},
        {"OUTPUT_LAYER_ACTIVE_FUNC", 3, {}, {}}},
       "LEARNING_RATE"},
      // neither HIDDEN_LAYER_SIZE nor LEARNING_RATE: LEARNING_RATE, read first, is named
      {{{"DEPENDENT_VARIABLE", {}, {}, "CLASS"},
        {"HIDDEN_LAYER_ACTIVE_FUNC", 1, {}, {}},
        {"OUTPUT_LAYER_ACTIVE_FUNC", 3, {}, {}}},
       "Could not find parameter LEARNING_RATE"},
      {with(base, {{"HIDDEN_LAYER_SIZE", {}, {}, "99999999999999999"}}), "HIDDEN_LAYER_SIZE"},
      {with(base,
            {{"RESAMPLING_METHOD", {}, {}, "cv"}, {"FOLD_NUM", 2, {}, {}}, {"EVALUATION_METRIC", {}, {}, "RMSE"}}),
       "EVALUATION_METRIC is invalid"},
  };
  for (const auto& [rows, message] : cases) {
    auto params = makeParams(rows);
    std::string got;
    {
      CKIB kib;
      Trained t;
      got = nonFatal([&] { kib.CREATEMLP_ANY(data, params, t.model, t.log, t.stat, t.sel); });
    }
    EXPECT_NE(got.find(message), std::string::npos) << message << " <- " << got;
  }
  // Cell() is the null in the second row of X. The table has no CLASS column, though the
  // parameters name one as the target, so the message also shows that nulls are looked for before
  // the target is.
  auto nulls = makeTable("DATA", {{"X", 100, {1.0, Cell()}}, {"Y", 83, {"a", "b"}}});
  CKIB kib;
  Trained t;
  auto params = makeParams(base);
  EXPECT_EQ(nonFatal([&] { kib.CREATEMLP_ANY(nulls, params, t.model, t.log, t.stat, t.sel); }),
            "KIB error[73001032]:Column X contains null value");
}

// The default training style (stochastic) needs a step size and a momentum:
// a call without them is refused naming the missing one and what avoids both.
TEST(MLP, StochasticStyleNamesItsStepParametersAndTheWayAround) {
  const std::string hint =
      ": stochastic training (training style 1, the default) needs LEARNING_RATE and MOMENTUM_FACTOR; "
      "batch training (training style 0) needs neither";
  const std::vector<ParamRow> base = {{"DEPENDENT_VARIABLE", {}, {}, "CLASS"},
                                      {"HIDDEN_LAYER_SIZE", {}, {}, "2"},
                                      {"HIDDEN_LAYER_ACTIVE_FUNC", 3, {}, {}},
                                      {"OUTPUT_LAYER_ACTIVE_FUNC", 3, {}, {}},
                                      {"MAX_ITERATION", 5, {}, {}}};
  // LEARNING_RATE is looked up before MOMENTUM_FACTOR, so with both absent the first is named.
  // Leaving the style out and giving 1 lead to the same message.
  const std::vector<std::pair<std::vector<ParamRow>, std::string>> cases = {
      {base, "KIB error[73001041]:Could not find parameter LEARNING_RATE" + hint},
      {with(base, {{"TRAINING_STYLE", 1, {}, {}}}),
       "KIB error[73001041]:Could not find parameter LEARNING_RATE" + hint},
      {with(base, {{"LEARNING_RATE", {}, 0.1, {}}}),
       "KIB error[73001041]:Could not find parameter MOMENTUM_FACTOR" + hint},
      {with(base, {{"LEARNING_RATE", {}, 0.1, {}}, {"MOMENTUM_FACTOR", {}, 0.5, {}}}), "<none>"},
      {with(base, {{"TRAINING_STYLE", 0, {}, {}}}), "<none>"},
  };
  auto data = qualityData();
  for (const auto& [rows, message] : cases) {
    auto params = makeParams(rows);
    CKIB kib;
    Trained t;
    EXPECT_EQ(nonFatal([&] { kib.CREATEMLP_ANY(data, params, t.model, t.log, t.stat, t.sel); }), message);
  }
}

TEST(MLP, SearchChoosesTheBestMeanAndTrainsIt) {
  auto data = qualityData();
  // Two sizes times two activations give 4 candidates, each judged on 3 folds. WEIGHT_INIT 3 is
  // needed because activations 1 and 8 are refused with zero weights. SEED is set so that the
  // random parts do not depend on the clock alone.
  auto params = makeParams({{"HAS_ID", 1, {}, {}},
                            {"DEPENDENT_VARIABLE", {}, {}, "CLASS"},
                            {"TRAINING_STYLE", 0, {}, {}},
                            {"WEIGHT_INIT", 3, {}, {}},
                            {"HIDDEN_LAYER_SIZE_VALUES", {}, {}, "{'1', '4'}"},
                            {"HIDDEN_LAYER_ACTIVE_FUNC_VALUES", {}, {}, "{1, 8}"},
                            {"OUTPUT_LAYER_ACTIVE_FUNC", 3, {}, {}},
                            {"MAX_ITERATION", 60, {}, {}},
                            {"RESAMPLING_METHOD", {}, {}, "stratified_cv"},
                            {"FOLD_NUM", 3, {}, {}},
                            {"EVALUATION_METRIC", {}, {}, "ACCURACY"},
                            {"PARAM_SEARCH_STRATEGY", {}, {}, "grid"},
                            {"SEED", 7, {}, {}}});
  Trained t = train(data, params);
  const auto s = t.stats();
  ASSERT_EQ(s.count("TEST_ACCURACY.MEAN"), 1u) << t.stat->size64();
  EXPECT_EQ(s.at("timeout"), "FALSE");
  ASSERT_EQ(t.sel->size64(), 2u);  // the two searched parameters
  std::string json;
  // The JSON is spread over numbered statistics rows and must be joined by number up to the first
  // gap. Walking the map would put EVAL_RESULTS_10 before EVAL_RESULTS_2.
  for (int i = 1; s.count("EVAL_RESULTS_" + std::to_string(i)) != 0; ++i)
    json += s.at("EVAL_RESULTS_" + std::to_string(i));
  ASSERT_FALSE(json.empty());
  // every candidate's mean in the statistics JSON is at most the chosen one's
  // (the statistics row holds it to six significant digits)
  const double best = std::stod(s.at("TEST_ACCURACY.MEAN"));
  std::size_t pos = 0, candidates = 0;
  while ((pos = json.find("\"TEST_ACCURACY.MEAN\"", pos)) != std::string::npos) {
    // pos moves past the colon, and stod reads the number there and stops at the next character
    // that is not part of it. The following search starts from this place, so each mean is found
    // once.
    pos = json.find(':', pos) + 1;
    // Rounding to six significant digits changes a value by at most 5e-6 of its size. A mean of
    // 0.9333333 is stored as 0.933333, and without this allowance the chosen candidate could fail
    // against itself.
    EXPECT_LE(std::stod(json.substr(pos)), best + 5e-6 * std::abs(best));
    ++candidates;
  }
  EXPECT_EQ(candidates, 4u);
  EXPECT_GT(t.model->size64(), 0u);
  EXPECT_EQ(params->size64(), 13u);  // the caller's parameters stay as passed
}

TEST(MLP, OlderPairTrainsScoresAndKeepsModels) {
  zfnhost::test::setNowMicros(1766000000000000ULL);
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  auto data = qualityData();
  data->removeColumn(0);
  data->swapColumns(0, 2);  // X2, X1, CLASS: the target last
  // TARGET_COLUMN_NUM counts columns from 1, so 3 is CLASS in the rearranged table. The older
  // entry is given the target by position and not by name.
  auto params = makeParams({{"TRAINING_STYLE", 0, {}, {}},
                            {"WEIGHT_INIT", 1, {}, {}},
                            {"HIDDEN_LAYER_SIZE", {}, {}, "6"},
                            {"HIDDEN_LAYER_ACTIVE_FUNC", 1, {}, {}},
                            {"OUTPUT_LAYER_ACTIVE_FUNC", 3, {}, {}},
                            {"MAX_ITERATION", 300, {}, {}},
                            {"TARGET_COLUMN_NUM", 3, {}, {}}});
  auto results = makeTable("RESULTS", {{"NAME", 83, {}}, {"VALUE", 100, {}}});
  auto model = makeTable("MODEL", {{"MARK", 83, {}}, {"TEXT", 83, {}}});
  auto iterations = makeTable("ITER", {{"I", 73, {}}, {"E", 100, {}}});
  kib.CREATEBPNN__OVERLOAD_2_3(data, params, results, model, iterations);
  // The older form writes the whole text into one row, marked "JSON" in the first column. The
  // scoring and keeping calls below get this table as it is.
  ASSERT_EQ(model->size64(), 1u);
  EXPECT_EQ(textAt(model.get(), 0, 0), "JSON");
  EXPECT_EQ(textAt(results.get(), 0, 0), "ERROR");
  ASSERT_GT(iterations->size64(), 0u);
  // The reported error is the last iteration's, taken without rounding.
  EXPECT_EQ(doubleAt(results, 1, 0), doubleAt(iterations, 1, iterations->size64() - 1));

  auto pred = qualityData();
  // Training saw X2 before X1, while this table has X1 first. A scorer that went by position would
  // feed the two inputs in the wrong places.
  pred->removeColumn(1);
  auto none = makeParams({});
  auto result = makeTable("RESULT", {{"ID", 73, {}}, {"LABEL", 83, {}}});
  auto softmax = makeTable("SOFTMAX", {{"ID", 73, {}}, {"CLASS", 83, {}}, {"P", 100, {}}});
  kib.PREDICTWITHBPNN__OVERLOAD_3_2(pred, model, none, result, softmax);
  const std::size_t n = sizeof(kQualY) / sizeof(int);
  ASSERT_EQ(result->size64(), n);
  EXPECT_EQ(softmax->size64(), 2 * n);
  std::size_t hits = 0;
  for (std::size_t r = 0; r < n; ++r) hits += textAt(result.get(), 1, r) == (kQualY[r] ? "B" : "A");
  EXPECT_GE(static_cast<double>(hits) / static_cast<double>(n), kQualSklearnAccuracy - 0.05);
  auto plain = makeTable("RESULT", {{"ID", 73, {}}, {"LABEL", 83, {}}});
  // The form without a softmax table; its labels are compared with those of the fuller call below.
  kib.PREDICTWITHBPNN(pred, model, none, plain);
  // kept through the classic state entries
  auto state = makeTable("STATE", {{"KEY", 83, {}}, {"VALUE", 83, {}}});
  auto createParams = makeParams({{"ALGORITHM", 9, {}, {}}});
  kib.CREATE_KIB_MODEL_STATE(model, createParams, state);
  auto kept = makeTable("RESULT", {{"ID", 73, {}}, {"LABEL", 83, {}}});
  // Here the state table itself is passed. The same entry refused the current pair's kept model in
  // an earlier test, but takes one made from the older table form.
  kib.PREDICT_WITH_KIB_MODEL_STATE(pred, state, none, kept);
  ASSERT_EQ(kept->size64(), n);
  for (std::size_t r = 0; r < n; ++r) {
    EXPECT_EQ(textAt(kept.get(), 1, r), textAt(result.get(), 1, r));
    EXPECT_EQ(textAt(plain.get(), 1, r), textAt(result.get(), 1, r));
  }
  // a wide regression result must fit the outputs; a text label column fits text classes only
  auto intLabel = makeTable("RESULT", {{"ID", 73, {}}, {"LABEL", 73, {}}});
  // The classes are "A" and "B", which the LABEL column of this result table cannot hold, so the
  // call is refused with the table named.
  EXPECT_NE(nonFatal([&] { kib.PREDICTWITHBPNN(pred, model, none, intLabel); }).find("RESULT"), std::string::npos);
  // SAVE_MODEL_TYPE 1 would give a model nothing can score
  auto pmml = makeParams({{"SAVE_MODEL_TYPE", 1, {}, {}}, {"OUTPUT_LAYER_ACTIVE_FUNC", 3, {}, {}}});
  auto model2 = makeTable("MODEL", {{"MARK", 83, {}}, {"TEXT", 83, {}}});
  EXPECT_NE(nonFatal([&] { kib.CREATEBPNN(data, pmml, results, model2); }).find("SAVE_MODEL_TYPE"), std::string::npos);
  // The refusal must come before anything is written, so the model table is still empty and can
  // serve the next call.
  EXPECT_EQ(model2->size64(), 0u);
  // Column numbers start at 1, so 0 names no column.
  auto regression = makeParams({{"FUNCTIONALITY", 1, {}, {}}, {"TARGET_COLUMN_NUM", 0, {}, {}}});
  EXPECT_NE(
      nonFatal([&] { kib.CREATEBPNN(data, regression, results, model2); }).find("value of TARGET_COLUMN_NUMis invalid"),
      std::string::npos);
  // As before, the kept model and the fixed clock are cleared so that they do not reach other
  // tests.
  zfnhost::clearStates();
  zfnhost::test::resetClock();
}

}  // namespace mlp_test
