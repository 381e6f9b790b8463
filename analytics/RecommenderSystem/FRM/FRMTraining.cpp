// Training of the factorized regression model: epochs over a shuffled row
// list with one of four update rules, the stop rules, and the step-size
// pre-tuning.
#include <algorithm>
#include <atomic>
#include <cmath>

#include <qtk/random.h>

#include "RecommenderSystem/FRM/FRMAccess.h"
#include "RecommenderSystem/FRM/FRMMetadata.h"
#include "RecommenderSystem/FRM/FRMModel.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "services/kibCancel.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

namespace {
// A poll of the cancel per this many factor updates (a row costs its
// factor count plus one), and per this many initial draws.
constexpr std::uint64_t kCancelPollUnits = std::uint64_t{1} << 16;
constexpr std::size_t kCancelPollDraws = std::size_t{1} << 16;
constexpr const char* kUpdateModelJob = "ZFN_KIB::FRMModel::UpdateModelJob";
}  // namespace

// Takes one gradient step on a single sample and returns the error measured before that step, so
// runPass can add up the epoch's squared error without a second scoring. The score call comes
// first because it fills `sum`, which the factor gradients below read.
template <class Access>
double FRMModel::update(const FRMData& data, std::uint64_t sample, double eta, double* sum) {
  const int method = m_p.method;
  const double e = score<Access>(data, sample, sum, method == 2) - data.target[sample];
  // Derivative of the squared error with respect to the prediction. A score of 3.5 against a
  // target of 4 gives e = -0.5 and g = -1, so a weight with positive x is pushed up.
  const double g = 2 * e;
  const double lw = m_p.linearRegularization, lv = m_p.regularization, mu = m_p.momentum;
  const std::size_t k = static_cast<std::size_t>(m_k);
  // Updates weight j and its k factors, which lie at m_V[j k] to m_V[j k + k - 1]. In the factor
  // gradient, sum[f] - x v takes the feature's own share out of the sum. `sum` stays as scored
  // while the sample's entries are updated one after another.
  auto entry = [&](std::uint64_t j, double x) {
    double& wRef = m_w[j];
    const double w = Access::load(wRef);
    double* V = m_V.data() + j * k;
    switch (method) {
      // Plain step without state: w = 0.5, x = 1, g = -1, no regularization and eta = 0.1 give w =
      // 0.6.
      case 0: {
        Access::store(wRef, w - eta * (2 * lw * w + g * x));
        for (std::size_t f = 0; f < k; ++f) {
          const double v = Access::load(V[f]);
          Access::store(V[f], v - eta * (g * x * (sum[f] - x * v) + 2 * lv * v));
        }
        break;
      }
      // The step itself is remembered in m_aw and m_aV: with mu = 0.9, a stored step of 0.1 and a
      // new eta times gradient of 0.02, the weight falls by 0.11.
      case 1: {
        double& aRef = m_aw[j];
        const double a = mu * Access::load(aRef) + eta * (2 * lw * w + g * x);
        Access::store(aRef, a);
        Access::store(wRef, w - a);
        double* A = m_aV.data() + j * k;
        for (std::size_t f = 0; f < k; ++f) {
          const double v = Access::load(V[f]);
          const double an = mu * Access::load(A[f]) + eta * (g * x * (sum[f] - x * v) + 2 * lv * v);
          Access::store(A[f], an);
          Access::store(V[f], v - an);
        }
        break;
      }
      // The gradient is taken at the point the old step alone would reach, w - mu a0. That is why
      // score gets its last argument true for this method, and why the old step is loaded before
      // it is overwritten.
      case 2: {
        double& aRef = m_aw[j];
        const double a0 = Access::load(aRef);
        const double a = mu * a0 + eta * (g * x + 2 * lw * (w - mu * a0));
        Access::store(aRef, a);
        Access::store(wRef, w - a);
        double* A = m_aV.data() + j * k;
        for (std::size_t f = 0; f < k; ++f) {
          const double v = Access::load(V[f]);
          const double A0 = Access::load(A[f]);
          const double vt = v - mu * A0;
          const double an = mu * A0 + eta * (g * x * (sum[f] - x * vt) + 2 * lv * vt);
          Access::store(A[f], an);
          Access::store(V[f], v - an);
        }
        break;
      }
      // The accumulator sums squared gradients and shrinks later steps: 9 stored and a gradient of
      // 4 give 25, so the step is eta 4 / 5. It starts at m_p.epsilon; with a positive start a
      // zero gradient gives a zero step instead of 0 / 0.
      default: {
        double& aRef = m_aw[j];
        const double d = 2 * lw * w + g * x;
        const double a = Access::load(aRef) + d * d;
        Access::store(aRef, a);
        Access::store(wRef, w - eta * d / std::sqrt(a));
        double* A = m_aV.data() + j * k;
        for (std::size_t f = 0; f < k; ++f) {
          const double v = Access::load(V[f]);
          const double G = g * x * (sum[f] - x * v) + 2 * lv * v;
          const double an = Access::load(A[f]) + G * G;
          Access::store(A[f], an);
          Access::store(V[f], v - eta * G / std::sqrt(an));
        }
        break;
      }
    }
  };
  // `base` shifts a block's own feature index to its place in the shared arrays: interaction
  // features first, then user, then item features. With m_nR = 10 and m_nU = 4, item feature 2 is
  // entry 16.
  auto block = [&](const FRMSparseRows& M, std::uint64_t row, std::uint64_t base) {
    for (std::uint64_t q = M.offsets[row]; q < M.offsets[row + 1]; ++q)
      entry(base + static_cast<std::uint64_t>(M.index[q]), M.value[q]);
  };
  block(data.interactionFeatures, sample, 0);
  // A row index of -1 marks a sample without a side-information row; that block is then left out
  // and the other features are still updated.
  const std::int32_t u = data.userRowIndex[sample], v = data.itemRowIndex[sample];
  if (u != -1 && m_nU > 0) block(data.userFeatures, static_cast<std::uint64_t>(u), m_nR);
  if (v != -1 && m_nV > 0) block(data.itemFeatures, static_cast<std::uint64_t>(v), m_nR + m_nU);
  return e;
}

