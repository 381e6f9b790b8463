/*
 * Trains and evaluates an alternating least-squares factor model over a sparse rating matrix.
 * train() seeds V, then solves the columns of U from V and those of V from U, one full sweep per
 * iteration, until the iteration limit or too small a gain in cost. Sweeps, cost sums and array
 * predictions go through runPhase, which calls a body per row, serially or on several jobs; this
 * works without locks because a body writes only its own column or its own places in a term
 * vector. The Gram matrices m_UUt and m_VVt are shared, read-only input of a sweep in implicit
 * mode, so they must be refreshed between sweeps and never during one.
 */
#include "Utilities/FactorModel/ALSModel.h"

#include "services/kibCommonFunction.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <sstream>
#include <vector>

#include <Basis/Timer.h>
#include <Execution/Context.h>
#include <KoltUtils/Parallel.h>
#include <qtk/random.h>

#include "services/kibDefines.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"

namespace ZFN_KIB {

namespace {

// Rows of one parallel phase, handed out in blocks through one atomic counter.
struct WorkRange {
  int begin = 0;
  int end = 0;
  std::int64_t blockSize = 1;
  std::int64_t size = 0;
  // Start offset of the next free block. Jobs that find no work left still advance it, so it ends
  // beyond size; 64 bits leave room for that overshoot.
  std::atomic<std::int64_t> next{0};
};

// One job of a phase: makes its scratch set when it starts, takes blocks of
// rows until none remain and runs the body on each row with that set.
// (`make` emplaces the scratch set, or leaves it empty.)
template <class Scratch, class Body, class MakeScratch>
class PhaseJob : public KoltUtils::Parallel::JobBase {
public:
  // A job in memory of `allocator` (the model's); its last release returns
  // the memory there.
  static PhaseJob* create(qtk::allocator& allocator, const char* name, WorkRange& range, const Body& body,
                          const MakeScratch& make) {
    // The memory must come from an allocator that owner_of can find again from the pointer,
    // because destroy() has nothing else to return it by.
    void* mem = allocator.allocate(sizeof(PhaseJob), alignof(PhaseJob) < 16 ? 16 : alignof(PhaseJob));
    return ::new (mem) PhaseJob(name, range, body, make);
  }
  int run() override {
    // The scratch set is made here and not in create(), so each running job builds its own and no
    // two jobs share work vectors.
    if (!m_scratch) m_make(m_scratch);
    for (;;) {
      // The atomic step gives every block to exactly one job. With size 10 and blockSize 4 the
      // offsets 0, 4 and 8 yield rows 0-3, 4-7 and 8-9; the next fetch returns 12 and ends the
      // job.
      const std::int64_t o = m_range.next.fetch_add(m_range.blockSize);
      if (o >= m_range.size) return finished;
      const std::int64_t last = std::min(m_range.size, o + m_range.blockSize);
      for (std::int64_t i = o; i < last; ++i) {
        // a row's solve grows with the factor count: the cancel is polled
        // before each one, not once per sweep
        kibPollCancel();
        m_body(static_cast<int>(m_range.begin + i), m_scratch ? &*m_scratch : nullptr);
      }
    }
  }
  void getMethod(std::ostream& os) const override { os << m_name; }
  void getDetails(std::ostream& os) const override { os << m_name; }

protected:
  // The destructor runs first, since it frees the scratch vectors held inside this object; only
  // then can the object's own memory go back.
  void destroy() override {
    this->~PhaseJob();
    qtk::allocator::owner_of(this)->deallocate(this);
  }

private:
  PhaseJob(const char* name, WorkRange& range, const Body& body, const MakeScratch& make)
      : m_name(name), m_range(range), m_body(body), m_make(make) {}
  const char* m_name;
  // The range, body and make are references to locals and arguments of runPhase, so a job must not
  // run after that call has returned.
  WorkRange& m_range;
  const Body& m_body;
  const MakeScratch& m_make;
  std::optional<Scratch> m_scratch;
};

// Runs body(row, scratch*) over [0, rows): serially, or by `threads` jobs.
template <class Scratch, class Body, class MakeScratch>
void runPhase(qtk::allocator& jobs, const char* name, int rows, bool parallel, int threads, int blockSize,
              const MakeScratch& make, const Body& body) {
  // The serial path keeps one scratch set for all rows and polls the cancel per row as the jobs
  // do, so both paths give a body the same conditions.
  if (!parallel) {
    std::optional<Scratch> scratch;
    make(scratch);
    for (int i = 0; i < rows; ++i) {
      kibPollCancel();
      body(i, scratch ? &*scratch : nullptr);
    }
    return;
  }
  WorkRange range;
  range.begin = 0;
  range.end = rows;
  // A block size of 0 would never move the counter, and the jobs would loop forever on empty
  // blocks; hence at least 1.
  range.blockSize = blockSize <= 0 ? 1 : blockSize;
  range.size = rows;
  KoltUtils::Parallel::Context ctx(3);
  for (int t = 0; t < threads; ++t) {
    auto* job = PhaseJob<Scratch, Body, MakeScratch>::create(jobs, name, range, body, make);
    KOLT_PARALLEL_PUSH(ctx, job);
    // Drops the reference held here since create(); whichever release comes last then triggers
    // destroy().
    job->release();
  }
  ctx.runThrows(4);
}

// The sums of the cost: the jobs (or a serial loop) write every row's terms
// to their own places, zeros stay between them, and the calling thread adds
// the terms in order, one after the other. The sum is the same bits on any
// number of jobs, and the same as one accumulator running over the rows (from
// +0, adding a zero leaves every sum unchanged).
double addInOrder(const qtk::vector<double>& terms) {
  double sum = 0.0;
  for (double t : terms) sum += t;
  return sum;
}

// The solve shared by the user and item updates: `R` iterated along outer
// index `outer` gives the ratings of the row and the columns of `other`
// (the fixed factors) they refer to; the result overwrites self.col(outer).
template <class Sparse, class PV>
void updateRow(const Sparse& R, int outer, const ALSFactorMatrix& other, const ALSFactorMatrix* gram,
               ALSFactorMatrix& self, PV& pv, const ALSModelParameter& param, bool implicit) {
  using It = typename Sparse::InnerIterator;
  int n = 0;
  for (It it(R, outer); it; ++it) ++n;
  // An unrated row has no system to solve: in explicit mode n * lambda would be 0 and the matrix
  // all zeros. Its column keeps its value, which after initialize() is zero for users and items
  // alike.
  if (n == 0) return;
  const Eigen::Index k = self.rows();
  if (k == 0) return;
  const double lambda = param.regularization;
  const double alpha = param.alpha;
  // A view into self, not a copy: writing x changes the model at once. Only this column is written
  // and `other` is only read, which lets jobs solve different rows at the same time.
  auto x = self.col(outer);
  if (param.linearSystemSolver == ALSModelParameter::CHOLESKY_SOLVER) {
    // The system is summed rating by rating (lower triangle), so a row with
    // millions of ratings needs no k x n_u copy of the opposite factors.
    auto& A = pv.A;
    auto& b = pv.b;
    b.setZero();
    if (!implicit) {
      A.setZero();
      // Normal equations of the explicit case: (sum of v v^T + n * lambda * I) x = sum of rating *
      // v. With one factor, lambda 0.5, ratings 4 and 2 and opposite factors 1 and 2, A = 2 * 0.5
      // + 1 + 4 = 6, b = 4 + 4 = 8 and x = 1.33.
      A.diagonal().setConstant(static_cast<double>(n) * lambda);
      for (It it(R, outer); it; ++it) {
        const auto v = other.col(it.index());
        A.template selfadjointView<Eigen::Lower>().rankUpdate(v);
        b += static_cast<double>(it.value()) * v;
      }
      // compute() takes no argument because A is a view of the solver's own matrix. The
      // factorisation overwrites it, so A has to be rebuilt from zero for each row.
      pv.ldlt->compute();
      pv.ldlt->solve(b, x);
    } else {
      // The Gram matrix already holds v v^T of every opposite column with weight 1, so the loop
      // adds only the extra weight of the stored cells. That keeps the work proportional to the
      // row's ratings, not to all columns.
      A = *gram;
      A.diagonal().array() += lambda;
      for (It it(R, outer); it; ++it) {
        const auto v = other.col(it.index());
        // With alpha 2 and rating 3, d is 6: A gains 6 v v^T on top of the 1 from the Gram matrix,
        // and b gains 7 v.
        const double d = alpha * std::abs(static_cast<double>(it.value()));
        A.template selfadjointView<Eigen::Lower>().rankUpdate(v, d);
        b += (d + 1.0) * v;
      }
      // The Ref makes Eigen factorise within A's storage instead of allocating a k x k copy per
      // row. It reads the lower triangle, the one that rankUpdate fills.
      Eigen::LLT<Eigen::Ref<Eigen::MatrixXd>> llt(A);
      x = b;
      llt.solveInPlace(x);
    }
    return;
  }
  if (param.linearSystemSolver != ALSModelParameter::CONJUGATE_GRADIENT_SOLVER) return;
  // Matrix-free conjugate gradient, warm-started from the current column.
  auto& b = pv.b;
  auto& r = pv.r;
  auto& Ap = pv.Ap;
  b.setZero();
  r.setZero();
  // r is built up to b - A x for the current x. The Gram part comes first, the loop adds the
  // stored cells together with b, and the diagonal part follows once b is complete.
  if (implicit) r.noalias() = -(*gram) * x;
  for (It it(R, outer); it; ++it) {
    const auto v = other.col(it.index());
    const double rating = static_cast<double>(it.value());
    if (!implicit) {
      b += rating * v;
      r -= v.dot(x) * v;
    } else {
      const double a = alpha * std::abs(rating);
      b += (1.0 + a) * v;
      r -= a * v.dot(x) * v;
    }
  }
  // The same diagonal as in the Cholesky branch, so both solvers work on the same system.
  const double mu = implicit ? lambda : static_cast<double>(n) * lambda;
  r += b - mu * x;
  double rho = r.squaredNorm();
  // Squared norms are compared, so the threshold is squared too: with cgExitThreshold 0.01 and |b|
  // = 10, tau is 0.01, which means |r| <= 0.1. The early return also covers b = 0 with a zero
  // residual, where the first step would be 0 / 0.
  const double tau = param.cgExitThreshold * param.cgExitThreshold * b.squaredNorm();
  if (rho <= tau) return;
  // The direction reuses b's storage, so b is gone from here on; tau had to be computed before
  // this.
  auto& p = b;
  p = r;
  for (int it = 0; it < param.cgMaxIteration; ++it) {
    // A p is formed from its parts without ever building A: the diagonal, the Gram matrix if
    // implicit, and one dot product and one vector addition per rating.
    Ap = mu * p;
    if (implicit) Ap.noalias() += (*gram) * p;
    for (It e(R, outer); e; ++e) {
      const auto v = other.col(e.index());
      const double wgt = implicit ? alpha * std::abs(static_cast<double>(e.value())) : 1.0;
      Ap += wgt * v.dot(p) * v;
    }
    const double step = rho / p.dot(Ap);
    x += step * p;
    r -= step * Ap;
    const double rhoNew = r.squaredNorm();
    if (rhoNew < tau) return;
    // Needs the old rho as divisor, so rho is replaced only afterwards. The update works element
    // by element, so p may stand on both sides.
    p = r + (rhoNew / rho) * p;
    rho = rhoNew;
  }
}

// Sizes `store` to rows x cols zeros and points `view` at it.
void bindMatrix(qtk::vector<double>& store, ALSFactorMatrix& view, Eigen::Index rows, Eigen::Index cols) {
  store.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols), 0.0);
  // Assigning to an Eigen Map copies coefficients and does not move its pointer; constructing it
  // anew in place is the way to point it at other memory. It must follow assign(), which may
  // reallocate the store.
  new (&view) ALSFactorMatrix(store.data(), rows, cols);
}

}  // namespace

