#include "Utilities/EigenCommon/EigenCommon.h"

#include "Utilities/Matrix/PolledSVD.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include <Eigen/Householder>
#include <Eigen/Jacobi>
#include <Eigen/QR>
#include <qtk/allocator.h>
#include <qtk/containers.h>

#include "services/kibCancel.h"

namespace ZFN_KIB::eigen_decomp {

namespace {

using Index = Eigen::Index;
using MapM = Eigen::Map<Eigen::MatrixXd>;
using MapV = Eigen::Map<Eigen::VectorXd>;
using Held = qtk::vector<double>;

// The columns of one panel of the QR, and the reflectors applied together.
constexpr Index kPanel = 48;
// The multiply-adds of the reduction and of the iteration between two polls
// of the cancel (a few hundredths of a second).
constexpr std::uint64_t kPollWork = std::uint64_t{1} << 26;
// The QR sweeps the iteration may take per singular value before it stops
// where it is (far more than it ever needs: a sweep or two per value).
constexpr std::uint64_t kSweepsPerValue = 75;

// rows x cols doubles held by the allocator, viewed as a matrix.
struct HeldMatrix {
  HeldMatrix(Index rows, Index cols, qtk::allocator& allocator)
      : store(static_cast<std::size_t>(std::max<Index>(rows * cols, 1)), 0.0, qtk::stl_allocator<double>(allocator)),
        view(store.data(), rows, cols) {}
  Held store;
  MapM view;
};

// dst <- H dst, or H' dst with `transposed`, for H = H_0 H_1 ... H_{b-1} the
// reflectors whose essential parts are the columns of `vectors` below its
// diagonal and whose coefficients are `tau` (b values): in slices of dst's
// columns of at most `work` multiply-adds, the cancel polled before each.
template <class Vectors, class Coefficients>
void applyReflectors(const Vectors& vectors, const Coefficients& tau, Eigen::Ref<Eigen::MatrixXd> dst, bool transposed,
                     double work) {
  const Index cols = dst.cols();
  if (cols == 0 || tau.size() == 0) return;
  const Eigen::HouseholderSequence<Vectors, Coefficients> h(vectors, tau);
  const double perColumn = 4.0 * static_cast<double>(dst.rows()) * static_cast<double>(tau.size());
  const Index slice = std::max<Index>(1, static_cast<Index>(work / std::max(perColumn, 1.0)));
  for (Index c = 0; c < cols; c += slice) {
    kibPollCancel();
    auto part = dst.middleCols(c, std::min(slice, cols - c));
    if (transposed)
      part.applyOnTheLeft(h.transpose());
    else
      part.applyOnTheLeft(h);
  }
}

// The columns of a block of whole columns of a matrix of `rows` rows that
// one step between two polls copies, scans or clears (32 MB).
Index columnsPerStep(Index rows) { return std::max<Index>(1, (Index{1} << 22) / std::max<Index>(rows, 1)); }

// f(first, count) over the columns [0, cols) in blocks of whole columns, the
// cancel polled before each.
template <class F>
void byColumnBlocks(Index rows, Index cols, F&& f) {
  const Index step = columnsPerStep(rows);
  for (Index j = 0; j < cols; j += step) {
    kibPollCancel();
    f(j, std::min(step, cols - j));
  }
}

// W (r x c, r >= c) <- its Householder QR in place: R on and above the
// diagonal, the reflectors' essential parts below it, their coefficients in
// tau. Panel by panel: the panel factorised, its reflectors applied to the
// columns right of it.
void panelQr(MapM& W, MapV& tau, double work) {
  const Index r = W.rows(), c = W.cols();
  for (Index k = 0; k < c; k += kPanel) {
    kibPollCancel();
    const Index width = std::min(kPanel, c - k);
    Eigen::Ref<Eigen::MatrixXd> panel = W.block(k, k, r - k, width);
    const Eigen::HouseholderQR<Eigen::Ref<Eigen::MatrixXd>> qr(panel);
    tau.segment(k, width) = qr.hCoeffs();
    if (k + width < c)
      applyReflectors(W.block(k, k, r - k, width), tau.segment(k, width), W.block(k, k + width, r - k, c - k - width),
                      true, work);
  }
}

// The square S (c x c) <- U1' S V1 = B, upper bidiagonal with diagonal d and
// superdiagonal e: at step k a reflector from the left zeroes column k below
// the diagonal, then one from the right zeroes row k right of the
// superdiagonal. The left reflectors' essential parts stay below the
// diagonal (coefficients tauL), the right ones' right of the superdiagonal
// (coefficients tauR; c - 2 of them). `workspace` holds c values.
void bidiagonalise(MapM& S, MapV& d, MapV& e, MapV& tauL, MapV& tauR, double* workspace) {
  const Index c = S.cols();
  KibCancelCounter cancel(kPollWork);
  for (Index k = 0; k < c; ++k) {
    cancel.add(8 * static_cast<std::uint64_t>(c - k) * static_cast<std::uint64_t>(c - k));
    double beta = 0.0;
    auto column = S.col(k).tail(c - k);
    column.makeHouseholderInPlace(tauL(k), beta);
    d(k) = beta;
    if (k + 1 == c) break;
    S.bottomRightCorner(c - k, c - k - 1).applyHouseholderOnTheLeft(S.col(k).tail(c - k - 1), tauL(k), workspace);
    if (k + 2 == c) {
      e(k) = S(k, k + 1);
      continue;
    }
    auto row = S.row(k).tail(c - k - 1);
    row.makeHouseholderInPlace(tauR(k), beta);
    e(k) = beta;
    S.bottomRightCorner(c - k - 1, c - k - 1)
        .applyHouseholderOnTheRight(S.row(k).tail(c - k - 2).transpose(), tauR(k), workspace);
  }
}

// Columns i and j of M <- (c x + s y, c y - s x) for x, y the columns before
// (the matrix library's plane rotation of two columns, whose matrix is
// [c -s; s c] for the (cosine, sine) it is given).
void rotate(Eigen::Ref<Eigen::MatrixXd>& M, Index i, Index j, double c, double s) {
  M.applyOnTheRight(i, j, Eigen::JacobiRotation<double>(c, -s));
}

// The rotations of up to kBatch sweeps of the QR iteration, applied to the
// vectors together: sweep b rotates columns k and k + 1 by (cs[k], sn[k]) of
// its own row of the arrays, k = lo[b] .. hi[b] - 1 in turn. The vectors are
// taken a few rows at a time through every sweep of the batch, the column
// the next rotation takes up kept from the last, so that a batch reads and
// writes each entry of the vectors once (one pass over the vectors for every
// sweep took the iteration's time to memory).
constexpr Index kBatch = 16;
struct RotationBatch {
  RotationBatch(Index n, qtk::allocator& allocator)
      : stride(std::max<Index>(n, 1)),
        store(static_cast<std::size_t>(2 * kBatch * stride), 0.0, qtk::stl_allocator<double>(allocator)) {}
  double* cs(Index b) { return store.data() + 2 * b * stride; }
  double* sn(Index b) { return store.data() + (2 * b + 1) * stride; }
  Index stride;
  Held store;
  Index lo[kBatch] = {}, hi[kBatch] = {};
  Index count = 0;
};

void applyBatch(Eigen::Ref<Eigen::MatrixXd>& M, RotationBatch& batch) {
  constexpr Index kRows = 32;
  using Rows = Eigen::Array<double, kRows, 1>;
  const Index rows = M.rows();
  Index r0 = 0;
  for (; r0 + kRows <= rows; r0 += kRows) {
    kibPollCancel();
    for (Index b = 0; b < batch.count; ++b) {
      const double* cs = batch.cs(b);
      const double* sn = batch.sn(b);
      Rows carry = M.col(batch.lo[b]).segment<kRows>(r0).array();
      for (Index k = batch.lo[b]; k < batch.hi[b]; ++k) {
        const Rows y = M.col(k + 1).segment<kRows>(r0).array();
        M.col(k).segment<kRows>(r0) = (cs[k] * carry + sn[k] * y).matrix();
        carry = cs[k] * y - sn[k] * carry;
      }
      M.col(batch.hi[b]).segment<kRows>(r0) = carry.matrix();
    }
  }
  for (Index b = 0; b < batch.count && r0 < rows; ++b) {
    const double* cs = batch.cs(b);
    const double* sn = batch.sn(b);
    for (Index k = batch.lo[b]; k < batch.hi[b]; ++k)
      for (Index t = r0; t < rows; ++t) {
        const double x = M(t, k), y = M(t, k + 1);
        M(t, k) = cs[k] * x + sn[k] * y;
        M(t, k + 1) = cs[k] * y - sn[k] * x;
      }
  }
  batch.count = 0;
}

// The rotation (c, s) with c y + s z = r and c z - s y = 0.
void planeRotation(double y, double z, double& c, double& s, double& r) {
  r = std::hypot(y, z);
  if (r == 0.0) {
    c = 1.0;
    s = 0.0;
  } else {
    c = y / r;
    s = z / r;
  }
}

// The singular values of the upper bidiagonal B (diagonal d, superdiagonal
// e) into d, unsorted and of either sign, by implicitly shifted QR sweeps.
// B = U diag(d) V' at the end, and the rotations of V (right) or of U
// (otherwise) are applied to the columns of `vectors` as they are made.
// False when the sweeps ran out before every superdiagonal entry vanished.
bool bidiagonalValues(MapV& d, MapV& e, Eigen::Ref<Eigen::MatrixXd> vectors, bool right, qtk::allocator& allocator) {
  const Index n = d.size();
  const double eps = std::numeric_limits<double>::epsilon();
  const double tiny = (std::numeric_limits<double>::min)();
  double norm = 0.0;
  for (Index i = 0; i < n; ++i) norm = std::max(norm, std::abs(d(i)));
  for (Index i = 0; i + 1 < n; ++i) norm = std::max(norm, std::abs(e(i)));
  if (!(norm > 0.0)) return true;
  const double small = eps * norm;
  // an entry of the superdiagonal negligible beside its two diagonal ones
  const auto negligible = [&](Index i) {
    const double v = std::abs(e(i));
    return v <= tiny || v <= eps * (std::abs(d(i)) + std::abs(d(i + 1)));
  };
  RotationBatch batch(n, allocator);
  KibCancelCounter cancel(kPollWork);
  const std::uint64_t rotationWork = 6 * static_cast<std::uint64_t>(vectors.rows()) + 16;
  const std::uint64_t maxSweeps = kSweepsPerValue * static_cast<std::uint64_t>(n);
  std::uint64_t sweeps = 0;
  Index hi = n - 1;
  while (hi > 0) {
    if (negligible(hi - 1)) {
      e(hi - 1) = 0.0;
      --hi;
      continue;
    }
    // the unreduced block [lo, hi]
    Index lo = hi - 1;
    while (lo > 0 && !negligible(lo - 1)) --lo;
    if (lo > 0) e(lo - 1) = 0.0;
    // a negligible diagonal entry: the rotations that take its row's (or the
    // last column's) superdiagonal entry out of the block
    Index zero = -1;
    for (Index i = hi; i >= lo; --i)
      if (std::abs(d(i)) <= small) {
        zero = i;
        break;
      }
    if (zero >= 0) {
      applyBatch(vectors, batch);
      d(zero) = 0.0;
      double c = 1.0, s = 0.0, r = 0.0;
      if (zero < hi) {
        // from the left: rows zero and j, j = zero + 1 .. hi
        double f = e(zero);
        e(zero) = 0.0;
        for (Index j = zero + 1; j <= hi; ++j) {
          planeRotation(d(j), f, c, s, r);
          d(j) = r;
          if (j < hi) {
            f = -s * e(j);
            e(j) *= c;
          }
          if (!right) rotate(vectors, j, zero, c, s);
          cancel.add(rotationWork);
        }
      } else {
        // from the right: columns j and hi, j = hi - 1 .. lo
        double f = e(hi - 1);
        e(hi - 1) = 0.0;
        for (Index j = hi - 1; j >= lo; --j) {
          planeRotation(d(j), f, c, s, r);
          d(j) = r;
          if (j > lo) {
            f = -s * e(j - 1);
            e(j - 1) *= c;
          }
          if (right) rotate(vectors, j, hi, c, s);
          cancel.add(rotationWork);
        }
      }
      continue;
    }
    if (++sweeps > maxSweeps) {
      applyBatch(vectors, batch);
      return false;
    }
    // Wilkinson's shift: the eigenvalue of the trailing 2 x 2 block of B'B
    // nearer its last diagonal entry, of the block scaled to magnitude 1
    double scale = 0.0;
    for (Index i = lo; i <= hi; ++i) scale = std::max(scale, std::abs(d(i)));
    for (Index i = lo; i < hi; ++i) scale = std::max(scale, std::abs(e(i)));
    const double dm = d(hi - 1) / scale, dn = d(hi) / scale, em = e(hi - 1) / scale;
    const double el = hi - 1 > lo ? e(hi - 2) / scale : 0.0;
    const double a = dm * dm + el * el, b = dm * em, t = dn * dn + em * em;
    double mu = t;
    if (b != 0.0) {
      const double delta = (a - t) / 2.0, h = std::hypot(delta, b);
      mu = t - b * b / (delta + (delta >= 0.0 ? h : -h));
    }
    // the sweep: a rotation from the right makes the first column of B'B -
    // mu, then rotations from the left and the right chase the bulge down
    if (batch.count == kBatch) applyBatch(vectors, batch);
    double* const cs = batch.cs(batch.count);
    double* const sn = batch.sn(batch.count);
    batch.lo[batch.count] = lo;
    batch.hi[batch.count] = hi;
    ++batch.count;
    const double d0 = d(lo) / scale;
    double y = d0 * d0 - mu, z = d0 * (e(lo) / scale);
    for (Index k = lo; k < hi; ++k) {
      double c = 1.0, s = 0.0, r = 0.0;
      planeRotation(y, z, c, s, r);
      if (k > lo) e(k - 1) = r;
      const double dk = d(k), ek = e(k), dk1 = d(k + 1);
      y = c * dk + s * ek;
      e(k) = c * ek - s * dk;
      z = s * dk1;
      d(k + 1) = c * dk1;
      if (right) {
        cs[k] = c;
        sn[k] = s;
      }
      planeRotation(y, z, c, s, r);
      d(k) = r;
      const double ek2 = e(k), dk2 = d(k + 1);
      y = c * ek2 + s * dk2;
      d(k + 1) = c * dk2 - s * ek2;
      if (k + 1 < hi) {
        z = s * e(k + 1);
        e(k + 1) *= c;
      }
      if (!right) {
        cs[k] = c;
        sn[k] = s;
      }
      cancel.add(rotationWork);
    }
    e(hi - 1) = y;
  }
  applyBatch(vectors, batch);
  return true;
}

}  // namespace

void polledRightSvd(const Eigen::Ref<const Eigen::MatrixXd>& A, qtk::allocator& allocator,
                    Eigen::Ref<Eigen::VectorXd> s, Eigen::Ref<Eigen::MatrixXd> V) {
  polledRightSvd(A, allocator, s, V, PolledSvdSteps{});
}

void polledRightSvd(const Eigen::Ref<const Eigen::MatrixXd>& A, qtk::allocator& allocator,
                    Eigen::Ref<Eigen::VectorXd> s, Eigen::Ref<Eigen::MatrixXd> V, const PolledSvdSteps& steps) {
  const Index n = A.rows(), p = A.cols(), c = std::min(n, p);
  if (c == 0) return;
  // the largest magnitude, by which the copies are scaled (so that no norm
  // of the reductions overflows or underflows)
  bool finite = true;
  double scale = 0.0;
  byColumnBlocks(n, p, [&](Index j, Index count) {
    finite = finite && A.middleCols(j, count).allFinite();
    if (finite) scale = std::max(scale, A.middleCols(j, count).cwiseAbs().maxCoeff());
  });
  if (!finite) {
    s.setConstant(std::numeric_limits<double>::quiet_NaN());
    V.setConstant(std::numeric_limits<double>::quiet_NaN());
    return;
  }
  // a power of two, so that the scaling is exact
  int exponent = 0;
  std::frexp(scale, &exponent);
  scale = scale == 0.0 ? 1.0 : std::ldexp(1.0, exponent);
  const double inverse = 1.0 / scale;
  // A wide matrix is decomposed as its transpose, whose left vectors are
  // A's right ones.
  const bool wide = n < p;
  const Index r = wide ? p : n;
  HeldMatrix square(c, c, allocator);
  Held values(static_cast<std::size_t>(6 * c), 0.0, qtk::stl_allocator<double>(allocator));
  MapV d(values.data(), c), e(values.data() + c, c), tauL(values.data() + 2 * c, c), tauR(values.data() + 3 * c, c),
      tauQ(values.data() + 4 * c, c);
  double* workspace = values.data() + 5 * c;
  std::optional<HeldMatrix> tall;
  if (r > c) {
    tall.emplace(r, c, allocator);
    byColumnBlocks(r, c, [&](Index j, Index count) {
      if (wide)
        tall->view.middleCols(j, count) = inverse * A.middleRows(j, count).transpose();
      else
        tall->view.middleCols(j, count) = inverse * A.middleCols(j, count);
    });
    panelQr(tall->view, tauQ, steps.sliceWork);
    square.view.setZero();
    square.view.triangularView<Eigen::Upper>() = tall->view.topRows(c).triangularView<Eigen::Upper>();
  } else {
    byColumnBlocks(c, c,
                   [&](Index j, Index count) { square.view.middleCols(j, count) = inverse * A.middleCols(j, count); });
  }
  kibPollCancel();
  bidiagonalise(square.view, d, e, tauL, tauR, workspace);
  // the vectors accumulate in V: its c x c top rows
  Eigen::Ref<Eigen::MatrixXd> vectors = V.topRows(c);
  vectors.setIdentity();
  bidiagonalValues(d, e, vectors, !wide, allocator);
  // non-negative values, largest first
  for (Index i = 0; i < c; ++i)
    if (d(i) < 0.0) {
      d(i) = -d(i);
      vectors.col(i) = -vectors.col(i);
    }
  for (Index i = 0; i + 1 < c; ++i) {
    Index largest = i;
    for (Index j = i + 1; j < c; ++j)
      if (d(j) > d(largest)) largest = j;
    if (largest != i) {
      std::swap(d(i), d(largest));
      vectors.col(i).swap(vectors.col(largest));
    }
  }
  kibPollCancel();
  const auto blocksFromTheLast = [](Index count, auto&& apply) {
    for (Index last = count; last > 0; last -= kPanel) {
      const Index first = std::max<Index>(0, last - kPanel);
      apply(first, last - first);
    }
  };
  if (!wide) {
    // V = V1 vectors: the right reflectors, as columns of the transpose
    square.view.transposeInPlace();
    blocksFromTheLast(std::max<Index>(c - 2, 0), [&](Index k, Index count) {
      applyReflectors(square.view.block(k + 1, k, c - k - 1, count), tauR.segment(k, count),
                      vectors.bottomRows(c - k - 1), false, steps.sliceWork);
    });
  } else {
    // U = Q [U1 vectors; 0]
    blocksFromTheLast(c, [&](Index k, Index count) {
      applyReflectors(square.view.block(k, k, c - k, count), tauL.segment(k, count), vectors.bottomRows(c - k), false,
                      steps.sliceWork);
    });
    if (r > c) {
      byColumnBlocks(r - c, c, [&](Index j, Index count) { V.bottomRows(r - c).middleCols(j, count).setZero(); });
      blocksFromTheLast(c, [&](Index k, Index count) {
        applyReflectors(tall->view.block(k, k, r - k, count), tauQ.segment(k, count), V.bottomRows(r - k), false,
                        steps.sliceWork);
      });
    }
  }
  s = scale * d;
}

long double polledRightSvdBytes(std::uint64_t n, std::uint64_t p) {
  const long double r = static_cast<long double>(std::max(n, p)), c = static_cast<long double>(std::min(n, p));
  // the square, the diagonals, coefficients, workspace and rotations, and the
  // copy of a matrix that is not square
  return 8.0L * (c * c + (6.0L + 2.0L * kBatch) * c + (r > c ? r * c : 0.0L));
}

}  // namespace ZFN_KIB::eigen_decomp
