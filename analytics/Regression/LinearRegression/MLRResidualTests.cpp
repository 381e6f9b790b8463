#include "Utilities/EigenCommon/EigenCommon.h"

#include "Regression/LinearRegression/MLRResidualTests.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

#include "Regression/RegressionJobs.h"
#include "Regression/RegressionLiteral.h"
#include "Utilities/StatisticKernels/PValueCalc.h"
#include "Utilities/Matrix/EigenDecompositions.h"
#include "Utilities/Matrix/EigenMatrixVectorOperation.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB::MLR {

namespace {

// Working lists of the tests, held by the call's allocator.
using MLRHeldValues = std::vector<double, qtk::stl_allocator<double>>;

using MLRDense = Eigen::Ref<const Eigen::MatrixXd>;

// Xd: the dense part of X itself when X has no sparse columns, else the
// dense columns followed by the sparse ones expanded into `copy`, which the
// allocator holds (asked for first).
MLRDense mlrDense(const dense_sparse_matrix::DSMatrix& X, MLRHeldValues& copy, qtk::allocator& allocator) {
  if (X.sparseCols() == 0) return MLRDense(X.dense());
  const Eigen::Index n = X.dense().rows(), d = X.dense().cols(), s = X.sparseCols();
  kibRequireMemory(allocator, 8.0L * static_cast<long double>(n) * static_cast<long double>(d + s),
                   "expanded design of " + std::to_string(n) + " x " + std::to_string(d + s));
  copy.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(d + s), 0.0);
  Eigen::Map<Eigen::MatrixXd> Xd(copy.data(), n, d + s);
  Xd.leftCols(d) = X.dense();
  const auto sparse = X.sparse();
  for (Eigen::Index j = 0; j < s; ++j)
    for (dense_sparse_matrix::DSMatrix::SparseColView::InnerIterator it(sparse, j); it; ++it)
      Xd(it.row(), d + j) = it.value();
  return MLRDense(Xd);
}

// The minimum-norm least-squares solution of A x = b by an SVD. A tall A
// (eigen_decomp::rightSvdUsesQr) is first reduced with b to the triangle R
// and Q'b of its QR in row-block jobs: A+ = R+ Q', and R has A's singular
// values, so the SVD of R gives the same solution and the same rank.
template <class Matrix>
Eigen::VectorXd mlrMinimumNorm(const Matrix& A, const Eigen::Ref<const Eigen::VectorXd>& b, std::uint32_t threads,
                               qtk::allocator& allocator) {
  eigen_decomp::RowMatrix solution;
  const Eigen::Index p = A.cols();
  const auto n = static_cast<std::uint64_t>(A.rows()), cols = static_cast<std::uint64_t>(p) + 1;
  if (p > 0 && eigen_decomp::rightSvdUsesQr(n, static_cast<std::uint64_t>(p))) {
    // The row blocks' work and the triangle in the allocator, asked for
    // first.
    const std::uint32_t jobs = std::max<std::uint32_t>(threads, 1);
    const std::uint64_t r = std::min(n, cols);
    kibRequireMemory(allocator,
                     8.0L * static_cast<long double>(r * cols) + eigen_decomp::blockedQrTriangleBytes(n, cols, jobs),
                     "linear regression QR of " + std::to_string(n) + " x " + std::to_string(p));
    MLRHeldValues triangle(r * cols, 0.0, qtk::stl_allocator<double>(allocator));
    Eigen::Map<Eigen::MatrixXd> Rb(triangle.data(), static_cast<Eigen::Index>(r), static_cast<Eigen::Index>(cols));
    eigen_decomp::blockedQrTriangle(A, b, jobs, allocator, Rb);
    eigen_decomp::svdSolve(Rb.topLeftCorner(p, p), Rb.col(p).head(p), solution);
  } else {
    eigen_decomp::svdSolve(A, b, solution);
  }
  return solution.col(0);
}