// Allocates only what the chosen solver uses; the other views stay null with size 0. The views
// point into this object's own stores, which is why it cannot be copied.
template <class RType>
ALSModel<RType>::PreAllocatedVectors::PreAllocatedVectors(int k, ALSModelParameter::LinearSystemSolver solver,
                                                          qtk::allocator& allocator)
    : bStore(qtk::stl_allocator<double>(allocator)),
      rStore(qtk::stl_allocator<double>(allocator)),
      ApStore(qtk::stl_allocator<double>(allocator)) {
  auto vector = [k](qtk::vector<double>& store, Eigen::Map<Eigen::VectorXd>& view) {
    store.assign(static_cast<std::size_t>(k), 0.0);
    new (&view) Eigen::Map<Eigen::VectorXd>(store.data(), k);
  };
  if (solver == ALSModelParameter::CHOLESKY_SOLVER) {
    ldlt.emplace(k, allocator);
    // A shares the factorisation's matrix, so updateRow sums the system right where compute() will
    // factorise it.
    new (&A) Eigen::Map<Eigen::MatrixXd>(ldlt->matrix().data(), k, k);
    vector(bStore, b);
  } else if (solver == ALSModelParameter::CONJUGATE_GRADIENT_SOLVER) {
    vector(bStore, b);
    vector(rStore, r);
    vector(ApStore, Ap);
  }
}

