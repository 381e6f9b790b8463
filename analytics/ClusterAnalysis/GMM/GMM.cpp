/*
 * Fits a Gaussian mixture to a column-major data matrix by expectation maximisation and turns rows
 * into per-component probabilities. Training fills the responsibilities from an initial labelling,
 * then alternates an M-step (weights, means, covariances) with an E-step (new responsibilities and
 * the mean log-likelihood) until the gain is small, the iteration limit is reached or the
 * likelihood stops being finite. The covariance type chosen at compile time decides between
 * Cholesky solves in host jobs and matrix products on precisions. Large temporaries live in named
 * scratch slots that the steps share, so a slot's content lasts only until its next user. A model
 * can also be loaded from JSON and then only scores rows.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "ClusterAnalysis/GMM/GMM.h"

#include <Eigen/Cholesky>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <numeric>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>
#include <json/json.h>

#include "Utilities/Kits/JsonRead.h"
#include "Utilities/Matrix/BlasOpsEigen.h"
#include "Utilities/Matrix/DenseMatrix.h"
#include "Utilities/Matrix/EigenDecompositions.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

// Callers such as gmmNotPositiveDefinite, which is declared noreturn, rely on control not coming
// back from here.
void gmmRaise(const std::string& text) { KIB_RAISE(ERR_KIB_GMM_ERROR, "ERROR", text); }

namespace {

using Idx = Eigen::Index;

// The natural logarithm of 2 pi. Each density subtracts d / 2 times this value, so two columns
// cost exactly one of it.
constexpr double kGmmLog2Pi = 1.8378770664093453;
constexpr double kGmmMaxDouble = std::numeric_limits<double>::max();
// The smallest positive normal double. Seeding treats a largest distance or a distance sum below
// it as zero, since dividing by such a value would give no usable shares.
constexpr double kGmmMinNormal = std::numeric_limits<double>::min();
constexpr std::int64_t kGmmSolveChunk = 128;
constexpr Idx kGmmBlockRows = 1024;  // rows a job works on at once

// min(threads, ceil(n / chunk)), at least 1.
std::int64_t gmmJobCount(std::int64_t n, std::int64_t chunk, std::int32_t threads) {
  // Rounds up without adding chunk - 1 to n, which could overflow. For n = 1000 and chunk = 128
  // this is 7 + 1 = 8 chunks, so 4 threads give 4 jobs and 20 threads give 8.
  const std::int64_t chunks = n / chunk + (n % chunk != 0 ? 1 : 0);
  return std::max<std::int64_t>(1, std::min<std::int64_t>(threads, chunks));
}

// body(firstRow, endRow, job) over the n rows in `chunk`-row chunks: with
// jobs above 1, `jobs` host jobs (method and details `jobName`, made in
// `jobAllocator`, the model's) take the chunks one at a time from a shared
// dispenser, so a faster job takes more of them; otherwise the calling
// thread runs all rows at once.
template <class F>
void gmmRunChunkJobs(std::int64_t n, std::int64_t chunk, std::int64_t jobs, const char* jobName,
                     qtk::allocator& jobAllocator, F&& body) {
  if (jobs <= 1) {
    // A body can therefore receive a range far longer than `chunk`, which is why the bodies that
    // use a fixed-size block loop over their range again.
    body(std::int64_t{0}, n, std::int64_t{0});
    return;
  }
  // The next row not handed out yet. Each fetch_add claims a separate range, so bodies that write
  // only their own rows need no lock.
  std::atomic<std::int64_t> next{0};
  // The range arguments are ignored: the dispenser alone decides which rows a job gets. One job
  // index can see several chunks or none, so a body has to add to its per-job result, not
  // overwrite it.
  runRanges(static_cast<std::uint64_t>(jobs), static_cast<std::uint64_t>(jobs),
            RangeJobTexts{jobName, fixedDetails(jobName), nullptr, &jobAllocator},
            [&](std::uint64_t, std::uint64_t, std::uint64_t job) {
              for (std::int64_t first = next.fetch_add(chunk); first < n; first = next.fetch_add(chunk))
                body(first, std::min(n, first + chunk), static_cast<std::int64_t>(job));
            });
}

// Y = A * B and Y = A' * B through the matrix layer (Y already sized; A and
// B contiguous column-major).
void gmmProduct(Eigen::Ref<Eigen::MatrixXd> Y, const double* A, Idx ar, Idx ac, const double* B, Idx br, Idx bc,
                std::int32_t threads, bool transposeA) {
  // The wrapper gets a pointer and two sizes but no stride, so Y has to be contiguous like A and
  // B.
  DenseMatrixCM y(Y.data(), static_cast<std::uint64_t>(Y.rows()), static_cast<std::uint64_t>(Y.cols()));
  // The wrapper takes a mutable pointer, hence the cast; A and B serve as operands only.
  DenseMatrixCM a(const_cast<double*>(A), static_cast<std::uint64_t>(ar), static_cast<std::uint64_t>(ac));
  DenseMatrixCM b(const_cast<double*>(B), static_cast<std::uint64_t>(br), static_cast<std::uint64_t>(bc));
  y.setThreadNum(static_cast<std::uint64_t>(std::max(1, threads)));
  if (transposeA)
    y.matrixProductATB(a, b);
  else
    y.matrixProduct(a, b);
}

// A view of 5 rows inside an 8-row matrix has stride 8 and needs a copy. With a single column
// there is no next column to step to, so its stride does not matter.
bool gmmStrided(Eigen::Ref<const Eigen::MatrixXd> X) { return X.outerStride() != X.rows() && X.cols() > 1; }

// The data as one contiguous column-major buffer: X itself, or a copy into
// `copy` (room for X's cells).
const double* gmmContiguous(Eigen::Ref<const Eigen::MatrixXd> X, double* copy) {
  // Callers pass a null `copy` when gmmStrided is false, so both places have to use the same test.
  if (!gmmStrided(X)) return X.data();
  Eigen::Map<Eigen::MatrixXd>(copy, X.rows(), X.cols()) = X;
  return copy;
}

// The lower Cholesky factor of the covariance into L (d x d; its strict
// upper triangle is left as it is and never read). False when the
// covariance is not numerically positive definite.
template <class Sigma>
bool gmmCholesky(const Sigma& sigma, Eigen::Map<Eigen::MatrixXd> L) {
  // The factorisation overwrites its input, so it works on a copy and the covariance stays intact
  // for the next M-step or for writing the model.
  L = sigma;
  // The Ref shares L's memory, which makes the decomposition run in place and leaves the factor in
  // L.
  Eigen::Ref<Eigen::MatrixXd> factor(L);
  const Eigen::LLT<Eigen::Ref<Eigen::MatrixXd>, Eigen::Lower> llt(factor);
  if (llt.info() != Eigen::Success) return false;
  // Written as !(x > 0) so that a NaN pivot is refused too; x <= 0 would be false for it. The
  // callers take the logarithm of these pivots.
  for (Idx j = 0; j < L.rows(); ++j)
    if (!(L(j, j) > 0.0) || !std::isfinite(L(j, j))) return false;
  // Starts at i = j because the cells above the diagonal still hold covariance values and are not
  // part of the factor.
  for (Idx j = 0; j < L.cols(); ++j)
    for (Idx i = j; i < L.rows(); ++i)
      if (!std::isfinite(L(i, j))) return false;
  return true;
}

// B <- B L^-T: every row b of B becomes (L^-1 b^T)^T.
void gmmSolveRows(Eigen::Ref<const Eigen::MatrixXd> L, Eigen::Ref<Eigen::MatrixXd> B) {
  // Solves Z L^T = B in place, without forming an inverse. With one column, variance 4 and L = 2,
  // a centred value 6 becomes 3, and 3 * 3 = 9 equals 36 / 4, the squared distance in units of the
  // variance.
  L.transpose().triangularView<Eigen::Upper>().solveInPlace<Eigen::OnTheRight>(B);
}

// Rows in a job's block of centred rows: at most kGmmBlockRows, and no more
// than the data has.
Idx gmmBlockCap(Idx n) { return std::max<Idx>(1, std::min<Idx>(kGmmBlockRows, n)); }

// Room for the centred row blocks of as many jobs as threads.
template <class Scratch>
double* gmmBlocks(Scratch& scratch, Idx n, Idx d, std::int32_t threads) {
  // Job j owns the cells from j * cap * d on, so job indices must stay below the thread count,
  // which gmmJobCount ensures. For 5000 rows, 3 columns and 4 threads this is 4 * 1024 * 3 = 12288
  // cells.
  return scratch.take(Scratch::BLOCKS,
                      static_cast<std::size_t>(std::max(1, threads)) * static_cast<std::size_t>(gmmBlockCap(n) * d));
}

// Rows [b, e) of R: log joint densities into responsibilities; ell[i] the
// row's log-likelihood.
void gmmNormaliseRows(Eigen::Ref<Eigen::MatrixXd> R, Idx b, Idx e, double* ell) {
  const Idx K = R.cols();
  for (Idx i = b; i < e; ++i) {
    // Subtracting the row's largest value keeps the exponentials from all underflowing. For -1000
    // and -1001, exp would give 0 twice; here s = 1 + 0.368, the log-likelihood is about -999.69
    // and the responsibilities are about 0.73 and 0.27.
    double m = R(i, 0);
    for (Idx k = 1; k < K; ++k) m = std::max(m, R(i, k));
    double s = 0.0;
    // std::max can pass over a NaN, but this sum cannot, so one component with NaN densities makes
    // the whole row's log-likelihood NaN.
    for (Idx k = 0; k < K; ++k) s += std::exp(R(i, k) - m);
    ell[i] = m + std::log(s);
  }
  // A second pass, because it needs the finished ell of each row; it goes column by column to
  // follow R's memory order. A component of weight 0 has log density minus infinity and ends as 0
  // if another one is finite.
  for (Idx k = 0; k < K; ++k)
    for (Idx i = b; i < e; ++i) R(i, k) = std::exp(R(i, k) - ell[i]);
}

// R(i, k) = -0.5 |L^-1 (x_i - mu_k)|^2 + c_k for every row of component k:
// the triangular solve of the centred rows in chunks of rowsPerJob (128 when
// below 1) rows, in min(threads, chunks) jobs taking the chunks one at a time.
// `blocks` has room for gmmBlockCap(n) x d cells per job.
void gmmSolveComponent(Eigen::Ref<const Eigen::MatrixXd> X, Eigen::Ref<Eigen::MatrixXd> R,
                       Eigen::Ref<const Eigen::MatrixXd> means, Idx k, double ck, Eigen::Ref<const Eigen::MatrixXd> L,
                       std::int32_t threadNumber, std::int32_t rowsPerJob, double* blocks,
                       qtk::allocator& jobAllocator) {
  const Idx n = X.rows(), d = X.cols(), cap = gmmBlockCap(n);
  const std::int64_t chunk = rowsPerJob >= 1 ? rowsPerJob : kGmmSolveChunk;
  gmmRunChunkJobs(n, chunk, gmmJobCount(n, chunk, threadNumber), "ZFN_KIB::GMM::SolveInPlaceJob", jobAllocator,
                  [&](std::int64_t b, std::int64_t e, std::int64_t job) {
                    // The job's own slice of `blocks`. Its height is at most cap, because the
                    // range is never longer than n, so slices of different jobs do not overlap.
                    Eigen::Map<Eigen::MatrixXd> D(blocks + job * cap * d, std::min<Idx>(kGmmBlockRows, e - b), d);
                    // Needed when a single job gets all rows or rowsPerJob exceeds the block: 2500
                    // rows are solved as 1024, 1024 and 452.
                    for (Idx r0 = b; r0 < e; r0 += kGmmBlockRows) {
                      const Idx rows = std::min<Idx>(kGmmBlockRows, e - r0);
                      auto block = D.topRows(rows);
                      block = X.middleRows(r0, rows).rowwise() - means.row(k);
                      gmmSolveRows(L, block);
                      // After the solve a row's squared norm is its squared Mahalanobis distance
                      // to the mean. Only rows r0 onwards of column k are written, so jobs do not
                      // touch each other's cells.
                      R.col(k).segment(r0, rows).array() = -0.5 * block.rowwise().squaredNorm().array() + ck;
                    }
                  });
}

std::string gmmComponentText(Idx k) { return "component " + std::to_string(k); }

[[noreturn]] void gmmNotPositiveDefinite(Idx k, bool shared) {
  gmmRaise("the covariance of " + (shared ? std::string("the shared components") : gmmComponentText(k)) +
           " is not positive definite; try a larger REGULARIZATION or another initialization.");
}

// The type test has to come first, as asDouble raises on JSON values that cannot be converted,
// such as arrays. Integers pass and are converted.
bool gmmIsNumber(const Json::Value& v) { return v.isNumeric() && std::isfinite(v.asDouble()); }

constexpr double kGmmNaN = std::numeric_limits<double>::quiet_NaN();

// A covariance that is not all numbers comes from a component that lost its
// responsibility in training: its joint densities are not numbers either,
// which the training loop reports as divergence. A finite covariance that
// is not positive definite, and any bad covariance of a stored model, is an
// error of its own instead of responsibilities computed from an invalid
// factor.
bool gmmSpreadsNaN(bool finite, bool training) { return training && !finite; }

// Sizes `store` to rows x cols zeros and points `view` at it.
void gmmBind(qtk::vector<double>& store, Eigen::Map<Eigen::MatrixXd>& view, Idx rows, Idx cols) {
  // The store is sized before its pointer is taken; any later resize of the store makes the view
  // stale, so both are changed together here.
  store.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols), 0.0);
  // Assigning to an Eigen Map copies values into the old target. Constructing it anew in place is
  // how a Map is pointed at other memory.
  new (&view) Eigen::Map<Eigen::MatrixXd>(store.data(), rows, cols);
}
void gmmBind(qtk::vector<double>& store, Eigen::Map<Eigen::VectorXd>& view, Idx rows) {
  store.assign(static_cast<std::size_t>(rows), 0.0);
  new (&view) Eigen::Map<Eigen::VectorXd>(store.data(), rows);
}

}  // namespace

// ---- construction -------------------------------------------------------

template <class SigmaType>
GMM<SigmaType>::GMM(qtk::allocator& allocator)
    : m_allocator(allocator),
      m_RStore(qtk::stl_allocator<double>(allocator)),
      m_weightStore(qtk::stl_allocator<double>(allocator)),
      m_meanStore(qtk::stl_allocator<double>(allocator)),
      m_sigmaStore(qtk::stl_allocator<double>(allocator)),
      m_cacheStore(qtk::stl_allocator<double>(allocator)),
      m_sigmas(qtk::stl_allocator<SigmaView>(allocator)),
      m_history(qtk::stl_allocator<double>(allocator)),
      m_generator(5489u),
      m_scratch(allocator) {}

template <class SigmaType>
GMM<SigmaType>::Scratch::Scratch(qtk::allocator& allocator)
    : m_slots(qtk::stl_allocator<qtk::vector<double>>(allocator)) {
  // The slots start empty and take memory only once `take` is called, so a covariance type pays
  // only for the slots it uses.
  m_slots.reserve(SLOTS);
  for (std::size_t s = 0; s < SLOTS; ++s) m_slots.emplace_back(qtk::stl_allocator<double>(allocator));
}

template <class SigmaType>
double* GMM<SigmaType>::Scratch::take(Slot slot, std::size_t cells) {
  qtk::vector<double>& cellsOf = m_slots[slot];
  // Slots grow and do not shrink, and old values are kept, so a caller that accumulates has to
  // zero its view first. Growing can move the memory: a pointer taken earlier from the same slot
  // is then invalid, and without growth both point to the same cells.
  if (cellsOf.size() < cells) cellsOf.resize(cells);
  return cellsOf.data();
}

template <class SigmaType>
long double GMM<SigmaType>::scratchBytes(Idx n, bool strided, std::int32_t threads) const {
  // Calculated in long double so that products such as n * K cannot overflow an integer before the
  // memory check sees them. The sum has to follow the slots the steps take, or the request would
  // be too small.
  const long double N = static_cast<long double>(n), d = m_d, K = m_K;
  const long double jobs = std::max(1, threads);
  long double cells = strided ? N * d : 0.0L;
  if constexpr (kFull)
    // the factor, the sum, each job's block and partial product, the square
    // roots of R, the rows' log-likelihoods and the initialisation's second
    // row vector
    cells += 2.0L * d * d + jobs * (static_cast<long double>(gmmBlockCap(n)) * d + d * d) + N * K + 2.0L * N;
  else
    // the squared data, two n x K products, the rows' terms, the precisions
    // and moments with their transposes, one component's variances
    cells += N * d + 2.0L * N * K + N + 3.0L * K * d + d;
  // Eight bytes per double. Diagonal type, 1000 rows, 4 columns, 3 components, contiguous data:
  // 4000 + 6000 + 1000 + 36 + 4 = 11040 cells, or 88320 bytes.
  return 8.0L * cells;
}

template <class SigmaType>
GMM<SigmaType>::GMM(qtk::allocator& allocator, ConstView data, const GMMParameter& parameters) : GMM(allocator) {
  // The data is referenced, not copied, so the caller's matrix has to outlive training. A non-null
  // pointer also tells the E-step that it is training, which changes how it treats NaN
  // covariances.
  m_data = data.data();
  m_stride = data.outerStride();
  m_parameters = parameters;
  m_n = static_cast<std::int32_t>(data.rows());
  m_d = static_cast<std::int32_t>(data.cols());
  m_K = parameters.numberOfClusters;
  // Initial centres and random responsibilities are drawn from this generator, so a fixed seed
  // repeats the same draws.
  m_generator.seed(parameters.seed);
  // Comes last because it sizes the matrices from m_n, m_d and m_K.
  bindComponents();
}

template <class SigmaType>
void GMM<SigmaType>::bindComponents() {
  // A negative component count gives empty matrices here instead of wrapping to a huge size;
  // checkParameter refuses such a count with a readable message.
  const Idx K = std::max(0, m_K);
  // R has n x K cells, the weights K and the means K x d. For 1000 rows, 3 components and 4
  // columns that is 3000 + 3 + 12 = 3015 doubles, or 24120 bytes.
  kibRequireMemory(
      m_allocator, 8.0L * (static_cast<long double>(m_n) * K + static_cast<long double>(K) * (1.0L + m_d)),
      "the component matrices of " + std::to_string(K) + " components over " + std::to_string(m_n) + " rows");
  gmmBind(m_RStore, m_R, m_n, K);
  gmmBind(m_weightStore, m_weights, K);
  gmmBind(m_meanStore, m_means, K, m_d);
}

template <class SigmaType>
typename GMM<SigmaType>::DataMap GMM<SigmaType>::X() const {
  // Data without rows can have stride 0; the lower bound keeps the stride positive.
  return DataMap(m_data, m_n, m_d, Eigen::OuterStride<>(std::max<Idx>(m_stride, 1)));
}

template <class SigmaType>
void GMM<SigmaType>::resizeSigma() {
  // With a shared covariance there is one view at index 0, whatever the number of components, so
  // code that indexes by component must test `shared` first.
  const std::size_t count = m_parameters.shared ? 1 : static_cast<std::size_t>(std::max(0, m_K));
  const std::size_t cells =
      kFull ? static_cast<std::size_t>(m_d) * static_cast<std::size_t>(m_d) : static_cast<std::size_t>(m_d);
  kibRequireMemory(m_allocator, 8.0L * static_cast<long double>(count) * static_cast<long double>(cells),
                   "the covariances of " + std::to_string(count) + " components");
  // The old views point into the store that is about to be refilled, so they go first.
  m_sigmas.clear();
  // One buffer holds the covariances back to back. With full type, d = 2 and K = 3 it has 12 cells
  // and the third matrix starts at cell 8.
  m_sigmaStore.assign(count * cells, 0.0);
  for (std::size_t c = 0; c < count; ++c) {
    if constexpr (kFull)
      m_sigmas.emplace_back(m_sigmaStore.data() + c * cells, m_d, m_d);
    else
      m_sigmas.emplace_back(m_sigmaStore.data() + c * cells, m_d);
  }
}

template <class SigmaType>
std::int32_t GMM<SigmaType>::getCovarianceType() const {
  // A spherical model uses the diagonal type with equal variances, so only the flag tells the two
  // apart.
  if constexpr (kFull) return static_cast<std::int32_t>(GMMCovarianceType::FULL);
  return static_cast<std::int32_t>(m_parameters.spherical ? GMMCovarianceType::SPHERICAL : GMMCovarianceType::DIAGONAL);
}

// ---- training loop ------------------------------------------------------

template <class SigmaType>
void GMM<SigmaType>::checkParameter() const {
  const std::int32_t k = m_parameters.numberOfClusters;
  // The upper bound also protects seeding: sampleWithoutReplacement needs at least K different
  // rows to draw from.
  if (k <= 0 || k > m_n)
    gmmRaise("number of clusters should be positive and no larger than number of samples " + std::to_string(m_n) +
             ", actual: " + std::to_string(k));
  if (m_parameters.initMode == GMMInitMode::GIVEN_CENTRES &&
      static_cast<std::size_t>(k) != m_parameters.initialCentres.size())
    gmmRaise("number of initialization centers should be equal to number of clusters, expected: " + std::to_string(k) +
             ", actual: " + std::to_string(m_parameters.initialCentres.size()));
}

template <class SigmaType>
void GMM<SigmaType>::train() {
  // Requested before initialisation because seeding already works in the same scratch slots.
  kibRequireMemory(m_allocator, scratchBytes(m_n, gmmStrided(X()), m_parameters.threadNumber),
                   "the iterations' scratch over " + std::to_string(m_n) + " rows");
  trainInitialize();
  KIB_TRACE(TRACE_KIB_GMM, 3) << "train initialization finished.";
  for (;;) {
    // The check leads the loop because initialisation yields responsibilities only; parameters and
    // a likelihood exist after the first M-step and E-step. The M-step has to precede the E-step
    // for the same reason.
    if (checkConvergence()) return;
    kibPollCancel();
    MStep();
    const double L = EStep();
    // The history and the counter advance together: checkConvergence reads the last entries on the
    // strength of the counter alone.
    m_history.push_back(L);
    ++m_iterations;
    KIB_TRACE(TRACE_KIB_GMM, 3) << "step" << m_iterations << ": log-likelihood " << L << ",";
  }
}

template <class SigmaType>
bool GMM<SigmaType>::checkConvergence() {
  // The history is still empty. As a result at least one iteration runs, even with an iteration
  // limit of 0.
  if (m_iterations == 0) return false;
  const double L = m_history.back();
  // The negated comparison catches NaN as well as infinity. It stands before the iteration limit,
  // so a diverged last step raises instead of being returned as a result.
  if (!(std::fabs(L) <= kGmmMaxDouble))
    gmmRaise(
        "diverged, it's probably that the data matrix is ill-conditioned, please check the data or try larger "
        "REGULARIZATION, or try different initializations.");
  // The gain is measured relative to the current value, and a drop counts as converged too. With a
  // tolerance of 0.001, going from -100 to -99.95 gains 0.05, which is below 0.09995, so training
  // stops.
  if (m_iterations >= 2 && L - m_history[m_history.size() - 2] <= std::fabs(L) * m_parameters.errorTol) {
    KIB_TRACE(TRACE_KIB_GMM, 3) << "converged.";
    return true;
  }
  if (m_iterations >= m_parameters.maxIteration) {
    KIB_TRACE(TRACE_KIB_GMM, 3) << "reach maximum number of iteration.";
    return true;
  }
  return false;
}

template <class SigmaType>
std::int32_t GMM<SigmaType>::getNumParameters() const {
  const std::int32_t K = m_K, d = m_d;
  // K - 1 free weights, as they sum to 1, and K * d means. For K = 3 and d = 2 the base is 8; own
  // full covariances add 9 for 17, diagonal ones 6, spherical ones 3, and one shared full matrix
  // 3.
  const std::int32_t base = K + K * d - 1;
  if constexpr (kFull) return base + (m_parameters.shared ? d * (d + 1) / 2 : K * d * (d + 1) / 2);
  if (m_parameters.spherical) return base + (m_parameters.shared ? 1 : K);
  return base + (m_parameters.shared ? d : K * d);
}

template <class SigmaType>
double GMM<SigmaType>::getAIC() const {
  const double n = static_cast<double>(m_n);
  // The E-step returns the mean log-likelihood per row, so the factor n turns it back into the
  // total that the criterion is defined on.
  return -2.0 * getFinalLogLikelihood() * n + static_cast<double>(2 * getNumParameters());
}

template <class SigmaType>
double GMM<SigmaType>::getBIC() const {
  const double n = static_cast<double>(m_n);
  // The penalty per parameter is log(n) instead of 2, so from 8 rows on it is stricter than that
  // of getAIC.
  return -2.0 * getFinalLogLikelihood() * n + std::log(n) * static_cast<double>(getNumParameters());
}

// ---- initialisation -----------------------------------------------------

template <class SigmaType>
void GMM<SigmaType>::trainInitialize() {
  switch (m_parameters.initMode) {
    case GMMInitMode::FARTHEST_FIRST:
    case GMMInitMode::KMEANS_PLUS_PLUS: {
      std::vector<std::int32_t> centres(static_cast<std::size_t>(m_K), 0);
      assignResponsibilitiesByNearestNeighbour(getInitNearestNeighbour(centres));
      break;
    }
    case GMMInitMode::GIVEN_CENTRES: {
      // A copy, because getInitNearestNeighbour takes a list it may change; for given centres it
      // only reads it.
      std::vector<std::int32_t> centres(m_parameters.initialCentres.begin(), m_parameters.initialCentres.end());
      assignResponsibilitiesByNearestNeighbour(getInitNearestNeighbour(centres));
      break;
    }
    case GMMInitMode::RANDOM_RESPONSIBILITIES: {
      // Draws go component by component, so swapping these loops would change the result for a
      // given seed.
      for (Idx k = 0; k < m_K; ++k)
        for (Idx i = 0; i < m_n; ++i) m_R(i, k) = qtk::generate_canonical<double, 53>(m_generator);
      for (Idx i = 0; i < m_n; ++i) {
        // Dividing by the row's sum makes its responsibilities add up to 1, which the M-step
        // relies on. Draws of 0.2 and 0.6 become 0.25 and 0.75.
        double r = 0.0;
        for (Idx k = 0; k < m_K; ++k) r += m_R(i, k);
        for (Idx k = 0; k < m_K; ++k) m_R(i, k) /= r;
      }
      break;
    }
  }
}

template <class SigmaType>
std::vector<std::int32_t> GMM<SigmaType>::getInitNearestNeighbour(std::vector<std::int32_t>& centres) {
  const Idx n = m_n, d = m_d, K = m_K;
  std::vector<std::int32_t> labels(static_cast<std::size_t>(n), 0);
  // With one component the labels are all 0, so neither centres nor random draws are needed.
  if (K == 1) return labels;
  const bool drawn = m_parameters.initMode != GMMInitMode::GIVEN_CENTRES;
  if (drawn) {
    centres.resize(static_cast<std::size_t>(K), 0);
    centres[0] = qtk::uniform_int_distribution<std::int32_t>(0, static_cast<std::int32_t>(n - 1))(m_generator);
  }
  if (centres.size() < static_cast<std::size_t>(K)) gmmRaise("too few initialization centers");
  const DataMap x = X();
  Eigen::VectorXd w(d);
  for (Idx j = 0; j < d; ++j) {
    double m = 0.0;
    for (Idx i = 0; i < n; ++i) m += x(i, j);
    m /= static_cast<double>(n);
    double v = 0.0;
    for (Idx i = 0; i < n; ++i) v += (x(i, j) - m) * (x(i, j) - m);
    v /= static_cast<double>(n);
    // Each column is weighted by the inverse of its variance so that columns of large scale do not
    // dominate the distances. The regularization bounds the weight of a constant column; a
    // variance of 3.99 with 0.01 added gives a weight of 0.25.
    w(j) = 1.0 / (v + m_parameters.regularization);
  }
  // the rows' weighted squares, one centre's products and the distances to
  // the nearest centre so far, in the iterations' scratch
  Eigen::Map<Eigen::VectorXd> s(m_scratch.take(Scratch::ROWS_K, static_cast<std::size_t>(n)), n);
  // The slot may hold values from earlier use, and the loop below adds to it.
  s.setZero();
  for (Idx j = 0; j < d; ++j)
    for (Idx i = 0; i < n; ++i) s(i) += w(j) * x(i, j) * x(i, j);
  Eigen::Map<Eigen::VectorXd> minDist(m_scratch.take(Scratch::ROW_SUMS, static_cast<std::size_t>(n)), n);
  minDist.setConstant(kGmmMaxDouble);
  bool fallback = false;
  // The three row vectors are in use at once, so each needs a slot of its own.
  Eigen::Map<Eigen::VectorXd> v(m_scratch.take(Scratch::ROWS_K2, static_cast<std::size_t>(n)), n);
  for (Idx k = 0; k < K; ++k) {
    kibPollCancel();
    // Centres are zero-based row numbers of the data, not coordinates; given ones are checked here
    // before use.
    const Idx u = centres[static_cast<std::size_t>(k)];
    if (u < 0 || u >= n) gmmRaise("initialization center out of range: " + std::to_string(u));
    const Eigen::VectorXd wu = w.cwiseProduct(x.row(u).transpose());
    double t = 0.0;
    for (Idx j = 0; j < d; ++j) t += x(u, j) * x(u, j) * w(j);
    v.noalias() = x * wu;
    for (Idx i = 0; i < n; ++i) {
      // The weighted squared distance, expanded so that one matrix-vector product serves the whole
      // data. With weight 1, x = 3 and centre 1 this is 9 - 6 + 1 = 4. Rounding can make it
      // slightly negative for equal rows.
      const double dist = (s(i) - 2.0 * v(i)) + t;
      // Strict, so at equal distance a row stays with the earlier centre.
      if (dist < minDist(i)) {
        minDist(i) = dist;
        labels[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(k);
      }
    }
    // After a fallback the remaining centres are already set, so the later rounds only assign rows
    // to them. Given centres and the last round need no successor either.
    if (fallback || k + 1 >= K || !drawn) continue;
    if (m_parameters.initMode == GMMInitMode::FARTHEST_FIRST) {
      Idx best = 0;
      // The strict comparison takes the lowest row number among equally distant rows.
      for (Idx i = 1; i < n; ++i)
        if (minDist(i) > minDist(best)) best = i;
      centres[static_cast<std::size_t>(k + 1)] = static_cast<std::int32_t>(best);
      const double top = minDist(best);
      // No row is away from the centres, or the distance has overflowed: the remaining centres are
      // drawn at random from the unused rows, replacing the one just stored. The first k + 1 stay.
      if (top < kGmmMinNormal || top > kGmmMaxDouble) {
        sampleWithoutReplacement(static_cast<std::int32_t>(n), static_cast<std::int32_t>(k + 1),
                                 static_cast<std::int32_t>(K), centres);
        fallback = true;
      }
    } else {
      double S = 0.0;
      for (Idx i = 0; i < n; ++i) S += minDist(i);
      if (S < kGmmMinNormal || S > kGmmMaxDouble) {
        // Keeps the k + 1 centres chosen so far and fills the rest; without it the division by S
        // below would have no meaning.
        sampleWithoutReplacement(static_cast<std::int32_t>(n), static_cast<std::int32_t>(k + 1),
                                 static_cast<std::int32_t>(K), centres);
        fallback = true;
        continue;
      }
      const double q = qtk::generate_canonical<double, 53>(m_generator);
      // Rounding can leave the last running share below q: then the last row
      // that is away from every chosen centre is taken.
      Idx chosen = -1, lastPositive = n - 1;
      double p = 0.0;
      for (Idx i = 0; i < n; ++i) {
        // A row is chosen with probability proportional to its squared distance. For distances 1,
        // 3, 0 the running shares are 0.25, 1 and 1, so q = 0.6 picks row 1.
        p += minDist(i) / S;
        if (minDist(i) > 0.0) lastPositive = i;
        if (q <= p) {
          chosen = i;
          break;
        }
      }
      centres[static_cast<std::size_t>(k + 1)] = static_cast<std::int32_t>(chosen >= 0 ? chosen : lastPositive);
    }
  }
  return labels;
}

template <class SigmaType>
void GMM<SigmaType>::sampleWithoutReplacement(std::int32_t n, std::int32_t m, std::int32_t K,
                                              std::vector<std::int32_t>& centres) {
  std::vector<std::int32_t> pool(static_cast<std::size_t>(n));
  std::iota(pool.begin(), pool.end(), 0);
  std::vector<std::int32_t> chosen(centres.begin(), centres.begin() + m);
  // Sorted so that the removal can go from the largest row number down. A removal changes only the
  // slot of that number and the end of the pool, so a smaller number is still found at its own
  // index.
  std::sort(chosen.begin(), chosen.end());
  for (auto it = chosen.rbegin(); it != chosen.rend(); ++it) {
    // Overwrites the taken row with the last entry and shortens the pool. From 0 1 2 3 4 with 3
    // and 1 taken, the pool becomes 0 1 2 4 and then 0 4 2.
    pool[static_cast<std::size_t>(*it)] = pool.back();
    pool.pop_back();
  }
  // A Fisher-Yates shuffle: entry p swaps with a uniformly drawn entry from 0 to p, itself
  // included.
  for (std::size_t p = 1; p < pool.size(); ++p) {
    const auto j = qtk::uniform_int_distribution<std::int32_t>(0, static_cast<std::int32_t>(p))(m_generator);
    std::swap(pool[p], pool[static_cast<std::size_t>(j)]);
  }
  // The pool has n - m entries, which covers the K - m needed because K is at most n. The first m
  // centres are left as they were.
  for (std::int32_t i = 0; i < K - m; ++i) centres[static_cast<std::size_t>(m + i)] = pool[static_cast<std::size_t>(i)];
}

template <class SigmaType>
void GMM<SigmaType>::assignResponsibilitiesByNearestNeighbour(const std::vector<std::int32_t>& labels) {
  m_R.setZero();
  for (Idx i = 0; i < m_n; ++i) {
    const std::int32_t l = labels[static_cast<std::size_t>(i)];
    if (l < 0 || l >= m_K) gmmRaise("initial label out of range");
    // A hard assignment: a row belongs wholly to its nearest centre. A component that got no row
    // has responsibility 0 everywhere, with the consequences described in MStep.
    m_R(i, l) = 1.0;
  }
}

// ---- expectation step ---------------------------------------------------

template <class SigmaType>
double GMM<SigmaType>::EStep() {
  return estimateWith(X(), m_R, m_parameters.threadNumber, m_parameters.rowsPerJob, m_scratch);
}

template <class SigmaType>
double GMM<SigmaType>::estimate(ConstView X, View R, std::int32_t threadNumber, std::int32_t rowsPerJob) const {
  kibRequireMemory(m_allocator, scratchBytes(X.rows(), gmmStrided(X), threadNumber),
                   "the estimate's scratch over " + std::to_string(X.rows()) + " rows");
  // Scoring uses a scratch of its own, so this const method leaves the training scratch alone; the
  // cost is a fresh allocation per call.
  Scratch scratch(m_allocator);
  return estimateWith(X, R, threadNumber, rowsPerJob, scratch);
}

template <class SigmaType>
double GMM<SigmaType>::estimateWith(ConstView X, View R, std::int32_t threadNumber, std::int32_t rowsPerJob,
                                    Scratch& scratch) const {
  // R is checked, not resized, as it is a view of memory that the caller owns.
  if (R.rows() != X.rows() || R.cols() != m_K)
    gmmRaise("size of R is incompatible, expected: " + std::to_string(X.rows()) + " * " + std::to_string(m_K) +
             ", actual: " + std::to_string(R.rows()) + " * " + std::to_string(R.cols()) + ".");
  if (X.cols() != m_d)
    gmmRaise("the data have " + std::to_string(X.cols()) + " encoded columns, the model " + std::to_string(m_d) + ".");
  const Idx n = X.rows();
  if (n == 0 || m_K == 0) gmmRaise("nothing to estimate: no rows or no components.");
  if (m_parameters.shared)
    calculateRShared(X, R, threadNumber, rowsPerJob, scratch);
  else
    calculateR(X, R, threadNumber, rowsPerJob, scratch);
  // Taken after the densities are finished, as this is a work slot too. After normalisation it
  // holds one log-likelihood per row.
  double* ell = scratch.take(Scratch::ROW_SUMS, static_cast<std::size_t>(n));
  gmmNormaliseRows(R, 0, n, ell);
  double total = 0.0;
  // Added in row order on the calling thread, so the number of jobs does not affect the order of
  // summation.
  for (Idx i = 0; i < n; ++i) total += ell[i];
  return total / static_cast<double>(n);
}

template <class SigmaType>
void GMM<SigmaType>::calculateR(ConstView X, View R, std::int32_t threadNumber, std::int32_t rowsPerJob,
                                Scratch& scratch) const {
  const Idx n = X.rows(), d = m_d, K = m_K;
  if constexpr (kFull) {
    // Component by component: the factor, then its solve.
    const Eigen::Map<Eigen::MatrixXd> L(scratch.take(Scratch::FACTOR, static_cast<std::size_t>(d * d)), d, d);
    double* blocks = gmmBlocks(scratch, n, d, threadNumber);
    for (Idx k = 0; k < K; ++k) {
      if (gmmSpreadsNaN(m_sigmas[static_cast<std::size_t>(k)].allFinite(), m_data != nullptr)) {
        // A single NaN column is enough: gmmNormaliseRows spreads it to every row, and
        // checkConvergence then raises.
        R.col(k).setConstant(kGmmNaN);
        continue;
      }
      if (!gmmCholesky(m_sigmas[static_cast<std::size_t>(k)], L)) gmmNotPositiveDefinite(k, false);
      double logDet = 0.0;
      // The sum of the logarithms of the factor's diagonal is already half the log determinant, so
      // no factor 0.5 appears below. For variance 4, log 2 equals 0.5 * log 4.
      for (Idx j = 0; j < d; ++j) logDet += std::log(L(j, j));
      const double ck = std::log(m_weights(k)) - (static_cast<double>(d) * 0.5) * kGmmLog2Pi - logDet;
      gmmSolveComponent(X, R, m_means, k, ck, L, threadNumber, rowsPerJob, blocks, m_allocator);
    }
  } else {
    const auto cellsOf = [](Idx rows, Idx cols) { return static_cast<std::size_t>(rows * cols); };
    Eigen::Map<Eigen::MatrixXd> P(scratch.take(Scratch::COEFF, cellsOf(K, d)), K, d);
    for (Idx k = 0; k < K; ++k) {
      const auto& s = m_sigmas[static_cast<std::size_t>(k)];
      const bool spreads = gmmSpreadsNaN(s.allFinite(), m_data != nullptr);
      for (Idx j = 0; j < d; ++j) {
        if (spreads) {
          P(k, j) = kGmmNaN;
          continue;
        }
        if (!(s(j) > 0.0) || !std::isfinite(s(j))) gmmNotPositiveDefinite(k, false);
        // The precision, that is the inverse variance. The check above keeps zero, negative and
        // infinite variances from reaching this division and the logarithm further down.
        P(k, j) = 1.0 / s(j);
      }
    }
    const double* x = gmmContiguous(X, gmmStrided(X) ? scratch.take(Scratch::COPY, cellsOf(n, d)) : nullptr);
    Eigen::Map<Eigen::MatrixXd> xx(scratch.take(Scratch::ROWS_D, cellsOf(n, d)), n, d);
    xx = X.cwiseProduct(X);
    Eigen::Map<Eigen::MatrixXd> T(scratch.take(Scratch::ROWS_K, cellsOf(n, K)), n, K);
    Eigen::Map<Eigen::MatrixXd> U(scratch.take(Scratch::ROWS_K2, cellsOf(n, K)), n, K);
    Eigen::Map<Eigen::MatrixXd> Pt(scratch.take(Scratch::COEFF_T, cellsOf(d, K)), d, K);
    // gmmProduct needs its second operand contiguous and column-major with d rows, hence the
    // explicit transpose.
    Pt = P.transpose();
    // The diagonal type's products run on the calling thread.
    gmmProduct(T, xx.data(), n, d, Pt.data(), d, K, 1, false);
    Eigen::Map<Eigen::MatrixXd> MPt(scratch.take(Scratch::COEFF_T2, cellsOf(d, K)), d, K);
    // Means times precisions, so that U holds the cross term of the expanded square.
    MPt = m_means.cwiseProduct(P).transpose();
    gmmProduct(U, x, n, d, MPt.data(), d, K, 1, false);
    for (Idx k = 0; k < K; ++k) {
      double a = 0.0, lp = 0.0;
      for (Idx j = 0; j < d; ++j) {
        a += m_means(k, j) * m_means(k, j) * P(k, j);
        lp += std::log(P(k, j));
      }
      a *= 0.5;
      // The logarithms are of precisions, so half their sum is added; it equals minus half the log
      // determinant of the covariance.
      const double bk = (std::log(m_weights(k)) - (static_cast<double>(d) * 0.5) * kGmmLog2Pi) + 0.5 * lp;
      // The square is expanded into products, so no row is centred. For x = 3, mean 1 and
      // precision 0.25 the terms are -1.125 + 0.75 - 0.125 = -0.5, which equals -0.5 * 0.25 * (3 -
      // 1)^2.
      for (Idx i = 0; i < n; ++i) R(i, k) = ((-0.5 * T(i, k) + U(i, k)) - a) + bk;
    }
  }
}

template <class SigmaType>
void GMM<SigmaType>::calculateRShared(ConstView X, View R, std::int32_t threadNumber, std::int32_t rowsPerJob,
                                      Scratch& scratch) const {
  const Idx n = X.rows(), d = m_d, K = m_K;
  if constexpr (kFull) {
    if (gmmSpreadsNaN(m_sigmas[0].allFinite(), m_data != nullptr)) {
      // The one covariance serves the components alike, so the whole of R becomes NaN and not just
      // one column.
      R.setConstant(kGmmNaN);
      return;
    }
    const Eigen::Map<Eigen::MatrixXd> L(scratch.take(Scratch::FACTOR, static_cast<std::size_t>(d * d)), d, d);
    // Factored once; the components below differ only in their mean and weight.
    if (!gmmCholesky(m_sigmas[0], L)) gmmNotPositiveDefinite(0, true);
    double logDet = 0.0;
    for (Idx j = 0; j < d; ++j) logDet += std::log(L(j, j));
    double* blocks = gmmBlocks(scratch, n, d, threadNumber);
    for (Idx k = 0; k < K; ++k)
      gmmSolveComponent(X, R, m_means, k, std::log(m_weights(k)) - (static_cast<double>(d) * 0.5) * kGmmLog2Pi - logDet,
                        L, threadNumber, rowsPerJob, blocks, m_allocator);
  } else {
    const auto& s = m_sigmas[0];
    if (gmmSpreadsNaN(s.allFinite(), m_data != nullptr)) {
      R.setConstant(kGmmNaN);
      return;
    }
    Eigen::Map<Eigen::VectorXd> p(scratch.take(Scratch::VECTOR, static_cast<std::size_t>(d)), d);
    double lp = 0.0;
    for (Idx j = 0; j < d; ++j) {
      if (!(s(j) > 0.0) || !std::isfinite(s(j))) gmmNotPositiveDefinite(0, true);
      p(j) = 1.0 / s(j);
      lp += std::log(p(j));
    }
    const double* x =
        gmmContiguous(X, gmmStrided(X) ? scratch.take(Scratch::COPY, static_cast<std::size_t>(n * d)) : nullptr);
    // With a common precision the quadratic term does not depend on the component, so one vector
    // replaces the n x K product that calculateR needs.
    Eigen::Map<Eigen::VectorXd> q(scratch.take(Scratch::ROWS_K, static_cast<std::size_t>(n)), n);
    q.setZero();
    for (Idx j = 0; j < d; ++j)
      for (Idx i = 0; i < n; ++i) q(i) += X(i, j) * X(i, j) * p(j);
    Eigen::Map<Eigen::MatrixXd> U(scratch.take(Scratch::ROWS_K2, static_cast<std::size_t>(n * K)), n, K);
    Eigen::Map<Eigen::MatrixXd> MPt(scratch.take(Scratch::COEFF_T2, static_cast<std::size_t>(d * K)), d, K);
    // Scales each column of the means by that column's precision before transposing.
    MPt = (m_means * p.asDiagonal()).transpose();
    gmmProduct(U, x, n, d, MPt.data(), d, K, 1, false);
    for (Idx k = 0; k < K; ++k) {
      double a = 0.0;
      for (Idx j = 0; j < d; ++j) a += m_means(k, j) * m_means(k, j) * p(j);
      a *= 0.5;
      const double bk = (std::log(m_weights(k)) - (static_cast<double>(d) * 0.5) * kGmmLog2Pi) + 0.5 * lp;
      for (Idx i = 0; i < n; ++i) R(i, k) = ((-0.5 * q(i) + U(i, k)) - a) + bk;
    }
  }
}

// ---- maximisation step --------------------------------------------------

template <class SigmaType>
std::int32_t GMM<SigmaType>::productChunk() const {
  if (m_parameters.rowsPerJob >= 1) return m_parameters.rowsPerJob;
  // The power of two nearest to d on a log scale, with 128 as the lower limit. For d = 300, log2
  // is 8.23 and the chunk is 256; for d = 100 it is 128 and for d = 400 it is 512. The lower bound
  // of 1 keeps the logarithm finite.
  const double p = std::pow(2.0, std::round(std::log2(static_cast<double>(std::max(1, m_d)))));
  return std::max<std::int32_t>(128, static_cast<std::int32_t>(p));
}

template <class SigmaType>
void GMM<SigmaType>::MStep() {
  const Idx n = m_n, K = m_K;
  const double dn = static_cast<double>(m_n);
  // A component without responsibility gets weight 0 and a mean and
  // covariance that are not numbers; the next E-step spreads them into the
  // log-likelihood, and the loop stops on the divergence.
  for (Idx k = 0; k < K; ++k) m_weights(k) = m_R.col(k).sum() / dn;
  const double* x =
      gmmContiguous(X(), gmmStrided(X()) ? m_scratch.take(Scratch::COPY, static_cast<std::size_t>(n * m_d)) : nullptr);
  // the means' product runs on the calling thread: the M-step's jobs are its
  // scatter products alone
  gmmProduct(m_means, m_R.data(), n, K, x, n, m_d, 1, true);
  // The product gave responsibility-weighted sums, and n times the weight is the component's total
  // responsibility. The weights therefore have to be set first, and the covariances after the
  // means.
  for (Idx k = 0; k < K; ++k) m_means.row(k) /= dn * m_weights(k);
  if (m_parameters.shared)
    computeSigmaShared();
  else
    computeSigma();
}

template <class SigmaType>
void GMM<SigmaType>::computeSigma() {
  const Idx n = m_n, d = m_d, K = m_K;
  const double dn = static_cast<double>(m_n), lambda = m_parameters.regularization;
  const DataMap x = X();
  if constexpr (kFull) {
    const std::int64_t chunk = productChunk();
    const std::int64_t jobs = gmmJobCount(n, chunk, m_parameters.threadNumber);
    Eigen::Map<Eigen::ArrayXXd> sq(m_scratch.take(Scratch::ROWS_K, static_cast<std::size_t>(n * K)), n, K);
    // Square roots, because each weight enters D'D twice. With responsibility 0.25 and a
    // difference of 4, the scaled value is 2 and its square 4, the same as 0.25 * 16.
    sq = m_R.array().sqrt();
    // Component by component: the square-root-weighted centred rows' D'D,
    // each job adding its chunks into its own partial matrix.
    const std::size_t cells = static_cast<std::size_t>(d * d);
    // A matrix per job lets the jobs add without locks. Chunks are handed out as jobs become free,
    // so with several jobs the grouping of the sums, and with it the last digits, can vary between
    // runs.
    double* partial = m_scratch.take(Scratch::PARTIAL, static_cast<std::size_t>(jobs) * cells);
    const auto partialOf = [&](std::int64_t j) {
      return Eigen::Map<Eigen::MatrixXd>(partial + static_cast<std::size_t>(j) * cells, d, d);
    };
    double* blocks = gmmBlocks(m_scratch, n, d, static_cast<std::int32_t>(jobs));
    const Idx cap = gmmBlockCap(n);
    Eigen::Map<Eigen::MatrixXd> S(m_scratch.take(Scratch::SUM, cells), d, d);
    for (Idx k = 0; k < K; ++k) {
      // The partial matrices still hold the previous component's sums, or older slot contents.
      for (std::int64_t j = 0; j < jobs; ++j) partialOf(j).setZero();
      gmmRunChunkJobs(n, chunk, jobs, "ZFN_KIB::GMM::MatrixProductJob", m_allocator,
                      [&](std::int64_t b, std::int64_t e, std::int64_t j) {
                        Eigen::Map<Eigen::MatrixXd> D(blocks + j * cap * d, std::min<Idx>(kGmmBlockRows, e - b), d);
                        Eigen::Map<Eigen::MatrixXd> own = partialOf(j);
                        for (Idx r0 = b; r0 < e; r0 += kGmmBlockRows) {
                          const Idx rows = std::min<Idx>(kGmmBlockRows, e - r0);
                          auto block = D.topRows(rows);
                          block.array() = (x.middleRows(r0, rows).rowwise() - m_means.row(k)).array().colwise() *
                                          sq.col(k).segment(r0, rows);
                          // Adds block' * block to the lower triangle only, about half the work of
                          // a full product; the upper triangle stays zero until the result is
                          // mirrored.
                          own.selfadjointView<Eigen::Lower>().rankUpdate(block.transpose());
                        }
                      });
      S.setZero();
      for (std::int64_t j = 0; j < jobs; ++j) S += partialOf(j);
      SigmaView& sigma = m_sigmas[static_cast<std::size_t>(k)];
      // Mirrors the lower triangle, so the stored covariance is a full symmetric matrix, as the
      // JSON output and the shared path expect to read it.
      sigma = S.selfadjointView<Eigen::Lower>();
      sigma /= dn * m_weights(k);
      // Added after the division, so its size does not depend on the component's weight. It lifts
      // a covariance that would be singular, for example from a constant column or a single row.
      sigma.diagonal().array() += lambda;
    }
  } else {
    Eigen::Map<Eigen::MatrixXd> xx(m_scratch.take(Scratch::ROWS_D, static_cast<std::size_t>(n * d)), n, d);
    xx = x.cwiseProduct(x);
    Eigen::Map<Eigen::MatrixXd> Q(m_scratch.take(Scratch::COEFF, static_cast<std::size_t>(K * d)), K, d);
    gmmProduct(Q, m_R.data(), n, K, xx.data(), n, d, 1, true);
    Eigen::Map<Eigen::VectorXd> s(m_scratch.take(Scratch::VECTOR, static_cast<std::size_t>(d)), d);
    for (Idx k = 0; k < K; ++k) {
      // The variance as the mean of the squares minus the square of the mean. A weighted mean
      // square of 10, a mean of 3 and a regularization of 0.01 give 1.01.
      for (Idx j = 0; j < d; ++j) s(j) = Q(k, j) / (dn * m_weights(k)) - m_means(k, j) * m_means(k, j) + lambda;
      // One variance for all columns. Averaging after the regularization was added keeps that
      // amount unchanged.
      if (m_parameters.spherical) s.setConstant(s.mean());
      m_sigmas[static_cast<std::size_t>(k)] = s;
    }
  }
}

template <class SigmaType>
void GMM<SigmaType>::computeSigmaShared() {
  const Idx n = m_n, d = m_d, K = m_K;
  const double dn = static_cast<double>(m_n), lambda = m_parameters.regularization;
  const DataMap x = X();
  if constexpr (kFull) {
    // The second moment X'X / n does not depend on the responsibilities, which sum to 1 per row,
    // so it is calculated in the first M-step and reused. This holds only while the referenced
    // data stays unchanged.
    if (!m_cacheFilled) {
      const std::int64_t chunk = productChunk();
      const std::int64_t jobs = gmmJobCount(n, chunk, m_parameters.threadNumber);
      const std::size_t cells = static_cast<std::size_t>(d * d);
      double* partial = m_scratch.take(Scratch::PARTIAL, static_cast<std::size_t>(jobs) * cells);
      const auto partialOf = [&](std::int64_t j) {
        return Eigen::Map<Eigen::MatrixXd>(partial + static_cast<std::size_t>(j) * cells, d, d);
      };
      for (std::int64_t j = 0; j < jobs; ++j) partialOf(j).setZero();
      gmmRunChunkJobs(n, chunk, jobs, "ZFN_KIB::GMM::MatrixProductJob", m_allocator,
                      [&](std::int64_t b, std::int64_t e, std::int64_t j) {
                        Eigen::Map<Eigen::MatrixXd> own = partialOf(j);
                        // The rows go in uncentred and unweighted, so no scratch block is needed;
                        // the means are subtracted afterwards.
                        own.selfadjointView<Eigen::Lower>().rankUpdate(x.middleRows(b, e - b).transpose());
                      });
      Eigen::Map<Eigen::MatrixXd> S(m_scratch.take(Scratch::SUM, cells), d, d);
      S.setZero();
      for (std::int64_t j = 0; j < jobs; ++j) S += partialOf(j);
      gmmBind(m_cacheStore, m_cache, d, d);
      m_cache = S.selfadjointView<Eigen::Lower>();
      m_cache /= dn;
      m_cacheFilled = true;
    }
    SigmaView& sigma = m_sigmas[0];
    // The total second moment less the part explained by the means. For one column with rows 1 and
    // 5, each its own component of weight 0.5, it is 13 - (0.5 + 12.5) = 0, and only the
    // regularization is left.
    sigma = m_cache - m_means.transpose() * m_weights.asDiagonal() * m_means;
    sigma.diagonal().array() += lambda;
  } else {
    if (!m_cacheFilled) {
      // The diagonal type needs just the d column moments, so the cache is a single row here and d
      // x d for the full type.
      gmmBind(m_cacheStore, m_cache, 1, d);
      for (Idx j = 0; j < d; ++j) {
        double s = 0.0;
        for (Idx i = 0; i < n; ++i) s += x(i, j) * x(i, j);
        m_cache(0, j) = s / dn;
      }
      m_cacheFilled = true;
    }
    Eigen::Map<Eigen::VectorXd> s(m_scratch.take(Scratch::VECTOR, static_cast<std::size_t>(d)), d);
    for (Idx j = 0; j < d; ++j) {
      double m2 = 0.0;
      for (Idx k = 0; k < K; ++k) m2 += m_weights(k) * m_means(k, j) * m_means(k, j);
      // The same difference as for the full type, taken for one column at a time.
      s(j) = m_cache(0, j) - m2 + lambda;
    }
    if (m_parameters.spherical) s.setConstant(s.mean());
    m_sigmas[0] = s;
  }
}

// ---- JSON model ---------------------------------------------------------

template <class SigmaType>
void GMM<SigmaType>::writeParametersToJson(Json::Value& value) const {
  value["nClusters"] = m_K;
  // Stored as 1 or 0 instead of a JSON boolean, which a reader of the model has to expect.
  value["shared_covariance"] = m_parameters.shared ? 1 : 0;
  value["init_mode"] = static_cast<std::int32_t>(m_parameters.initMode);
  value["regularization"] = m_parameters.regularization;
  value["max_iteration"] = m_parameters.maxIteration;
  value["error_tol"] = m_parameters.errorTol;
  value["seed"] = static_cast<Json::UInt>(m_parameters.seed);
  value["covariance_type"] = getCovarianceType();
}

template <class SigmaType>
void GMM<SigmaType>::writeSigmaToJson(const SigmaView& sigma, Json::Value& value) const {
  value = Json::Value(Json::arrayValue);
  if constexpr (kFull) {
    value.resize(static_cast<Json::ArrayIndex>(m_d * m_d));
    for (Idx j = 0; j < m_d; ++j)
      for (Idx i = 0; i < m_d; ++i) value[static_cast<Json::ArrayIndex>(j * m_d + i)] = sigma(i, j);
  } else {
    value.resize(static_cast<Json::ArrayIndex>(m_d));
    for (Idx j = 0; j < m_d; ++j) value[static_cast<Json::ArrayIndex>(j)] = sigma(j);
  }
}

template <class SigmaType>
void GMM<SigmaType>::writeToJson(std::vector<Json::Value>& components) const {
  components.assign(static_cast<std::size_t>(m_K), Json::Value(Json::objectValue));
  for (Idx k = 0; k < m_K; ++k) {
    Json::Value& g = components[static_cast<std::size_t>(k)]["GaussModel"];
    g["weight"] = m_weights(k);
    Json::Value mean(Json::arrayValue);
    mean.resize(static_cast<Json::ArrayIndex>(m_d));
    for (Idx j = 0; j < m_d; ++j) mean[static_cast<Json::ArrayIndex>(j)] = m_means(k, j);
    g["mean"] = mean;
    // A shared covariance is repeated in the entry of each component, which keeps the entries
    // alike; loading takes it from component 0.
    writeSigmaToJson(m_sigmas[m_parameters.shared ? 0 : static_cast<std::size_t>(k)], g["covariance"]);
  }
}

template <class SigmaType>
void GMM<SigmaType>::readSigmaFromJson(const Json::Value& value, SigmaView& sigma) const {
  const Json::ArrayIndex expected = static_cast<Json::ArrayIndex>(kFull ? m_d * m_d : m_d);
  // A missing or non-array value counts as size 0 and so ends in the size error below.
  const Json::ArrayIndex actual = value.isArray() ? value.size() : 0;
  if (!value.isArray() || actual != expected)
    gmmRaise("size of covariance in json model is incompatible with model metadata, expected: " +
             std::to_string(expected) + ", actual: " + std::to_string(actual) + ".");
  // The values are checked before the first one is stored, so a bad entry does not leave a
  // half-written covariance.
  for (Json::ArrayIndex a = 0; a < actual; ++a)
    if (!gmmIsNumber(value[a])) gmmRaise("the covariance in the json model holds a value that is not a number.");
  if constexpr (kFull) {
    for (Idx j = 0; j < m_d; ++j)
      for (Idx i = 0; i < m_d; ++i) sigma(i, j) = value[static_cast<Json::ArrayIndex>(j * m_d + i)].asDouble();
  } else {
    for (Idx j = 0; j < m_d; ++j) sigma(j) = value[static_cast<Json::ArrayIndex>(j)].asDouble();
  }
}

template <class SigmaType>
void GMM<SigmaType>::initializeFromJson(const std::vector<Json::Value>& components, std::int32_t d, bool shared) {
  // The flag, the column count and the component count have to be set before the two sizing calls
  // below, which read them.
  m_parameters.shared = shared;
  m_d = d;
  m_K = static_cast<std::int32_t>(components.size());
  if (m_K < 1) gmmRaise("the json model has no component.");
  bindComponents();
  resizeSigma();
  double total = 0.0;
  for (Idx k = 0; k < m_K; ++k) {
    const Json::Value& c = components[static_cast<std::size_t>(k)];
    const Json::Value* g = jsonMember(c, "GaussModel");
    if (g == nullptr || !g->isObject())
      gmmRaise("component " + std::to_string(k) + " of the json model has no GaussModel object.");
    const Json::Value* w = jsonMember(*g, "weight");
    if (w == nullptr || !gmmIsNumber(*w) || w->asDouble() < 0.0)
      gmmRaise("the weight of component " + std::to_string(k) + " in the json model is not a number of at least 0.");
    // Weights are taken as stored, without rescaling; a weight of 0 is allowed and gives its
    // component a log density of minus infinity.
    m_weights(k) = w->asDouble();
    total += m_weights(k);
    const Json::Value* mean = jsonMember(*g, "mean");
    const Json::ArrayIndex count = (mean != nullptr && mean->isArray()) ? mean->size() : 0;
    if (count != static_cast<Json::ArrayIndex>(m_d))
      gmmRaise("size of mean in json model is incompatible with model metadata, expected: " + std::to_string(m_d) +
               ", actual: " + std::to_string(count) + ".");
    for (Json::ArrayIndex j = 0; j < count; ++j) {
      if (!gmmIsNumber((*mean)[j])) gmmRaise("the mean in the json model holds a value that is not a number.");
      m_means(k, static_cast<Idx>(j)) = (*mean)[j].asDouble();
    }
    // With a shared model the covariances of later components are not read or compared.
    if (!shared || k == 0) {
      const Json::Value* cov = jsonMember(*g, "covariance");
      // An absent covariance is passed on as a null value, which readSigmaFromJson rejects with
      // its size message.
      readSigmaFromJson(cov != nullptr ? *cov : Json::Value(), m_sigmas[static_cast<std::size_t>(shared ? 0 : k)]);
    }
  }
  // With all weights 0 each log density would be minus infinity, and normalising a row would give
  // NaN.
  if (!(total > 0.0)) gmmRaise("the weights of the json model are all 0.");
}

// ---- assignment rows ----------------------------------------------------

template <class SigmaType>
void GMM<SigmaType>::writeRToTable(Eigen::Ref<const Eigen::MatrixXd> R, const KoltCommonObjects::InternalTable* data,
                                   KoltCommonObjects::InternalTable* result, qtk::allocator& allocator) {
  const std::uint64_t n = static_cast<std::uint64_t>(R.rows()), K = static_cast<std::uint64_t>(R.cols());
  // One output row per pair of data row and component, ordered by component. Three rows and two
  // components give the IDs a b c a b c with clusters 0 0 0 1 1 1.
  result->resize(n * K);
  KoltCommonObjects::ColumnBase* id = result->getColumn(0);
  // The ID column is copied once per component, to the offset where that component's block starts.
  for (std::uint64_t k = 0; k < K; ++k)
    if (!data->getColumn(0)->writeTo(0, n, *id, k * n))
      KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", result->getName(), "", "Write result table ID fails.");
  kibRequireMemory(allocator, static_cast<long double>(n) * static_cast<long double>(K) * sizeof(std::int32_t),
                   "the cluster numbers of " + std::to_string(n * K) + " assignment rows");
  qtk::vector<std::int32_t> cluster(n * K, 0, qtk::stl_allocator<std::int32_t>(allocator));
  for (std::uint64_t k = 0; k < K; ++k)
    std::fill(cluster.begin() + static_cast<std::ptrdiff_t>(k * n),
              cluster.begin() + static_cast<std::ptrdiff_t>((k + 1) * n), static_cast<std::int32_t>(k));
  KoltCommonObjects::ColumnBase* c = result->getColumn(1);
  // Tries to write the column in one piece; if the column declines, the values are set one by one.
  if (!c->setNative(0, n * K, cluster.data(), 4))
    for (std::uint64_t r = 0; r < n * K; ++r) c->set(r, cluster[r]);
  KoltCommonObjects::ColumnBase* p = result->getColumn(2);
  // R's column-major memory already has the order of the result rows, so it is written without
  // rearranging. This needs R to be contiguous, without a stride between columns.
  if (!p->setNative(0, n * K, R.data(), 8))
    for (std::uint64_t r = 0; r < n * K; ++r) p->set(r, R.data()[r]);
}

// The member templates are defined in this source file, so the types used elsewhere have to be
// instantiated here; a further covariance type needs its own line.
template class GMM<GMMFullSigma>;
template class GMM<GMMDiagonalSigma>;

}  // namespace ZFN_KIB