// The Durbin-Watson products Xd'Xd, Xd'(A Xd) and (A Xd)'(A Xd), A the
// tridiagonal Durbin-Watson matrix (1, 2, ..., 2, 1; -1). calcAMJob jobs over
// the ranges of the n - 2 interior rows (the first starting at row 1, the
// last ending at row n - 1; the first job also takes row 0, the last row
// n - 1) form the rows of A Xd block by block and add the three products of
// their rows into the job's own partials, added in job order: no n x p
// product matrix is held.
void mlrDurbinWatsonProducts(const MLRDense& Xd, std::uint32_t threads, qtk::allocator& allocator,
                             Eigen::MatrixXd& gram, Eigen::MatrixXd& xtax, Eigen::MatrixXd& axtax) {
  const Eigen::Index n = Xd.rows(), p = Xd.cols();
  const auto interior = static_cast<std::uint64_t>(n - 2);
  const std::uint64_t jobs = RegressionHelper::regressionJobCount(interior, threads);
  // The three p x p partials of every job in one store of the allocator,
  // each at an even offset (the store's 16-byte alignment kept).
  const std::size_t square = (static_cast<std::size_t>(p) * static_cast<std::size_t>(p) + 1) / 2 * 2;
  kibRequireMemory(allocator, 8.0L * static_cast<long double>(3 * jobs) * static_cast<long double>(square),
                   "Durbin-Watson partials of " + std::to_string(jobs) + " jobs");
  MLRHeldValues partStore(3 * jobs * square, 0.0, qtk::stl_allocator<double>(allocator));
  const auto part = [&](std::uint64_t k) { return Eigen::Map<Eigen::MatrixXd>(partStore.data() + k * square, p, p); };
  // A job's rows: the starts of the n - 2 interior items, the first raised
  // to row 1 and the last job ending at row n - 1.
  const RangeDetails amDetails = [jobs, n](std::ostream& os, std::uint64_t b, std::uint64_t e, std::uint64_t job) {
    os << "Start index: " << (job == 0 ? std::uint64_t{1} : b)
       << " End index: " << (job + 1 == jobs ? static_cast<std::uint64_t>(n - 1) : e);
  };
  RegressionHelper::runRegressionRows(interior, threads, RangeJobTexts{"calcAMJob", amDetails, nullptr, &allocator},
                                      [&](std::uint64_t b, std::uint64_t e, std::uint64_t job) {
                                        const Eigen::Index begin = job == 0 ? 0 : static_cast<Eigen::Index>(b);
                                        const Eigen::Index end = job + 1 == jobs ? n : static_cast<Eigen::Index>(e);
                                        constexpr Eigen::Index chunk = 4096;
                                        Eigen::MatrixXd AXb;
                                        for (Eigen::Index c = begin; c < end; c += chunk) {
                                          const Eigen::Index k = std::min(chunk, end - c);
                                          AXb.resize(k, p);
                                          for (Eigen::Index j = 0; j < p; ++j)
                                            for (Eigen::Index i = c; i < c + k; ++i) {
                                              double v;
                                              if (i == 0)
                                                v = Xd(0, j) - Xd(1, j);
                                              else if (i == n - 1)
                                                v = Xd(n - 1, j) - Xd(n - 2, j);
                                              else
                                                v = 2.0 * Xd(i, j) - Xd(i - 1, j) - Xd(i + 1, j);
                                              AXb(i - c, j) = v;
                                            }
                                          const auto Xb = Xd.middleRows(c, k);
                                          part(3 * job).noalias() += Xb.transpose() * Xb;
                                          part(3 * job + 1).noalias() += Xb.transpose() * AXb;
                                          part(3 * job + 2).noalias() += AXb.transpose() * AXb;
                                        }
                                      });
  gram.setZero(p, p);
  xtax.setZero(p, p);
  axtax.setZero(p, p);
  for (std::uint64_t j = 0; j < jobs; ++j) {
    gram += part(3 * j);
    xtax += part(3 * j + 1);
    axtax += part(3 * j + 2);
  }
}

}  // namespace

