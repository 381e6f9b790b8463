// Alternating-least-squares factor model: a sparse users x items rating
// matrix R is approximated by U^T V, U (k x users) and V (k x items) dense,
// k = FACTOR_NUMBER. Training alternates regularised least-squares solves of
// every user column (V fixed) and every item column (U fixed); explicit
// ratings (squared error on the stored cells, regularisation weighted by the
// row's rating count) or implicit feedback (every pair counts, stored cells
// with confidence 1 + ALPHA |r|). The per-row systems are solved by LDL^T /
// LL^T or by a few warm-started conjugate-gradient steps.
//
// The caller keeps both rating matrices (the same cells in row-major and
// column-major order) alive and unchanged while the model trains. Sweeps,
// cost sums and array predictions run as host jobs taking blocks of
// PARALLEL_BLOCK_SIZE rows when the thread number is not 1; the cost sums add
// their terms in row order afterwards, so factors, costs and RMSEs are the
// same bits on any thread number.
//
// Instantiated for int and double ratings; all arithmetic is double.
#pragma once

#include "Utilities/EigenCommon/EigenCommon.h"

#include <Eigen/Dense>
#include <Eigen/SparseCore>

#include <optional>

#include <qtk/allocator.h>
#include <qtk/containers.h>

#include "Utilities/FactorModel/ALSModelParameter.h"
#include "Utilities/Matrix/EigenDecompositions.h"

namespace ZFN_KIB {

// A factor matrix of the model: column-major doubles held by the model's
// allocator (see ALSModel::resizeFactors).
using ALSFactorMatrix = Eigen::Map<Eigen::MatrixXd>;

template <class RType>
class ALSModel {
public:
  using RowMajorMatrix = Eigen::SparseMatrix<RType, Eigen::RowMajor, int>;
  using ColMajorMatrix = Eigen::SparseMatrix<RType, Eigen::ColMajor, int>;
  using FactorMatrix = ALSFactorMatrix;

  // Scratch memory of one worker's row updates, held by the model's
  // allocator: the k x k system (factorised in place), its pivots and work
  // vector, and the k-vectors.
  struct PreAllocatedVectors {
    PreAllocatedVectors(int k, ALSModelParameter::LinearSystemSolver solver, qtk::allocator& allocator);
    PreAllocatedVectors(const PreAllocatedVectors&) = delete;
    PreAllocatedVectors& operator=(const PreAllocatedVectors&) = delete;
    qtk::vector<double> bStore, rStore, ApStore;
    // Cholesky: the LDLT factorisation of the system, in the system's own
    // storage, reused row after row
    std::optional<eigen_decomp::LdltSolver> ldlt;
    Eigen::Map<Eigen::MatrixXd> A{nullptr, 0, 0};  // Cholesky: the k x k system (the factorisation's)
    Eigen::Map<Eigen::VectorXd> b{nullptr, 0};     // right-hand side; conjugate gradient: then the direction p
    Eigen::Map<Eigen::VectorXd> r{nullptr, 0};     // conjugate gradient: residual
    Eigen::Map<Eigen::VectorXd> Ap{nullptr, 0};    // conjugate gradient: A p
  };

  // Training form: factors sized k x users and k x items, not initialised.
  ALSModel(const RowMajorMatrix& rowMajor, const ColMajorMatrix& colMajor, const ALSModelParameter& param,
           qtk::allocator& allocator);
  // Prediction form: default parameters, no ratings, empty factors.
  explicit ALSModel(qtk::allocator& allocator);
  ~ALSModel();
  ALSModel(const ALSModel&) = delete;
  ALSModel& operator=(const ALSModel&) = delete;

  // Initialises the factors (item means in row 0 of V, seeded uniform draws
  // scaled by the item mean in the other rows, U zero) and iterates until
  // MAX_ITERATION or the relative cost improvement at a check falls to
  // EXIT_THRESHOLD. Raises ERR_KIB_ALS_MODEL_ERROR without ratings and
  // ERR_KIB_COMM_CANCEL when the transaction is cancelled.
  void train();
  // Appends the cost and the RMSE to the histories and returns the cost.
  double calculateCost();
  // Raises ERR_KIB_INVALID_PARAMETER naming REGULARIZATION (and ALPHA) when
  // the last cost or a factor is not a finite number.
  void refuseNonFiniteModel() const;

  // U(:, user) . V(:, item); NaN for an index outside the factors.
  double predict(int user, int item) const;
  // n predictions, by nThreads jobs when nThreads > 1 and
  // PARALLEL_BLOCK_SIZE < n.
  qtk::vector<double> predict(const int* users, const int* items, int n, int nThreads, qtk::allocator& allocator) const;

  const FactorMatrix& getU() const noexcept { return m_U; }
  const FactorMatrix& getV() const noexcept { return m_V; }
  FactorMatrix& mutableU() noexcept { return m_U; }
  FactorMatrix& mutableV() noexcept { return m_V; }
  // Sizes U to k x users and V to k x items (zero-filled) in the model's
  // allocator; drops the Gram caches.
  void resizeFactors(Eigen::Index k, Eigen::Index users, Eigen::Index items);
  int getIteration() const noexcept { return m_iteration; }
  const qtk::vector<double>& getCostHistory() const noexcept { return m_costHistory; }
  const qtk::vector<double>& getRMSEHistory() const noexcept { return m_rmseHistory; }
  const ALSModelParameter& getParameter() const noexcept { return m_param; }

  // Row updates: overwrite column u of U (column i of V); a row without
  // ratings is left unchanged.
  void updateUiExplicit(int u, PreAllocatedVectors& pv);
  void updateUiImplicit(int u, PreAllocatedVectors& pv);
  void updateViExplicit(int i, PreAllocatedVectors& pv);
  void updateViImplicit(int i, PreAllocatedVectors& pv);

private:
  void initialize();
  void updateU();
  void updateV();
  double calculateRMSE();
  double calculateRegularizationTermOfU();
  double calculateRegularizationTermOfV();
  void checkCancel() const;
  bool parallelFor(long long rows) const;

  qtk::allocator& m_allocator;
  const RowMajorMatrix* m_RRowMajor = nullptr;
  const ColMajorMatrix* m_RColMajor = nullptr;
  ALSModelParameter m_param;
  // The factors and their Gram caches (k x k), each a view of its store.
  qtk::vector<double> m_UStore;
  qtk::vector<double> m_VStore;
  qtk::vector<double> m_UUtStore;
  qtk::vector<double> m_VVtStore;
  FactorMatrix m_U{nullptr, 0, 0};
  FactorMatrix m_V{nullptr, 0, 0};
  FactorMatrix m_UUt{nullptr, 0, 0};
  FactorMatrix m_VVt{nullptr, 0, 0};
  bool m_isUUtValid = false;
  bool m_isVVtValid = false;
  int m_iteration = 0;
  qtk::vector<double> m_costHistory;
  qtk::vector<double> m_rmseHistory;
};

extern template class ALSModel<int>;
extern template class ALSModel<double>;

}  // namespace ZFN_KIB
