#include "Utilities/EigenCommon/EigenCommon.h"

#include "Classification/LogisticRegressionMultipleClass/MCLREnet.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "services/kibCommonFunction.h"

namespace ZFN_KIB {
namespace mclr {

namespace {

using dense_sparse_matrix::DSMatrix;

// The running mean weight below which a class has nothing left to fit.
constexpr double kWeightFloor = 1.0000000000000003e-9;

double penalty(const Eigen::Ref<const Eigen::VectorXd>& v, double l1, double l2) {
  if (v.size() <= 1) return 0.0;
  const auto tail = v.tail(v.size() - 1);
  return l1 * tail.cwiseAbs().sum() + 0.5 * l2 * tail.squaredNorm();
}

// Rows whose exponentials drift towards overflow or underflow are divided
// by their largest entry (probabilities and row-sum ratios are unchanged);
// shift keeps the log of each row's divisor.
void rescaleRows(Eigen::Ref<Eigen::MatrixXd> E, Eigen::Ref<Eigen::VectorXd> shift) {
  for (Eigen::Index i = 0; i < E.rows(); ++i) {
    const double m = E.row(i).maxCoeff();
    if (m > 1e200 || (m < 1e-200 && m > 0)) {
      E.row(i) /= m;
      shift[i] += std::log(m);
    }
  }
}

// The penalised objective from the kept exponentials E (rows rescaled by
// rescaleRows, which leaves the row ratios alone): no product with X. False
// when a row's own class has underflowed to 0 in E (its log-likelihood term
// is then taken from the scores instead).
bool objectiveFromExponentials(const Eigen::Ref<const Eigen::MatrixXd>& E, std::span<const std::int32_t> y,
                               const Eigen::MatrixXd& B, double l1, double l2, double& objective) {
  const Eigen::Index n = E.rows();
  double loss = 0;
  for (Eigen::Index i = 0; i < n; ++i) {
    const double own = E(i, y[static_cast<std::size_t>(i)] - 1);
    if (!(own > 0)) return false;
    loss += std::log(E.row(i).sum()) - std::log(own);
  }
  objective = n > 0 ? loss / static_cast<double>(n) : 0.0;
  for (Eigen::Index k = 0; k < B.cols(); ++k) objective += penalty(B.col(k), l1, l2);
  return true;
}

}  // namespace

void MCLREnet::y2Y(std::span<const std::int32_t> y, Eigen::MatrixXd& Y) {
  std::int32_t K = 0;
  for (const auto c : y) K = std::max(K, c);
  Y.setZero(static_cast<Eigen::Index>(y.size()), K);
  for (std::size_t i = 0; i < y.size(); ++i)
    if (y[i] >= 1) Y(static_cast<Eigen::Index>(i), y[i] - 1) = 1.0;
}

double MCLREnet::calcObj(const DSMatrix& X, std::span<const std::int32_t> y, const Eigen::MatrixXd& B, double lambda,
                         double alpha, std::uint32_t threads, qtk::allocator& allocator) {
  Eigen::MatrixXd eta;
  DSMatrix::matrixProduct(X, B, eta, &allocator, threads);
  const Eigen::Index n = eta.rows();
  double loss = 0;
  for (Eigen::Index i = 0; i < n; ++i) {
    const double m = eta.row(i).maxCoeff();
    const double lse = m + std::log((eta.row(i).array() - m).exp().sum());
    loss += lse - eta(i, y[static_cast<std::size_t>(i)] - 1);
  }
  double obj = n > 0 ? loss / static_cast<double>(n) : 0.0;
  for (Eigen::Index k = 0; k < B.cols(); ++k) obj += penalty(B.col(k), lambda * alpha, lambda * (1 - alpha));
  return obj;
}

void MCLREnet::coordinate_descent(const DSMatrix& X, std::span<const std::int32_t> y, const MCLRArgs& args,
                                  double lambda, double alpha, std::vector<double>& coefficients,
                                  std::int32_t& iterations, double& objective, qtk::allocator& allocator) {
  const auto threads = static_cast<std::uint32_t>(std::max(1, args.threads));
  const Eigen::Index n = X.rows(), p = X.cols();
  std::int32_t maxClass = 0;
  for (const auto c : y) maxClass = std::max(maxClass, c);
  const Eigen::Index K = maxClass;
  // The one-hot classes, the exponentials and the row vectors in one block
  // of the allocator, each starting on 16 bytes as a vector of its own
  // would (the vectorised sums then add in the same order).
  const auto even = [](Eigen::Index c) { return (c + 1) & ~Eigen::Index(1); };
  const Eigen::Index nK = even(n * K), nn = even(n);
  constexpr int kRowVectors = 9;
  kibRequireMemory(allocator, 8.0L * static_cast<long double>(2 * nK + kRowVectors * nn),
                   "multi-class logistic regression coordinate descent of " + std::to_string(n) + " rows");
  qtk::vector<double> store(static_cast<std::size_t>(2 * nK + kRowVectors * nn), 0.0,
                            qtk::stl_allocator<double>(allocator));
  double* at = store.data();
  Eigen::Map<Eigen::MatrixXd> Y(at, n, K), E(at + nK, n, K);
  at += 2 * nK;
  const auto rowVector = [&at, n, nn] {
    Eigen::Map<Eigen::VectorXd> v(at, n);
    at += nn;
    return v;
  };
  Eigen::Map<Eigen::VectorXd> shift = rowVector(), Sum = rowVector(), SumTrial = rowVector(), pk = rowVector(),
                              w = rowVector(), xDelta = rowVector(), Ek = rowVector(), residual = rowVector(),
                              eta = rowVector();
  for (Eigen::Index i = 0; i < n; ++i)
    if (y[static_cast<std::size_t>(i)] >= 1) Y(i, y[static_cast<std::size_t>(i)] - 1) = 1.0;
  const double l2 = lambda * (1 - alpha), l1 = lambda * alpha;
  const double dn = static_cast<double>(std::max<Eigen::Index>(n, 1));
  Eigen::MatrixXd B = Eigen::MatrixXd::Zero(p, K);
  std::vector<double> T(static_cast<std::size_t>(K)), t(static_cast<std::size_t>(K));
  const double floor = 0.5 / dn;
  for (Eigen::Index k = 0; k < K; ++k) {
    const double m = std::clamp(Y.col(k).sum() / dn, floor, 1.0 - floor);
    const double l = std::log(m / (1 - m));
    if (p > 0) B(0, k) = l;
    T[k] = -(m * l + std::log(1 - m)) * args.exitThreshold;
    t[k] = T[k] > 1e-7 ? 0.01 * T[k] : T[k];
  }
  Eigen::MatrixXd Bprev = B;
  DSMatrix::matrixProduct(X, B, E, &allocator, threads);
  E = E.array().exp().matrix();
  rescaleRows(E, shift);
  const std::uint32_t maxIter = args.maxIteration;
  std::uint32_t s = 0;
  const Eigen::Index sweepLimit = std::max<Eigen::Index>(p, 1000);
  Eigen::MatrixXd H;
  Eigen::VectorXd g, b;
  bool done = p == 0 || K == 0 || maxIter == 0;
  Eigen::MatrixXd Bpass;
  while (!done) {
    // The pass is measured against its start: B_prev is reset by every
    // class's steps, so it would only see the last class's last step.
    Bpass = B;
    for (Eigen::Index k = 0; k < K && !done; ++k) {
      double running = 0;
      while (s < maxIter) {
        ++s;
        Sum = E.rowwise().sum();
        pk = E.col(k).cwiseQuotient(Sum);
        w = pk.array() * (1 - pk.array());
        DSMatrix::matrixProductATWA(X, w, H, &allocator, threads);
        residual = pk - Y.col(k);
        DSMatrix::matrixVectorProductATV(X, residual, g, &allocator, threads);
        H /= dn;
        g /= dn;
        b = H * B.col(k);
        for (Eigen::Index sweep = 0; sweep < sweepLimit; ++sweep) {
          double change = 0;
          for (Eigen::Index j = 1; j < p; ++j) {
            const double old = B(j, k), hjj = H(j, j), denom = l2 + hjj;
            double v = 0;
            if (denom > 0) {
              const double z = b[j] - g[j] - (H.row(j).dot(B.col(k)) - hjj * old);
              v = z / denom;
              const double tau = l1 / denom;
              v = v - tau > 0 ? v - tau : (v + tau < 0 ? v + tau : 0.0);
            }
            B(j, k) = v;
            change = std::max(change, (v - old) * (v - old) * hjj);
          }
          const double h00 = H(0, 0), old0 = B(0, k);
          if (h00 > 0) B(0, k) = (b[0] - g[0] - (H.row(0).dot(B.col(k)) - h00 * old0)) / h00;
          change = std::max(change, (B(0, k) - old0) * (B(0, k) - old0) * h00);
          if (change < t[k]) break;
        }
        const Eigen::MatrixXd Bfull = B;
        const Eigen::VectorXd delta = B.col(k) - Bprev.col(k);
        DSMatrix::matrixVectorProduct(X, delta, xDelta, &allocator, threads);
        // The decrease the quadratic model predicts, with the change of the
        // penalty (not its value: the value alone would refuse every step
        // near the optimum and end the class on a halved step).
        const double penStart = penalty(Bprev.col(k), l1, l2);
        double D = g.dot(delta) + penalty(B.col(k), l1, l2) - penStart;
        double lin = Y.col(k).dot(xDelta) / dn;
        const bool accepted =
            backtrackingLineSearch([&] { return (B.col(k) - Bprev.col(k)).cwiseAbs().maxCoeff() < 1e-10; },
                                   [&] {
                                     Ek = E.col(k).array() * xDelta.array().exp();
                                     SumTrial = Sum - E.col(k) + Ek;
                                     const double dL = (SumTrial.array() / Sum.array()).log().sum() / dn - lin;
                                     if (dL + penalty(B.col(k), l1, l2) - penStart - 0.01 * D > 0) return false;
                                     E.col(k) = Ek;
                                     return true;
                                   },
                                   [&] {
                                     B.col(k) = (B.col(k) + Bprev.col(k)) / 2;
                                     D /= 2;
                                     lin /= 2;
                                     xDelta /= 2;
                                   });
        if (!accepted) {
          B = Bfull;
          DSMatrix::matrixVectorProduct(X, B.col(k), eta, &allocator, threads);
          E.col(k) = (eta - shift).array().exp().matrix();
        }
        rescaleRows(E, shift);
        running += w.sum() / dn;
        if (running < kWeightFloor) break;
        const Eigen::VectorXd step = B.col(k) - Bprev.col(k);
        if ((step.array().square() * H.diagonal().array()).maxCoeff() < T[k]) break;
        Bprev = B;
        if (s >= maxIter) break;
      }
      if (s >= maxIter) done = true;
    }
    if (done) break;
    const double d = (B - Bpass).norm(), r = B.norm();
    if (d / std::max(1.0, r) < 1e-4) break;
    Bprev = B;
  }
  iterations = static_cast<std::int32_t>(s);
  if (!objectiveFromExponentials(E, y, B, l1, l2, objective))
    objective = calcObj(X, y, B, lambda, alpha, threads, allocator);
  coefficients.assign(B.data(), B.data() + B.size());
}

}  // namespace mclr
}  // namespace ZFN_KIB
