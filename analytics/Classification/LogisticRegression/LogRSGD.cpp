// METHOD 4: stochastic gradient training over a shuffled schedule of the
// rows: implicit single-row steps (SGD_TYPE 0 with SGD_BATCH_NUMBER 1), whose
// length is the root of a one-dimensional equation, or explicit mini-batch
// steps. Learning rate of update m: ALPHA (1 + GAMMA ALPHA m)^-C.
#include "Utilities/EigenCommon/EigenCommon.h"

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include <Basis/Timer.h>

#include <qtk/random.h>

#include "Classification/LogisticRegression/KIBLREnetRegularizer.h"
#include "Classification/LogisticRegression/LogRModelTrainer.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"

namespace ZFN_KIB {
namespace LOGR {

namespace {

using SgdMatrix = dense_sparse_matrix::DSMatrix;

// Coefficients are ordered dense columns first, so sparse column c belongs to b[d + c]; sgdAddRow
// must keep the same order.
double sgdRowDot(const SgdMatrix& X, std::uint32_t i, const qtk::vector<double>& b) {
  const Eigen::Index d = X.colDense.cols();
  double u = 0;
  for (Eigen::Index k = 0; k < d; ++k) u += X.colDense(i, k) * b[static_cast<std::size_t>(k)];
  if (X.rowSparse.cols() > 0)
    for (SgdMatrix::SparseRow::InnerIterator it(X.rowSparse, i); it; ++it)
      u += it.value() * b[static_cast<std::size_t>(d + it.col())];
  return u;
}

// This is how far the row's linear predictor moves when the row itself is added to the
// coefficients once; the implicit step needs it as the slope s.
double sgdRowNorm2(const SgdMatrix& X, std::uint32_t i) {
  double s = X.colDense.row(i).squaredNorm();
  if (X.rowSparse.cols() > 0)
    for (SgdMatrix::SparseRow::InnerIterator it(X.rowSparse, i); it; ++it) s += it.value() * it.value();
  return s;
}

void sgdAddRow(const SgdMatrix& X, std::uint32_t i, double factor, qtk::vector<double>& b) {
  const Eigen::Index d = X.colDense.cols();
  for (Eigen::Index k = 0; k < d; ++k) b[static_cast<std::size_t>(k)] += factor * X.colDense(i, k);
  if (X.rowSparse.cols() > 0)
    for (SgdMatrix::SparseRow::InnerIterator it(X.rowSparse, i); it; ++it)
      b[static_cast<std::size_t>(d + it.col())] += factor * it.value();
}

// Forward Fisher-Yates: entry k swaps with a position in 0..k. For three rows and draws 5 and 7, 5
// % 2 = 1 leaves entry 1 in place and 7 % 3 = 1 swaps entries 2 and 1, giving 0, 2, 1. Two draws
// are joined once the range no longer fits 32 bits.
void sgdShuffle(std::uint64_t* a, std::uint64_t n, qtk::rng_mt& gen) {
  for (std::uint64_t k = 1; k < n; ++k) {
    const std::uint64_t d = k + 1;
    std::uint64_t r = gen.uRand0();
    if (d > 4294967295ull) r = (r << 32) | gen.uRand0();
    std::swap(a[k], a[r % d]);
  }
}

// The root of f(xi) = xi - gamma (y - sigma(u + xi s)) in [lo, hi] by a
// bracketed second-order Newton search.
double sgdImplicitRoot(double lo, double hi, double gamma, double u, double s, double y) {
  auto eval = [&](double xi, double& f0, double& f1, double& f2) {
    const double sg = 1.0 / (1.0 + std::exp(-(u + xi * s)));
    f0 = xi - gamma * (y - sg);
    // For positive gamma this slope is at least 1, so f rises steadily and the bracket holds a
    // single root.
    f1 = 1.0 + gamma * s * sg * (1.0 - sg);
    f2 = gamma * s * s * sg * (1.0 - sg) * (1.0 - 2.0 * sg);
  };
  double x = (lo + hi) / 2.0, delta1 = 0, delta2 = std::numeric_limits<double>::max();
  long count = 2147483647;
  for (;;) {
    double f0, f1, f2;
    eval(x, f0, f1, f2);
    if (std::abs(f0) < 1e-7) return x;
    double delta = f0 / f1;
    if (delta / x < 0.1) {
      const double h = delta + (f2 / (2.0 * f1)) * delta * delta;
      // The second-order correction is kept only if it points the same way as the plain Newton
      // step.
      if (delta * h >= 0) delta = h;
    }
    // A step more than half as long as the one two iterations back is not converging fast enough,
    // so x moves halfway to the bracket end on that side instead.
    if (std::abs(2.0 * delta) > std::abs(delta2)) delta = delta > 0 ? (x - lo) / 2.0 : (x - hi) / 2.0;
    double xn = x - delta;
    if (xn <= lo) {
      delta = (x - lo) / 2.0;
      xn = x - delta;
      if (xn == lo || xn == hi) return xn;
    } else if (xn >= hi) {
      delta = (x - hi) / 2.0;
      xn = x - delta;
      if (xn == lo || xn == hi) return xn;
    }
    // f rises, so a positive step means the root lies below x and x becomes the new upper end;
    // otherwise it becomes the lower end.
    if (delta > 0)
      hi = x;
    else
      lo = x;
    if (--count == 0) return xn;
    if (std::abs(delta) <= std::abs(xn * 1.862645149230957e-9)) return xn;
    delta2 = delta1;
    delta1 = delta;
    x = xn;
  }
}

}  // namespace

void trainStochasticGradient(const LogRTrainData& data, const LogROptions& options, LogRModel& model) {
  const SgdMatrix& X = data.features;
  const std::uint64_t n = X.rows();
  const std::size_t P = X.cols();
  const auto passes = static_cast<std::uint64_t>(std::max(1, options.maxPassNumber));
  // the passes' row orders and the batch gradient, beside the model
  qtk::allocator& a = *model.allocator;
  // Checked before reserving, in long double so that the product cannot wrap around.
  kibRequireMemory(a, 8.0L * static_cast<long double>(n) * static_cast<long double>(passes),
                   "the row order of " + std::to_string(passes) + " passes over " + std::to_string(n) + " rows");
  qtk::vector<std::uint64_t> schedule{qtk::stl_allocator<std::uint64_t>(a)};
  schedule.reserve(n * passes);
  // Each pass appends its own 0..n-1 and shuffles just that slice, so it visits every row exactly
  // once. A nonzero seed makes the order repeatable between runs; seed 0 takes it from the clock.
  for (std::uint64_t p = 0; p < passes; ++p) {
    const std::size_t start = schedule.size();
    for (std::uint64_t i = 0; i < n; ++i) schedule.push_back(i);
    qtk::rng_mt gen;
    gen.sRand(0);
    const long long seed = options.seed != 0 ? options.seed : static_cast<long long>(rte::timer::us() + p);
    gen.sRand(seed);
    sgdShuffle(schedule.data() + start, n, gen);
  }
  qtk::vector<double>& b = model.coefficients;
  b.assign(P, 0.0);
  qtk::vector<double> grad(P, 0.0, qtk::stl_allocator<double>(a));
  const bool implicit = options.sgdType == 0 && options.sgdBatchNumber == 1;
  std::uint64_t t = 0, m = 0;
  const std::uint64_t total = n * passes;
  while (t < total) {
    if ((m & 0xFFFF) == 0) kibPollCancel();
    // With ALPHA 0.1, GAMMA 1 and C 1, update 10 uses 0.1 / (1 + 1) = 0.05. The rate falls per
    // update, not per pass.
    const double gammaM =
        options.alpha * std::pow(1.0 + options.gamma * options.alpha * static_cast<double>(m), -options.c);
    if (implicit) {
      const auto i = static_cast<std::uint32_t>(schedule[t] % n);
      const double y = data.labels[i];
      const double s = sgdRowNorm2(X, i);
      const double u = sgdRowDot(X, i, b);
      const double r = gammaM * (y - 1.0 / (1.0 + std::exp(-u)));
      double xi = 0;
      // r is the explicit step, and the root lies between 0 and r because f has opposite signs
      // there. With u = 0, y = 1, rate 0.5 and s = 4, r is 0.25, f(0) = -0.25 and f(0.25) is about
      // 0.116; the root is near 0.169, shorter than the explicit step.
      if (r != 0) xi = r < 0 ? sgdImplicitRoot(r, 0.0, gammaM, u, s, y) : sgdImplicitRoot(0.0, r, gammaM, u, s, y);
      if (xi != 0) sgdAddRow(X, i, xi, b);
      ++t;
    } else {
      std::uint64_t B = static_cast<std::uint64_t>(std::max(1, options.sgdBatchNumber));
      // A batch never crosses the end of a pass: 10 rows in batches of 4 give 4, 4 and 2. The mean
      // below divides by this cut size.
      if ((t % n) + B >= n) B = n - (t % n);
      std::fill(grad.begin(), grad.end(), 0.0);
      for (std::uint64_t k = 0; k < B; ++k) {
        const auto i = static_cast<std::uint32_t>(schedule[t + k] % n);
        const double rr = data.labels[i] - 1.0 / (std::exp(-sgdRowDot(X, i, b)) + 1.0);
        sgdAddRow(X, i, rr, grad);
      }
      for (std::size_t j = 0; j < P; ++j) b[j] += gammaM * grad[j] / static_cast<double>(B);
      t += B;
    }
    ++m;
  }
  // Counts updates, not rows or passes; with no rows it is 0 and the coefficients stay zero.
  model.iterationCount = m;
}

}  // namespace LOGR
}  // namespace ZFN_KIB