template <class RType>
ALSModel<RType>::ALSModel(const RowMajorMatrix& rowMajor, const ColMajorMatrix& colMajor,
                          const ALSModelParameter& param, qtk::allocator& allocator)
    : m_allocator(allocator),
      m_RRowMajor(&rowMajor),
      m_RColMajor(&colMajor),
      m_param(param),
      m_UStore(qtk::stl_allocator<double>(allocator)),
      m_VStore(qtk::stl_allocator<double>(allocator)),
      m_UUtStore(qtk::stl_allocator<double>(allocator)),
      m_VVtStore(qtk::stl_allocator<double>(allocator)),
      m_costHistory(qtk::stl_allocator<double>(allocator)),
      m_rmseHistory(qtk::stl_allocator<double>(allocator)) {
  // Compares only the dimensions. That both matrices hold the same cells is left to the caller.
  if (rowMajor.rows() != colMajor.rows() || rowMajor.cols() != colMajor.cols()) {
    const char* text = "ALSModel(): the row-major and column-major rating matrices differ in size!";
    KIB_TRACE(TRACE_KIB_ALS, 1) << text;
    KIB_RAISE(ERR_KIB_ALS_MODEL_ERROR, "ERROR", text);
  }
  const Eigen::Index k = std::max(0, m_param.factorNumber);
  // The two factor matrices and per job a k x k system with its pivots and
  // k-vectors: refused before they are allocated when the memory is not
  // there (a huge FACTOR_NUMBER).
  const long double kd = static_cast<long double>(k);
  // Computed in long double so that a huge factor count cannot overflow an integer before the
  // check. For 10 factors, 1000 users, 500 items and 4 threads it asks for 8 * 10 * (1500 + 13 *
  // 5) = 125200 bytes.
  kibRequireMemory(allocator,
                   8.0L * kd *
                       (static_cast<long double>(rowMajor.rows()) + rowMajor.cols() +
                        (kd + 3.0L) * (std::max(1, m_param.threadNumber) + 1)),
                   "ALS factor matrices");
  resizeFactors(k, rowMajor.rows(), rowMajor.cols());
}