// Runs one epoch's updates and returns the sum of squared errors, each taken just before its row's
// step. With several jobs the shared weights are changed concurrently through Access without a
// lock here, so results can depend on how the threads interleave. A single job uses plain access
// whatever the template argument.
template <class Access>
double FRMModel::runPass(const Rows& rows, double eta, std::uint32_t threads) {
  const FRMData& data = *m_data;
  // There are no more jobs than rows, and 0 threads count as one: 3 rows and 8 threads give 3
  // jobs.
  const std::uint64_t jobs = std::min<std::uint64_t>(rows.size(), std::max<std::uint32_t>(threads, 1));
  if (jobs == 0) return 0;
  // Job j's scratch row is [j k, (j + 1) k) of the work, its error sum the
  // element jobs k + j.
  const std::size_t k = static_cast<std::size_t>(m_k);
  // m_work must already hold jobs (k + 1) doubles; trainCore_ sizes it before the first pass.
  double* const scratch = m_work.data();
  double* const buffer = scratch + jobs * k;
  if (jobs == 1) {
    double sse = 0;
    KibCancelCounter poll(kCancelPollUnits);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      poll.add(static_cast<std::uint64_t>(m_k) + 1);
      const double e = update<FRMPlainAccess>(data, rows[i], eta, scratch);
      sse += e * e;
    }
    return sse;
  }
  std::fill(buffer, buffer + jobs, 0.0);
  std::atomic<std::uint64_t> next{0};
  runRanges(jobs, jobs, RangeJobTexts{kUpdateModelJob, fixedDetails(kUpdateModelJob), nullptr, m_allocator},
            [&](std::uint64_t, std::uint64_t, std::uint64_t job) {
              double* const sum = scratch + job * k;
              double sse = 0;
              KibCancelCounter poll(kCancelPollUnits);
              for (;;) {
                // Jobs draw rows from one shared counter, so a slow job simply takes fewer.
                // Relaxed order is enough because the counter has to hand out distinct indices and
                // publishes no other data.
                const std::uint64_t i = next.fetch_add(1, std::memory_order_relaxed);
                if (i >= rows.size()) break;
                poll.add(static_cast<std::uint64_t>(m_k) + 1);
                const double e = update<Access>(data, rows[i], eta, sum);
                sse += e * e;
              }
              buffer[job] = sse;
            });
  double sse = 0;
  for (std::uint64_t j = 0; j < jobs; ++j) sse += buffer[j];
  return sse;
}

