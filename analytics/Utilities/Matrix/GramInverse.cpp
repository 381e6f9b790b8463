#include "Utilities/EigenCommon/EigenCommon.h"

#include "Utilities/Matrix/GramInverse.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <Eigen/QR>
#include <Eigen/SVD>

#include "Utilities/Matrix/DenseMatrix.h"
#include "Utilities/Matrix/OneSidedJacobi.h"
#include "Utilities/Matrix/SVDEigen.h"
#include "services/kibCancel.h"

namespace ZFN_KIB {

namespace {

using dense_sparse_matrix::DSMatrix;

// The singular value decomposition of a square A (U, V and the singular
// values in descending order, `nonzero` of them not zero) by one-sided
// Jacobi rotations of A scaled to its largest magnitude (OneSidedJacobi.h),
// which poll the host's cancel. A column of U whose value is zero is zero.
// False for a matrix with a value that is not finite.
bool polledSquareSvd(const Eigen::MatrixXd& A, Eigen::MatrixXd& U, Eigen::MatrixXd& V, Eigen::VectorXd& values,
                     Eigen::Index& nonzero) {
  const Eigen::Index n = A.rows();
  double scale = A.cwiseAbs().maxCoeff<Eigen::PropagateNaN>();
  if (!std::isfinite(scale)) return false;
  if (scale == 0.0) scale = 1.0;
  U = A / scale;
  V.setIdentity(n, n);
  values.resize(n);
  eigen_decomp::oneSidedJacobi(U, V, values);
  for (Eigen::Index i = 0; i < n; ++i) {
    if (values(i) > 0.0)
      U.col(i) /= values(i);
    else
      U.col(i).setZero();
  }
  values *= scale;
  // descending, by selection: the largest of the rest to the front
  nonzero = n;
  for (Eigen::Index i = 0; i < n; ++i) {
    Eigen::Index pos;
    const double largest = values.tail(n - i).maxCoeff(&pos);
    if (largest == 0.0) {
      nonzero = i;
      break;
    }
    if (pos) {
      pos += i;
      std::swap(values(i), values(pos));
      U.col(pos).swap(U.col(i));
      V.col(pos).swap(V.col(i));
    }
  }
  return true;
}

// Diagonal of the pseudo-inverse of G, and whether G's condition number is
// within the limit (an exactly singular G counts as beyond it): every
// singular value that is not exactly zero inverted, as SVDEigen inverts.
Eigen::VectorXd pseudoInverseDiagonal(const Eigen::MatrixXd& G, bool& wellConditioned) {
  Eigen::MatrixXd U, V;
  Eigen::VectorXd s;
  Eigen::Index z = 0;
  if (!polledSquareSvd(G, U, V, s, z)) {
    // an input that is not finite: the library's JacobiSVD's inverse is
    // the answer for such a matrix, as elsewhere
    const auto p = static_cast<std::uint64_t>(G.rows());
    DenseMatrixCM g(p, p);
    std::memcpy(g.getData(), G.data(), sizeof(double) * static_cast<std::size_t>(G.size()));
    SVDEigen<DenseMatrixCM> svd(g);
    qtk::vector<double> values;
    svd.singularValues(values);
    wellConditioned = !values.empty() && values.back() > 0.0 && values.front() / values.back() <= kGramConditionLimit;
    const DenseMatrixCM& inverse = *svd.matrixInverse();
    Eigen::VectorXd v(G.rows());
    for (std::uint64_t k = 0; k < p; ++k) v[static_cast<Eigen::Index>(k)] = inverse(k, k);
    return v;
  }
  wellConditioned = s.size() > 0 && s[s.size() - 1] > 0.0 && s[0] / s[s.size() - 1] <= kGramConditionLimit;
  Eigen::VectorXd inv = s;
  for (Eigen::Index i = 0; i < inv.size(); ++i) inv(i) = i < z ? 1.0 / inv(i) : 0.0;
  Eigen::MatrixXd inverse(G.cols(), G.rows());
  inverse.noalias() = V * inv.asDiagonal() * U.transpose();
  return inverse.diagonal();
}

// Diagonal of (B'B)^-1 from the pivoted QR of B; false when B is rank
// deficient by the decomposition's own threshold (the variances of such a
// design are not defined and stay the pseudo-inverse's).
bool qrInverseDiagonal(const Eigen::MatrixXd& B, Eigen::VectorXd& v) {
  const Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(B);
  const Eigen::Index p = B.cols();
  if (qr.rank() < p) return false;
  const Eigen::MatrixXd R = qr.matrixR().topLeftCorner(p, p).triangularView<Eigen::Upper>();
  const Eigen::MatrixXd Rinv = R.triangularView<Eigen::Upper>().solve(Eigen::MatrixXd::Identity(p, p));  // R^-1, upper
  // Row k of R^-1 belongs to the k-th pivot column.
  const auto& perm = qr.colsPermutation().indices();
  v.resize(p);
  for (Eigen::Index k = 0; k < p; ++k) v[perm[k]] = Rinv.row(k).squaredNorm();
  return true;
}

}  // namespace

Eigen::VectorXd gramInverseDiagonal(const DSMatrix& A, const Eigen::VectorXd& weights, qtk::allocator& allocator,
                                    std::uint32_t threads, double ridge) {
  Eigen::MatrixXd G;
  if (weights.size() == 0)
    DSMatrix::matrixProductATB(A, A, G, &allocator, threads);
  else
    DSMatrix::matrixProductATWA(A, weights, G, &allocator, threads);
  if (G.rows() == 0) return Eigen::VectorXd();
  if (ridge > 0.0) G.diagonal().array() += ridge;
  bool wellConditioned = true;
  Eigen::VectorXd v = pseudoInverseDiagonal(G, wellConditioned);
  if (wellConditioned || ridge > 0.0 || A.rows() < A.cols()) return v;
  // W^1/2 A as one dense matrix: only on this path, which ill-conditioned
  // designs take.
  Eigen::MatrixXd B(A.rows(), static_cast<Eigen::Index>(A.cols()));
  B.leftCols(A.denseCols()) = A.dense();
  if (A.sparseCols() > 0) B.rightCols(A.sparseCols()) = Eigen::MatrixXd(A.sparse());
  if (weights.size() != 0) B = weights.cwiseSqrt().asDiagonal() * B;
  Eigen::VectorXd q;
  return qrInverseDiagonal(B, q) ? q : v;
}

Eigen::VectorXd gramInverseDiagonal(const Eigen::MatrixXd& A) {
  if (A.cols() == 0) return Eigen::VectorXd();
  bool wellConditioned = true;
  Eigen::VectorXd v = pseudoInverseDiagonal(A.transpose() * A, wellConditioned);
  Eigen::VectorXd q;
  if (!wellConditioned && A.rows() >= A.cols() && qrInverseDiagonal(A, q)) return q;
  return v;
}

}  // namespace ZFN_KIB
