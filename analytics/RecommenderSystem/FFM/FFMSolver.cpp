/*
 * Fits the coefficients one row at a time, scaling each step by the squared gradients summed so
 * far for that coefficient. init() must run before solve(), because the step sums take their sizes
 * from the coefficient set it creates. solve() picks the objective for the task, and solveWith()
 * runs the epochs through singleIter(), which serves both for training and, without updates, for
 * measuring the validation loss. The index vector decides which rows an epoch reads: its first m
 * positions train, the rest validate.
 */
#include "RecommenderSystem/FFM/FFMSolver.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <numeric>

#include <Basis/Timer.h>
#include <qtk/random.h>

#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"

namespace ZFN_KIB {
namespace ffm {

namespace {

// A seed below 1 takes the timer's value. init() and solveWith() each call this, so with a
// positive seed both generators start from the same state and runs draw the same numbers.
std::uint32_t ffmSeedOf(int seed) {
  return seed < 1 ? static_cast<std::uint32_t>(rte::timer::s()) : static_cast<std::uint32_t>(seed);
}

void ffmShuffle(qtk::vector<std::size_t>::iterator first, qtk::vector<std::size_t>::iterator last, qtk::mt19937& gen) {
  qtk::random_shuffle(first, last, [&gen](std::ptrdiff_t k) {
    return static_cast<std::ptrdiff_t>(
        qtk::uniform_int_distribution<std::uint64_t>(0, static_cast<std::uint64_t>(k - 1))(gen));
  });
}

// theta_j's gradient in a ranking step: -sigma'(theta_c - t) / P for j = c,
// +sigma'(theta_{c-1} - t) / P for j = c - 1, else 0.
double ffmThresholdGradient(std::span<const double> theta, double t, std::size_t c, std::size_t j, double P) {
  // For the top category c equals theta.size(), so this case never applies and only the threshold
  // below it moves. Category 0 likewise moves theta[0] alone.
  if (j == c) return -sigmoidSlope(theta[j] - t) / P;
  if (j + 1 == c) return sigmoidSlope(theta[j] - t) / P;
  return 0.0;
}

}  // namespace

void Solver::init() {
  m_w.nC = m_args.nC;
  m_w.nFeature = m_args.nFeature;
  m_w.nField = m_args.nField;
  m_w.nK = m_args.nK;
  m_w.constants.resize(m_w.nC);
  // Ranking needs increasing thresholds, so they start at 0, 1, 2 and so on; a single constant
  // starts at 0.
  for (std::size_t i = 0; i < m_w.nC; ++i) m_w.constants[i] = static_cast<double>(i);
  // each latent factor: its value, its step sum, (stopping early) its best
  // value, and its row of the coefficient table (about 128 bytes)
  const long double latent = static_cast<long double>(m_w.nFeature) * m_w.nField * m_w.nK;
  // The size is computed in long double, so a huge product cannot wrap, and the check precedes the
  // allocations. With 1000 features, 10 fields, K = 4 and early stopping on a split, it asks for
  // 40000 x 152 = 6080000 bytes.
  kibRequireMemory(m_allocator, latent * ((m_args.earlyStop && m_args.trainRatio < 1.0 ? 24.0L : 16.0L) + 128.0L),
                   "K_NUM " + std::to_string(m_w.nK) + " over " + std::to_string(m_w.nFeature) + " features and " +
                       std::to_string(m_w.nField) + " fields");
  // An empty vector is how singleIter() knows that there are no linear weights to step.
  m_w.linear.assign(m_args.includeLinear ? m_w.nFeature : 0, 0.0);
  m_w.latent.resize(m_w.nFeature * m_w.nField * m_w.nK);
  qtk::mt19937 gen(ffmSeedOf(m_args.seed));
  const double scale = 1.0 / std::sqrt(static_cast<double>(m_w.nK));
  for (std::size_t i = 0; i < m_w.latent.size(); ++i) {
    if (i % (1u << 20) == 0) kibPollCancel();
    m_w.latent[i] = qtk::generate_canonical<double, 64>(gen) * scale;
  }
}

double SGD::getLoss(std::size_t n) const {
  if (n == 0) return m_trainLoss;
  if (n == 1) return m_validationLoss;
  if (n == 2) return m_finalLoss;
  return 0.0;
}

bool SGD::solve() {
  if (m_args.task == TASK_CLASSIFICATION) return solveWith(Logit::instance());
  if (m_args.task == TASK_RANKING) return solveWith(CLogit::instance());
  return solveWith(Linear::instance());
}

template <class Obj>
double SGD::singleIter(const Obj& objective, Coeffs& acc, const qtk::vector<std::size_t>& index, std::size_t first,
                       std::size_t last, bool update) {
  const SparseRows& rows = *m_problem.rows;
  const qtk::vector<double>& labels = *m_problem.labels;
  const bool scaled = m_problem.scales != nullptr && !m_problem.scales->empty();
  const double gamma = m_args.learningRate, l1 = m_args.linearLambda, l2 = m_args.poly2Lambda;
  const std::size_t nField = m_w.nField, nK = m_w.nK;
  // The sums start at 1.0, so the root is never zero. A first gradient of 2 with rate 0.2 raises
  // the sum to 5 and moves the parameter by 0.4 / 2.236, about 0.179.
  auto step = [gamma](double& param, double& accumulator, double gradient) {
    accumulator += gradient * gradient;
    param -= gamma * gradient / std::sqrt(accumulator);
  };
  double total = 0.0;
  // about 4096 rows of few factors between polls; fewer of many factors
  const std::size_t pollEvery = std::max<std::size_t>(1, 4096 * 16 / std::max<std::size_t>(1, m_w.nK * m_w.nField));
  for (std::size_t p = first; p < last; ++p) {
    if ((p - first) % pollEvery == pollEvery - 1) kibPollCancel();
    const std::size_t i = index[p];
    const double r = scaled ? (*m_problem.scales)[i] : 1.0;
    const double s = std::sqrt(r);
    const double y = labels[i];
    const Xij* x = rows.entries.data() + rows.rowStart[i];
    const std::size_t m = rows.nonZeroCount[i];
    const double t = score(m_w, x, m, r);
    const LossGrad lg = objective.eval(m_w.constants, t, y);
    total += lg.loss;
    if (!update) continue;
    const double g = lg.grad;
    if (m_args.includeConstant) {
      if (m_args.task != TASK_RANKING) {
        step(m_w.constants[0], acc.constants[0], g);
      } else {
        auto& theta = m_w.constants;
        const auto c = static_cast<std::size_t>(y);
        // P is fixed before any threshold moves, so all gradients of this row use the same
        // probability. The DBL_MIN floor prevents a division by zero.
        const double P = std::max(rankProbability(theta, t, c), DBL_MIN);
        for (std::size_t j = 0; j < theta.size(); ++j) {
          const double old = theta[j];
          step(theta[j], acc.constants[j], ffmThresholdGradient(theta, t, c, j, P));
          // A step that would cross a neighbour is replaced by the midpoint of the old value and
          // that neighbour, which keeps the thresholds ordered. If theta = {0, 1} and the first
          // steps to 1.4, it becomes 0.5.
          if (j + 1 < theta.size() && theta[j + 1] < theta[j])
            theta[j] = 0.5 * (old + theta[j + 1]);
          else if (j > 0 && theta[j] < theta[j - 1])
            theta[j] = 0.5 * (old + theta[j - 1]);
        }
      }
    }
    for (std::size_t a = 0; a < m; ++a) {
      if (!m_w.linear.empty()) {
        const std::size_t j = x[a].feature;
        step(m_w.linear[j], acc.linear[j], g * x[a].value * s + l1 * m_w.linear[j]);
      }
      for (std::size_t b = a + 1; b < m; ++b) {
        // The factors of one feature towards one field are nK adjacent values. With 3 fields and K
        // = 4, feature 5 towards field 2 starts at (5 x 3 + 2) x 4 = 68.
        double* wp = &m_w.latent[(x[a].feature * nField + x[b].field) * nK];
        double* wq = &m_w.latent[(x[b].feature * nField + x[a].field) * nK];
        double* ap = &acc.latent[(x[a].feature * nField + x[b].field) * nK];
        double* aq = &acc.latent[(x[b].feature * nField + x[a].field) * nK];
        const double coef = g * r * x[a].value * x[b].value;
        for (std::size_t k = 0; k < nK; ++k) {
          // Both old values are saved because the first step changes wp[k], which the second
          // gradient still needs.
          const double pk = wp[k], qk = wq[k];
          step(wp[k], ap[k], coef * qk + l2 * pk);
          step(wq[k], aq[k], coef * pk + l2 * qk);
        }
      }
    }
  }
  const double count = static_cast<double>(last - first);
  if (count == 0) return 0.0;
  if (m_args.task == TASK_REGRESSION) return std::sqrt(total / count);
  return total / count;
}

template <class Obj>
bool SGD::solveWith(const Obj& objective) {
  Coeffs acc(m_allocator);
  acc.constants.assign(m_args.includeConstant ? m_w.nC : 0, 1.0);
  if (acc.constants.size() < m_w.nC) acc.constants.resize(m_w.nC, 1.0);  // never stepped without a constant
  acc.linear.assign(m_w.linear.size(), 1.0);
  acc.latent.assign(m_w.latent.size(), 1.0);
  const std::size_t n = m_problem.rows->rowCount;
  // With 10 rows and a ratio of 0.8, 8 train and 2 validate. The clamp keeps at least one training
  // row and absorbs ratios slightly above 1.
  std::size_t m = static_cast<std::size_t>(std::floor(static_cast<double>(n) * m_args.trainRatio));
  m = std::clamp<std::size_t>(m, 1, std::max<std::size_t>(n, 1));
  const bool validation = m < n;
  qtk::vector<std::size_t> index(n, 0, m_allocator);
  std::iota(index.begin(), index.end(), std::size_t{0});
  qtk::mt19937 gen(ffmSeedOf(m_args.seed));
  const std::size_t interval = m_args.convergenceInterval;
  // The training losses of the last `interval` epochs, a ring; only its
  // written slots are kept (an unwritten one reads DBL_MAX), so that a long
  // interval costs no memory before the epochs fill it. Early stopping keeps
  // the best validation loss in slot 0.
  qtk::vector<double> history(m_allocator);
  if (validation) {
    // This shuffle fixes the split. Later epochs reorder just the first m positions, so validation
    // rows stay out of training until the optional retraining.
    ffmShuffle(index.begin(), index.end(), gen);
    if (m_args.earlyStop) history.assign(1, DBL_MAX);
  }
  std::size_t ring = 0, patience = 0;
  Coeffs best(m_allocator);
  m_iteration = 0;
  while (m_iteration < m_args.maxIteration) {
    kibPollCancel();  // an epoch of fewer rows than a poll's span polls nowhere else
    ffmShuffle(index.begin(), index.begin() + static_cast<std::ptrdiff_t>(m), gen);
    m_trainLoss = singleIter(objective, acc, index, 0, m, true);
    if ((!validation || !m_args.earlyStop) && m_iteration >= interval) {
      const double L = m_trainLoss;
      const std::size_t slot = ring % interval;
      const double h = slot < history.size() ? history[slot] : DBL_MAX;
      // The loss is compared with the one from interval epochs earlier. With interval 2, epochs 2
      // and 3 (from 0) fill the ring, and epoch 4 is the first that can stop, against epoch 2.
      if ((1e-8 + L) * m_args.convergenceCriterion > std::abs(L - h)) break;
      if (ring == interval) ring = 0;
      if (ring >= history.size()) history.resize(ring + 1, DBL_MAX);
      history[ring] = L;
      ++ring;
    }
    if (validation) {
      m_validationLoss = singleIter(objective, acc, index, m, n, false);
      if (m_args.earlyStop) {
        if (m_validationLoss > history[0]) {
          // With interval 2, validation losses 0.50, 0.48, 0.49, 0.485 stop at the fourth epoch
          // and bring back the coefficients of 0.48. An equal loss counts as an improvement and
          // resets the patience.
          if (++patience == interval) {
            std::swap(m_w, best);
            m_validationLoss = history[0];
            break;
          }
        } else {
          history[0] = m_validationLoss;
          best = m_w;
          patience = 0;
        }
      }
    }
    ++m_iteration;
  }
  if (validation && m_args.retrain) {
    // A break leaves m_iteration at the index of the last epoch, while a full loop leaves it at
    // the maximum. Stopping at index 4 gives 5 epochs, and running all of 20 gives 20. Retraining
    // carries on from the current coefficients and step sums.
    const std::size_t epochs = std::min(m_iteration, m_args.maxIteration - 1) + 1;
    for (std::size_t e = 0; e < epochs; ++e) {
      kibPollCancel();
      ffmShuffle(index.begin(), index.end(), gen);
      m_finalLoss = singleIter(objective, acc, index, 0, n, true);
    }
  }
  return true;
}

}  // namespace ffm
}  // namespace ZFN_KIB
