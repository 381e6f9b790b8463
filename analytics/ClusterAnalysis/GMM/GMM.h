// A Gaussian mixture of K components over d dimensions, trained by
// expectation-maximisation: GMM<GMMFullSigma> (full symmetric covariances,
// COVARIANCE_TYPE 0) and GMM<GMMDiagonalSigma> (diagonal covariances,
// COVARIANCE_TYPE 1, and 2 with all d variances of a component equal), each
// with one covariance per component or one shared by all.
//
// Training: GMM(allocator, data view, parameters), checkParameter(),
// resizeSigma(), train(); then the responsibilities, weights, means,
// covariances and the information criteria. Prediction: GMM(allocator),
// initializeFromJson(...), then
// estimate(X, R, ...) as often as needed (estimate does not change the
// model). Every failure is ERR_KIB_GMM_ERROR with an ERROR text; a
// covariance that is not positive definite and a component left without
// responsibility are such errors (naming the component), never NaN.
//
// Row-chunk work (the triangular solves of the expectation step, the
// scatter products of the maximisation step) is cut into chunks (128 rows by
// default for the solves; a power of two near d, at least 128, for the
// products) and min(threads, chunks) host jobs, each over a fixed range of
// chunks; partial products are added in job order.
//
// The model's matrices (responsibilities, weights, means, covariances, the
// second-moment cache) and its history live in the allocator it is built
// with, each read and written through an Eigen map; the memory is asked of
// the allocator before it is taken. So do the steps' scratch matrices
// (factors, centred row blocks, partial products, squared data): training
// asks for them once, the first iteration sizes them and the later ones
// reuse them; each estimate of a kept model takes its own for the call.
#pragma once

#include "Utilities/EigenCommon/EigenCommon.h"

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include <qtk/allocator.h>
#include <qtk/containers.h>
#include <qtk/random.h>

namespace Json {
class Value;
}
namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

// INIT_MODE: how the first responsibilities are made.
enum class GMMInitMode : std::int32_t {
  FARTHEST_FIRST = 0,           // a random row, then each row farthest from the chosen ones
  GIVEN_CENTRES = 1,            // the rows of INITIALIZE_PARAMETERS
  RANDOM_RESPONSIBILITIES = 2,  // random soft responsibilities
  KMEANS_PLUS_PLUS = 3,         // a random row, then rows drawn by their distance
};

enum class GMMCovarianceType : std::int32_t { FULL = 0, DIAGONAL = 1, SPHERICAL = 2 };

// The training parameters (defaults of a model built for prediction).
struct GMMParameter {
  std::int32_t numberOfClusters = 1;
  bool shared = false;
  bool spherical = false;
  GMMInitMode initMode = GMMInitMode::FARTHEST_FIRST;
  // GIVEN_CENTRES: 0-based row positions (in the allocator of the record's
  // maker)
  qtk::vector<std::int32_t> initialCentres;
  double regularization = 1e-6;
  std::int32_t maxIteration = 100;
  double errorTol = 1e-5;
  std::uint32_t seed = 0;
  std::int32_t threadNumber = 1;
  std::int32_t rowsPerJob = 0;  // 0: the default chunks
};

using GMMFullSigma = Eigen::MatrixXd;
using GMMDiagonalSigma = Eigen::DiagonalMatrix<double, Eigen::Dynamic>;

// Raises ERR_KIB_GMM_ERROR with the text as ERROR.
[[noreturn]] void gmmRaise(const std::string& text);

template <class SigmaType>
class GMM {
public:
  static_assert(std::is_same_v<SigmaType, GMMFullSigma> || std::is_same_v<SigmaType, GMMDiagonalSigma>);
  static constexpr bool kFull = std::is_same_v<SigmaType, GMMFullSigma>;
  using Matrix = Eigen::Map<Eigen::MatrixXd>;
  using Vector = Eigen::Map<Eigen::VectorXd>;
  // A covariance in the model's store: d x d (full) or its d variances.
  using SigmaView = std::conditional_t<kFull, Eigen::Map<Eigen::MatrixXd>, Eigen::Map<Eigen::VectorXd>>;
  using SigmaList = std::vector<SigmaView, qtk::stl_allocator<SigmaView>>;
  using ConstView = Eigen::Ref<const Eigen::MatrixXd>;
  using View = Eigen::Ref<Eigen::MatrixXd>;

  // For prediction: default parameters, K = d = 0, generator seeded 5489.
  explicit GMM(qtk::allocator& allocator);
  // For training over the n x d data (which must outlive the model).
  GMM(qtk::allocator& allocator, ConstView data, const GMMParameter& parameters);
  GMM(const GMM&) = delete;
  GMM& operator=(const GMM&) = delete;

  // Number of clusters in 1 .. n, and as many given centres (GIVEN_CENTRES).
  void checkParameter() const;
  // One covariance (shared) or K, each d x d (full) or d variances.
  void resizeSigma();
  // Initialisation, then M-step / E-step until convergence, MAX_ITERATION or
  // divergence (a non-finite log-likelihood).
  void train();
  // True when the loop is to stop; raises the divergence error.
  bool checkConvergence();

  // Fills R (n x K, sized by the caller) with responsibilities, every row
  // summing to 1, and returns the mean log-likelihood per row.
  double estimate(ConstView X, View R, std::int32_t threadNumber, std::int32_t rowsPerJob) const;
  double EStep();
  void MStep();

