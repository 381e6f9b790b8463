/*
 * Runs the factor analysis from raw observations and, when asked, computes factor scores. The
 * constructor derives means, standard deviations and the covariance matrix from the data, so the
 * caller need not fill the matrix. fit overrides the base version and adds the scores after the
 * rotation; since the base accessors call it virtually, whichever result is asked for first
 * computes them all.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Statistics/FactorAnalysis/FactorAnalysisWithData.h"

#include <cmath>

#include "Utilities/StatisticKernels/BasicStatFuncParallel.h"
#include "Utilities/StatisticKernels/MultivariateStatFuncParallel.h"
#include "Utilities/Matrix/EigenDecompositions.h"
#include "Utilities/Matrix/EigenMatrixVectorOperation.h"
#include "services/kibCommonFunction.h"
#include "services/kibCancel.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

namespace {
using RMat = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
using CMap = Eigen::Map<const RMat>;
using MMap = Eigen::Map<RMat>;

// The two are reciprocals: a divisor below kTiny is replaced by a multiplication with kHuge, which
// limits the scale factor to 2^52.
constexpr double kTiny = 2.220446049250313e-16;  // 2^-52
constexpr double kHuge = 4503599627370496.0;     // 2^52
}  // namespace

FactorAnalysisWithData::FactorAnalysisWithData(qtk::allocator& alloc, std::uint32_t p, std::uint32_t k, int method,
                                               bool correlation, int rotation, std::uint32_t n,
                                               const qtk::vector<double>& data, int scoreMethod)
    : FactorAnalysis(alloc, p, k, method, correlation, rotation),
      m_n(n),
      m_data(data),
      m_means(qtk::stl_allocator<double>(alloc)),
      m_sd(qtk::stl_allocator<double>(alloc)),
      m_scoreCoeff(qtk::stl_allocator<double>(alloc)),
      m_scores(qtk::stl_allocator<double>(alloc)),
      m_scoreMethod(scoreMethod) {
  // The base constructor has already refused p = 0, so the next check would catch n = 0 as well;
  // this one gives it a message of its own.
  if (n == 0)
    KIB_RAISE(ERR_KIB_FACTORANALYSIS_ERR, "ERROR", "constructor: number of observations should be larger than 0.");
  if (n < p)
    KIB_RAISE(ERR_KIB_FACTORANALYSIS_ERR, "ERROR",
              "constructor: number of observations should be none less than number of variables.");
  const std::size_t P = p;
  m_means.assign(P, 0.0);
  m_sd.assign(P, 0.0);
  const double* first = m_data.data();
  // The data is row-major, so variable v starts at first + v and is read with stride p, up to the
  // same end for all variables. With n = 3 and p = 2, variable 1 is at positions 1, 3 and 5.
  const double* last = m_data.data() + static_cast<std::size_t>(n) * P;
  for (std::size_t v = 0; v < P; ++v) {
    kibPollCancel();
    if (!STAT::statParallelMean(first + v, last, m_alloc, p, m_means[v]))
      KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "calculate mean failed.");
  }
  // Lower triangle of the sample covariance matrix, mirrored: a row of it
  // costs i passes over the observations, and the cancel is polled before
  // each row.
  for (std::size_t i = 0; i < P; ++i) {
    kibPollCancel();
    for (std::size_t j = 0; j <= i; ++j) {
      double cov = 0;
      if (!STAT::statParallelCovWithSampleMean(first + i, last, m_means[i], first + j, last, m_means[j], alloc, cov, p,
                                               p))
        KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "calculate covariance failed.");
      m_matrix[i * P + j] = cov;
      if (j < i)
        m_matrix[j * P + i] = cov;
      else
        m_sd[i] = std::sqrt(cov);
    }
  }
  if (scoreMethod != 0) {
    m_scoreCoeff.assign(P * k, 0.0);
    m_scores.assign(static_cast<std::size_t>(n) * k, 0.0);
  }
}

FactorAnalysisWithData::~FactorAnalysisWithData() = default;

void FactorAnalysisWithData::fit() {
  if (m_fitted) return;
  if (m_correlation) cov2cor(m_p, m_matrix);
  fitFactors();
  rotate();
  // Needs the eigenvalues, the loadings and the rotation matrix, so it has to follow both earlier
  // steps.
  if (m_scoreMethod != 0) computeScores();
  m_fitted = true;
}

// Unlike scores(), this does not raise when no score method is set; it returns the empty vector.
qtk::vector<double>& FactorAnalysisWithData::scoreCoeff() {
  fit();
  return m_scoreCoeff;
}

qtk::vector<double>& FactorAnalysisWithData::scores() {
  if (m_scoreMethod == 0)
    KIB_RAISE(ERR_KIB_FACTORANALYSIS_ERR, "ERROR", "scores: scores type is none, no scores is computed.");
  fit();
  return m_scores;
}

// Scores are Z * W, where W is the unrotated loadings divided by their eigenvalues and then
// rotated. For eigenvalue 1.5 and loadings of 0.866, both weights are 0.577.
void FactorAnalysisWithData::computeScores() {
  const auto N = static_cast<Eigen::Index>(m_n), P = static_cast<Eigen::Index>(m_p), K = static_cast<Eigen::Index>(m_k);
  // Centred (and, for a correlation analysis, standardised) data, in the
  // model's allocator.
  qtk::vector<double> zStore(m_data.begin(), m_data.begin() + N * P, qtk::stl_allocator<double>(m_alloc));
  MMap Z(zStore.data(), N, P);
  for (Eigen::Index v = 0; v < P; ++v) {
    const double mean = m_means[static_cast<std::size_t>(v)];
    const double sd = m_sd[static_cast<std::size_t>(v)];
    Z.col(v).array() -= mean;
    if (m_correlation) {
      // A centred value of 0 stays 0 this way, where 0 / 0 would give NaN.
      if (sd < kTiny)
        Z.col(v) *= kHuge;
      else
        Z.col(v) /= sd;
    }
  }
  RMat W = CMap(m_loadings.data(), P, K);
  for (Eigen::Index f = 0; f < K; ++f) {
    const double ev = m_eigenvalues[static_cast<std::size_t>(f)];
    // Also covers eigenvalues slightly below 0 from rounding: fitFactors gave those factors zero
    // loadings, so their weights stay 0.
    W.col(f) *= ev < kTiny ? kHuge : 1.0 / ev;
  }
  if (m_rotation == 1) {
    W = (W * CMap(m_rotationMatrix.data(), K, K)).eval();
  } else if (m_rotation == 2) {
    const RMat Tt = CMap(m_rotationMatrix.data(), K, K).transpose();
    // An oblique rotation matrix is not orthogonal, so the weights need the inverse of its
    // transpose. For an orthogonal matrix that inverse is the matrix itself, which is what the
    // varimax branch uses.
    W = (W * eigen_decomp::pseudoInverse(Tt)).eval();
  } else if (m_rotation != 0) {
    KIB_RAISE(ERR_KIB_FACTORANALYSIS_ERR, "ERROR", "rotation: unknown rotation type.");
  }
  MMap S(m_scores.data(), N, K);
  eigen_matrix_impl::matrixProduct(Z, W, S, static_cast<std::uint64_t>(getSysNumsCore()), &m_alloc);
  // Must follow the product. In a covariance analysis Z is only centred, so the scores need the
  // weights as they are, while the reported coefficients apply to standardised variables: a weight
  // of 0.3 on a variable with deviation 2 is reported as 0.6.
  if (!m_correlation)
    for (Eigen::Index v = 0; v < P; ++v) W.row(v) *= m_sd[static_cast<std::size_t>(v)];
  MMap(m_scoreCoeff.data(), P, K) = W;
}

}  // namespace ZFN_KIB