template <class RType>
ALSModel<RType>::ALSModel(qtk::allocator& allocator)
    : m_allocator(allocator),
      m_UStore(qtk::stl_allocator<double>(allocator)),
      m_VStore(qtk::stl_allocator<double>(allocator)),
      m_UUtStore(qtk::stl_allocator<double>(allocator)),
      m_VVtStore(qtk::stl_allocator<double>(allocator)),
      m_costHistory(qtk::stl_allocator<double>(allocator)),
      m_rmseHistory(qtk::stl_allocator<double>(allocator)) {}

template <class RType>
ALSModel<RType>::~ALSModel() = default;

template <class RType>
void ALSModel<RType>::resizeFactors(Eigen::Index k, Eigen::Index users, Eigen::Index items) {
  bindMatrix(m_UStore, m_U, k, users);
  bindMatrix(m_VStore, m_V, k, items);
  bindMatrix(m_UUtStore, m_UUt, k, k);
  bindMatrix(m_VVtStore, m_VVt, k, k);
  m_isUUtValid = false;
  m_isVVtValid = false;
}

// A phase that fits in one block would keep just one job busy, so it runs serially: with block
// size 64, 64 rows are serial and 65 are parallel.
template <class RType>
bool ALSModel<RType>::parallelFor(long long rows) const {
  const int block = m_param.parallelBlockSize <= 0 ? 1 : m_param.parallelBlockSize;
  return m_param.threadNumber > 1 && block < rows;
}

