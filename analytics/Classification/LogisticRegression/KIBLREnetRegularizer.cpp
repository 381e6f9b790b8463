/*
 * Fits elastic-net logistic regression with three static solvers that keep no state between calls.
 * The two coordinate-descent solvers repeat one outer cycle: build a weighted quadratic model of
 * the loss at the current point, sweep the coefficients until they settle, then pass the step
 * through enetOuterLineSearch, which may shorten it and refreshes E = e^eta for the next model.
 * One solver sweeps over row residuals, the other over a Gram matrix. The proximal-gradient solver
 * instead chains gradcal, threshold and fvalue with its own step size and momentum. Entry 0 of a
 * coefficient vector is the intercept and is never penalised, and each solver's main loop polls
 * for cancellation.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Classification/LogisticRegression/KIBLREnetRegularizer.h"

#include <algorithm>
#include <cmath>

#include <Execution/Context.h>

#include "services/kibDefines.h"
#include "services/kibCancel.h"

namespace ZFN_KIB {
namespace LOGR {

using DSMatrix = dense_sparse_matrix::DSMatrix;

namespace {

constexpr int kEnetPassLimit = 1000;
// Largest coefficient change below which the line search stops testing and takes the full step,
// since a decrease that small drowns in rounding.
constexpr double kEnetTinyStep = 1e-10;
constexpr double kEnetMinCurvature = 1.0000000000000003e-9;
// Twenty halvings shrink a step to 2^-20, about a millionth of its length.
constexpr int kEnetHalvingLimit = 20;

// The tail starts at entry 1, so the intercept adds nothing to either norm; a vector holding only
// the intercept, or nothing, gives 0.
double enetL1(const Eigen::VectorXd& b) { return b.size() > 1 ? b.tail(b.size() - 1).cwiseAbs().sum() : 0.0; }
double enetL2(const Eigen::VectorXd& b) { return b.size() > 1 ? b.tail(b.size() - 1).squaredNorm() : 0.0; }

// The damped outer step shared by both coordinate-descent solvers: b is the
// step's end, bs its start, deltaEta = X (b - bs), E = e^eta at bs. Accept:
// E moves to the accepted point and l1Old / l2Old follow. Fall back: b = bfull
// and E = e^{X bfull}. Returns the number of halvings.
int enetOuterLineSearch(Eigen::VectorXd& b, const Eigen::VectorXd& bs, const Eigen::VectorXd& bfull,
                        Eigen::VectorXd& deltaEta, Eigen::VectorXd& E, const Eigen::VectorXd& g,
                        const Eigen::Ref<const Eigen::VectorXd>& y, double w, double alpha, double lambda,
                        double& l1Old, double& l2Old, const DSMatrix& X, std::uint32_t threads,
                        qtk::allocator& allocator) {
  const double al = alpha * lambda;
  const double hl2 = lambda * (1.0 - alpha) / 2.0;
  double l1 = enetL1(b), l2 = enetL2(b);
  // Predicted change of the objective over the whole step: the slope of the loss plus the actual
  // change of both penalties. g must be the gradient at bs without any penalty part, or the ridge
  // term would count twice.
  double D = g.dot(b - bs) + al * (l1 - l1Old) + hl2 * (l2 - l2Old);
  // The part of the loss change that is linear in deltaEta. Kept apart, it can be halved along
  // with the step instead of being summed over the rows again.
  double S = w * ((1.0 - y.array()) * deltaEta.array()).sum();
  int halvings = 0;
  for (;;) {
    if ((b - bs).cwiseAbs().maxCoeff() < kEnetTinyStep || halvings >= kEnetHalvingLimit) break;
    const Eigen::ArrayXd ed = deltaEta.array().exp();
    const Eigen::ArrayXd Ep = ed * E.array();
    // A row's loss is log(1 + e^eta) - y eta. With ed = e^delta and Ep = E ed, the logarithm
    // equals log(1 + Ep) - log(1 + E) - delta, and S adds back (1 - y) delta, so the sum is
    // exactly the change in loss. The start point therefore needs no loss evaluation of its own.
    const double change = w * ((1.0 + Ep) / (ed + Ep)).log().sum() + al * (l1 - l1Old) + hl2 * (l2 - l2Old) + S;
    // Sufficient-decrease test: the step must achieve at least 1% of the predicted drop. With D =
    // -0.5, a change of -0.005 or lower is accepted.
    if (change - 0.01 * D <= 0) {
      E = Ep.matrix();
      l1Old = l1;
      l2Old = l2;
      return halvings;
    }
    // b, D, S and deltaEta have to shrink together, because the next trial assumes deltaEta = X (b
    // - bs). The penalties are not linear in the step, so their norms are recomputed from the new
    // b.
    b = (bs + b) / 2.0;
    D /= 2.0;
    S /= 2.0;
    deltaEta /= 2.0;
    l1 = enetL1(b);
    l2 = enetL2(b);
    ++halvings;
  }
  b = bfull;
  Eigen::VectorXd eta;
  // b has jumped back to the undamped end while deltaEta may have been halved, so eta is rebuilt
  // from X rather than updated.
  DSMatrix::matrixVectorProduct(X, b, eta, &allocator, threads);
  E = eta.array().exp().matrix();
  return halvings;
}

}  // namespace

// Works on the row residual r, which each coefficient change updates at once, so a coordinate step
// costs one column instead of a Gram matrix. Only features in the strong set are swept; those left
// out are checked against the optimality condition before the result is accepted.
void ENetRegularizer::coordinateDesc(double alpha, std::uint64_t n, std::uint64_t p, const DSMatrix& X,
                                     const Eigen::Ref<const Eigen::VectorXd>& y, double w,
                                     const qtk::vector<std::uint64_t>& include, double lambda, double thr,
                                     std::uint64_t maxIteration, ActiveSetResult& out, std::uint64_t threads64,
                                     qtk::allocator& allocator) {
  const auto threads = static_cast<std::uint32_t>(std::max<std::uint64_t>(1, threads64));
  const auto N = static_cast<Eigen::Index>(n);
  const double q0 = w * y.sum();
  // With w = 1/n, q0 is the share of label 1. At 0 or 1 its log-odds would be infinite, so data
  // with practically one class raise an error here.
  if (n == 0 || q0 <= 1e-9 || q0 >= 0.999999999) {
    KIB_TRACE(TRACE_KIB_LOGISTICREGRESSION, 1) << "Exception thrown out when coordinate descent.";
    KIB_RAISE(ERR_KIB_CONVERGENCE_ERROR, "VAL", "Exception thrown out when coordinate descent.");
  }
  const double al = alpha * lambda, l2w = lambda * (1.0 - alpha);
  Eigen::VectorXd b = Eigen::VectorXd::Zero(static_cast<Eigen::Index>(p + 1));
  // The null model: for q0 = 0.25 the intercept is log(1/3) = -1.0986 and the null deviance below
  // is 0.5623. A threshold of 1e-7 then gives shr = 5.6e-8, so the stopping test scales with the
  // data.
  b[0] = std::log(q0 / (1.0 - q0));
  Eigen::VectorXd bfull = b, bs = b;
  double xmz = q0 * (1.0 - q0);
  Eigen::VectorXd v = Eigen::VectorXd::Constant(N, xmz * w);
  Eigen::VectorXd r = (w * (y.array() - q0)).matrix();
  Eigen::VectorXd q = Eigen::VectorXd::Constant(N, q0);
  const double dev0 = -(q0 * b[0] + std::log(1.0 - q0));
  out.nullDeviance = dev0;
  out.iterations = 0;
  out.activeFeatures.assign(p, 0);
  out.activePositions.assign(p, 0);
  out.coefficients.assign(p, 0.0);
  const double shr = thr * dev0;
  std::uint64_t nin = 0;

  std::vector<char> strong(p, 0);
  Eigen::VectorXd xv = Eigen::VectorXd::Zero(static_cast<Eigen::Index>(p));
  // A feature beyond the end of include counts as left out.
  auto included = [&](std::uint64_t k) { return k < include.size() && include[k] != 0; };
  // Screening: a feature joins at the start only if its gradient at the null model exceeds twice
  // the L1 weight. With al = 0.1, a gradient of 0.15 stays out for now, though it may still
  // deserve a coefficient; the check after convergence catches that case.
  for (std::uint64_t k = 0; k < p; ++k)
    if (included(k) && std::abs(X.innerProduct(static_cast<std::uint32_t>(k + 1), r)) > 2.0 * al) strong[k] = 1;

  // The part of the gradient that never changes, w X'(1 - y), is computed once. Subtracting X'h
  // with h = w / (1 + E) leaves w X'(q - y), so an outer step needs just one transposed product
  // for it.
  const Eigen::VectorXd oneMinusY = (1.0 - y.array()).matrix();
  Eigen::VectorXd a;
  DSMatrix::matrixVectorProductATV(X, oneMinusY, a, &allocator, threads);
  a *= w;
  Eigen::VectorXd E = Eigen::VectorXd::Constant(N, std::exp(b[0]));
  Eigen::VectorXd h = (w / (1.0 + E.array())).matrix();

  // Coefficients are packed in activation order, not feature order: if feature 4 became active
  // before feature 1, coefficients[0] is b[5] and coefficients[1] is b[2].
  auto writeResults = [&](std::uint64_t iterations) {
    for (std::uint64_t l = 0; l < nin; ++l)
      out.coefficients[l] = b[static_cast<Eigen::Index>(out.activeFeatures[l] + 1)];
    out.activeCount = nin;
    out.intercept = b[0];
    out.iterations = iterations;
  };
  if (maxIteration == 0) return;

  Eigen::VectorXd deltaEta(N), g, Xh, col(N);
  double l1Old = 0, l2Old = 0;
  // the columns' weighted squares: a pass over the rows per strong column,
  // the host's cancel polled every four million cells
  KibCancelCounter cancel(1u << 22);
  for (std::uint64_t it = 1;; ++it) {
    bs = b;
    DSMatrix::matrixVectorProductATV(X, h, Xh, &allocator, threads);
    g = a - Xh;
    for (std::uint64_t k = 0; k < p; ++k) {
      // Skipping the other features is enough, since update is called only for strong features or
      // for active ones, which were strong when they activated.
      if (!strong[k]) continue;
      cancel.add(N);
      col.setZero();
      X.dotProduct(static_cast<std::uint32_t>(k + 1), col, 1.0);
      xv[static_cast<Eigen::Index>(k)] = (v.array() * col.array().square()).sum();
    }
    deltaEta.setZero();
    int T = 0;
    double dlx = 0;
    // Minimises the quadratic model in one coefficient. u is the correlation with the residual
    // after the feature's own contribution is put back; it is soft-thresholded by al and divided
    // by curvature plus ridge. With u = 0.5, al = 0.2, xvk = 0.25 and l2w = 0.05 the result is 0.3
    // / 0.3 = 1; with u = -0.1 it is 0. bfull records the undamped value for the line search's
    // fallback.
    auto update = [&](std::uint64_t k, bool activate) {
      const auto c = static_cast<std::uint32_t>(k + 1);
      const double bk = b[c];
      const double xvk = xv[static_cast<Eigen::Index>(k)];
      const double u = X.innerProduct(c, r) + xvk * bk;
      const double au = std::abs(u) - al;
      const double nb = au > 0 ? (u >= 0 ? 1.0 : -1.0) * au / (xvk + l2w) : 0.0;
      bfull[c] = nb;
      b[c] = nb;
      const double d = nb - bk;
      if (std::abs(d) > 0) {
        // The squared change is weighted by curvature, so it measures an effect on the objective
        // and can be compared with shr whatever the feature's scale.
        dlx = std::max(dlx, xvk * d * d);
        X.dotProduct(c, deltaEta, d);
        X.cwiseProduct(c, v, r, d);
        // Only the first activation adds an entry. A feature that later returns to 0 keeps its
        // place, so positions already handed out stay valid.
        if (activate && out.activePositions[k] == 0) {
          out.activeFeatures[nin] = k;
          out.activePositions[k] = ++nin;
        }
      }
    };
    // The intercept has no penalty, so its step is neither thresholded nor damped by the ridge
    // term.
    auto interceptStep = [&]() {
      const double d = r.sum() / xmz;
      if (d != 0) {
        b[0] += d;
        bfull[0] = b[0];
        dlx = std::max(dlx, xmz * d * d);
        deltaEta.array() += d;
        r -= d * v;
      }
    };
    // Full passes over the strong set alternate with cheap passes over the active features. Once
    // the active ones settle, another full pass must confirm that no strong feature still moves;
    // only a settled full pass, or the pass limit, ends the loop.
    bool fullPass = true;
    for (;;) {
      kibPollCancel();
      ++T;
      dlx = 0;
      if (fullPass) {
        for (std::uint64_t k = 0; k < p; ++k)
          if (strong[k]) update(k, true);
        interceptStep();
        if (dlx < shr || T >= kEnetPassLimit) break;
        fullPass = false;
        continue;
      }
      for (std::uint64_t l = 0; l < nin; ++l) update(out.activeFeatures[l], false);
      interceptStep();
      if (dlx < shr) {
        if (T >= kEnetPassLimit) break;
        fullPass = true;
        continue;
      }
      ++T;
      if (T >= kEnetPassLimit) break;
    }
    KIB_TRACE(TRACE_KIB_TEST, 1) << "inner iteration: " << T;
    const int halvings =
        enetOuterLineSearch(b, bs, bfull, deltaEta, E, g, y, w, alpha, lambda, l1Old, l2Old, X, threads, allocator);
    KIB_TRACE(TRACE_KIB_TEST, 1) << "num_linesearch: " << halvings;
    // The row weights of the next gradient always belong to the point reached.
    h = (w / (1.0 + E.array())).matrix();
    if (nin > 0) q = (E.array() / (1.0 + E.array())).matrix();
    v = (w * q.array() * (1.0 - q.array())).matrix();
    xmz += v.sum();
    if (xmz <= kEnetMinCurvature) {
      writeResults(it);
      return;
    }
    // The sweeps kept r only as a linear approximation around bs, so it is rebuilt from the
    // probabilities at the accepted point.
    r = (w * (y.array() - q.array())).matrix();
    bool converged = xmz * (b[0] - bs[0]) * (b[0] - bs[0]) < shr;
    for (std::uint64_t l = 0; l < nin && converged; ++l) {
      const auto k = static_cast<Eigen::Index>(out.activeFeatures[l]);
      const double d = b[k + 1] - bs[k + 1];
      converged = xv[k] * d * d < shr;
    }
    if (converged) {
      bool joined = false;
      for (std::uint64_t k = 0; k < p; ++k) {
        if (strong[k] || !included(k)) continue;
        // A coefficient of 0 is optimal only while its gradient stays within al. Violators enter
        // the strong set and the outer loop goes on, where their curvature is computed before they
        // are first updated.
        if (std::abs(X.innerProduct(static_cast<std::uint32_t>(k + 1), r)) > al) {
          strong[k] = 1;
          joined = true;
        }
      }
      if (!joined) {
        writeResults(it);
        return;
      }
    }
    if (it >= maxIteration) {
      writeResults(maxIteration);
      return;
    }
  }
}

// Each outer step condenses the rows into a matrix of p + 1 by p + 1, and the sweeps then never
// touch the rows. Coefficients come back in column order with the intercept first, as far as the
// caller's vector reaches.
void ENetRegularizer::coordinateDesc_PreCompute(double alpha, std::uint64_t n, std::uint64_t p, const DSMatrix& X,
                                                const Eigen::Ref<const Eigen::VectorXd>& y, double lambda, double thr,
                                                std::uint64_t maxIteration, qtk::vector<double>& coefficients,
                                                std::uint64_t& iterations, std::uint64_t threads64,
                                                qtk::allocator& allocator) {
  const auto threads = static_cast<std::uint32_t>(std::max<std::uint64_t>(1, threads64));
  const double nd = static_cast<double>(n);
  const double t = y.sum() / nd;
  const auto P = static_cast<Eigen::Index>(p + 1);
  Eigen::VectorXd b = Eigen::VectorXd::Zero(P);
  b[0] = std::log(t / (1.0 - t));
  const double dev0 = -(std::log(1.0 - t) + t * b[0]);
  const double thrdev = thr * dev0;
  // The sweeps are solved ten times more tightly than the outer test unless the tolerance is
  // already small: 1e-6 becomes 1e-7, while 5e-8 is used as it is.
  const double shrInner = thrdev > 1e-7 ? 0.1 * thrdev : thrdev;
  const double al = alpha * lambda, l2w = lambda * (1.0 - alpha);
  const std::uint64_t passLimit = std::max<std::uint64_t>(p, kEnetPassLimit);
  Eigen::VectorXd bstart = b;
  Eigen::VectorXd eta;
  DSMatrix::matrixVectorProduct(X, b, eta, &allocator, threads);
  Eigen::VectorXd E = eta.array().exp().matrix();
  auto writeOut = [&](std::uint64_t it) {
    iterations = it;
    for (std::size_t j = 0; j < coefficients.size() && static_cast<Eigen::Index>(j) < P; ++j)
      coefficients[j] = b[static_cast<Eigen::Index>(j)];
  };
  if (maxIteration == 0) {
    writeOut(0);
    return;
  }
  Eigen::MatrixXd G;
  Eigen::VectorXd g, Gb, deltaEta, diff;
  double acc = 0, l1Old = 0, l2Old = 0;
  for (std::uint64_t it = 1;; ++it) {
    kibPollCancel();
    // Written this way instead of E / (1 + E), an infinite E gives 1 and a zero E gives 0, not
    // NaN.
    const Eigen::VectorXd q = (1.0 / (1.0 / E.array() + 1.0)).matrix();
    const Eigen::VectorXd W = (q.array() * (1.0 - q.array())).matrix();
    DSMatrix::matrixProductATWA(X, W, G, &allocator, threads);
    const Eigen::VectorXd res = q - y;
    DSMatrix::matrixVectorProductATV(X, res, g, &allocator, threads);
    G /= nd;
    g /= nd;
    // Gb stays fixed at the step's start. Gb - g is the linear term of the quadratic model,
    // against which the sweeps solve for b.
    Gb = G * b;
    std::uint64_t m = 1;
    for (; m <= passLimit; ++m) {
      double dlx = 0;
      for (Eigen::Index j = 1; j < P; ++j) {
        const double old = b[j];
        // Contribution of the other coefficients at their newest values; the feature's own term is
        // taken out because it is being solved for.
        const double s = G.row(j).dot(b) - G(j, j) * b[j];
        const double denom = l2w + G(j, j);
        const double z = (Gb[j] - g[j] - s) / denom;
        const double tj = al / denom;
        b[j] = z - tj > 0 ? z - tj : (z + tj < 0 ? z + tj : 0.0);
        dlx = std::max(dlx, G(j, j) * (b[j] - old) * (b[j] - old));
      }
      const double old = b[0];
      if (G(0, 0) > 0) b[0] = (Gb[0] - g[0] - (G.row(0).dot(b) - G(0, 0) * b[0])) / G(0, 0);
      dlx = std::max(dlx, G(0, 0) * (b[0] - old) * (b[0] - old));
      if (shrInner > dlx) break;
    }
    KIB_TRACE(TRACE_KIB_LOGISTICREGRESSION, 3) << "Information: inner iteration is " << m;
    // A copy is needed because the line search overwrites b while it halves the step.
    const Eigen::VectorXd bfull = b;
    diff = b - bstart;
    DSMatrix::matrixVectorProduct(X, diff, deltaEta, &allocator, threads);
    const int halvings = enetOuterLineSearch(b, bstart, bfull, deltaEta, E, g, y, 1.0 / nd, alpha, lambda, l1Old, l2Old,
                                             X, threads, allocator);
    KIB_TRACE(TRACE_KIB_LOGISTICREGRESSION, 3) << "Information: num_linesearch is " << halvings;
    acc += W.sum() / nd;
    if (acc < kEnetMinCurvature) {
      writeOut(it);
      return;
    }
    double cv = 0;
    // Convergence is judged on the step actually accepted, intercept included, not on the sweeps'
    // undamped end.
    for (Eigen::Index j = 0; j < P; ++j) cv = std::max(cv, G(j, j) * (b[j] - bstart[j]) * (b[j] - bstart[j]));
    if (thrdev > cv || it >= maxIteration) {
      writeOut(it);
      return;
    }
    bstart = b;
  }
}

// The smooth part of the objective only; the caller adds the L1 term.
double ENetRegularizer::fvalue(const Eigen::VectorXd& eta, const Eigen::Ref<const Eigen::VectorXd>& y,
                               const Eigen::VectorXd& b, double lambda, double alpha) {
  const Eigen::ArrayXd a = -(eta.array() * y.array());
  // log(1 + e^a) is computed as max(a, 0) + log(1 + e^-|a|). For a = 1000 this gives 1000, where
  // e^1000 would overflow.
  const double loss = (0.5 * (a.abs() + a) + (-a.abs()).exp().log1p()).sum();
  const double n = static_cast<double>(eta.size());
  return (n > 0 ? loss / n : 0.0) + lambda * 0.5 * (1.0 - alpha) * enetL2(b);
}

void ENetRegularizer::threshold(const Eigen::VectorXd& in, double t, Eigen::VectorXd& out) {
  out.resize(in.size());
  if (in.size() == 0) return;
  out[0] = in[0];
  for (Eigen::Index j = 1; j < in.size(); ++j) {
    const double v = in[j];
    // With t = 0.5, 2 becomes 1.5, -2 becomes -1.5 and -0.3 becomes 0.
    out[j] = v - t > 0 ? v - t : (v + t < 0 ? v + t : 0.0);
  }
}

// v holds each row's derivative of the loss with respect to eta, not yet divided by the row count.
void ENetRegularizer::gradcal(const DSMatrix& X, const Eigen::VectorXd& v, const Eigen::VectorXd& b, double lambda,
                              double alpha, std::uint32_t threads, qtk::allocator& allocator, Eigen::VectorXd& out) {
  DSMatrix::matrixVectorProductATV(X, v, out, &allocator, threads);
  const double n = static_cast<double>(X.rows());
  out /= n;
  if (out.size() > 1) out.tail(out.size() - 1) += lambda * (1.0 - alpha) * b.tail(out.size() - 1);
}

// Takes gradient steps from the extrapolated point z and soft-thresholds them into x. L is the
// inverse step size, found by backtracking. With a limit of 0 the loop is not entered, and the
// coefficients and the count are 0.
void ENetRegularizer::lrPGDSolver(const DSMatrix& X, const Eigen::Ref<const Eigen::VectorXd>& y, double lambda,
                                  double alpha, std::uint64_t maxIteration, std::int32_t threads32,
                                  std::uint64_t& iterations, qtk::vector<double>& coefficients, double tolerance,
                                  qtk::allocator& allocator) {
  const auto threads = static_cast<std::uint32_t>(std::max(1, threads32));
  const auto P = static_cast<Eigen::Index>(X.cols());
  Eigen::VectorXd x = Eigen::VectorXd::Zero(P), xprev = x, z = x, g, gx, eta, v, tmp, xt;
  const double al = lambda * alpha;
  double L = 1.0, theta = 1.0, growth = 1.1;
  std::uint64_t restartInterval = 2, lastRestart = 0, k = 0;
  // Leaves both eta and v for the given point. fvalue and gradcal read them right afterwards, so
  // they must be used before the next call.
  auto derivatives = [&](const Eigen::VectorXd& at) {
    DSMatrix::matrixVectorProduct(X, at, eta, &allocator, threads);
    v = (-y.array() / ((y.array() * eta.array()).exp() + 1.0)).matrix();
  };
  // Reads L at the time of the call, so after L changes, the gradient step and the threshold al /
  // L both use the new value.
  auto prox = [&](const Eigen::VectorXd& u, Eigen::VectorXd& out) { threshold(u, al / L, out); };
  for (k = maxIteration == 0 ? 0 : 1; k >= 1; ++k) {
    kibPollCancel();
    derivatives(z);
    gradcal(X, v, z, lambda, alpha, threads, allocator, g);
    const double fz = fvalue(eta, y, z, lambda, alpha);
    xprev = x;
    prox(z - g / L, x);
    // The step size is searched only at iterations 1, 11, 21 and so on; the ones between reuse L
    // and save the extra products with X.
    const bool searched = k % 10 == 1;
    if (searched) {
      // L grows by 1.1 a trial until the test holds, without a cap; each
      // trial polls the cancel flag
      for (bool first = true;; first = false) {
        if (!first) kibPollCancel();
        DSMatrix::matrixVectorProduct(X, x, tmp, &allocator, threads);
        const double l1 = enetL1(x);
        const double Fx = fvalue(tmp, y, x, lambda, alpha) + al * l1;
        // Quadratic upper model of the objective around z. While the true value lies above it, the
        // step was too long for the curvature, and a larger L shortens it.
        const double Q = fz + (x - z).dot(g) + L / 2.0 * (x - z).squaredNorm() + al * l1;
        // An objective that is no longer a finite number means the iterates
        // have run off (for example a feature of extreme scale without
        // standardisation): going on would hand back overflowed or NaN
        // coefficients as a trained model, so the fit fails instead.
        if (!std::isfinite(Fx) || !std::isfinite(Q)) {
          KIB_TRACE(TRACE_KIB_LOGISTICREGRESSION, 1) << "proximal gradient: the objective is not finite";
          KIB_RAISE(ERR_KIB_COMM_NOT_CONVERGENCE, "APPEND", "the objective is not a finite number");
        }
        if (!(Fx > Q)) break;
        L *= 1.1;
        prox(z - g / L, x);
      }
    }
    // L (x - z) is the generalised gradient at z and vanishes at an optimum.
    bool stop = tolerance > (L * (x - z)).norm();
    // Every hundredth iteration, starting with the first, also tests a plain step from x itself,
    // since z can be pushed away from x by momentum.
    if (k % 100 == 1) {
      derivatives(x);
      gradcal(X, v, x, lambda, alpha, threads, allocator, gx);
      prox(x - gx / L, xt);
      stop = stop || tolerance > (L * (xt - x)).norm();
    }
    if (stop) break;
    // Lets the step lengthen again after a search. This comes after the stopping tests, which need
    // the L that produced x.
    if (searched) L /= growth;
    const double thetaNew = (std::sqrt(4.0 * theta * theta + 1.0) + 1.0) * 0.5;
    // At theta = 1 the factor is 0, so z = x. Theta then grows to 1.618 and 2.194, which makes the
    // next factor 0.618 / 2.194 = 0.28.
    z = x + ((theta - 1.0) / thetaNew) * (x - xprev);
    bool restarted = false;
    if (k > lastRestart + restartInterval) {
      // First-order estimate of how the last step changed the objective. A positive value means
      // momentum carried x uphill.
      const double E = (x - xprev).dot(g) + al * (enetL1(x) - enetL1(xprev));
      if (E > 0) {
        // Each restart moves growth towards 1 (1.1, 1.08, 1.064), so later searches relax L less.
        // The step is dropped, and the doubled interval spaces out restarts: after one at k = 3
        // the next can come at k = 8 at the earliest.
        growth = growth * 0.8 + 1.0 - 0.8;
        restartInterval *= 2;
        z = xprev;
        x = xprev;
        lastRestart = k;
        theta = 1.0;
        restarted = true;
      }
    }
    if (!restarted) theta = thetaNew;
    // Leaving before the increment keeps k equal to the number of iterations run.
    if (k + 1 > maxIteration) break;
  }
  iterations = k;
  for (Eigen::Index j = 0; j < P && static_cast<std::size_t>(j) < coefficients.size(); ++j)
    coefficients[static_cast<std::size_t>(j)] = x[j];
}

}  // namespace LOGR
}  // namespace ZFN_KIB