// Trains from scratch on `rows`: weights, factors, accumulators and histories are all reset, so
// the same model can be trained repeatedly. `rows` is shuffled in place and handed back sorted.
// `stopOnCancel` decides only whether a trace note precedes the cancel error.
void FRMModel::trainCore_(Rows& rows, double stepSize, std::uint32_t threads, bool trace, bool stopOnCancel) {
  if (!m_data) frmFail("the model has no training data: internal error");
  const FRMData& data = *m_data;
  const std::uint64_t n = rows.size();
  // The passes' work, once for the model: a scratch row and an error sum
  // per job of the widest pass.
  {
    const std::uint64_t jobs = std::min<std::uint64_t>(n, std::max<std::uint32_t>(threads, 1));
    const std::uint64_t need = jobs * (static_cast<std::uint64_t>(m_k) + 1);
    if (m_work.size() < need) m_work.assign(need, 0.0);
  }
  // The bias is the mean rating of every sample of the data, whichever rows
  // this run trains on (a search fold or the pre-tuning sample included).
  double total = 0;
  const std::uint64_t samples = data.target.size();
  for (std::uint64_t r = 0; r < samples; ++r) total += data.target[r];
  m_bias = samples == 0 ? 0.0 : total / static_cast<double>(samples);

  // Reseeding on each call gives all pre-tuning trials the same starting point, so they differ in
  // step size alone. Drawing weights before factors is part of what a seed reproduces.
  qtk::mt19937 engine(m_seed);
  qtk::normal_distribution<double> normal(0.0, m_p.initialization);
  for (std::size_t i = 0; i < m_w.size(); ++i) {
    if (i % kCancelPollDraws == kCancelPollDraws - 1) kibPollCancel();
    m_w[i] = normal(engine);
  }
  for (std::size_t i = 0; i < m_V.size(); ++i) {
    if (i % kCancelPollDraws == kCancelPollDraws - 1) kibPollCancel();
    m_V[i] = normal(engine);
  }
  if (m_p.method == 1 || m_p.method == 2) {
    std::fill(m_aw.begin(), m_aw.end(), 0.0);
    std::fill(m_aV.begin(), m_aV.end(), 0.0);
  } else if (m_p.method == 3) {
    std::fill(m_aw.begin(), m_aw.end(), m_p.epsilon);
    std::fill(m_aV.begin(), m_aV.end(), m_p.epsilon);
  }
  stopReason = 0;
  epochCount = 0;
  costHistory.clear();
  rmseHistory.clear();
  stepHistory.clear();
  finalCost = finalRmse = kUnset;
  // The shuffle has its own generator, so the row order does not depend on how many initial values
  // were drawn.
  qtk::rng_mt shuffle(static_cast<long long>(m_seed));

  double eta = stepSize;
  const auto I = static_cast<std::uint64_t>(m_p.sgdExitInterval);
  const auto T = static_cast<std::uint64_t>(m_p.maxIteration);
  const auto D = static_cast<std::uint64_t>(m_p.stepsizeDecreaseInterval);
  for (;;) {
    const std::uint64_t t = epochCount;
    // The checks need a finished epoch, so one epoch runs even when the maximum is 0. Their order
    // sets the reported reason: divergence first, then too little progress, then the epoch limit.
    if (t > 0) {
      const double z = costHistory[t - 1];
      if (!std::isfinite(z)) {
        stopReason = 1;
        if (trace) {
          KIB_TRACE(TRACE_KIB_FRM, 3) << "Diverged.";
        }
        break;
      }
      if (t - 1 >= I && z > costHistory[t - 1 - I] - m_p.sgdExitThreshold) {
        stopReason = 4;
        if (trace) {
          KIB_TRACE(TRACE_KIB_FRM, 3) << "Reach stop criteria.";
        }
        break;
      }
      if (t >= T) {
        stopReason = 3;
        if (trace) {
          KIB_TRACE(TRACE_KIB_FRM, 3) << "Reach maximum number of iteration.";
        }
        break;
      }
    }
    // A cancel request ends the call with the cancel error, also in the
    // final training and the search: a cancelled call is not reported as a
    // success with a model trained part of the way. Those two trainings
    // note the request first, whatever the trace flag.
    if (kibCancelRequested()) {
      if (stopOnCancel) {
        KIB_TRACE(TRACE_KIB_FRM, 3) << "-----Get cancel request-----";
      }
      KIB_RAISE(ERR_KIB_COMM_CANCEL);
    }
    // The step decays with the epoch: full at t = 0, one eighth at t = 15, since 16^-0.75 = 1/8.
    // Method 3 skips this because its accumulators already shrink the steps.
    const double etaT = m_p.method == 3 ? eta : eta * std::pow(static_cast<double>(t + 1), -0.75);
    stepHistory.push_back(etaT);
    // Row p is swapped with a position from 0 to p, starting from the previous epoch's order. Two
    // draws are joined once the range is too large for one 32-bit number.
    for (std::uint64_t p = 1; p < n; ++p) {
      std::uint64_t u = shuffle.uRand0();
      if (p + 1 > 4294967295ull) u = (u << 32) + shuffle.uRand0();
      std::swap(rows[p], rows[u % (p + 1)]);
    }
    const double sse =
        threads > 1 && n > 1 ? runPass<FRMRelaxedAccess>(rows, etaT, threads) : runPass<FRMPlainAccess>(rows, etaT, 1);
    rmseHistory.push_back(std::sqrt(sse / static_cast<double>(n)));
    costHistory.push_back(calculateCost(sse) / static_cast<double>(n));
    // A cost above the one D epochs ago halves the base step for the rest of the run, on top of
    // the decay. With D = 0 the cost is compared with itself and nothing is halved.
    if (m_p.method != 3 && t >= D && costHistory[t] > costHistory[t - D]) eta /= 2;
    epochCount = static_cast<std::uint32_t>(t + 1);
    if (trace) {
      KIB_TRACE(TRACE_KIB_FRM, 3) << "Step " << epochCount << ", approximate cost: " << costHistory[t]
                                  << ", approximate RMSE: " << rmseHistory[t] << ", stepsize: " << etaT;
    }
  }
  // Sorting gives a later call on the same list the same starting order. The final cost and RMSE
  // are then measured with the parameters at rest, unlike the epoch values, which mix errors from
  // changing parameters.
  std::sort(rows.begin(), rows.end());
  const Scores p = predictCore(data, rows, threads, *m_allocator);
  double sse = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const double d = data.target[rows[i]] - p[i];
    sse += d * d;
  }
  finalRmse = std::sqrt(sse / static_cast<double>(n));
  finalCost = calculateCost(sse) / static_cast<double>(n);
  if (trace) {
    KIB_TRACE(TRACE_KIB_FRM, 3) << "Final cost: " << finalCost << ", final RMSE: " << finalRmse;
  }
}