template <class RType>
void ALSModel<RType>::checkCancel() const {
  kibPollCancel();
}

template <class RType>
void ALSModel<RType>::initialize() {
  const Eigen::Index k = m_U.rows();
  const int n = static_cast<int>(m_RColMajor->cols());
  if (k > 0) {
    for (int i = 0; i < n; ++i) {
      RType sum = 0;
      int count = 0;
      for (typename ColMajorMatrix::InnerIterator it(*m_RColMajor, i); it; ++it) {
        sum += it.value();
        ++count;
      }
      // An item without ratings divides 0 by 1 and gets mean 0, which also zeroes its other
      // factors below.
      m_V(0, i) = static_cast<double>(sum) / static_cast<double>(count == 0 ? 1 : count);
    }
  }
  // Seed 0 takes the clock, so such runs differ from each other; another seed repeats the same
  // start values.
  const std::uint32_t seed =
      m_param.seed == 0 ? static_cast<std::uint32_t>(rte::timer::s()) : static_cast<std::uint32_t>(m_param.seed);
  qtk::mt19937 engine(seed);
  // Drawn serially, item by item, so the start does not depend on the thread number. Changing the
  // loop order would change the model that a given seed yields.
  for (int i = 0; i < n; ++i)
    for (Eigen::Index f = 1; f < k; ++f) m_V(f, i) = qtk::generate_canonical<double, 64>(engine) * 2.0;
  // The guard also prevents a division by zero for a single factor. With 11 factors shrink is
  // 0.001, so mean 4 and draw 1.5 give 0.006: small values that keep the factors from being
  // identical while row 0 dominates.
  if (k > 1) {
    const double shrink = 0.01 / static_cast<double>(k - 1);
    for (int i = 0; i < n; ++i)
      for (Eigen::Index f = 1; f < k; ++f) m_V(f, i) = m_V(0, i) * shrink * m_V(f, i);
  }
  // U can start at zero because the first sweep solves it from V; conjugate gradient uses these
  // zeros as its first guess.
  m_U.setZero();
}

template <class RType>
void ALSModel<RType>::train() {
  if (m_RRowMajor == nullptr || m_RColMajor == nullptr) {
    const char* text = "train(): m_RRowMajor or m_RColMajor is invalid!";
    KIB_TRACE(TRACE_KIB_ALS, 1) << text;
    KIB_RAISE(ERR_KIB_ALS_MODEL_ERROR, "ERROR", text);
  }
  initialize();
  for (int j = m_iteration; j < m_param.maxIteration; j = m_iteration) {
    // With exitInterval 5 the cost is taken after 5, 10, 15 sweeps. Two costs are needed for a
    // comparison, so a fresh model stops after 10 sweeps at the earliest.
    if (m_param.exitThreshold > 0 && j != 0 && m_param.exitInterval > 0 && j % m_param.exitInterval == 0) {
      calculateCost();
      const std::size_t h = m_costHistory.size();
      if (h >= 2) {
        const double prev = m_costHistory[h - 2];
        const double improvement = (prev - m_costHistory[h - 1]) / prev;
        // A drop from 200 to 199 is an improvement of 0.005 and stops at threshold 0.01. The
        // negated comparison also stops when the cost is NaN. The cost just recorded belongs to
        // the final factors, so returning here needs no further calculateCost().
        if (!(improvement > m_param.exitThreshold)) return;
      }
    }
    checkCancel();
    // A cost check just before may have filled this cache already; the flag then saves the second
    // product.
    if (m_param.implicitTrain && !m_isVVtValid) {
      m_VVt.noalias() = m_V * m_V.transpose();
      m_isVVtValid = true;
    }
    updateU();
    // U has changed, so its Gram matrix is stale and must be rebuilt before updateV() reads it.
    // The same holds for V after its sweep.
    m_isUUtValid = false;
    checkCancel();
    if (m_param.implicitTrain && !m_isUUtValid) {
      m_UUt.noalias() = m_U * m_U.transpose();
      m_isUUtValid = true;
    }
    updateV();
    m_isVVtValid = false;
    ++m_iteration;
  }
  calculateCost();
}

