#include "Utilities/EigenCommon/EigenCommon.h"

#include "Utilities/Matrix/PolledSVD.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include <Eigen/Householder>
#include <Eigen/SVD>
#include <qtk/allocator.h>

#include "services/kibCancel.h"

namespace ZFN_KIB::eigen_decomp {

namespace {

using Index = Eigen::Index;
using MatrixXr = Eigen::MatrixXd;
using VectorType = Eigen::VectorXd;
using ArrayXr = Eigen::ArrayXd;
using ArrayXi = Eigen::Array<Index, 1, Eigen::Dynamic>;
using ArrayRef = Eigen::Ref<ArrayXr>;
using IndicesRef = Eigen::Ref<ArrayXi>;
using MapM = Eigen::Map<MatrixXr>;
using Literal = double;

// The library's block size of the bidiagonalisation, and the column count
// below which its decomposition is the Jacobi SVD.
constexpr Index kBidiagonalPanel = 32;
constexpr Index kJacobiBelow = 16;
// The secular equations' terms evaluated between two polls of the cancel.
constexpr std::uint64_t kSecularTerms = std::uint64_t{1} << 24;

// count values of T held by the allocator, aligned as the matrix library
// aligns its own storage (so that its vectorised loops take the same paths).
template <class T>
class Held {
public:
  Held(qtk::allocator& allocator, std::size_t count)
      : m_allocator(allocator),
        m_data(static_cast<T*>(allocator.allocate(std::max<std::size_t>(count, 1) * sizeof(T), kAlignment))) {
    std::fill(m_data, m_data + std::max<std::size_t>(count, 1), T(0));
  }
  ~Held() { m_allocator.deallocate(m_data); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  T* data() const { return m_data; }

private:
  static constexpr std::size_t kAlignment = EIGEN_MAX_ALIGN_BYTES > 16 ? EIGEN_MAX_ALIGN_BYTES : 16;
  qtk::allocator& m_allocator;
  T* m_data;
};

std::size_t sizeOf(Index rows, Index cols) { return static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols); }

// dst = lhs * rhs (dst not aliasing either) as one product, or in column
// slices of rhs and dst with the cancel polled between them where the product
// is more multiply-adds than `work`: every slice a multiple of 4 columns but
// the last, none of a single column.
template <class Dst, class Lhs, class Rhs>
void slicedProduct(Dst&& dst, const Lhs& lhs, const Rhs& rhs, double work) {
  const Index cols = rhs.cols();
  const double perColumn = static_cast<double>(lhs.rows()) * static_cast<double>(lhs.cols());
  if (perColumn * static_cast<double>(cols) <= work || cols < 8) {
    dst.noalias() = lhs * rhs;
    return;
  }
  Index slice = static_cast<Index>(work / std::max(perColumn, 1.0));
  slice = std::max<Index>(4, slice - slice % 4);
  for (Index c = 0, width = 0; c < cols; c += width) {
    if (c > 0) kibPollCancel();
    width = std::min(slice, cols - c);
    if (cols - c - width == 1) ++width;
    dst.middleCols(c, width).noalias() = lhs * rhs.middleCols(c, width);
  }
}

// The divide-and-conquer steps of the library's BDCSVD over the bidiagonal
// held in `computed` (its transpose: (D + 1) x D, lower bidiagonal), with
// the library's member names: m_compU computes the vectors the library
// calls U (the right vectors of the matrix when it is not transposed),
// m_compV those it calls V.
class DivideAndConquer {
public:
  DivideAndConquer(Index diagSize, bool compU, bool compV, qtk::allocator& allocator, const PolledSvdSteps& steps)
      : m_allocator(allocator),
        m_steps(steps),
        m_diagSize(diagSize),
        m_compU(compU),
        m_compV(compV),
        m_computedStore(allocator, sizeOf(diagSize + 1, diagSize)),
        m_naiveUStore(allocator, compU ? sizeOf(diagSize + 1, diagSize + 1) : sizeOf(2, diagSize + 1)),
        m_naiveVStore(allocator, compV ? sizeOf(diagSize, diagSize) : 0),
        m_workspaceStore(allocator, sizeOf(diagSize + 1, diagSize + 1) * 3),
        m_workspaceIStore(allocator, static_cast<std::size_t>(3 * diagSize)),
        m_computed(m_computedStore.data(), diagSize + 1, diagSize),
        m_naiveU(m_naiveUStore.data(), compU ? diagSize + 1 : 2, diagSize + 1),
        m_naiveV(m_naiveVStore.data(), compV ? diagSize : 0, compV ? diagSize : 0),
        m_workspace(m_workspaceStore.data(), (diagSize + 1) * (diagSize + 1) * 3),
        m_workspaceI(m_workspaceIStore.data(), 3 * diagSize) {}

  MapM& computed() { return m_computed; }
  const MapM& naiveU() const { return m_naiveU; }
  const MapM& naiveV() const { return m_naiveV; }
  Eigen::ComputationInfo info() const { return m_info; }

  void divide(Index firstCol, Index lastCol, Index firstRowW, Index firstColW, Index shift);

private:
  void computeSVDofM(Index firstCol, Index n, MapM& U, VectorType& singVals, MapM& V);
  void computeSingVals(const ArrayRef& col0, const ArrayRef& diag, const IndicesRef& perm, VectorType& singVals,
                       ArrayRef shifts, ArrayRef mus);
  void perturbCol0(const ArrayRef& col0, const ArrayRef& diag, const IndicesRef& perm, const VectorType& singVals,
                   const ArrayRef& shifts, const ArrayRef& mus, ArrayRef zhat);
  void computeSingVecs(const ArrayRef& zhat, const ArrayRef& diag, const IndicesRef& perm, const VectorType& singVals,
                       const ArrayRef& shifts, const ArrayRef& mus, MapM& U, MapM& V);
  void deflation43(Index firstCol, Index shift, Index i, Index size);
  void deflation44(Index firstColu, Index firstColm, Index firstRowW, Index firstColW, Index i, Index j, Index size);
  void deflation(Index firstCol, Index lastCol, Index k, Index firstRowW, Index firstColW, Index shift);
  void structuredUpdate(Eigen::Block<MapM, Eigen::Dynamic, Eigen::Dynamic> A, const MapM& B, Index n1);
  double secularEq(double x, const ArrayRef& col0, const ArrayRef& diag, const IndicesRef& perm,
                   const ArrayRef& diagShifted, double shift);