  // Initialisation (the only user of the generator).
  void trainInitialize();
  std::vector<std::int32_t> getInitNearestNeighbour(std::vector<std::int32_t>& centres);
  void sampleWithoutReplacement(std::int32_t n, std::int32_t m, std::int32_t K, std::vector<std::int32_t>& centres);
  void assignResponsibilitiesByNearestNeighbour(const std::vector<std::int32_t>& labels);

  std::int32_t getNumParameters() const;
  double getFinalLogLikelihood() const { return m_history.empty() ? 0.0 : m_history.back(); }
  double getAIC() const;
  double getBIC() const;
  // 0 full; diagonal: 2 when spherical, else 1.
  std::int32_t getCovarianceType() const;

  // Model members of the JSON model text.
  void writeParametersToJson(Json::Value& value) const;
  void writeToJson(std::vector<Json::Value>& components) const;
  void writeSigmaToJson(const SigmaView& sigma, Json::Value& value) const;
  // Fills a default-constructed model from the component documents; every
  // member is checked (types, sizes, finite values, weights >= 0 not all 0).
  void initializeFromJson(const std::vector<Json::Value>& components, std::int32_t d, bool shared);

  // The assignment rows of R (n x K): row k*n + i = (ID of data row i, k,
  // R(i, k)); the result table is resized to n * K rows. The cluster
  // numbers are put together in the allocator (asked for first).
  static void writeRToTable(Eigen::Ref<const Eigen::MatrixXd> R, const KoltCommonObjects::InternalTable* data,
                            KoltCommonObjects::InternalTable* result, qtk::allocator& allocator);

  const Matrix& getResponsibilities() const { return m_R; }
  const Vector& getWeights() const { return m_weights; }
  const Matrix& getMeans() const { return m_means; }
  const SigmaList& getSigmas() const { return m_sigmas; }
  const qtk::vector<double>& getHistory() const { return m_history; }
  const GMMParameter& parameters() const { return m_parameters; }
  std::int32_t K() const { return m_K; }
  std::int32_t d() const { return m_d; }
  std::int32_t n() const { return m_n; }
  bool shared() const { return m_parameters.shared; }

private:
  // The expectation and maximisation steps' scratch, one buffer per use,
  // each growing to the largest size asked of it and then kept.
  class Scratch {
  public:
    enum Slot : std::size_t {
      FACTOR,    // d x d Cholesky factor
      SUM,       // d x d sum of the jobs' partial products
      BLOCKS,    // each job's block of centred rows
      PARTIAL,   // each job's d x d partial product
      ROWS_K,    // n x K: quadratic terms, square-rooted responsibilities; the rows' squares
      ROWS_K2,   // n x K: cross terms; the initialisation's row terms
      ROWS_D,    // n x d squared data
      COPY,      // n x d contiguous copy of strided data
      ROW_SUMS,  // n: the rows' log-likelihoods, or their distances to the centres
      COEFF,     // K x d precisions or second moments
      COEFF_T,   // d x K transposed precisions
      COEFF_T2,  // d x K transposed weighted means
      VECTOR,    // d: a component's variances or the shared precisions
      SLOTS
    };
    explicit Scratch(qtk::allocator& allocator);
    // Room for `cells` doubles in the slot (its contents are not kept).
    double* take(Slot slot, std::size_t cells);

  private:
    qtk::vector<qtk::vector<double>> m_slots;
  };
  // Bytes of the scratch of one step over n rows (an upper bound).
  long double scratchBytes(Eigen::Index n, bool strided, std::int32_t threads) const;
  double estimateWith(ConstView X, View R, std::int32_t threadNumber, std::int32_t rowsPerJob, Scratch& scratch) const;
  using DataMap = Eigen::Map<const Eigen::MatrixXd, 0, Eigen::OuterStride<>>;
  DataMap X() const;
  void readSigmaFromJson(const Json::Value& value, SigmaView& sigma) const;
  // Sizes R (n x K), the weights (K) and the means (K x d) in the store.
  void bindComponents();
  void calculateR(ConstView X, View R, std::int32_t threadNumber, std::int32_t rowsPerJob, Scratch& scratch) const;
  void calculateRShared(ConstView X, View R, std::int32_t threadNumber, std::int32_t rowsPerJob,
                        Scratch& scratch) const;
  void computeSigma();
  void computeSigmaShared();
  std::int32_t productChunk() const;

  qtk::allocator& m_allocator;
  const double* m_data = nullptr;
  Eigen::Index m_stride = 0;
  GMMParameter m_parameters;
  std::int32_t m_n = 0;
  std::int32_t m_d = 0;
  std::int32_t m_K = 0;
  // the stores of R, the weights, the means, the covariances and the cache
  qtk::vector<double> m_RStore;
  qtk::vector<double> m_weightStore;
  qtk::vector<double> m_meanStore;
  qtk::vector<double> m_sigmaStore;
  qtk::vector<double> m_cacheStore;
  Matrix m_R{nullptr, 0, 0};
  Vector m_weights{nullptr, 0};
  Matrix m_means{nullptr, 0, 0};
  SigmaList m_sigmas;
  std::int32_t m_iterations = 0;
  qtk::vector<double> m_history;
  qtk::mt19937 m_generator;
  bool m_cacheFilled = false;
  Matrix m_cache{nullptr, 0, 0};  // full: X'X / n (d x d); diagonal: 1 x d means of x^2
  Scratch m_scratch;              // training's
};

extern template class GMM<GMMFullSigma>;
extern template class GMM<GMMDiagonalSigma>;

}  // namespace ZFN_KIB