// Ratings and parameters are finite, but a regularization (or implicit
// weight) near the largest double overflows the factors' linear systems:
// their solutions, and so the cost, become NaN. Such a model is no model.
template <class RType>
void ALSModel<RType>::refuseNonFiniteModel() const {
  // Relies on train() ending with a cost of the final factors in both of its exits. A model
  // without a recorded cost is refused as well.
  if (!m_costHistory.empty() && std::isfinite(m_costHistory.back()) && m_U.allFinite() && m_V.allFinite()) return;
  std::ostringstream what;
  what << "training with REGULARIZATION " << m_param.regularization;
  if (m_param.implicitTrain) what << " and ALPHA " << m_param.alpha;
  what << " gives factors or a cost that are not finite numbers (the factors' linear systems overflow): choose a "
          "smaller REGULARIZATION";
  KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG", what.str());
}

template <class RType>
void ALSModel<RType>::updateUiExplicit(int u, PreAllocatedVectors& pv) {
  updateRow(*m_RRowMajor, u, m_V, nullptr, m_U, pv, m_param, false);
}

// Reads m_VVt as it stands. train() refreshes it before the sweep; a direct caller must make sure
// that it matches the current V.
template <class RType>
void ALSModel<RType>::updateUiImplicit(int u, PreAllocatedVectors& pv) {
  updateRow(*m_RRowMajor, u, m_V, &m_VVt, m_U, pv, m_param, true);
}

template <class RType>
void ALSModel<RType>::updateViExplicit(int i, PreAllocatedVectors& pv) {
  updateRow(*m_RColMajor, i, m_U, nullptr, m_V, pv, m_param, false);
}

// Needs m_UUt to match the current U, by the same rule as for the user update.
template <class RType>
void ALSModel<RType>::updateViImplicit(int i, PreAllocatedVectors& pv) {
  updateRow(*m_RColMajor, i, m_U, &m_UUt, m_V, pv, m_param, true);
}

// Solves every user column against a fixed V. No column depends on another one of U, so the order
// in which jobs take the rows does not affect the result.
template <class RType>
void ALSModel<RType>::updateU() {
  const int m = static_cast<int>(m_U.cols());
  const int k = static_cast<int>(m_U.rows());
  const auto solver = m_param.linearSystemSolver;
  const bool implicit = m_param.implicitTrain;
  auto make = [this, k, solver](std::optional<PreAllocatedVectors>& pv) { pv.emplace(k, solver, m_allocator); };
  auto body = [this, implicit](int u, PreAllocatedVectors* pv) {
    if (implicit)
      updateUiImplicit(u, *pv);
    else
      updateUiExplicit(u, *pv);
  };
  runPhase<PreAllocatedVectors>(m_allocator, "ZFN_KIB::ALSModel::UpdateUJob", m, parallelFor(m), m_param.threadNumber,
                                m_param.parallelBlockSize, make, body);
}

template <class RType>
void ALSModel<RType>::updateV() {
  const int n = static_cast<int>(m_V.cols());
  const int k = static_cast<int>(m_V.rows());
  const auto solver = m_param.linearSystemSolver;
  const bool implicit = m_param.implicitTrain;
  auto make = [this, k, solver](std::optional<PreAllocatedVectors>& pv) { pv.emplace(k, solver, m_allocator); };
  auto body = [this, implicit](int i, PreAllocatedVectors* pv) {
    if (implicit)
      updateViImplicit(i, *pv);
    else
      updateViExplicit(i, *pv);
  };
  runPhase<PreAllocatedVectors>(m_allocator, "ZFN_KIB::ALSModel::UpdateVJob", n, parallelFor(n), m_param.threadNumber,
                                m_param.parallelBlockSize, make, body);
}

namespace {
struct NoScratch {};
// Leaves the optional empty, so the bodies of the cost and prediction phases receive a null
// pointer, which they ignore.
auto noScratch = [](std::optional<NoScratch>&) {};
}  // namespace

