/*
 * Extracts factor loadings from a p x p covariance or correlation matrix through its eigen
 * decomposition. The constructor only sizes the storage; the owner then fills the matrix, and the
 * first accessor that needs a result runs fit. That converts the matrix if asked, extracts the
 * factors and rotates them, in this order, since each step reads what the one before left in the
 * members. Later calls return the stored results, so changes to the matrix after the first fit
 * have no effect on them.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Statistics/FactorAnalysis/FactorAnalysis.h"

#include <cmath>
#include <limits>

#include "Utilities/Matrix/EigenDecompositions.h"
#include "services/kibCancel.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

namespace {
using RMat = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

[[noreturn]] void raiseFa(const char* text) { KIB_RAISE(ERR_KIB_FACTORANALYSIS_ERR, "ERROR", text); }
}  // namespace

// The buffers for rotation, structure and factor correlations stay empty unless the rotation type
// needs them, which is why their accessors check the type first. k must not exceed p, because
// fitFactors takes factor f from eigenvalue f.
FactorAnalysis::FactorAnalysis(qtk::allocator& alloc, std::uint32_t p, std::uint32_t k, int method, bool correlation,
                               int rotation)
    : m_alloc(alloc),
      m_p(p),
      m_k(k),
      m_matrix(qtk::stl_allocator<double>(alloc)),
      m_eigenvalues(qtk::stl_allocator<double>(alloc)),
      m_loadings(qtk::stl_allocator<double>(alloc)),
      m_rotated(qtk::stl_allocator<double>(alloc)),
      m_rotationMatrix(qtk::stl_allocator<double>(alloc)),
      m_structure(qtk::stl_allocator<double>(alloc)),
      m_factorCor(qtk::stl_allocator<double>(alloc)),
      m_method(method),
      m_correlation(correlation),
      m_rotation(rotation) {
  if (p == 0) raiseFa("constructor: number of variables should be larger than 0.");
  // Widened before multiplying: in 32 bits, p * p would already wrap to 0 at p = 65536.
  const std::size_t P = p, K = k;
  m_matrix.assign(P * P, 0.0);
  m_eigenvalues.assign(P, 0.0);
  m_loadings.assign(P * K, 0.0);
  if (rotation != 0) {
    m_rotated.assign(P * K, 0.0);
    m_rotationMatrix.assign(K * K, 0.0);
  }
  if (rotation == 2) {
    m_structure.assign(P * K, 0.0);
    m_factorCor.assign(K * K, 0.0);
  }
}

FactorAnalysis::~FactorAnalysis() = default;

void FactorAnalysis::fit() {
  if (m_fitted) return;
  if (m_correlation) cov2cor(m_p, m_matrix);
  fitFactors();
  rotate();
  // Set last, so a fit that raised is not taken for a finished one.
  m_fitted = true;
}

qtk::vector<double>& FactorAnalysis::eigenvalues() {
  fit();
  return m_eigenvalues;
}

qtk::vector<double>& FactorAnalysis::loadings() {
  fit();
  return m_loadings;
}

qtk::vector<double>& FactorAnalysis::rotated() {
  // Checked before fit, so a wrong request fails without paying for the decomposition.
  if (m_rotation == 0) raiseFa("rotated: rotation type is none, no rotation is performed.");
  fit();
  return m_rotated;
}

qtk::vector<double>& FactorAnalysis::rotation() {
  if (m_rotation == 0) raiseFa("rotation: rotation type is none, no rotation is performed.");
  fit();
  return m_rotationMatrix;
}

qtk::vector<double>& FactorAnalysis::structure() {
  if (m_rotation != 2) raiseFa("rotation: rotation type is not oblique, no structure matrix is computed.");
  fit();
  return m_structure;
}

qtk::vector<double>& FactorAnalysis::factorCor() {
  if (m_rotation != 2) raiseFa("rotation: rotation type is not oblique, no factor correlation matrix is computed.");
  fit();
  return m_factorCor;
}

// Reads the upper triangle and overwrites the lower one. For variances 4 and 9 with covariance 3,
// the entry becomes 3 / (3 * 2) = 0.5.
void FactorAnalysis::cov2cor(std::uint32_t p, qtk::vector<double>& m) const {
  const std::size_t P = p;
  for (std::size_t i = 0; i < P; ++i) {
    for (std::size_t j = i + 1; j < P; ++j) {
      m[i * P + j] = m[i * P + j] / (std::sqrt(m[j * P + j]) * std::sqrt(m[i * P + i]));
      m[j * P + i] = m[i * P + j];
    }
    // Only now may this diagonal entry change: the whole of row i is divided by its root, while
    // later rows use only diagonal entries from their own index on.
    m[i * P + i] = 1.0;
  }
}

void FactorAnalysis::fitFactors() {
  if (m_method != 0) raiseFa("factor analysis method: unknown method.");
  const auto P = static_cast<Eigen::Index>(m_p);
  const RMat A = Eigen::Map<const RMat>(m_matrix.data(), P, P);
  Eigen::VectorXd values;
  RMat vectors;
  kibPollCancel();
  if (!eigen_decomp::symmetricEigen(A, true, values, vectors))
    KIB_RAISE(ERR_KIB_EIGEN, "MSG", "the eigen decomposition of the factor analysis matrix failed");
  RMat V(P, P);
  // Reverses the order of the pairs, so ascending values 0.2, 0.8, 2.0 become 2.0, 0.8, 0.2. The
  // choice of the first k factors and the rounding bound below rely on the largest coming first.
  for (Eigen::Index j = 0; j < P; ++j) {
    m_eigenvalues[static_cast<std::size_t>(j)] = values(P - 1 - j);
    V.col(j) = vectors.col(P - 1 - j);
  }
  // Sign convention: the entry of largest magnitude of every eigenvector
  // (the first one on ties) is positive.
  for (Eigen::Index j = 0; j < P; ++j) {
    // An eigenvector is determined only up to its sign, so without a fixed choice the loadings
    // could flip between solvers. For example (0.6, -0.8) becomes (-0.6, 0.8).
    Eigen::Index best = 0;
    for (Eigen::Index i = 1; i < P; ++i)
      if (std::fabs(V(i, j)) > std::fabs(V(best, j))) best = i;
    if (V(best, j) < 0) V.col(j) = -V.col(j);
  }
  // A singular matrix (collinear variables, as many observations as
  // variables) can give eigenvalues a little below 0 by rounding: their
  // factors get zero loadings rather than NaN ones.
  const double roundoff = 3 * std::numeric_limits<double>::epsilon() * P * std::fabs(m_eigenvalues[0]);
  const std::size_t K = m_k;
  for (std::size_t f = 0; f < K; ++f) {
    double ev = m_eigenvalues[f];
    // Only the local copy is set to 0; eigenvalues() still reports the computed value. With p = 3
    // and a largest eigenvalue of 2 the bound is about 4e-15, so -1e-15 counts as 0.
    if (ev < 0 && -ev <= roundoff) ev = 0;
    const double root = std::sqrt(ev);
    // Scaling by the root makes the squared loadings of a factor add up to its eigenvalue:
    // eigenvalue 1.5 with eigenvector (0.707, 0.707) gives loadings of 0.866, and 2 * 0.75 = 1.5.
    for (std::size_t v = 0; v < m_p; ++v)
      m_loadings[v * K + f] = V(static_cast<Eigen::Index>(v), static_cast<Eigen::Index>(f)) * root;
  }
}

}  // namespace ZFN_KIB