// Returns a nonzero learning rate untouched; otherwise trains on a copied sample once per trial
// and keeps the step with the lowest final cost. The model is left as the last trial made it, so
// trainCore_ must run again before use.
double FRMModel::pretuneStepsize(const Rows& rows, std::uint32_t threads) {
  if (m_p.learningRate != 0) return m_p.learningRate;
  const std::uint64_t n = rows.size();
  const auto byShare = static_cast<std::uint64_t>(std::floor(static_cast<double>(n) * m_p.pretuneSampleProportion));
  // The sample is the larger of the share and the minimum, capped at n: 1000 rows, a minimum of
  // 300 and a share of 0.1 give 300.
  const std::uint64_t m = std::max(std::min(n, m_p.pretuneMinSample), byShare);
  Rows sample(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(std::min(m, n)),
              qtk::stl_allocator<std::uint64_t>(*m_allocator));
  // The initial step is also the answer when no trial reaches a finite cost.
  double step = m_p.pretuneStepsizeInit, best = kUnset, result = step;
  bool haveFinite = false;
  pretuneTrials.clear();
  for (std::int32_t trial = 0; trial < m_p.pretuneMaxTrial; ++trial) {
    trainCore_(sample, step, threads, false, false);
    const double f = finalCost;
    pretuneTrials.emplace_back(step, f);
    if (m_trace) {
      KIB_TRACE(TRACE_KIB_FRM, 3) << "Try step size " << step << ", cost " << f;
    }
    // A non-finite cost ranks below every finite one.
    if (std::isfinite(f) && (!haveFinite || f <= best)) {
      best = f;
      result = step;
      haveFinite = true;
    }
    // A diverged trial cuts the step harder: from 1, a non-finite cost leads to 0.25, and a finite
    // one after that to 0.125.
    step = std::isfinite(f) ? step / 2 : step / 4;
  }
  if (m_trace) {
    KIB_TRACE(TRACE_KIB_FRM, 3) << "Final step size " << result;
  }
  return result;
}

}  // namespace ZFN_KIB