// Explicit mode averages the squared error over the stored ratings. Implicit mode averages the
// weighted error over all user-item pairs, but visits only the stored cells and gets the rest from
// the two Gram matrices.
template <class RType>
double ALSModel<RType>::calculateRMSE() {
  const int m = static_cast<int>(m_U.cols());
  const bool implicit = m_param.implicitTrain;
  const double alpha = m_param.alpha;
  // One term per stored rating, at the rating's place in the row-major storage.
  qtk::vector<double> terms(static_cast<std::size_t>(m_RRowMajor->outerIndexPtr()[m]), 0.0,
                            qtk::stl_allocator<double>(m_allocator));
  auto body = [this, implicit, alpha, &terms](int u, NoScratch*) {
    // Each row starts at its own outer index, so the jobs fill separate stretches of terms.
    std::size_t place = static_cast<std::size_t>(m_RRowMajor->outerIndexPtr()[u]);
    for (typename RowMajorMatrix::InnerIterator it(*m_RRowMajor, u); it; ++it, ++place) {
      const double r = static_cast<double>(it.value());
      const double x = predict(u, static_cast<int>(it.index()));
      if (!implicit) {
        terms[place] = (r - x) * (r - x);
      } else {
        const double p = r > 0 ? 1.0 : 0.0;
        // The Gram sum below counts x * x for every pair, stored cells included, so it is taken
        // off here. With alpha 2, r 3 and x 0.5 the term is 7 * 0.25 - 0.25 = 1.5, and the sum
        // puts back 0.25 to reach the true 1.75.
        terms[place] = (1.0 + alpha * std::abs(r)) * (p - x) * (p - x) - x * x;
      }
    }
  };
  runPhase<NoScratch>(m_allocator, "ZFN_KIB::ALSModel::CalculateSSEJob", m, parallelFor(m), m_param.threadNumber,
                      m_param.parallelBlockSize, noScratch, body);
  double s = addInOrder(terms);
  double rmse = 0.0;
  if (!implicit) {
    const double nnz = static_cast<double>(m_RRowMajor->nonZeros());
    rmse = std::sqrt(s / nnz);
  } else {
    if (!m_isUUtValid) {
      m_UUt.noalias() = m_U * m_U.transpose();
      m_isUUtValid = true;
    }
    if (!m_isVVtValid) {
      m_VVt.noalias() = m_V * m_V.transpose();
      m_isVVtValid = true;
    }
    // The trace of UU^T * VV^T equals the sum of all squared predictions, at k * k cost instead of
    // users * items. With one factor, U = (1, 2) and V = (3) give 5 * 9 = 45 = 3 * 3 + 6 * 6.
    double gram = 0.0;
    for (Eigen::Index a = 0; a < m_UUt.rows(); ++a)
      for (Eigen::Index b = 0; b < m_UUt.cols(); ++b) gram += m_UUt(a, b) * m_VVt(b, a);
    s += gram;
    // Subtracted and re-added terms can leave a tiny negative sum through rounding; without abs
    // the root would be NaN and the model would be refused.
    rmse = std::sqrt(std::abs(s) / (static_cast<double>(m_U.cols()) * static_cast<double>(m_V.cols())));
  }
  m_rmseHistory.push_back(rmse);
  return rmse;
}

// Explicit mode weights each squared norm by the user's rating count, matching the n * lambda on
// the diagonal in updateRow: three ratings and column (1, 2) give 3 * 5 = 15, in implicit mode
// just 5.
template <class RType>
double ALSModel<RType>::calculateRegularizationTermOfU() {
  const int m = static_cast<int>(m_U.cols());
  const bool implicit = m_param.implicitTrain;
  qtk::vector<double> terms(static_cast<std::size_t>(m), 0.0, qtk::stl_allocator<double>(m_allocator));
  auto body = [this, implicit, &terms](int u, NoScratch*) {
    const double sq = m_U.col(u).squaredNorm();
    if (implicit) {
      terms[static_cast<std::size_t>(u)] = sq;
    } else {
      int n = 0;
      for (typename RowMajorMatrix::InnerIterator it(*m_RRowMajor, u); it; ++it) ++n;
      terms[static_cast<std::size_t>(u)] = n * sq;
    }
  };
  runPhase<NoScratch>(m_allocator, "ZFN_KIB::ALSModel::CalculateRegularizationTermOfUJob", m, parallelFor(m),
                      m_param.threadNumber, m_param.parallelBlockSize, noScratch, body);
  return addInOrder(terms);
}