  qtk::allocator& m_allocator;
  const PolledSvdSteps& m_steps;
  Index m_diagSize;
  int m_algoswap = static_cast<int>(kJacobiBelow);
  bool m_compU, m_compV;
  Eigen::ComputationInfo m_info = Eigen::Success;
  Held<double> m_computedStore, m_naiveUStore, m_naiveVStore, m_workspaceStore;
  Held<Index> m_workspaceIStore;
  MapM m_computed, m_naiveU, m_naiveV;
  Eigen::Map<ArrayXr> m_workspace;
  Eigen::Map<ArrayXi> m_workspaceI;
  KibCancelCounter m_cancel{kSecularTerms};
};

// A = A * B exploiting the zeros of A's two halves (rows below and from n1),
// the products in column slices between polls of the cancel.
void DivideAndConquer::structuredUpdate(Eigen::Block<MapM, Eigen::Dynamic, Eigen::Dynamic> A, const MapM& B, Index n1) {
  Index n = A.rows();
  if (n > 100) {
    Index n2 = n - n1;
    Eigen::Map<MatrixXr> A1(m_workspace.data(), n1, n);
    Eigen::Map<MatrixXr> A2(m_workspace.data() + n1 * n, n2, n);
    Eigen::Map<MatrixXr> B1(m_workspace.data() + n * n, n, n);
    Eigen::Map<MatrixXr> B2(m_workspace.data() + 2 * n * n, n, n);
    Index k1 = 0, k2 = 0;
    for (Index j = 0; j < n; ++j) {
      if ((A.col(j).head(n1).array() != Literal(0)).any()) {
        A1.col(k1) = A.col(j).head(n1);
        B1.row(k1) = B.row(j);
        ++k1;
      }
      if ((A.col(j).tail(n2).array() != Literal(0)).any()) {
        A2.col(k2) = A.col(j).tail(n2);
        B2.row(k2) = B.row(j);
        ++k2;
      }
    }
    kibPollCancel();
    slicedProduct(A.topRows(n1), A1.leftCols(k1), B1.topRows(k1), m_steps.mergeWork);
    kibPollCancel();
    slicedProduct(A.bottomRows(n2), A2.leftCols(k2), B2.topRows(k2), m_steps.mergeWork);
  } else {
    Eigen::Map<MatrixXr, Eigen::Aligned> tmp(m_workspace.data(), n, n);
    tmp.noalias() = A * B;
    A = tmp;
  }
}

void DivideAndConquer::divide(Index firstCol, Index lastCol, Index firstRowW, Index firstColW, Index shift) {
  // requires rows = cols + 1;
  using std::abs;
  using std::pow;
  using std::sqrt;
  kibPollCancel();
  const Index n = lastCol - firstCol + 1;
  const Index k = n / 2;
  const double considerZero = (std::numeric_limits<double>::min)();
  double alphaK;
  double betaK;
  double r0;
  double lambda, phi, c0, s0;
  VectorType l, f;
  // the Jacobi SVD below the switch size
  if (n < m_algoswap) {
    Eigen::JacobiSVD<MatrixXr> b(m_computed.block(firstCol, firstCol, n + 1, n),
                                 Eigen::ComputeFullU | (m_compV ? Eigen::ComputeFullV : 0));
    m_info = b.info();
    if (m_info != Eigen::Success && m_info != Eigen::NoConvergence) return;
    if (m_compU) {
      m_naiveU.block(firstCol, firstCol, n + 1, n + 1).real() = b.matrixU();
    } else {
      m_naiveU.row(0).segment(firstCol, n + 1).real() = b.matrixU().row(0);
      m_naiveU.row(1).segment(firstCol, n + 1).real() = b.matrixU().row(n);
    }
    if (m_compV) m_naiveV.block(firstRowW, firstColW, n, n).real() = b.matrixV();
    m_computed.block(firstCol + shift, firstCol + shift, n + 1, n).setZero();
    m_computed.diagonal().segment(firstCol + shift, n) = b.singularValues().head(n);
    return;
  }
  alphaK = m_computed(firstCol + k, firstCol + k);
  betaK = m_computed(firstCol + k + 1, firstCol + k);
  // the right subproblem first: it reads a column of the left one
  divide(k + 1 + firstCol, lastCol, k + 1 + firstRowW, k + 1 + firstColW, shift);
  if (m_info != Eigen::Success && m_info != Eigen::NoConvergence) return;
  divide(firstCol, k - 1 + firstCol, firstRowW, firstColW + 1, shift + 1);
  if (m_info != Eigen::Success && m_info != Eigen::NoConvergence) return;

  if (m_compU) {
    lambda = m_naiveU(firstCol + k, firstCol + k);
    phi = m_naiveU(firstCol + k + 1, lastCol + 1);
  } else {
    lambda = m_naiveU(1, firstCol + k);
    phi = m_naiveU(0, lastCol + 1);
  }
  r0 = sqrt((abs(alphaK * lambda) * abs(alphaK * lambda)) + abs(betaK * phi) * abs(betaK * phi));
  if (m_compU) {
    l = m_naiveU.row(firstCol + k).segment(firstCol, k);
    f = m_naiveU.row(firstCol + k + 1).segment(firstCol + k + 1, n - k - 1);
  } else {
    l = m_naiveU.row(1).segment(firstCol, k);
    f = m_naiveU.row(0).segment(firstCol + k + 1, n - k - 1);
  }
  if (m_compV) m_naiveV(firstRowW + k, firstColW) = Literal(1);
  if (r0 < considerZero) {
    c0 = Literal(1);
    s0 = Literal(0);
  } else {
    c0 = alphaK * lambda / r0;
    s0 = betaK * phi / r0;
  }

  if (m_compU) {
    MatrixXr q1(m_naiveU.col(firstCol + k).segment(firstCol, k + 1));
    // q1 shifted to the right
    for (Index i = firstCol + k - 1; i >= firstCol; i--)
      m_naiveU.col(i + 1).segment(firstCol, k + 1) = m_naiveU.col(i).segment(firstCol, k + 1);
    // q1 at the left with a factor c0
    m_naiveU.col(firstCol).segment(firstCol, k + 1) = (q1 * c0);
    // last column = q1 * - s0
    m_naiveU.col(lastCol + 1).segment(firstCol, k + 1) = (q1 * (-s0));
    // first column = q2 * s0
    m_naiveU.col(firstCol).segment(firstCol + k + 1, n - k) =
        m_naiveU.col(lastCol + 1).segment(firstCol + k + 1, n - k) * s0;
    // q2 *= c0
    m_naiveU.col(lastCol + 1).segment(firstCol + k + 1, n - k) *= c0;
  } else {
    double q1 = m_naiveU(0, firstCol + k);
    for (Index i = firstCol + k - 1; i >= firstCol; i--) m_naiveU(0, i + 1) = m_naiveU(0, i);
    m_naiveU(0, firstCol) = (q1 * c0);
    m_naiveU(0, lastCol + 1) = (q1 * (-s0));
    m_naiveU(1, firstCol) = m_naiveU(1, lastCol + 1) * s0;
    m_naiveU(1, lastCol + 1) *= c0;
    m_naiveU.row(1).segment(firstCol + 1, k).setZero();
    m_naiveU.row(0).segment(firstCol + k + 1, n - k - 1).setZero();
  }

  m_computed(firstCol + shift, firstCol + shift) = r0;
  m_computed.col(firstCol + shift).segment(firstCol + shift + 1, k) = alphaK * l.transpose().real();
  m_computed.col(firstCol + shift).segment(firstCol + shift + k + 1, n - k - 1) = betaK * f.transpose().real();

  // deflate the singular values of the combined matrix
  deflation(firstCol, lastCol, k, firstRowW, firstColW, shift);

  // the SVD of the combined matrix
  kibPollCancel();
  Held<double> uStore(m_allocator, sizeOf(n + 1, n + 1)), vStore(m_allocator, m_compV ? sizeOf(n, n) : 0);
  MapM UofSVD(uStore.data(), n + 1, n + 1), VofSVD(vStore.data(), m_compV ? n : 0, m_compV ? n : 0);
  VectorType singVals;
  computeSVDofM(firstCol + shift, n, UofSVD, singVals, VofSVD);

  kibPollCancel();
  if (m_compU) {
    structuredUpdate(m_naiveU.block(firstCol, firstCol, n + 1, n + 1), UofSVD, (n + 2) / 2);
  } else {
    Eigen::Map<Eigen::Matrix<double, 2, Eigen::Dynamic>, Eigen::Aligned> tmp(m_workspace.data(), 2, n + 1);
    tmp.noalias() = m_naiveU.middleCols(firstCol, n + 1) * UofSVD;
    m_naiveU.middleCols(firstCol, n + 1) = tmp;
  }

  if (m_compV) structuredUpdate(m_naiveV.block(firstRowW, firstColW, n, n), VofSVD, (n + 1) / 2);

  m_computed.block(firstCol + shift, firstCol + shift, n, n).setZero();
  m_computed.block(firstCol + shift, firstCol + shift, n, n).diagonal() = singVals;
}

// The SVD of m_computed.block(firstCol, firstCol, n + 1, n), which holds
// non-zeros only in its first column and on its diagonal after deflation;
// singular values in decreasing order.
void DivideAndConquer::computeSVDofM(Index firstCol, Index n, MapM& U, VectorType& singVals, MapM& V) {
  const double considerZero = (std::numeric_limits<double>::min)();
  using std::abs;
  ArrayRef col0 = m_computed.col(firstCol).segment(firstCol, n);
  m_workspace.head(n) = m_computed.block(firstCol, firstCol, n, n).diagonal();
  ArrayRef diag = m_workspace.head(n);
  diag(0) = Literal(0);

  singVals.resize(n);

  // the deflated values are left out through a permutation
  Index actual_n = n;
  while (actual_n > 1 && diag(actual_n - 1) == Literal(0)) {
    --actual_n;
    eigen_internal_assert(col0(actual_n) == Literal(0));
  }
  Index m = 0;  // size of the deflated problem
  for (Index k = 0; k < actual_n; ++k)
    if (abs(col0(k)) > considerZero) m_workspaceI(m++) = k;
  Eigen::Map<ArrayXi> perm(m_workspaceI.data(), m);

  Eigen::Map<ArrayXr> shifts(m_workspace.data() + 1 * n, n);
  Eigen::Map<ArrayXr> mus(m_workspace.data() + 2 * n, n);
  Eigen::Map<ArrayXr> zhat(m_workspace.data() + 3 * n, n);

  computeSingVals(col0, diag, perm, singVals, shifts, mus);
  perturbCol0(col0, diag, perm, singVals, shifts, mus, zhat);
  computeSingVecs(zhat, diag, perm, singVals, shifts, mus, U, V);

  // deflation may leave the singular values not quite sorted
  for (Index i = 0; i < actual_n - 1; ++i) {
    if (singVals(i) > singVals(i + 1)) {
      using std::swap;
      swap(singVals(i), singVals(i + 1));
      U.col(i).swap(U.col(i + 1));
      if (m_compV) V.col(i).swap(V.col(i + 1));
    }
  }

  // reversed into increasing order; the zero ones are already at the end
  singVals.head(actual_n).reverseInPlace();
  U.leftCols(actual_n).rowwise().reverseInPlace();
  if (m_compV) V.leftCols(actual_n).rowwise().reverseInPlace();
}

double DivideAndConquer::secularEq(double mu, const ArrayRef& col0, const ArrayRef& diag, const IndicesRef& perm,
                                   const ArrayRef& diagShifted, double shift) {
  Index m = perm.size();
  m_cancel.add(static_cast<std::uint64_t>(m) + 1);
  double res = Literal(1);
  for (Index i = 0; i < m; ++i) {
    Index j = perm(i);
    // not one division: that would overflow sooner
    res += (col0(j) / (diagShifted(j) - mu)) * (col0(j) / (diag(j) + shift + mu));
  }
  return res;
}

void DivideAndConquer::computeSingVals(const ArrayRef& col0, const ArrayRef& diag, const IndicesRef& perm,
                                       VectorType& singVals, ArrayRef shifts, ArrayRef mus) {
  using std::abs;
  using std::sqrt;
  using std::swap;

  Index n = col0.size();
  Index actual_n = n;
  // col0(i) == 0 for diag(i) == 0, and a zero col0(i) leaves diag(i) a
  // singular value already
  while (actual_n > 1 && col0(actual_n - 1) == Literal(0)) --actual_n;

  for (Index k = 0; k < n; ++k) {
    if (col0(k) == Literal(0) || actual_n == 1) {
      // a deflated entry (its singular value on the diagonal), or a
      // deflated problem already diagonal
      singVals(k) = k == 0 ? col0(0) : diag(k);
      mus(k) = Literal(0);
      shifts(k) = k == 0 ? col0(0) : diag(k);
      continue;
    }

    // the singular value from the secular equation
    double left = diag(k);
    double right;
    if (k == actual_n - 1) {
      right = (diag(actual_n - 1) + col0.matrix().norm());
    } else {
      // the deflated singular values skipped
      Index l = k + 1;
      while (col0(l) == Literal(0)) {
        ++l;
        eigen_internal_assert(l < actual_n);
      }
      right = diag(l);
    }

    // closer to the left end or to the right end
    double mid = left + (right - left) / Literal(2);
    double fMid = secularEq(mid, col0, diag, perm, diag, Literal(0));
    double shift = (k == actual_n - 1 || fMid > Literal(0)) ? left : right;

    // everything relative to the shift
    Eigen::Map<ArrayXr> diagShifted(m_workspace.data() + 4 * n, n);
    diagShifted = diag - shift;

    if (k != actual_n - 1) {
      // f(mid) still negative after the shift
      double midShifted = (right - left) / double(2);
      if (shift == right) midShifted = -midShifted;
      double fMidShifted = secularEq(midShifted, col0, diag, perm, diagShifted, shift);
      if (fMidShifted > 0) {
        // fMid was wrong
        shift = fMidShifted > Literal(0) ? left : right;
        diagShifted = diag - shift;
      }
    }

    // the initial guess
    double muPrev, muCur;
    if (shift == left) {
      muPrev = (right - left) * double(0.1);
      if (k == actual_n - 1)
        muCur = right - left;
      else
        muCur = (right - left) * double(0.5);
    } else {
      muPrev = -(right - left) * double(0.1);
      muCur = -(right - left) * double(0.5);
    }

    double fPrev = secularEq(muPrev, col0, diag, perm, diagShifted, shift);
    double fCur = secularEq(muCur, col0, diag, perm, diagShifted, shift);
    if (abs(fPrev) < abs(fCur)) {
      swap(fPrev, fCur);
      swap(muPrev, muCur);
    }

    // rational interpolation: a / mu + b through the two previous iterates,
    // its zero the next iterate
    bool useBisection = fPrev * fCur > Literal(0);
    while (fCur != Literal(0) &&
           abs(muCur - muPrev) > Literal(8) * Eigen::NumTraits<double>::epsilon() *
                                     Eigen::numext::maxi<double>(abs(muCur), abs(muPrev)) &&
           abs(fCur - fPrev) > Eigen::NumTraits<double>::epsilon() && !useBisection) {
      double a = (fCur - fPrev) / (Literal(1) / muCur - Literal(1) / muPrev);
      double b = fCur - a / muCur;
      double muZero = -a / b;
      double fZero = secularEq(muZero, col0, diag, perm, diagShifted, shift);

      muPrev = muCur;
      fPrev = fCur;
      muCur = muZero;
      fCur = fZero;

      if (shift == left && (muCur < Literal(0) || muCur > right - left)) useBisection = true;
      if (shift == right && (muCur < -(right - left) || muCur > Literal(0))) useBisection = true;
      if (abs(fCur) > abs(fPrev)) useBisection = true;
    }

    // bisection where the rational interpolation failed
    if (useBisection) {
      double leftShifted, rightShifted;
      if (shift == left) {
        // mu > max(real_min, |z(k)| / sqrt(real_max)) against overflow, with
        // a factor 2 to spare
        leftShifted =
            Eigen::numext::maxi<double>((std::numeric_limits<double>::min)(),
                                        Literal(2) * abs(col0(k)) / sqrt((std::numeric_limits<double>::max)()));
        eigen_internal_assert(
            (Eigen::numext::isfinite)((col0(k) / leftShifted) * (col0(k) / (diag(k) + shift + leftShifted))));
        rightShifted = (k == actual_n - 1) ? right : ((right - left) * double(0.51));
      } else {
        leftShifted = -(right - left) * double(0.51);
        if (k + 1 < n)
          rightShifted = -Eigen::numext::maxi<double>((std::numeric_limits<double>::min)(),
                                                      abs(col0(k + 1)) / sqrt((std::numeric_limits<double>::max)()));
        else
          rightShifted = -(std::numeric_limits<double>::min)();
      }

      double fLeft = secularEq(leftShifted, col0, diag, perm, diagShifted, shift);
      eigen_internal_assert(fLeft < Literal(0));

      if (fLeft < Literal(0)) {
        while (rightShifted - leftShifted > Literal(2) * Eigen::NumTraits<double>::epsilon() *
                                                Eigen::numext::maxi<double>(abs(leftShifted), abs(rightShifted))) {
          double midShifted = (leftShifted + rightShifted) / Literal(2);
          fMid = secularEq(midShifted, col0, diag, perm, diagShifted, shift);
          eigen_internal_assert((Eigen::numext::isfinite)(fMid));

          if (fLeft * fMid < Literal(0)) {
            rightShifted = midShifted;
          } else {
            leftShifted = midShifted;
            fLeft = fMid;
          }
        }
        muCur = (leftShifted + rightShifted) / Literal(2);
      } else {
        // both shifts give one sign at the middle: the middle is taken as
        // the zero
        muCur = (right - left) * double(0.5);
        if (shift == right) muCur = -muCur;
      }
    }

    singVals[k] = shift + muCur;
    shifts[k] = shift;
    mus[k] = muCur;
  }
}

// zhat: the perturbation of col0 for which the singular vectors can be
// computed stably
void DivideAndConquer::perturbCol0(const ArrayRef& col0, const ArrayRef& diag, const IndicesRef& perm,
                                   const VectorType& singVals, const ArrayRef& shifts, const ArrayRef& mus,
                                   ArrayRef zhat) {
  using std::sqrt;
  Index n = col0.size();
  Index m = perm.size();
  if (m == 0) {
    zhat.setZero();
    return;
  }
  Index lastIdx = perm(m - 1);
  for (Index k = 0; k < n; ++k) {
    m_cancel.add(static_cast<std::uint64_t>(m) + 1);
    if (col0(k) == Literal(0)) {  // deflated
      zhat(k) = Literal(0);
    } else {
      double dk = diag(k);
      double prod = (singVals(lastIdx) + dk) * (mus(lastIdx) + (shifts(lastIdx) - dk));
      for (Index l = 0; l < m; ++l) {
        Index i = perm(l);
        if (i != k) {
          Index j = i < k ? i : perm(l - 1);
          prod *= ((singVals(j) + dk) / ((diag(i) + dk))) * ((mus(j) + (shifts(j) - dk)) / ((diag(i) - dk)));
        }
      }
      double tmp = sqrt(prod);
      zhat(k) = col0(k) > Literal(0) ? double(tmp) : double(-tmp);
    }
  }
}

void DivideAndConquer::computeSingVecs(const ArrayRef& zhat, const ArrayRef& diag, const IndicesRef& perm,
                                       const VectorType& singVals, const ArrayRef& shifts, const ArrayRef& mus, MapM& U,
                                       MapM& V) {
  Index n = zhat.size();
  Index m = perm.size();

  for (Index k = 0; k < n; ++k) {
    m_cancel.add(static_cast<std::uint64_t>(m) + static_cast<std::uint64_t>(n));
    if (zhat(k) == Literal(0)) {
      U.col(k) = VectorType::Unit(n + 1, k);
      if (m_compV) V.col(k) = VectorType::Unit(n, k);
    } else {
      U.col(k).setZero();
      for (Index l = 0; l < m; ++l) {
        Index i = perm(l);
        U(i, k) = zhat(i) / (((diag(i) - shifts(k)) - mus(k))) / ((diag(i) + singVals[k]));
      }
      U(n, k) = Literal(0);
      U.col(k).normalize();

      if (m_compV) {
        V.col(k).setZero();
        for (Index l = 1; l < m; ++l) {
          Index i = perm(l);
          V(i, k) = diag(i) * zhat(i) / (((diag(i) - shifts(k)) - mus(k))) / ((diag(i) + singVals[k]));
        }
        V(0, k) = Literal(-1);
        V.col(k).normalize();
      }
    }
  }
  U.col(n) = VectorType::Unit(n + 1, n);
}

// i >= 1, di almost null and zi non null: a rotation on the left of M zeroes
// zi
void DivideAndConquer::deflation43(Index firstCol, Index shift, Index i, Index size) {
  using std::abs;
  using std::pow;
  using std::sqrt;
  Index start = firstCol + shift;
  double c = m_computed(start, start);
  double s = m_computed(start + i, start);
  double r = Eigen::numext::hypot(c, s);
  if (r == Literal(0)) {
    m_computed(start + i, start + i) = Literal(0);
    return;
  }
  m_computed(start, start) = r;
  m_computed(start + i, start) = Literal(0);
  m_computed(start + i, start + i) = Literal(0);

  Eigen::JacobiRotation<double> J(c / r, -s / r);
  if (m_compU)
    m_naiveU.middleRows(firstCol, size + 1).applyOnTheRight(firstCol, firstCol + i, J);
  else
    m_naiveU.applyOnTheRight(firstCol, firstCol + i, J);
}

// i, j >= 1, i != j and |di - dj| < epsilon * norm2(M): two rotations make
// zj = 0
void DivideAndConquer::deflation44(Index firstColu, Index firstColm, Index firstRowW, Index firstColW, Index i, Index j,
                                   Index size) {
  using std::abs;
  using std::pow;
  using std::sqrt;
  double c = m_computed(firstColm + i, firstColm);
  double s = m_computed(firstColm + j, firstColm);
  double r = sqrt(Eigen::numext::abs2(c) + Eigen::numext::abs2(s));
  if (r == Literal(0)) {
    m_computed(firstColm + i, firstColm + i) = m_computed(firstColm + j, firstColm + j);
    return;
  }
  c /= r;
  s /= r;
  m_computed(firstColm + i, firstColm) = r;
  m_computed(firstColm + j, firstColm + j) = m_computed(firstColm + i, firstColm + i);
  m_computed(firstColm + j, firstColm) = Literal(0);

  Eigen::JacobiRotation<double> J(c, -s);
  if (m_compU)
    m_naiveU.middleRows(firstColu, size + 1).applyOnTheRight(firstColu + i, firstColu + j, J);
  else
    m_naiveU.applyOnTheRight(firstColu + i, firstColu + j, J);
  if (m_compV) m_naiveV.middleRows(firstRowW, size).applyOnTheRight(firstColW + i, firstColW + j, J);
}

// on the block from (firstCol + shift, firstCol + shift) to (lastCol + shift,
// lastCol + shift), inclusive
void DivideAndConquer::deflation(Index firstCol, Index lastCol, Index k, Index firstRowW, Index firstColW,
                                 Index shift) {
  using std::abs;
  using std::sqrt;
  const Index length = lastCol + 1 - firstCol;

  Eigen::Block<MapM, Eigen::Dynamic, 1> col0(m_computed, firstCol + shift, firstCol + shift, length, 1);
  Eigen::Diagonal<MapM> fulldiag(m_computed);
  Eigen::VectorBlock<Eigen::Diagonal<MapM>, Eigen::Dynamic> diag(fulldiag, firstCol + shift, length);

  const double considerZero = (std::numeric_limits<double>::min)();
  double maxDiag = diag.tail((std::max)(Index(1), length - 1)).cwiseAbs().maxCoeff();
  double epsilon_strict = Eigen::numext::maxi<double>(considerZero, Eigen::NumTraits<double>::epsilon() * maxDiag);
  double epsilon_coarse = Literal(8) * Eigen::NumTraits<double>::epsilon() *
                          Eigen::numext::maxi<double>(col0.cwiseAbs().maxCoeff(), maxDiag);

  // condition 4.1
  if (diag(0) < epsilon_coarse) diag(0) = epsilon_coarse;

  // condition 4.2
  for (Index i = 1; i < length; ++i)
    if (abs(col0(i)) < epsilon_strict) col0(i) = Literal(0);

  // condition 4.3
  for (Index i = 1; i < length; i++)
    if (diag(i) < epsilon_coarse) {
      m_cancel.add(static_cast<std::uint64_t>(length));
      deflation43(firstCol, shift, i, length);
    }

  {
    // total deflation: col0(0) == diag(0) is a singular value too in the
    // sort
    bool total_deflation = (col0.tail(length - 1).array() < considerZero).all();

    // the sorted merge of diag(1:k-1) and diag(k:length), which are sorted:
    // its permutation first
    Index* permutation = m_workspaceI.data();
    {
      permutation[0] = 0;
      Index p = 1;

      // the deflated diagonal entries at the end
      for (Index i = 1; i < length; ++i)
        if (abs(diag(i)) < considerZero) permutation[p++] = i;

      Index i = 1, j = k + 1;
      for (; p < length; ++p) {
        if (i > k)
          permutation[p] = j++;
        else if (j >= length)
          permutation[p] = i++;
        else if (diag(i) < diag(j))
          permutation[p] = j++;
        else
          permutation[p] = i++;
      }
    }

    // a total deflation inserts diag(0) at its place
    if (total_deflation) {
      for (Index i = 1; i < length; ++i) {
        Index pi = permutation[i];
        if (abs(diag(pi)) < considerZero || diag(0) < diag(pi)) {
          permutation[i - 1] = permutation[i];
        } else {
          permutation[i - 1] = 0;
          break;
        }
      }
    }

    // the current index of each column, and the current column of each index
    Index* realInd = m_workspaceI.data() + length;
    Index* realCol = m_workspaceI.data() + 2 * length;

    for (int pos = 0; pos < length; pos++) {
      realCol[pos] = pos;
      realInd[pos] = pos;
    }

    for (Index i = total_deflation ? 0 : 1; i < length; i++) {
      const Index pi = permutation[length - (total_deflation ? i + 1 : i)];
      const Index J = realCol[pi];

      using std::swap;
      // the diagonal and first column entries swapped
      swap(diag(i), diag(J));
      if (i != 0 && J != 0) swap(col0(i), col0(J));

      // the columns
      if (m_compU)
        m_naiveU.col(firstCol + i)
            .segment(firstCol, length + 1)
            .swap(m_naiveU.col(firstCol + J).segment(firstCol, length + 1));
      else
        m_naiveU.col(firstCol + i).segment(0, 2).swap(m_naiveU.col(firstCol + J).segment(0, 2));
      if (m_compV)
        m_naiveV.col(firstColW + i)
            .segment(firstRowW, length)
            .swap(m_naiveV.col(firstColW + J).segment(firstRowW, length));

      // the real positions
      const Index realI = realInd[i];
      realCol[realI] = J;
      realCol[pi] = i;
      realInd[J] = realI;
      realInd[i] = pi;
    }
  }

  // condition 4.4
  {
    Index i = length - 1;
    while (i > 0 && (abs(diag(i)) < considerZero || abs(col0(i)) < considerZero)) --i;
    for (; i > 1; --i)
      if ((diag(i) - diag(i - 1)) < Eigen::NumTraits<double>::epsilon() * maxDiag) {
        eigen_internal_assert(abs(diag(i) - diag(i - 1)) < epsilon_coarse &&
                              " diagonal entries are not properly sorted");
        m_cancel.add(static_cast<std::uint64_t>(length));
        deflation44(firstCol, firstCol + shift, firstRowW, firstColW, i - 1, i, length);
      }
  }
}

// One panel of the library's blocked bidiagonalisation: the first bs
// columns and rows of A reduced, the rest of A updated by two products. Each
// column's step reads the whole trailing block twice (of a copy of 30,000 x
// 1,000, a panel took over a second), so the cancel is polled before each.
void bidiagonalisePanel(Eigen::Block<MapM, Eigen::Dynamic, Eigen::Dynamic>& A, double* diagonal, double* upperDiagonal,
                        Index bs, Eigen::Ref<Eigen::MatrixXd> X, Eigen::Ref<Eigen::MatrixXd> Y) {
  using SubColumnType = Eigen::Ref<Eigen::Matrix<double, Eigen::Dynamic, 1>, 0, Eigen::InnerStride<1>>;
  using SubRowType = Eigen::Ref<Eigen::Matrix<double, 1, Eigen::Dynamic>, 0, Eigen::InnerStride<Eigen::Dynamic>>;
  using SubMatType = Eigen::Ref<Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic>>;
  const Index brows = A.rows(), bcols = A.cols();
  double tau_u, tau_u_prev(0), tau_v;
  for (Index k = 0; k < bs; ++k) {
    kibPollCancel();
    const Index remainingRows = brows - k, remainingCols = bcols - k - 1;
    SubMatType X_k1(X.block(k, 0, remainingRows, k));
    SubMatType V_k1(A.block(k, 0, remainingRows, k));
    // the k-th column of A
    SubColumnType v_k = A.col(k).tail(remainingRows);
    v_k -= V_k1 * Y.row(k).head(k).adjoint();
    if (k) v_k -= X_k1 * A.col(k).head(k);
    // the left reflector in place
    v_k.makeHouseholderInPlace(tau_v, diagonal[k]);
    if (k + 1 < bcols) {
      SubMatType Y_k(Y.block(k + 1, 0, remainingCols, k + 1));
      SubMatType U_k1(A.block(0, k + 1, k, remainingCols));
      // A(k, k) holds tau_v later
      A(k, k) = Literal(1);
      // y_k' = tau_v (A' v_k - Y_k-1 V_k-1' v_k - U_k-1 X_k-1' v_k)
      {
        SubColumnType y_k(Y.col(k).tail(remainingCols));
        SubColumnType tmp(Y.col(k).head(k));
        y_k.noalias() = A.block(k, k + 1, remainingRows, remainingCols).adjoint() * v_k;
        tmp.noalias() = V_k1.adjoint() * v_k;
        y_k.noalias() -= Y_k.leftCols(k) * tmp;
        tmp.noalias() = X_k1.adjoint() * v_k;
        y_k.noalias() -= U_k1.adjoint() * tmp;
        y_k *= tau_v;
      }
      // the k-th row of A, which becomes u_k
      SubRowType u_k(A.row(k).tail(remainingCols));
      u_k -= Y_k * A.row(k).head(k + 1).adjoint();
      if (k) u_k -= U_k1.adjoint() * X.row(k).head(k).adjoint();
      // the right reflector in place
      u_k.makeHouseholderInPlace(tau_u, upperDiagonal[k]);
      // A(k, k + 1) holds tau_u later
      A(k, k + 1) = Literal(1);
      // x_k = tau_u (A u_k - X_k-1 U_k-1' u_k - V_k Y_k' u_k)
      {
        SubColumnType x_k(X.col(k).tail(remainingRows - 1));
        SubColumnType tmp0(X.col(k).head(k)), tmp1(X.col(k).head(k + 1));
        x_k.noalias() = A.block(k + 1, k + 1, remainingRows - 1, remainingCols) * u_k.transpose();
        tmp0.noalias() = U_k1 * u_k.transpose();
        x_k.noalias() -= X_k1.bottomRows(remainingRows - 1) * tmp0;
        tmp1.noalias() = Y_k.adjoint() * u_k.transpose();
        x_k.noalias() -= A.block(k + 1, 0, remainingRows - 1, k + 1) * tmp1;
        x_k *= tau_u;
      }
      if (k > 0) A.coeffRef(k - 1, k) = tau_u_prev;
      tau_u_prev = tau_u;
    } else {
      A.coeffRef(k - 1, k) = tau_u_prev;
    }
    A.coeffRef(k, k) = tau_v;
  }
  if (bs < bcols) A.coeffRef(bs - 1, bs) = tau_u_prev;
  // the trailing block
  if (bcols > bs && brows > bs) {
    kibPollCancel();
    SubMatType A11(A.bottomRightCorner(brows - bs, bcols - bs));
    SubMatType A10(A.block(bs, 0, brows - bs, bs));
    SubMatType A01(A.block(0, bs, bs, bcols - bs));
    const double tmp = A01(bs - 1, 0);
    A01(bs - 1, 0) = Literal(1);
    A11.noalias() -= A10 * Y.topLeftCorner(bcols, bs).bottomRows(bcols - bs).adjoint();
    A11.noalias() -= X.topLeftCorner(brows, bs).bottomRows(brows - bs) * A01;
    A01(bs - 1, 0) = tmp;
  }
}

// The library's blocked upper bidiagonalisation of A (rows >= cols) in
// place, its diagonal and superdiagonal into d and e, with the cancel polled
// between its panels and their columns; X and Y are its work matrices (rows x
// 32, cols x 32).
void bidiagonaliseInPlace(MapM& A, double* d, double* e, MapM& X, MapM& Y) {
  using BlockType = Eigen::Block<MapM, Eigen::Dynamic, Eigen::Dynamic>;
  const Index rows = A.rows(), cols = A.cols(), size = (std::min)(rows, cols);
  const Index blockSize = (std::min)(kBidiagonalPanel, size);
  for (Index k = 0; k < size; k += blockSize) {
    kibPollCancel();
    const Index bs = (std::min)(size - k, blockSize), brows = rows - k, bcols = cols - k;
    BlockType B = A.block(k, k, brows, bcols);
    // a small rest, or an empty trailing block: unblocked
    if (k + bs == cols || bcols < 48) {
      Eigen::internal::upperbidiagonalization_inplace_unblocked(B, d + k, e + k, X.data());
      break;
    }
    bidiagonalisePanel(B, d + k, e + k, bs, X.topLeftCorner(brows, bs), Y.topLeftCorner(bcols, bs));
  }
}

// dst = H dst for the Householder sequence H, in column slices of dst
// with the cancel polled between them where the whole is more than `work`
// multiply-adds: every slice a multiple of 4 columns but the last, none of
// a single column, so every column gets the operations of the whole.
template <class Sequence>
void applyOnTheLeftInSlices(const Sequence& H, Eigen::Ref<Eigen::MatrixXd> dst, double work) {
  const Index cols = dst.cols();
  const double perColumn = 2.0 * static_cast<double>(dst.rows()) * static_cast<double>(H.length());
  if (perColumn * static_cast<double>(cols) <= work || cols < 8) {
    H.applyThisOnTheLeft(dst);
    return;
  }
  Index slice = static_cast<Index>(work / std::max(perColumn, 1.0));
  slice = std::max<Index>(4, slice - slice % 4);
  for (Index c = 0, width = 0; c < cols; c += width) {
    kibPollCancel();
    width = std::min(slice, cols - c);
    if (cols - c - width == 1) ++width;
    auto part = dst.middleCols(c, width);
    H.applyThisOnTheLeft(part);
  }
}

}  // namespace

void polledBdcSvd(const Eigen::Ref<const Eigen::MatrixXd>& A, qtk::allocator& allocator, Eigen::Ref<Eigen::VectorXd> s,
                  Eigen::Ref<Eigen::MatrixXd> V) {
  polledBdcSvd(A, allocator, s, V, PolledSvdSteps{});
}

void polledBdcSvd(const Eigen::Ref<const Eigen::MatrixXd>& A, qtk::allocator& allocator, Eigen::Ref<Eigen::VectorXd> s,
                  Eigen::Ref<Eigen::MatrixXd> V, const PolledSvdSteps& steps) {
  using std::abs;
  const Index rows = A.rows(), cols = A.cols(), diagSize = (std::min)(rows, cols);
  eigen_assert(s.size() == diagSize && V.rows() == cols && V.cols() == diagSize);
  const auto refused = [&] {
    s.setConstant(std::numeric_limits<double>::quiet_NaN());
    V.setConstant(std::numeric_limits<double>::quiet_NaN());
  };
  if (cols < kJacobiBelow) {
    // the library's decomposition of so few columns
    kibPollCancel();
    Eigen::JacobiSVD<Eigen::MatrixXd> jsvd(A, Eigen::ComputeThinV);
    if (jsvd.info() != Eigen::Success && jsvd.info() != Eigen::NoConvergence) return refused();
    s = jsvd.singularValues();
    V = jsvd.matrixV();
    return;
  }
  const double considerZero = (std::numeric_limits<double>::min)();
  // the copy scaled by the largest magnitude, transposed when wider than
  // tall
  double scale = A.cwiseAbs().template maxCoeff<Eigen::PropagateNaN>();
  if (!(Eigen::numext::isfinite)(scale)) return refused();
  if (scale == Literal(0)) scale = Literal(1);
  const bool transposed = cols > rows;
  const Index crows = transposed ? cols : rows, ccols = diagSize;
  kibPollCancel();
  Held<double> copyStore(allocator, sizeOf(crows, ccols));
  MapM copy(copyStore.data(), crows, ccols);
  if (transposed)
    copy = A.adjoint() / scale;
  else
    copy = A / scale;

  // the bidiagonalisation
  {
    Held<double> work(allocator, sizeOf(crows + ccols, kBidiagonalPanel)), bands(allocator, 2 * sizeOf(ccols, 1));
    MapM X(work.data(), crows, kBidiagonalPanel), Y(work.data() + crows * kBidiagonalPanel, ccols, kBidiagonalPanel);
    double* const d = bands.data();
    double* const e = bands.data() + ccols;
    bidiagonaliseInPlace(copy, d, e, X, Y);
    // the library's vectors are named as those of the transposed bidiagonal
    // it divides: U the matrix's right ones unless it is transposed
    DivideAndConquer dc(diagSize, !transposed, transposed, allocator, steps);
    MapM& computed = dc.computed();
    for (Index i = 0; i < diagSize; ++i) {
      computed(i, i) = d[i];
      if (i + 1 < diagSize) computed(i + 1, i) = e[i];
    }
    dc.divide(0, diagSize - 1, 0, 0, 0);
    if (dc.info() != Eigen::Success && dc.info() != Eigen::NoConvergence) return refused();

    // the singular values
    s.setZero();
    for (Index i = 0; i < diagSize; i++) {
      double a = abs(computed.coeff(i, i));
      s.coeffRef(i) = a * scale;
      if (a < considerZero) {
        s.tail(diagSize - i - 1).setZero();
        break;
      }
    }

    // the right vectors: the bidiagonalisation's reflectors applied to the
    // bidiagonal's vectors
    V.setIdentity();
    V.topLeftCorner(diagSize, diagSize) = (transposed ? dc.naiveV() : dc.naiveU()).topLeftCorner(diagSize, diagSize);
  }
  const MapM& H = copy;
  if (transposed) {
    const Eigen::HouseholderSequence<const MapM, const Eigen::Diagonal<const MapM, 0>> householderU(H, H.diagonal());
    applyOnTheLeftInSlices(householderU, V, steps.productWork);
  } else {
    Eigen::HouseholderSequence<const MapM, Eigen::Diagonal<const MapM, 1>, Eigen::OnTheRight> householderV(
        H, H.template diagonal<1>());
    householderV.setLength(H.cols() - 1).setShift(1);
    applyOnTheLeftInSlices(householderV, V, steps.productWork);
  }
}

long double polledBdcSvdBytes(std::uint64_t n, std::uint64_t p) {
  const long double k = static_cast<long double>(std::min(n, p)), m = static_cast<long double>(std::max(n, p));
  // the copy and the bidiagonalisation's work, the transposed bidiagonal, its
  // vectors, the work matrices (three of (k + 1)^2) and a merge's vectors
  return 8.0L * (m * k + (m + k) * 32.0L + 2.0L * k + k * (k + 1.0L) + (k + 1.0L) * (k + 1.0L) + k * k +
                 3.0L * (k + 1.0L) * (k + 1.0L) + (k + 1.0L) * (k + 1.0L) + k * k) +
         8.0L * 3.0L * k;
}

}  // namespace ZFN_KIB::eigen_decomp
