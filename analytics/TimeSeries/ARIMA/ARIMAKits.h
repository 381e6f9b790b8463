// Numeric kits of the ARIMA family (namespace ZFN_KIB::kib_arima): seasonal
// and regular differencing, least squares, lag polynomials and their roots,
// the information criteria and the map between ARMA coefficients and the
// unconstrained space the optimizer works in. Polynomials are lowest power
// first; matrices column-major.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <qtk/containers.h>

namespace ZFN_KIB::kib_arima {

// How a model's coefficients enter its lag polynomial: AR 1 - c1 B - ...,
// MA 1 + c1 B + ....
enum class ARMASign : int { AR = -1, MA = 1 };

// Differences `columns` blocks of `length` values (one after another) with
// (1 - B^lag)^order (lag 0 counts as 1) and packs the results block after
// block into dst (dst may equal src). Returns the number of values written;
// with order * lag >= length nothing is differenced and the blocks are copied.
std::size_t difference(const double* src, std::size_t length, std::size_t columns, double* dst, std::uint32_t lag,
                       std::uint32_t order);
// The same over the |in| / length blocks of a vector, into the existing
// vector out (which may be in itself): out is never resized; when it is too
// short for the result nothing is written and the result is 0.
template <class InVec, class OutVec>
std::size_t difference(const InVec& in, std::size_t length, OutVec& out, std::uint32_t lag, std::uint32_t order) {
  if (length == 0) return 0;
  const std::size_t columns = in.size() / length;
  const std::size_t shift = static_cast<std::size_t>(order) * (lag == 0 ? 1 : lag);
  const std::size_t needed = columns * (order == 0 || shift >= length ? length : length - shift);
  if (out.size() < needed) return 0;
  return difference(in.data(), length, columns, out.data(), lag, order);
}
// In place over a vector of blocks of `length` values, shrinking it.
void differenceInPlace(std::vector<double>& v, std::size_t length, std::uint32_t lag, std::uint32_t order);
void differenceInPlace(qtk::vector<double>& v, std::size_t length, std::uint32_t lag, std::uint32_t order);

// Least-squares x of A x ~ b (A rows x cols, column-major). method 3 with at
// most 6 columns: Jacobi SVD; 1, or 0 above 4096 cells: Householder QR;
// otherwise column-pivoting QR (rank 0 gives zeros). The QR decompositions
// work on a copy of A in `allocator` and poll the cancel as they go.
void linSolve(const double* b, const double* A, std::size_t rows, std::size_t cols, double* x, int method,
              qtk::allocator& allocator);

// out[i] = values[i] - sum_j beta[j] A[i + rows j] for i < rows (A column-major,
// the products taken off in column order).
void calcRes(const double* values, const double* A, const double* beta, std::size_t rows, std::size_t cols,
             double* out);
// Ordinary least squares of y on the |A| / |y| columns of A (column-major,
// linSolve method 0): beta resized to the columns, residuals to |y|. Returns
// 1 when fitted, 0 (beta and residuals untouched) when y or A is empty.
template <class Vec>
int lfit(std::span<const double> y, std::span<const double> A, Vec& beta, Vec& residuals, qtk::allocator& allocator) {
  const std::size_t n = y.size(), u = n == 0 ? 0 : A.size() / n;
  if (n == 0 || u == 0) return 0;
  beta.assign(u, 0.0);
  linSolve(y.data(), A.data(), n, u, beta.data(), 0, allocator);
  residuals.resize(n);
  calcRes(y.data(), A.data(), beta.data(), n, u, residuals.data());
  return 1;
}

std::vector<double> polyMultiply(const std::vector<double>& a, const std::vector<double>& b);
// The same into out (a.size() + b.size() - 1 values, both non-empty).
void polyMultiply(std::span<const double> a, std::span<const double> b, qtk::vector<double>& out);
std::vector<double> polyExp(const std::vector<double>& a, std::uint32_t power);
// (1 + sign sum coef_i B^i)(1 + sign sum seasonal_j B^(j s)), p + P s + 1 values.
std::vector<double> calcMultiARMACoeff(ARMASign sign, const std::vector<double>& coef,
                                       const std::vector<double>& seasonal, std::uint32_t s);
// The same into out, with the two factors in plain and seas (a caller's
// memory for repeated use).
void calcMultiARMACoeff(ARMASign sign, std::span<const double> coef, std::span<const double> seasonal, std::uint32_t s,
                        qtk::vector<double>& plain, qtk::vector<double>& seas, qtk::vector<double>& out);
// (1 - B)^d (1 - B^s)^D.
std::vector<double> differencingPolynomial(std::uint32_t d, std::uint32_t D, std::uint32_t s);

// True when 1 + sign (c_1 z + ... + c_m z^m) has all its roots z with
// |z|^2 >= 1.01. A zero leading coefficient, a failed root solve or a root
// that is not a number counts as a failure. An empty block passes.
bool rootsOutsideUnitCircle(const std::vector<double>& c, ARMASign sign);

struct InformationCriteria {
  double aic, aicc, bic;
};
// From the negative log-likelihood, n observations and v estimated values
// (the variance included). AICc is +inf when n <= v + 1.
InformationCriteria calcIC(double negLogLik, std::size_t n, std::size_t v);

// Unconstrained values -> coefficients whose polynomial (by sign) has its
// roots outside the unit circle (partial autocorrelations via tanh(x/2)).
void transform(std::vector<double>& v, ARMASign sign);
// The same with work memory of v.size() values.
void transform(std::span<double> v, ARMASign sign, std::span<double> work);
// The inverse; false when a coefficient lies on the boundary.
bool invTransform(std::vector<double>& v, ARMASign sign);

}  // namespace ZFN_KIB::kib_arima