void doDWTest(const dense_sparse_matrix::DSMatrix& X, const Eigen::VectorXd& fitted,
              const Eigen::Ref<const Eigen::VectorXd>& y, MLRStatisticList& out, std::uint32_t threads,
              qtk::allocator& allocator) {
  MLRHeldValues copy(allocator);
  const MLRDense Xd = mlrDense(X, copy, allocator);
  const Eigen::Index n = Xd.rows(), p = Xd.cols();
  double dw = 0.0, pValue = 1.0;
  if (n != p && n > 1) {
    const Eigen::VectorXd e = y - fitted;
    dw = (e.tail(n - 1) - e.head(n - 1)).squaredNorm() / e.squaredNorm();
    Eigen::MatrixXd gram, xtax, axtax;
    mlrDurbinWatsonProducts(Xd, threads, allocator, gram, xtax, axtax);
    const Eigen::MatrixXd Q = eigen_decomp::pseudoInverse(gram);
    const Eigen::MatrixXd M1 = xtax * Q;
    const Eigen::MatrixXd M2 = axtax * Q;
    const double nd = static_cast<double>(n), df = static_cast<double>(n - p);
    const double P1 = 2.0 * (nd - 1.0) - M1.trace();
    const double Q1 = 2.0 * (3.0 * nd - 4.0) - 2.0 * M2.trace() + (M1 * M1).trace();
    const double l = df + 1e-18;
    const double mean = P1 / l;
    const double variance = 2.0 / l / ((df + 2.0) + 1e-18) * (Q1 - P1 * mean);
    if (variance > 0) pValue = 2.0 * STAT::pvalueNormalDist(std::fabs(dw - mean) / std::sqrt(variance));
  }
  out.emplace_back("Durbin-Watson statistic", dw);
  out.emplace_back("Durbin-Watson p-value", pValue);
}

void doRESETTest(const dense_sparse_matrix::DSMatrix& X, const Eigen::VectorXd& fitted,
                 const Eigen::Ref<const Eigen::VectorXd>& y, std::uint32_t power, MLRStatisticList& out,
                 std::uint32_t threads, qtk::allocator& allocator) {
  const Eigen::Index n = static_cast<Eigen::Index>(X.rows()), p = static_cast<Eigen::Index>(X.cols());
  const Eigen::Index q = p + static_cast<Eigen::Index>(power) - 1;
  double statistic = 0.0, pValue = 1.0;
  if (q < n) {
    MLRHeldValues copy(allocator);
    const MLRDense Xd = mlrDense(X, copy, allocator);
    // Z = [Xd, fitted^2 .. fitted^power] and f = Z beta in the allocator,
    // asked for first; AttachPolyTermJob jobs fill Z's columns p .. q - 1.
    kibRequireMemory(allocator, 8.0L * static_cast<long double>(n) * static_cast<long double>(q + 1),
                     "RESET design of " + std::to_string(n) + " x " + std::to_string(q));
    MLRHeldValues store(static_cast<std::size_t>(n) * static_cast<std::size_t>(q + 1), 0.0,
                        qtk::stl_allocator<double>(allocator));
    Eigen::Map<Eigen::MatrixXd> Z(store.data(), n, q);
    Eigen::Map<Eigen::VectorXd> f(store.data() + static_cast<std::size_t>(n) * static_cast<std::size_t>(q), n);
    Z.leftCols(p) = Xd;
    MLRHeldValues(allocator).swap(copy);  // an expanded design is in Z now
    RegressionHelper::runRegressionRows(static_cast<std::uint64_t>(n), threads, "AttachPolyTermJob", &allocator,
                                        [&](std::uint64_t b, std::uint64_t e, std::uint64_t) {
                                          for (auto i = static_cast<Eigen::Index>(b); i < static_cast<Eigen::Index>(e);
                                               ++i) {
                                            double t = fitted[i] * fitted[i];
                                            for (Eigen::Index j = p; j < q; ++j) {
                                              Z(i, j) = t;
                                              t *= fitted[i];
                                            }
                                          }
                                        });
    // beta: the minimum-norm least squares of Z beta = y (by the row-block
    // QR first for tall Z); f = Z beta by the parallel product
    const Eigen::VectorXd beta = mlrMinimumNorm(Z, y, threads, allocator);
    eigen_matrix_impl::matrixProduct(Z, beta, f, threads, &allocator);
    const double restricted = (y - fitted).squaredNorm(), unrestricted = (y - f).squaredNorm();
    const auto df1 = static_cast<std::uint32_t>(power - 1);
    const auto df2 = static_cast<std::uint32_t>((n - p) - static_cast<Eigen::Index>(power - 1));
    statistic = (restricted - unrestricted) * (static_cast<double>(df2) / df1) / (unrestricted + 1e-18);
    pValue = STAT::pvalueFdist(statistic, df1, df2);
  }
  out.emplace_back("RESET statistic", statistic);
  out.emplace_back("RESET p-value", pValue);
}