// Counts an item's ratings in the column-major matrix, where they lie together.
template <class RType>
double ALSModel<RType>::calculateRegularizationTermOfV() {
  const int n = static_cast<int>(m_V.cols());
  const bool implicit = m_param.implicitTrain;
  qtk::vector<double> terms(static_cast<std::size_t>(n), 0.0, qtk::stl_allocator<double>(m_allocator));
  auto body = [this, implicit, &terms](int i, NoScratch*) {
    const double sq = m_V.col(i).squaredNorm();
    if (implicit) {
      terms[static_cast<std::size_t>(i)] = sq;
    } else {
      int c = 0;
      for (typename ColMajorMatrix::InnerIterator it(*m_RColMajor, i); it; ++it) ++c;
      terms[static_cast<std::size_t>(i)] = c * sq;
    }
  };
  runPhase<NoScratch>(m_allocator, "ZFN_KIB::ALSModel::CalculateRegularizationTermOfVJob", n, parallelFor(n),
                      m_param.threadNumber, m_param.parallelBlockSize, noScratch, body);
  return addInOrder(terms);
}

template <class RType>
double ALSModel<RType>::calculateCost() {
  const double rmse = calculateRMSE();
  const double regU = calculateRegularizationTermOfU();
  const double regV = calculateRegularizationTermOfV();
  const double N = m_param.implicitTrain ? static_cast<double>(m_U.cols()) * static_cast<double>(m_V.cols())
                                         : static_cast<double>(m_RRowMajor->nonZeros());
  // Equals (squared error + lambda * (regU + regV)) / N. With rmse 0.5, regularization 0.1, a norm
  // sum of 40 and N 100 it is 0.25 + 0.04 = 0.29.
  const double cost = rmse * rmse + (regU + regV) * (m_param.regularization / N);
  m_costHistory.push_back(cost);
  if (!m_param.quietTrace) {
    KIB_TRACE(TRACE_KIB_ALS, 3) << "Iteration " << m_iteration << ": cost " << cost << ", rmse " << rmse << ", nThread "
                                << m_param.threadNumber << ".";
  }
  return cost;
}

template <class RType>
double ALSModel<RType>::predict(int user, int item) const {
  // A prediction-form model has empty factors until they are resized, so every index gives NaN
  // there.
  if (user < 0 || user >= m_U.cols() || item < 0 || item >= m_V.cols()) return std::numeric_limits<double>::quiet_NaN();
  return m_U.col(user).dot(m_V.col(item));
}

// The result lives in the caller's allocator, while the jobs use the model's. Thread use follows
// the nThreads argument, not the model's own thread number.
template <class RType>
qtk::vector<double> ALSModel<RType>::predict(const int* users, const int* items, int n, int nThreads,
                                             qtk::allocator& allocator) const {
  qtk::vector<double> out(static_cast<std::size_t>(std::max(0, n)), 0.0, qtk::stl_allocator<double>(allocator));
  if (n <= 0) return out;
  const int block = m_param.parallelBlockSize <= 0 ? 1 : m_param.parallelBlockSize;
  const bool parallel = nThreads > 1 && block < n;
  auto body = [this, users, items, &out](int t, NoScratch*) {
    // A pair outside the factors puts NaN in its own slot and leaves the other predictions intact.
    out[static_cast<std::size_t>(t)] = predict(users[t], items[t]);
  };
  runPhase<NoScratch>(m_allocator, "ZFN_KIB::ALSModel::PredictJob", n, parallel, std::max(1, nThreads), block,
                      noScratch, body);
  return out;
}

// The member definitions are in this source file, so a further rating type needs its own
// instantiation here and an extern declaration in the header.
template class ALSModel<int>;
template class ALSModel<double>;

}  // namespace ZFN_KIB
