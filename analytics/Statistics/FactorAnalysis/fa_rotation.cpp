// Rotations of factor loadings: varimax (orthogonal) and promax (oblique,
// with its factor correlation and structure matrices), and the canonical
// order and signs of the rotated factors.
#include "Utilities/EigenCommon/EigenCommon.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "Statistics/FactorAnalysis/FactorAnalysis.h"
#include "Utilities/Matrix/EigenDecompositions.h"
#include "services/kibCancel.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

namespace {
using RMat = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
using CMap = Eigen::Map<const RMat>;
using MMap = Eigen::Map<RMat>;

// The rotations need at least as many variables (p) as factors (k), and at least one of each.
void checkSize(std::uint32_t p, std::uint32_t k) {
  if (p == 0 || k == 0) KIB_RAISE(ERR_KIB_FACTORANALYSIS_ERR, "ERROR", "rotation: invalid size of loadings.");
  if (p < k)
    KIB_RAISE(ERR_KIB_FACTORANALYSIS_ERR, "ERROR", "rotation: invalid size of loadings, n should be no larger than m.");
}

void setIdentity(qtk::vector<double>& T, std::uint32_t k) {
  T.assign(static_cast<std::size_t>(k) * k, 0.0);
  for (std::size_t i = 0; i < k; ++i) T[i * k + i] = 1.0;
}

using eigen_decomp::pseudoInverse;
}  // namespace

// Orders the factors by falling sum of squared loadings and flips signs so that column sums are
// not negative. L and T get the same permutation and signs, so L stays the product of the
// unrotated loadings and T.
void sortLoadings(std::uint32_t p, std::uint32_t k, qtk::vector<double>& L, qtk::vector<double>& T,
                  qtk::allocator& alloc) {
  const std::size_t P = p, K = k;
  // Works from copies, because the columns of L and T are overwritten while later factors still
  // need the old ones.
  qtk::vector<double> Lc(L.begin(), L.end(), qtk::stl_allocator<double>(alloc));
  qtk::vector<double> Tc(T.begin(), T.end(), qtk::stl_allocator<double>(alloc));
  std::vector<double> ss(K, 0.0), s(K, 0.0);
  for (std::size_t j = 0; j < P; ++j)
    for (std::size_t f = 0; f < K; ++f) {
      ss[f] += Lc[j * K + f] * Lc[j * K + f];
      s[f] += Lc[j * K + f];
    }
  std::vector<std::size_t> order(K);
  std::iota(order.begin(), order.end(), 0);
  // Stable: factors with equal sums of squares keep their order.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return ss[a] > ss[b]; });
  for (std::size_t i = 0; i < K; ++i) {
    const std::size_t o = order[i];
    // A column (-0.8, -0.6, 0.1) sums to -1.3 and becomes (0.8, 0.6, -0.1). A sum of exactly 0
    // also takes the factor -1.
    const double sign = s[o] > 0 ? 1.0 : -1.0;
    for (std::size_t j = 0; j < P; ++j) L[j * K + i] = sign * Lc[j * K + o];
    for (std::size_t j = 0; j < K; ++j) T[j * K + i] = sign * Tc[j * K + o];
  }
}

// Rotates the loadings in place and returns the orthogonal matrix in rotation. Each iteration
// improves T through a singular value decomposition, until the sum of singular values hardly grows
// or maxIterations is reached.
void varimax(std::uint32_t p, std::uint32_t k, qtk::vector<double>& loadings, qtk::vector<double>& rotation,
             bool normalize, int maxIterations, double tolerance, bool sort, qtk::allocator& alloc) {
  checkSize(p, k);
  setIdentity(rotation, k);
  // A single factor has nothing to rotate: the loadings stay as they are, signs included, and the
  // rotation is [1].
  if (k == 1) return;
  const auto P = static_cast<Eigen::Index>(p), K = static_cast<Eigen::Index>(k);
  RMat A = CMap(loadings.data(), P, K);
  Eigen::VectorXd h = Eigen::VectorXd::Ones(P);
  if (normalize) {
    // Scales each variable's row to length 1, so that variables with large communalities do not
    // dominate the criterion. Without normalisation h stays all ones and the scaling back below
    // changes nothing.
    h = A.rowwise().norm();
    for (Eigen::Index j = 0; j < P; ++j) A.row(j) /= h(j);
  }
  RMat T = RMat::Identity(K, K);
  double dPast = 0;
  for (int it = 0; it < maxIterations; ++it) {
    kibPollCancel();
    const RMat B = A * T;
    const Eigen::RowVectorXd c = B.colwise().squaredNorm() / static_cast<double>(p);
    RMat G = B.array().cube().matrix();
    // G is the cube of B less each column times its mean square. For p = 2 and a column (1, 0.5)
    // the mean square is 0.625, which gives (0.375, -0.1875).
    for (Eigen::Index f = 0; f < K; ++f) G.col(f) -= B.col(f) * c(f);
    const RMat M = A.transpose() * G;
    Eigen::MatrixXd U, V;
    Eigen::VectorXd s;
    eigen_decomp::thinSvd(M, U, s, V);
    // The product of the two singular vector matrices is the orthogonal matrix closest to M, so T
    // remains a pure rotation in every step.
    T = U * V.transpose();
    const double d = s.sum();
    // dPast starts at 0, so the first pass cannot stop here. T has already been updated when the
    // loop ends.
    if (dPast * (1 + tolerance) > d) break;
    dPast = d;
  }
  // Formed again, because the B of the loop belongs to the T before its last update.
  RMat B = A * T;
  for (Eigen::Index j = 0; j < P; ++j) B.row(j) *= h(j);
  MMap(loadings.data(), P, K) = B;
  MMap(rotation.data(), K, K) = T;
  if (sort) sortLoadings(p, k, loadings, rotation, alloc);
}