void doBPTest(const dense_sparse_matrix::DSMatrix& X, const Eigen::VectorXd& fitted,
              const Eigen::Ref<const Eigen::VectorXd>& y, MLRStatisticList& out, std::uint32_t threads,
              qtk::allocator& allocator) {
  using dense_sparse_matrix::DSMatrix;
  MLRHeldValues copy(allocator);
  const MLRDense Xd = mlrDense(X, copy, allocator);
  const auto n = static_cast<std::uint64_t>(Xd.rows());
  // SelfProductJob with k = 2: the squared residuals, in the allocator.
  kibRequireMemory(allocator, 8.0L * static_cast<long double>(n),
                   "Breusch-Pagan residuals of " + std::to_string(n) + " rows");
  MLRHeldValues r2Store(n, 0.0, qtk::stl_allocator<double>(allocator));
  Eigen::Map<Eigen::VectorXd> r2(r2Store.data(), static_cast<Eigen::Index>(n));
  RegressionHelper::runRegressionRows(
      n, threads, "SelfProductJob", &allocator, [&](std::uint64_t begin, std::uint64_t end, std::uint64_t) {
        for (auto i = static_cast<Eigen::Index>(begin); i < static_cast<Eigen::Index>(end); ++i) {
          const double r = y[i] - fitted[i];
          r2[i] = r * r;
        }
      });
  Eigen::MatrixXd g;
  // (the dense part itself without sparse columns: the small SVD takes it
  // as it is)
  const Eigen::VectorXd gamma = X.sparseCols() == 0 ? mlrMinimumNorm(X.dense(), r2, threads, allocator)
                                                    : mlrMinimumNorm(Xd, r2, threads, allocator);
  DSMatrix::matrixProduct(X, gamma, g, &allocator, threads);
  MLRStatisticList auxiliary;
  MLRStatisticOptions options;
  options.informationCriteria = false;
  options.fPValue = false;
  options.threads = threads;
  options.allocator = &allocator;
  computeStatistics(g.col(0), r2, static_cast<std::uint32_t>(Xd.cols()), options, auxiliary);
  double statistic = 0.0, pValue = 1.0;
  for (const auto& [name, value] : auxiliary)
    if (name == RegressionLiteral::R2) {
      statistic = static_cast<double>(Xd.rows()) * value;
      pValue = STAT::pvalueChisqDist(statistic, static_cast<std::uint32_t>(Xd.cols() - 1));
      break;
    }
  out.emplace_back("Breusch-Pagan statistic", statistic);
  out.emplace_back("Breusch-Pagan p-value", pValue);
}

double lillieforsPValue(double d, std::uint64_t n) {
  if (n == 0) return 1.0;
  double dStar = d, m = static_cast<double>(n);
  if (n > 100) {
    dStar = d * std::pow(m / 100.0, 0.49);
    m = 100.0;
  }
  const double p = std::exp(-7.01256 * dStar * dStar * (m + 2.78019) + 2.99587 * dStar * std::sqrt(m + 2.78019) -
                            0.122119 + 0.974598 / std::sqrt(m) + 1.67997 / m);
  if (p <= 0.1) return p;
  // Above 0.1 the approximation above no longer holds: the modified statistic.
  const double k = (std::sqrt(m) - 0.01 + 0.85 / std::sqrt(m)) * dStar;
  double q = 0.0;
  if (k <= 0.302)
    q = 1.0;
  else if (k <= 0.5)
    q = 2.76773 - 19.828315 * k + 80.709644 * k * k - 138.55152 * k * k * k + 81.218052 * k * k * k * k;
  else if (k <= 0.9)
    q = -4.901232 + 40.662806 * k - 97.490286 * k * k + 94.029866 * k * k * k - 32.355711 * k * k * k * k;
  else if (k <= 1.31)
    q = 6.198765 - 19.558097 * k + 23.186922 * k * k - 12.234627 * k * k * k + 2.423045 * k * k * k * k;
  return std::clamp(q, 0.0, 1.0);
}

