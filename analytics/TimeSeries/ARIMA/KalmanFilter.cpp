#include "TimeSeries/ARIMA/KalmanFilter.h"

#include <algorithm>
#include <cmath>

namespace ZFN_KIB::kib_arima {

namespace {

// One row (x, y) into the square-root-free Givens regression (d, rbar, thetab).
void arimaInclude(std::size_t np, const std::vector<double>& xnext, std::vector<double>& xrow, double y,
                  std::vector<double>& d, std::vector<double>& rbar, std::vector<double>& thetab) {
  xrow = xnext;
  std::size_t k = 0;
  for (std::size_t i = 0; i < np; ++i) {
    if (std::fabs(xrow[i]) > 1e-8) {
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
      if (std::fabs(di) < 1e-8) return;
    } else {
      k += np - i - 1;
    }
  }
}

}  // namespace

std::vector<double> stationaryCovariance(const std::vector<double>& phi, const std::vector<double>& theta) {
  const std::size_t p = phi.size(), q = theta.size();
  const std::size_t r = std::max(p, q + 1);
  const std::size_t np = r * (r + 1) / 2;
  std::vector<double> V(np);
  for (std::size_t ind = 0, j = 0; j < r; ++j) {
    const double vj = j == 0 ? 1.0 : (j - 1 < q ? theta[j - 1] : 0.0);
    for (std::size_t i = j; i < r; ++i) V[ind++] = (i == 0 ? 1.0 : (i - 1 < q ? theta[i - 1] : 0.0)) * vj;
  }
  std::vector<double> P(r * r, 0.0);
  if (r == 1) {
    P[0] = p == 0 ? 1.0 : 1.0 / (1.0 - phi[0] * phi[0]);
    return P;
  }
  if (p > 0) {
    const std::size_t nrbar = np * (np - 1) / 2;
    std::vector<double> rbar(nrbar, 0.0), thetab(np, 0.0), xnext(np, 0.0), xrow(np, 0.0);
    const std::size_t npr = np - r;
    std::size_t ind = 0, indj = npr, ind2 = npr - 1;
    std::ptrdiff_t ind1 = -1;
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
            xnext[indi] -= phij;
            xnext[static_cast<std::size_t>(++ind1)] = -1.0;
          }
        }
        xnext[npr] = -phii * phij;
        if (++ind2 >= np) ind2 = 0;
        xnext[ind2] += 1.0;
        arimaInclude(np, xnext, xrow, ynext, P, rbar, thetab);
        xnext[ind2] = 0.0;
        if (i != r - 1) {
          xnext[indi++] = 0.0;
          xnext[static_cast<std::size_t>(ind1)] = 0.0;
        }
      }
    }
    std::ptrdiff_t k = static_cast<std::ptrdiff_t>(nrbar) - 1;
    for (std::size_t i = 0; i < np; ++i) {
      const std::size_t im = np - 1 - i;
      double b = thetab[im];
      for (std::size_t j = 0; j < i; ++j) b -= rbar[static_cast<std::size_t>(k--)] * P[np - 1 - j];
      P[im] = b;
    }
    std::vector<double> head(P.begin() + static_cast<std::ptrdiff_t>(npr), P.begin() + static_cast<std::ptrdiff_t>(np));
    std::vector<double> rest(P.begin(), P.begin() + static_cast<std::ptrdiff_t>(npr));
    std::copy(head.begin(), head.end(), P.begin());
    std::copy(rest.begin(), rest.end(), P.begin() + static_cast<std::ptrdiff_t>(r));
  } else {
    std::size_t ind = np, indn = np;
    for (std::size_t i = 0; i < r; ++i)
      for (std::size_t j = 0; j <= i; ++j) {
        --ind;
        P[ind] = V[ind];
        if (j != 0) P[ind] += P[--indn];
      }
  }
  std::size_t ind = np;
  for (std::size_t i = r - 1; i > 0; --i)
    for (std::size_t j = r - 1; j >= i; --j) P[r * i + j] = P[--ind];
  for (std::size_t i = 0; i + 1 < r; ++i)
    for (std::size_t j = i + 1; j < r; ++j) P[i + r * j] = P[j + r * i];
  return P;
}

KalmanResult kalmanFilter(const std::vector<double>& w, const std::vector<double>& phi,
                          const std::vector<double>& theta) {
  const std::size_t n = w.size(), p = phi.size(), q = theta.size();
  KalmanResult out{std::vector<double>(n, 0.0), std::vector<double>(n, 0.0)};
  if (p + q == 0) return out;
  const std::size_t r = std::max(p, q + 1);
  std::vector<double> R(r, 0.0);
  R[0] = 1.0;
  for (std::size_t j = 0; j < q; ++j) R[j + 1] = theta[j];
  std::vector<double> P = stationaryCovariance(phi, theta);
  std::vector<double> a(r, 0.0), anew(r), K(r), LP(r * r);
  for (std::size_t t = 0; t < n; ++t) {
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
  return out;
}

}  // namespace ZFN_KIB::kib_arima