// Fills the result members from m_loadings, which stays unchanged. Type 0 touches nothing, and
// type 1 leaves the factor correlations and the structure alone.
void FactorAnalysis::rotate() {
  if (m_rotation == 0) return;
  if (m_rotation == 1) {
    m_rotated = m_loadings;
    varimax(m_p, m_k, m_rotated, m_rotationMatrix, true, 100, 1e-8, true, m_alloc);
    return;
  }
  if (m_rotation != 2) KIB_RAISE(ERR_KIB_FACTORANALYSIS_ERR, "ERROR", "rotation: unknown rotation type.");

  // Promax: a varimax solution raised to the power kappa is the target of a
  // least-squares oblique transformation.
  m_rotated = m_loadings;
  checkSize(m_p, m_k);
  const auto P = static_cast<Eigen::Index>(m_p), K = static_cast<Eigen::Index>(m_k);
  qtk::vector<double> A(m_rotated.begin(), m_rotated.end(), qtk::stl_allocator<double>(m_alloc));
  setIdentity(m_rotationMatrix, m_k);
  if (m_k > 1) {
    // Left unsorted: order and signs are settled once, after the oblique step.
    varimax(m_p, m_k, A, m_rotationMatrix, true, 100, 1e-8, false, m_alloc);
    const CMap a(A.data(), P, K);
    RMat Q(P, K);
    // The power applies to the absolute value and the sign is kept, so small loadings shrink much
    // more than large ones: with kappa 4, -0.5 becomes -0.0625 and 0.9 becomes 0.6561.
    for (Eigen::Index j = 0; j < P; ++j)
      for (Eigen::Index f = 0; f < K; ++f) Q(j, f) = std::pow(std::fabs(a(j, f)), m_kappa - 1) * a(j, f);
    RMat U;
    eigen_decomp::svdSolve(Eigen::MatrixXd(a), Eigen::MatrixXd(Q), U);
    const RMat N = pseudoInverse(U.transpose() * U);
    // The diagonal of N holds the factor variances; scaling the columns of U by its roots gives
    // every factor variance 1.
    for (Eigen::Index l = 0; l < K; ++l) U.col(l) *= std::sqrt(N(l, l));
    // Both products are evaluated into matrices of their own, because a and the rotation map look
    // into the memory that is overwritten next.
    const RMat AU = a * U;
    const RMat TU = CMap(m_rotationMatrix.data(), K, K) * U;
    MMap(A.data(), P, K) = AU;
    MMap(m_rotationMatrix.data(), K, K) = TU;
    sortLoadings(m_p, m_k, A, m_rotationMatrix, m_alloc);
    m_rotated = A;
  }
  const RMat W = pseudoInverse(CMap(m_rotationMatrix.data(), K, K));
  // With W the inverse of T, W * W' equals the inverse of T' * T, the factor covariance. T is
  // already sorted here, so the factors match the columns of m_rotated. The maps do not allocate:
  // m_factorCor and m_structure must already have their full size.
  MMap(m_factorCor.data(), K, K) = W * W.transpose();
  cov2cor(m_k, m_factorCor);
  MMap(m_structure.data(), P, K) = CMap(m_rotated.data(), P, K) * CMap(m_factorCor.data(), K, K);
}

}  // namespace ZFN_KIB