void doKSTest(const Eigen::VectorXd& fitted, const Eigen::Ref<const Eigen::VectorXd>& y, MLRStatisticList& out,
              std::uint32_t threads, qtk::allocator& allocator) {
  const auto n = static_cast<std::size_t>(y.size());
  if (n == 0) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "Mean calculation failed");
  kibRequireMemory(allocator, 8.0L * static_cast<long double>(n),
                   "Kolmogorov-Smirnov residuals of " + std::to_string(n) + " rows");
  MLRHeldValues e(n, 0.0, qtk::stl_allocator<double>(allocator));
  // writeResidualJob
  RegressionHelper::runRegressionRows(n, threads, "writeResidualJob", &allocator,
                                      [&](std::uint64_t begin, std::uint64_t end, std::uint64_t) {
                                        for (std::uint64_t i = begin; i < end; ++i)
                                          e[i] = y[static_cast<Eigen::Index>(i)] - fitted[static_cast<Eigen::Index>(i)];
                                      });
  std::sort(e.begin(), e.end());
  double mean = 0.0;
  for (double v : e) mean += v;
  mean /= static_cast<double>(n);
  double ss = 0.0;
  for (double v : e) ss += (v - mean) * (v - mean);
  const double sd = n > 1 ? std::sqrt(ss / static_cast<double>(n - 1)) : 0.0;
  // Equal residuals (up to rounding against the response): no test, -1
  // marks both values.
  const double scale = std::sqrt(y.squaredNorm() / static_cast<double>(n));
  if (!(sd > 1e-10 * scale) || !std::isfinite(sd)) {
    out.emplace_back("Kolmogorov-Smirnov statistic", -1.0);
    out.emplace_back("Kolmogorov-Smirnov p-value", -1.0);
    return;
  }
  // DPlusDMinusJob: the largest D+ and D- of each index range into the
  // job's two slots; the maximum over the slots is the one of all indices.
  const double nd = static_cast<double>(n);
  const std::uint64_t jobs = RegressionHelper::regressionJobCount(n, threads);
  MLRHeldValues dPlus(jobs, 0.0, qtk::stl_allocator<double>(allocator)),
      dMinus(jobs, 0.0, qtk::stl_allocator<double>(allocator));
  RegressionHelper::runRegressionRows(n, threads, "DPlusDMinusJob", &allocator,
                                      [&](std::uint64_t begin, std::uint64_t end, std::uint64_t job) {
                                        double plus = 0.0, minus = 0.0;
                                        for (std::uint64_t k = begin; k < end; ++k) {
                                          const double phi = 1.0 - STAT::pvalueNormalDist((e[k] - mean) / sd);
                                          plus = std::max(plus, static_cast<double>(k + 1) / nd - phi);
                                          minus = std::max(minus, phi - static_cast<double>(k) / nd);
                                        }
                                        dPlus[job] = plus;
                                        dMinus[job] = minus;
                                      });
  // Every range has its slots; without one there is no largest value.
  if (dMinus.empty() || dPlus.empty()) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "Max value calculation failed");
  double d = 0.0;
  for (std::uint64_t j = 0; j < jobs; ++j) d = std::max({d, dPlus[j], dMinus[j]});
  out.emplace_back("Kolmogorov-Smirnov statistic", d);
  out.emplace_back("Kolmogorov-Smirnov p-value", lillieforsPValue(d, n));
}

}  // namespace ZFN_KIB::MLR
