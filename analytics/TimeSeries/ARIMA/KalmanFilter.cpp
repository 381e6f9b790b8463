/*
 * Computes the innovations of an ARMA series and their variances with a Kalman filter, in a dense
 * and a sparse form. The dense path solves a regression for the stationary covariance and then
 * runs the recursion, with its vectors in a KalmanWork that a caller can reuse between runs. The
 * sparse path is an object whose init builds the matrices and the starting covariance that
 * estimate then consumes, so init has to come first. Both recursions record the innovation and
 * variance of a point before the state moves on.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "TimeSeries/ARIMA/KalmanFilter.h"

#include <algorithm>
#include <cmath>

#include <Eigen/SparseCore>

#include "services/kibCancel.h"
#include "services/kibDefines.h"

namespace ZFN_KIB::kib_arima {

namespace {

// Units of work (state cells updated) between two polls of the cancel flag:
// a filter of a hundred lags over 200,000 points takes a second, and the
// stationary covariance of as many lags thousands of regression rows.
constexpr std::uint64_t kCellsPerPoll = std::uint64_t{1} << 22;

// One row (x, y) into the square-root-free Givens regression (d, rbar, thetab).
void arimaInclude(std::size_t np, const double* xnext, double* xrow, double y, double* d, double* rbar,
                  double* thetab) {
  std::copy(xnext, xnext + np, xrow);
  // rbar holds the strict upper triangle row by row, np - i - 1 entries for row i, so a skipped
  // pivot still has to move k past its row.
  std::size_t k = 0;
  for (std::size_t i = 0; i < np; ++i) {
    if (std::fabs(xrow[i]) > 1e-8) {
      // With di = 0 and xi = 2 the pivot row is empty: dpi = 4, cbar = 0, sbar = 0.5, so the new
      // row is stored divided by 2 and thetab[i] becomes y / 2.
      const double xi = xrow[i], di = d[i], dpi = di + xi * xi;
      d[i] = dpi;
      const double cbar = di / dpi, sbar = xi / dpi;
      for (std::size_t m = i + 1; m < np; ++m) {
        const double xk = xrow[m], rho = rbar[k];
        xrow[m] = xk - xi * rho;
        rbar[k++] = cbar * rho + sbar * xk;
      }
      const double yk = y;
      y = yk - xi * thetab[i];
      thetab[i] = cbar * thetab[i] + sbar * yk;
      // A pivot that was empty before has taken up the whole row, so nothing is left to eliminate
      // further down.
      if (std::fabs(di) < 1e-8) return;
    } else {
      k += np - i - 1;
    }
  }
}

// P0 into work.P (r x r).
void stationaryCovarianceInto(std::span<const double> phi, std::span<const double> theta, KalmanWork& work) {
  const std::size_t p = phi.size(), q = theta.size();
  const std::size_t r = std::max(p, q + 1);
  const std::size_t np = r * (r + 1) / 2;
  qtk::vector<double>& V = work.V;
  // V is the lower triangle of R R' packed by columns; theta = [0.5] gives r = 2 and V = [1, 0.5,
  // 0.25].
  V.assign(np, 0.0);
  for (std::size_t ind = 0, j = 0; j < r; ++j) {
    const double vj = j == 0 ? 1.0 : (j - 1 < q ? theta[j - 1] : 0.0);
    for (std::size_t i = j; i < r; ++i) V[ind++] = (i == 0 ? 1.0 : (i - 1 < q ? theta[i - 1] : 0.0)) * vj;
  }
  qtk::vector<double>& P = work.P;
  P.assign(r * r, 0.0);
  if (r == 1) {
    P[0] = p == 0 ? 1.0 : 1.0 / (1.0 - phi[0] * phi[0]);
    return;
  }
  if (p > 0) {
    // The np distinct elements of P are the unknowns of P - T P T' = R R', with one equation per
    // pair (i, j). Until the back substitution P stores the pivot weights d. The size of rbar
    // grows with the fourth power of r.
    const std::size_t nrbar = np * (np - 1) / 2;
    work.rbar.assign(nrbar, 0.0);
    work.thetab.assign(np, 0.0);
    work.xnext.assign(np, 0.0);
    work.xrow.assign(np, 0.0);
    double* rbar = work.rbar.data();
    double* thetab = work.thetab.data();
    double* xnext = work.xnext.data();
    // During the regression the first column of P takes the last r places, from npr on, and the
    // other columns the front. ind2 follows the element (i, j) itself, wrapping to 0 after the
    // first column, and ind1 follows (i + 1, j + 1).
    const std::size_t npr = np - r;
    std::size_t ind = 0, indj = npr, ind2 = npr - 1;
    std::ptrdiff_t ind1 = -1;
    KibCancelCounter poll(kCellsPerPoll);
    for (std::size_t j = 0; j < r; ++j) {
      const double phij = j < p ? phi[j] : 0.0;
      xnext[indj++] = 0.0;
      std::size_t indi = npr + 1 + j;
      for (std::size_t i = j; i < r; ++i) {
        const double ynext = V[ind++];
        const double phii = i < p ? phi[i] : 0.0;
        if (j != r - 1) {
          xnext[indj] = -phii;
          if (i != r - 1) {
            // For i = j this is the entry just set to -phii, so the subtraction makes it -2 phii;
            // an assignment would lose half of it.
            xnext[indi] -= phij;
            xnext[static_cast<std::size_t>(++ind1)] = -1.0;
          }
        }
        xnext[npr] = -phii * phij;
        if (++ind2 >= np) ind2 = 0;
        // Added, not assigned, since the element can coincide with one already in the equation:
        // for i = j = 0 the coefficient becomes 1 - phi[0]^2.
        xnext[ind2] += 1.0;
        poll.add(np);
        arimaInclude(np, xnext, work.xrow.data(), ynext, P.data(), rbar, thetab);
        xnext[ind2] = 0.0;
        if (i != r - 1) {
          xnext[indi++] = 0.0;
          xnext[static_cast<std::size_t>(ind1)] = 0.0;
        }
      }
    }
    // Back substitution from the last unknown. The triangular factor has a unit diagonal, so the
    // weights in P are no longer needed and the solution overwrites them, while k reads rbar
    // backwards.
    std::ptrdiff_t k = static_cast<std::ptrdiff_t>(nrbar) - 1;
    for (std::size_t i = 0; i < np; ++i) {
      const std::size_t im = np - 1 - i;
      double b = thetab[im];
      for (std::size_t j = 0; j < i; ++j) b -= rbar[static_cast<std::size_t>(k--)] * P[np - 1 - j];
      P[im] = b;
    }
    // P[npr, np) to the front, P[0, npr) after the first r values
    qtk::vector<double>& shifted = work.shifted;
    shifted.assign(P.begin(), P.begin() + static_cast<std::ptrdiff_t>(np));
    std::copy(shifted.begin() + static_cast<std::ptrdiff_t>(npr), shifted.end(), P.begin());
    std::copy(shifted.begin(), shifted.begin() + static_cast<std::ptrdiff_t>(npr),
              P.begin() + static_cast<std::ptrdiff_t>(r));
  } else {
    // Without AR terms P(i, j) = V(i, j) + P(i + 1, j + 1), so filling from the end finds the
    // later element ready. For theta = [0.5] this gives [1.25, 0.5, 0.25].
    std::size_t ind = np, indn = np;
    for (std::size_t i = 0; i < r; ++i)
      for (std::size_t j = 0; j <= i; ++j) {
        --ind;
        P[ind] = V[ind];
        if (j != 0) P[ind] += P[--indn];
      }
  }
  // Unpacking in place runs from the end, where a target never lies before its source, so unread
  // values survive. Column 0 is already in place.
  std::size_t ind = np;
  for (std::size_t i = r - 1; i > 0; --i)
    for (std::size_t j = r - 1; j >= i; --j) P[r * i + j] = P[--ind];
  for (std::size_t i = 0; i + 1 < r; ++i)
    for (std::size_t j = i + 1; j < r; ++j) P[i + r * j] = P[j + r * i];
}

}  // namespace

KalmanWork::KalmanWork(qtk::allocator& allocator)
    : R(allocator),
      P(allocator),
      a(allocator),
      anew(allocator),
      K(allocator),
      LP(allocator),
      V(allocator),
      rbar(allocator),
      thetab(allocator),
      xnext(allocator),
      xrow(allocator),
      shifted(allocator),
      result{qtk::vector<double>(allocator), qtk::vector<double>(allocator)} {}

// The memory for rbar dominates at long lags: r = 100 gives np = 5050 and 12,748,725 doubles,
// about 102 MB.
void KalmanWork::reserve(std::size_t r, std::size_t n) {
  const std::size_t np = r * (r + 1) / 2;
  for (qtk::vector<double>* v : {&R, &a, &anew, &K}) v->reserve(r);
  P.reserve(r * r);
  LP.reserve(r * r);
  if (r > 1) {
    V.reserve(np);
    rbar.reserve(np * (np - 1) / 2);
    for (qtk::vector<double>* v : {&thetab, &xnext, &xrow, &shifted}) v->reserve(np);
  }
  result.innovations.reserve(n);
  result.variances.reserve(n);
}

std::vector<double> stationaryCovariance(const std::vector<double>& phi, const std::vector<double>& theta) {
  KalmanWork work(qtk::allocator::adaptor_allocator());
  stationaryCovarianceInto(phi, theta, work);
  return std::vector<double>(work.P.begin(), work.P.end());
}

void kalmanFilter(std::span<const double> w, std::span<const double> phi, std::span<const double> theta,
                  KalmanWork& work) {
  const std::size_t n = w.size(), p = phi.size(), q = theta.size();
  KalmanResult& out = work.result;
  out.innovations.assign(n, 0.0);
  out.variances.assign(n, 0.0);
  if (p + q == 0) return;
  const std::size_t r = std::max(p, q + 1);
  qtk::vector<double>& R = work.R;
  R.assign(r, 0.0);
  R[0] = 1.0;
  for (std::size_t j = 0; j < q; ++j) R[j + 1] = theta[j];
  stationaryCovarianceInto(phi, theta, work);
  qtk::vector<double>& P = work.P;
  qtk::vector<double>&a = work.a, &anew = work.anew, &K = work.K, &LP = work.LP;
  a.assign(r, 0.0);
  anew.assign(r, 0.0);
  K.assign(r, 0.0);
  LP.assign(r * r, 0.0);
  KibCancelCounter poll(kCellsPerPoll);
  // Traced for AR(1) with phi = 0.5: P starts at 4 / 3 and K = 0.5, so LP = 0 and P = 1 from the
  // second point on, where v = w[t] - 0.5 w[t - 1].
  for (std::size_t t = 0; t < n; ++t) {
    poll.add(r * r);
    const double v = w[t] - a[0];
    const double F = P[0];
    out.innovations[t] = v;
    out.variances[t] = F;
    // K = T M / F with M the first column of P.
    for (std::size_t i = 0; i < r; ++i) {
      const double tm = (i < p ? phi[i] * P[0] : 0.0) + (i + 1 < r ? P[i + 1] : 0.0);
      K[i] = tm / F;
    }
    for (std::size_t i = 0; i < r; ++i) anew[i] = (i < p ? phi[i] * a[0] : 0.0) + (i + 1 < r ? a[i + 1] : 0.0);
    // The old state is overwritten after anew is complete, because anew[i] reads both a[0] and a[i
    // + 1].
    for (std::size_t i = 0; i < r; ++i) a[i] = anew[i] + K[i] * v;
    // LP = (T - K e1') P.
    for (std::size_t c = 0; c < r; ++c)
      for (std::size_t i = 0; i < r; ++i) {
        const double tp = (i < p ? phi[i] * P[0 + r * c] : 0.0) + (i + 1 < r ? P[i + 1 + r * c] : 0.0);
        LP[i + r * c] = tp - K[i] * P[0 + r * c];
      }
    // P = LP L' + R R' (lower triangle, then mirrored); L[j][m] = T(j,m) - K_j [m == 0].
    for (std::size_t j = 0; j < r; ++j)
      for (std::size_t i = j; i < r; ++i) {
        // Row j of L holds T(j, 0) - K_j in column 0 and 1 in column j + 1.
        double s = LP[i] * ((j < p ? phi[j] : 0.0) - K[j]);
        if (j + 1 < r) s += LP[i + r * (j + 1)];
        P[i + r * j] = s + R[i] * R[j];
      }
    for (std::size_t j = 0; j < r; ++j)
      for (std::size_t i = j + 1; i < r; ++i) P[j + r * i] = P[i + r * j];
  }
}

KalmanResult kalmanFilter(std::span<const double> w, const std::vector<double>& phi, const std::vector<double>& theta,
                          bool sparse, qtk::allocator& allocator) {
  if (sparse) {
    KFSparse filter(w, phi, theta, allocator);
    filter.init();
    filter.estimate();
    return std::move(filter.result);
  }
  KalmanWork work(allocator);
  kalmanFilter(w, phi, theta, work);
  return std::move(work.result);
}

// ---- KFSparse -------------------------------------------------------------

namespace {
constexpr double kKFDrop = 1e-8;  // entries of T, R and the gain at or below it are left out
constexpr int kKFMaxUpdates = 1000;
}  // namespace

struct KFSparse::Matrices {
  using Sparse = Eigen::SparseMatrix<double>;
  using SparseVector = Eigen::SparseVector<double>;
  Sparse T, RRt;
  SparseVector R;
  Eigen::MatrixXd P;
};

// Keeps a view of w and references to phi and theta, so these must outlive the calls to init and
// estimate.
KFSparse::KFSparse(std::span<const double> w, const std::vector<double>& phi, const std::vector<double>& theta,
                   qtk::allocator& allocator)
    : result{qtk::vector<double>(w.size(), 0.0, allocator), qtk::vector<double>(w.size(), 0.0, allocator)},
      m_w(w),
      m_phi(phi),
      m_theta(theta),
      m_r(std::max(phi.size(), theta.size() + 1)),
      m_m(new Matrices) {}

KFSparse::~KFSparse() { delete m_m; }

void KFSparse::init() {
  const Eigen::Index r = static_cast<Eigen::Index>(m_r);
  std::vector<Eigen::Triplet<double>> t;
  for (Eigen::Index i = 0; i < r; ++i) {
    if (static_cast<std::size_t>(i) < m_phi.size() && std::fabs(m_phi[static_cast<std::size_t>(i)]) > kKFDrop)
      t.emplace_back(i, 0, m_phi[static_cast<std::size_t>(i)]);
    if (i + 1 < r) t.emplace_back(i, i + 1, 1.0);
  }
  m_m->T.resize(r, r);
  m_m->T.setFromTriplets(t.begin(), t.end());
  m_m->R.resize(r);
  m_m->R.insert(0) = 1.0;
  for (std::size_t j = 0; j < m_theta.size(); ++j)
    if (std::fabs(m_theta[j]) > kKFDrop) m_m->R.insert(static_cast<Eigen::Index>(j + 1)) = m_theta[j];
  Matrices::Sparse Rm(m_m->R);
  m_m->RRt = Rm * Rm.transpose();
  initP();
}

void KFSparse::initP() {
  const Eigen::Index r = static_cast<Eigen::Index>(m_r);
  const Matrices::Sparse& T = m_m->T;
  Eigen::MatrixXd P = Eigen::MatrixXd::Zero(r, r), prev = Eigen::MatrixXd::Identity(r, r);
  int updates = 0;
  // Frobenius norms without overflow: a diverging iterate must fail the test.
  while (!((P - prev).stableNorm() <= 1e-6 * prev.stableNorm())) {
    // The negated loop test is also true for NaN, so a diverging iteration ends here and does not
    // pass as converged.
    if (updates == kKFMaxUpdates) {
      KIB_TRACE(TRACE_KIB_ARIMA, 1) << "Initialization of KFSparse covariance matrix does not converged, after "
                                    << kKFMaxUpdates << " iterations.";
      KIB_RAISE(ERR_KIB_COMM_NOT_CONVERGENCE, "APPEND", "Initializationof KFSparse covariance matrix  not converged.");
    }
    ++updates;
    prev.swap(P);
    const Eigen::MatrixXd TP = T * prev;
    P = TP * T.transpose();
    P += m_m->RRt;
  }
  // P holds sum_{j < updates} T^j R R' T'^j; the rest of the series,
  // A (sum over the same count) A' with A = T^updates, is added by doubling:
  // each step adds A P A' and squares A, doubling the terms summed.
  Eigen::MatrixXd A = Eigen::MatrixXd::Identity(r, r), base = T.toDense();
  // Binary powering to A = T^updates: for 5, A becomes T, base goes to T^2 and T^4, then A = T^5.
  for (int k = updates; k > 0; k >>= 1) {
    if (k & 1) A = A * base;
    if (k > 1) base = base * base;
  }
  // With P the sum of m terms and A = T^m, P + A P A' has 2 m terms. The loop ends once a tail is
  // negligible at double precision, or is NaN.
  for (int step = 0; step < 64; ++step) {
    const Eigen::MatrixXd tail = A * P * A.transpose();
    P += tail;
    if (!(tail.stableNorm() > 1e-17 * P.stableNorm())) break;
    A = A * A;
  }
  m_m->P = 0.5 * (P + P.transpose());
}

// Gives P0 between init and estimate; the recursion overwrites the same matrix, so a second run of
// estimate needs init again.
std::vector<double> KFSparse::initialCovariance() const {
  const Eigen::MatrixXd& P = m_m->P;
  return std::vector<double>(P.data(), P.data() + P.size());
}

void KFSparse::estimate() {
  const std::size_t n = m_w.size();
  if (n == 0) return;
  const Matrices::Sparse& T = m_m->T;
  const Eigen::Index r = static_cast<Eigen::Index>(m_r);
  Eigen::MatrixXd& P = m_m->P;
  Matrices::SparseVector a(r), gain(r), Ka(r);
  Eigen::MatrixXd TP(r, r);
  KibCancelCounter poll(kCellsPerPoll);
  for (std::size_t t = 0; t < n; ++t) {
    poll.add(m_r * m_r);
    const double v = m_w[t] - a.coeff(0);
    const double F = P(0, 0);
    result.innovations[t] = v;
    result.variances[t] = F;
    // K' = P(:, 0) / F without its small entries; K = T K'.
    gain.setZero();
    for (Eigen::Index i = 0; i < r; ++i)
      if (std::fabs(P(i, 0)) > kKFDrop) gain.insert(i) = P(i, 0) / F;
    const Matrices::SparseVector K = T * gain;
    // a <- T a + K v.
    Ka = T * a;
    a = Ka + v * K;
    // P <- T P L' + R R' with L = T - K e1', that is T P T' - F K K' + R R'.
    TP.noalias() = T * P;
    // K = T P e1 / F, hence T P e1 K' = F K K', and the correction touches just the index pairs
    // stored in K.
    P.noalias() = TP * T.transpose();
    for (Matrices::SparseVector::InnerIterator i(K); i; ++i)
      for (Matrices::SparseVector::InnerIterator j(K); j; ++j) P(i.index(), j.index()) -= F * i.value() * j.value();
    P += m_m->RRt;
  }
}

}  // namespace ZFN_KIB::kib_arima
