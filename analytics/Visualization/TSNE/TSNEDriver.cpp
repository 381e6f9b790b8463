/*
 * Runs t-SNE from the input tables to the result tables. execute checks the tables, picks the
 * feature columns, reads the parameters and refuses unusable input before any large buffer is
 * allocated. It then turns distances into joint probabilities, dense for the exact method and
 * sparse for Barnes-Hut, and moves a random start layout by gradient descent with momentum and
 * per-coordinate gains. P carries the exaggeration factor until the switch iteration removes it.
 * Objective values are written during the descent, the layout and statistics at the end.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Visualization/TSNE/TSNEDriver.h"

#include <cfloat>
#include <cmath>
#include <sstream>
#include <string>

#include <Basis/Timer.h>

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/random.h>

#include "Utilities/Kits/TableProcess.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "Visualization/TSNE/TSNEInput.h"
#include "Visualization/TSNE/TSNEKernels.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {
namespace TSNE {

namespace {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

// Last iteration that still works with the exaggerated P and the starting momentum; iterations
// count from 0.
constexpr std::int32_t kTsneExaggerationEnd = 250;

// One progress line of the run, written to the trace at level 5 (debug) when
// the statement ends (numbers in the stream's default format): a correct
// call writes nothing to the host's standard output.
class tsneConsole {
public:
  tsneConsole() = default;
  tsneConsole(const tsneConsole&) = delete;
  tsneConsole& operator=(const tsneConsole&) = delete;
  // The line is emitted by the destructor, so a temporary collects the whole chain of << and
  // writes it as one trace entry.
  ~tsneConsole() { KIB_TRACE(TRACE_KIB_TSNE, 5) << m_line.str(); }
  template <class T>
  tsneConsole& operator<<(const T& v) {
    m_line << v;
    return *this;
  }

private:
  std::ostringstream m_line;
};

[[noreturn]] void tsneRefuse(const std::string& text) { KIB_RAISE(ERR_KIB_TSNE_EXCEPTION, "EXCEPT", text); }

// Bytes of the largest set of buffers a run holds at once.
long double tsneWorkingBytes(bool exact, std::uint64_t N, std::uint64_t F, std::uint64_t K, std::uint64_t d) {
  // Computed in long double because a product such as N * N * 32 could wrap in 64-bit integers and
  // make a huge request look small.
  const long double n = static_cast<long double>(N);
  // The features as doubles plus five N x d arrays of doubles, among them the layout, its
  // gradient, its step and its gains.
  const long double base = n * static_cast<long double>(F) * 8.0L + n * static_cast<long double>(d) * 8.0L * 5.0L;
  if (exact)  // P, the distances, the kernel and weight matrices of the gradient
    return base + n * n * 8.0L * 4.0L;
  // neighbour distances, indices, similarities, the conditional rows, their
  // transpose and the joint rows (room for both), and the iteration's tree: about one split, 2^d boxes with their
  // child list, per point
  const long double nk = n * static_cast<long double>(K);
  const long double tree = n * static_cast<long double>(1u << d) * (sizeof(SPTree) + sizeof(SPTree*));
  // A neighbour slot costs 84 bytes in this sum, so K = 90 takes 7,560 bytes per row before the
  // tree is added.
  return base + nk * (8.0L + 4.0L + 8.0L + 16.0L + 2.0L * 2.0L * 12.0L) + tree;
}

// A standard normal value by the polar method (the second value is dropped).
double tsneNormal(qtk::rng_mt& rng) {
  // Maps a 32-bit draw from 0 .. 2^32 - 1 onto [-1, 1).
  constexpr double scale = 2.0 / 4294967296.0;
  for (;;) {
    const double u = rng.uRand0() * scale - 1.0;
    const double v = rng.uRand0() * scale - 1.0;
    const double r = u * u + v * v;
    // Pairs outside the unit circle are drawn again, which keeps about 78.5 % of them; r = 0 is
    // rejected too, as it would put log(0) and a division by zero into the formula.
    if (r < 1.0 && r != 0.0) return u * std::sqrt(-2.0 * std::log(r) / r);
  }
}

// Gives -1, 0 or 1; zero is a sign of its own, which matters for the gains in the first iteration.
int tsneSign(double x) { return (x > 0.0) - (x < 0.0); }

std::string tsneText(double v) {
  std::string s;
  convert(v, s);
  return s;
}

}  // namespace

// Fills p from the parameter table. A name is registered with its default and its checker before
// it is read, so a new parameter needs both steps. featureCount must already leave out the
// excluded columns, since it caps PCA_DIM.
void getTSNEArguments(TSNE_PARAMS& p, const InternalTable* table, std::uint32_t featureCount) {
  KibParameters<int> ip(table);
  KibParameters<double> dp(table);
  ip.registerParameter("NO_DIM", 2, new rangeChecker<int>(2, 3, true, true));
  ip.registerParameter("MAX_ITER", 250, new btChecker<int>(0, false));
  ip.registerParameter("USE_PCA", 0, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter("PCA_DIM", 50, new btChecker<int>(0, false));
  ip.registerParameter("SEED", 0, new btChecker<int>(0, true));
  ip.registerParameter("OBJ_FREQ", 50, new btChecker<int>(0, false));
  dp.registerParameter("PERPLEXITY", 30.0, new btChecker<double>(1.0, true));
  dp.registerParameter("THETA", 0.5, new rangeChecker<double>(0.0, 1.0, true, false));
  dp.registerParameter("ETA", 200.0, new rangeChecker<double>(10.0, 1000.0, true, true));
  dp.registerParameter("EXAGGERATION", 12.0, new btChecker<double>(1.0, false));
  p.noDim = ip["NO_DIM"];
  p.maxIter = ip["MAX_ITER"];
  p.usePca = ip["USE_PCA"] != 0;
  const auto pcaDim = static_cast<std::uint32_t>(ip["PCA_DIM"]);
  // A PCA_DIM of 50 with 12 features becomes 12.
  p.pcaDim = pcaDim < featureCount ? pcaDim : featureCount;
  p.seed = ip["SEED"];
  p.objFreq = ip["OBJ_FREQ"];
  p.perplexity = dp["PERPLEXITY"];
  p.theta = dp["THETA"];
  p.eta = dp["ETA"];
  p.exaggeration = dp["EXAGGERATION"];
  // THREAD_RATIO wins when it is present, and THREAD_NUMBER is then not read at all.
  if (dp.checkItem("THREAD_RATIO")) {
    dp.registerParameter("THREAD_RATIO", 0.0, new rangeChecker<double>(0.0, 1.0, true, true));
    const double r = dp["THREAD_RATIO"];
    // Rounded up: a ratio of 0.3 on 8 cores gives ceil(2.4) = 3 threads. A ratio of 0 means one
    // thread.
    p.threadNumber = r == 0.0 ? 1 : static_cast<std::int32_t>(std::ceil(getSysNumsCore() * r));
    if (p.threadNumber < 1) p.threadNumber = 1;
  } else {
    ip.registerParameter("THREAD_NUMBER", 6, new rangeChecker<int>(1, 512, true, true));
    p.threadNumber = ip["THREAD_NUMBER"];
  }
}

// Returns the indices of the feature columns in table order: all but column 0, the ID, and those
// named by EXCLUDED_FEATURE. A name that matches no column has no effect.
std::vector<std::uint64_t> TSNEDriver::featureColumns() const {
  const std::size_t columns = m_data->getColumnCount();
  std::vector<bool> excluded(columns, false);
  KibParameters<qtk::string> sp(m_parameters);
  if (sp.registerParameterVec("EXCLUDED_FEATURE"))
    for (const qtk::string& name : sp.getParameterVec("EXCLUDED_FEATURE")) {
      // The scan goes on after a match, so several columns of one name are excluded together.
      for (std::size_t c = 0; c < columns; ++c) {
        if (m_data->getColumn(c)->getName() != name) continue;
        if (c == 0)
          KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "",
                    "cannot exclude column " + std::string(name.c_str()) + " since it's an ID column.");
        excluded[c] = true;
      }
    }
  std::vector<std::uint64_t> features;
  for (std::size_t c = 1; c < columns; ++c)
    if (!excluded[c]) features.push_back(c);
  return features;
}

// Refuses input the run could not handle. Reads m_rowCount and m_params, so execute must set both
// first.
void TSNEDriver::exceptionHandle(const std::vector<std::uint64_t>& features) const {
  const std::uint64_t N = m_rowCount;
  if (N == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", m_data->getName());
  // Counts the ID column along with the features; excluded columns do not help to reach the
  // minimum of 4.
  const std::uint64_t columns = features.size() + 1;
  if (columns < 4) {
    KIB_TRACE(TRACE_KIB_TSNE, 1) << "Data table must have at least 4 columns (3 features)";
    KIB_RAISE(ERR_KIB_INVALID_COLUMN_SIZE, "VAL", static_cast<int>(columns));
  }
  std::vector<std::uint64_t> all{0};
  all.insert(all.end(), features.begin(), features.end());
  for (const std::uint64_t c : all) {
    const ColumnBase* col = m_data->getColumn(static_cast<std::size_t>(c));
    // A column shorter than the ID column is reported like one with NULLs, since its missing rows
    // have no value either.
    if (col->size64() < N || col->hasNulls()) KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_COL, "COL", col->getName());
    if (c != 0 && KoltTypes::isTextCode(col->getValueType()))
      KIB_RAISE(ERR_KIB_INVALID_COLUMN_TYPE, "VAL", std::string(col->getName().c_str()) + " should not be string");
  }
  // The same threshold selects the method in execute; the two must agree, or the checks and the
  // memory estimate would apply to the other method.
  const bool exact = std::fabs(m_params.theta) < 1e-8;
  // The neighbour count is cut to a whole number: a perplexity of 30.5 gives 91. execute repeats
  // this formula.
  const auto K = static_cast<std::uint64_t>(3.0 * m_params.perplexity);
  if (!exact) {
    // With a perplexity of 30, K is 90: 90 rows are refused by K >= N, and 91 rows pass.
    if (N < 3) tsneRefuse("Barnes-Hut method has too small samples set");
    // K = N would leave one neighbour slot per row without a row to fill it
    if (3.0 * m_params.perplexity > static_cast<double>(N) || K >= N) tsneRefuse("PERPLEXITY value is set too large");
  }
  // Guarantees that MAX_ITER / OBJ_FREQ is at least 1, so the row of the last objective value
  // cannot become negative.
  if (static_cast<std::uint32_t>(m_params.objFreq) > static_cast<std::uint32_t>(m_params.maxIter))
    tsneRefuse("OBJ_FREQ value " + std::to_string(m_params.objFreq) + " is larger than MAX_ITER value " +
               std::to_string(m_params.maxIter));
  const long double need = tsneWorkingBytes(exact, N, features.size(), K, static_cast<std::uint64_t>(m_params.noDim));
  // refused with the memory error naming the method and the rows (the exact
  // method's matrices grow with the square of the rows, Barnes-Hut's with
  // the neighbours of PERPLEXITY)
  if (exact)
    kibRequireMemory(getGlobalKIBAllocator(), need,
                     "the working memory of the exact method (THETA below 1e-08) for " + std::to_string(N) + " rows");
  if (!exact) {
    std::ostringstream perplexity;
    perplexity << m_params.perplexity;
    kibRequireMemory(getGlobalKIBAllocator(), need,
                     "the working memory of the Barnes-Hut method for " + std::to_string(N) + " rows and " +
                         std::to_string(K) + " neighbours (PERPLEXITY " + perplexity.str() + ")");
  }
}

// Stores one (iteration, objective) pair; an objectives table with fewer than two columns is
// skipped without an error.
void TSNEDriver::writeObjective(std::uint64_t row, std::int32_t iteration, double kl) const {
  if (m_objectives->getColumnCount() >= 2) {
    m_objectives->getColumn(0)->set(row, iteration);
    m_objectives->getColumn(1)->set(row, kl);
  }
}

void TSNEDriver::execute() {
  KIB_TRACE(TRACE_KIB_TSNE, 3) << "Information: TSNEDriver::execute() begin.";
  TableVerifier verifier("[IdS]+[IdS]");
  verifier.verify(m_data);
  verifier.verify(m_result);
  verifier.setRegExp("SIdS");
  verifier.verify(m_parameters);
  // The features come first because their number is an input of getTSNEArguments.
  const std::vector<std::uint64_t> features = featureColumns();
  // a NaN or infinite feature would move every point of the layout
  for (const std::uint64_t c : features) refuseNonFiniteCells(*m_data, static_cast<std::size_t>(c));
  m_rowCount = m_data->getColumn(0)->size64();
  getTSNEArguments(m_params, m_parameters, static_cast<std::uint32_t>(features.size()));
  exceptionHandle(features);

  const std::uint64_t N = m_rowCount, F = features.size();
  const std::uint64_t d = static_cast<std::uint64_t>(m_params.noDim);
  const auto threads = static_cast<std::uint32_t>(m_params.threadNumber);
  const Eigen::Index n = static_cast<Eigen::Index>(N);
  // one generator per call, seeded from SEED (the time for 0)
  qtk::rng_mt rng(m_params.seed == 0 ? static_cast<long long>(rte::timer::s()) : m_params.seed);
  const bool exact = std::fabs(m_params.theta) < 1e-8;
  const std::uint64_t K = static_cast<std::uint64_t>(3.0 * m_params.perplexity);

  Utility::DataTableAdaptView whole(m_data);
  const ColumnListView view(&whole, features);
  // the probabilities, the layout and its steps live in the call's allocator
  using Work = std::vector<double, qtk::stl_allocator<double>>;
  const qtk::stl_allocator<double> work(m_allocator);
  Work P(work);                         // exact: N x N
  TsneSparseRows sparseP(m_allocator);  // Barnes-Hut
  {
    KIB_TRACE(TRACE_KIB_TSNE, 3) << (exact ? "Info: Reading data and calculate distances(exact) start."
                                           : "Info: Reading data and calculate distances(barnes-hut) start.");
    // X lives only in this block and is emptied as soon as the distances are known, so it does not
    // add to the memory of the later steps.
    TsneBuffer X = loadNormalisedData(view, threads, m_allocator);
    if (exact) {
      Work D(N * N, 0.0, work);
      RowMap dm(D.data(), n, n);
      getDDXMatrix(X, N, F, dm, threads, &m_allocator);
      kibPollCancel();
      // Swapping with an empty temporary returns the memory at once, which clear() would not do.
      TsneBuffer(work).swap(X);
      KIB_TRACE(TRACE_KIB_TSNE, 3) << "Info: Reading data and calculate distances(exact) end.";
      KIB_TRACE(TRACE_KIB_TSNE, 3) << "Info: Calculate probability(exact) start.";
      // P gets its N x N cells only after X is gone, which keeps the peak lower.
      P.assign(N * N, 0.0);
      RowMap pm(P.data(), n, n);
      computeProbWithPerplexity(ConstRowMap(D.data(), n, n), pm, m_params.perplexity, true);
      Work(work).swap(D);
      KIB_TRACE(TRACE_KIB_TSNE, 3) << "Info: Calculate probability(exact) end.";
      kibPollCancel();
      KIB_TRACE(TRACE_KIB_TSNE, 3) << "Info: Symmetrize probability(exact) start.";
      // The sum goes into a matrix of its own: writing P + P^T straight into P would read cells
      // already overwritten.
      Work symmetric(N * N, 0.0, work);
      RowMap sym(symmetric.data(), n, n);
      sym = pm + pm.transpose();
      // The sum doubles the diagonal, so halving restores it.
      sym.diagonal() /= 2.0;
      // Scales the entries to sum to 1, then multiplies by the exaggeration. Off-diagonal values
      // 0.3 and 0.1 both become 0.4, then 0.5, and with a factor of 12 finally 6.
      pm = sym / sym.sum() * m_params.exaggeration;
      KIB_TRACE(TRACE_KIB_TSNE, 3) << "Info: Symmetrize probability(exact) end.";
    } else {
      TsneBuffer dist(work);
      TsneIndexBuffer idx{qtk::stl_allocator<std::uint32_t>(m_allocator)};
      getDDXCompressedMatrix(X, N, F, K, threads, dist, idx, m_allocator);
      TsneBuffer(work).swap(X);
      KIB_TRACE(TRACE_KIB_TSNE, 3) << "Info: Reading data and calculate distances(barnes-hut) end.";
      kibPollCancel();
      KIB_TRACE(TRACE_KIB_TSNE, 3) << "Info: Calculate probability(barnes-hut) start.";
      // One row per point and one column per neighbour; column j belongs to the point that idx
      // names in the same slot.
      Work sim(N * K, 0.0, work);
      RowMap sm(sim.data(), n, static_cast<Eigen::Index>(K));
      computeProbWithPerplexity(ConstRowMap(dist.data(), n, static_cast<Eigen::Index>(K)), sm, m_params.perplexity,
                                false);
      TsneBuffer(work).swap(dist);
      KIB_TRACE(TRACE_KIB_TSNE, 3) << "Info: Calculate probability(barnes-hut) end.";
      kibPollCancel();
      KIB_TRACE(TRACE_KIB_TSNE, 3) << "Info: Symmetrize probability(barnes-hut) start.";
      // The exaggeration is passed in here, so both methods enter the descent with the factor
      // already in P and the switch below can divide it out alike.
      buildJointProbabilities(sim, idx, N, K, m_params.exaggeration, sparseP, m_allocator);
      KIB_TRACE(TRACE_KIB_TSNE, 3) << "Info: Symmetrize probability(barnes-hut) end.";
    }
  }

  // the random start
  Work y(N * d, 0.0, work), dy(N * d, 0.0, work), uy(N * d, 0.0, work), gains(N * d, 1.0, work);
  // A tiny spread starts the points close together around the origin. The draws come from the one
  // seeded generator in storage order, so a nonzero SEED repeats the same start.
  for (double& v : y) v = tsneNormal(rng) * 1e-4;
  // Y and dY are views of y and dy, not copies: the gradient written through dY is what the update
  // loop reads from dy.
  RowMap Y(y.data(), n, static_cast<Eigen::Index>(d));
  RowMap dY(dy.data(), n, static_cast<Eigen::Index>(d));
  double momentum = 0.5;
  // Allocated once and reused by the iterations of the exact method; it stays empty for
  // Barnes-Hut.
  Work D(exact ? N * N : 0, 0.0, work);
  KIB_TRACE(TRACE_KIB_TSNE, 3) << "Info: gradient descent start.";
  for (std::int32_t t = 0; t < m_params.maxIter; ++t) {
    kibPollCancel();
    // Iteration 0 is never recorded. With OBJ_FREQ 50 and MAX_ITER 250 the loop records 50, 100,
    // 150 and 200 in rows 0 to 3, and the value after the loop takes row 4.
    const bool record = t > 0 && t % m_params.objFreq == 0;
    double kl = 0.0;
    if (exact) {
      RowMap dm(D.data(), n, n);
      computeExactGradient(ConstRowMap(P.data(), n, n), ConstRowMap(y.data(), n, Y.cols()), dm, dY, threads,
                           m_allocator);
      // Reads the distances that the gradient call has just left in D, so it must come after that
      // call.
      if (record) kl = evaluateError(ConstRowMap(P.data(), n, n), ConstRowMap(D.data(), n, n), m_allocator);
    } else {
      // The points move in each iteration, so the tree is built anew. It points into y and is
      // destroyed at the end of this branch, before y is changed.
      const SPTree tree(static_cast<std::uint32_t>(d), y.data(), N, m_params.theta, threads, m_allocator);
      computeBarnesHutGradient(tree, sparseP.view(), ConstRowMap(y.data(), n, Y.cols()), dY, threads, m_allocator);
      if (record) kl = evaluateError(tree, sparseP.view(), ConstRowMap(y.data(), n, Y.cols()), threads, m_allocator);
    }
    if (record) {
      // The value describes the layout before this iteration's step.
      writeObjective(static_cast<std::uint64_t>(t / m_params.objFreq - 1), t, kl);
      tsneConsole() << t << "th iteration Error is " << kl;
    }
    bool finite = true;
    for (std::uint64_t k = 0; k < N * d; ++k) {
      // Opposite signs of gradient and last step mean the point is still going downhill, so its
      // gain grows (1.0 to 1.2); equal signs mean it overshot, and the gain shrinks (1.0 to 0.8).
      // In the first iteration uy is 0, so a nonzero gradient raises the gain.
      gains[k] = tsneSign(dy[k]) != tsneSign(uy[k]) ? gains[k] + 0.2 : gains[k] * 0.8;
      // The floor keeps a coordinate from freezing after many reductions.
      if (gains[k] < 0.01) gains[k] = 0.01;
      uy[k] = momentum * uy[k] - m_params.eta * gains[k] * dy[k];
      y[k] += uy[k];
      // Collected over the whole layout and tested once after the loop.
      finite = finite && std::isfinite(y[k]);
    }
    // An overflowing step (an EXAGGERATION near the doubles' range) leaves
    // no embedding to go on with: positions at infinity have no tree.
    if (!finite) {
      std::ostringstream text;
      text << "the embedding is no longer finite after iteration " << t + 1 << " (EXAGGERATION "
           << m_params.exaggeration << ")";
      tsneRefuse(text.str());
    }
    // The mean is stored in a vector of its own first; an unevaluated expression would change
    // while the rows are being shifted. Centring alters no distance, so the objective is
    // unaffected.
    const Eigen::RowVectorXd mean = Y.colwise().mean();
    Y.rowwise() -= mean;
    // Tested after the step, so iteration 251 is the first to use the plain P and the higher
    // momentum.
    if (t == kTsneExaggerationEnd) {
      if (exact) {
        RowMap pm(P.data(), n, n);
        pm /= m_params.exaggeration;
      } else {
        // Only the values change; the sparsity pattern stays as built.
        for (double& v : sparseP.value) v /= m_params.exaggeration;
      }
      momentum = 0.8;
    }
  }
  double kl = 0.0;
  if (exact) {
    RowMap dm(D.data(), n, n);
    // The last step moved the points after D was filled, so the distances are computed again
    // before the final objective.
    computeSquaredEuclideanDistance(ConstRowMap(y.data(), n, Y.cols()), dm, threads, &m_allocator);
    kl = evaluateError(ConstRowMap(P.data(), n, n), ConstRowMap(D.data(), n, n), m_allocator);
  } else {
    const SPTree tree(static_cast<std::uint32_t>(d), y.data(), N, m_params.theta, threads, m_allocator);
    kl = evaluateError(tree, sparseP.view(), ConstRowMap(y.data(), n, Y.cols()), threads, m_allocator);
  }
  const std::int32_t m = m_params.maxIter / m_params.objFreq;
  // When OBJ_FREQ divides MAX_ITER, the final value takes the row the loop left open: 250 / 50
  // gives row 4. Otherwise it follows the recorded ones: 270 / 50 gives m = 5, and row 5 comes
  // after iteration 250 in row 4.
  writeObjective(static_cast<std::uint64_t>(m_params.maxIter % m_params.objFreq == 0 ? m - 1 : m), m_params.maxIter,
                 kl);
  tsneConsole() << m_params.maxIter << "th (last) iteration Error is " << kl;
  KIB_TRACE(TRACE_KIB_TSNE, 3) << "Info: gradient descent finish.";

  // Sized before the cells are set by row number.
  for (std::size_t c = 0; c < m_result->getColumnCount(); ++c) m_result->getColumn(c)->resize(N);
  // Rows keep the input order, so row r of the layout belongs to the ID in row r.
  for (std::uint64_t r = 0; r < N; ++r) impl_kib::copyCell(m_data->getColumn(0), r, m_result->getColumn(0), r);
  runRanges(N, 1, RangeJobTexts{"TSNEWriteDataJob", rangeDetails(" Begin index: ", " End index: ")},
            [&](std::uint64_t s, std::uint64_t e, std::uint64_t) {
              // Column k receives coordinate k - 1. A result table with fewer columns than
              // dimensions gets only the leading ones, and columns beyond d get no value here.
              for (std::uint64_t k = 1; k <= d && k < m_result->getColumnCount(); ++k) {
                ColumnBase* col = m_result->getColumn(static_cast<std::size_t>(k));
                for (std::uint64_t r = s; r < e; ++r) col->set(r, y[r * d + k - 1]);
              }
            });
  if (m_statistics->getColumnCount() >= 2) {
    // Only the value column is written, in rows 0 to 2: the method, the iteration count and the
    // final objective.
    ColumnBase* value = m_statistics->getColumn(1);
    value->set(0, exact ? "exact" : "barnes-hut");
    value->set(1, std::to_string(static_cast<std::uint32_t>(m_params.maxIter)));
    value->set(2, tsneText(kl));
  }
  // The three tables as the host's table printer shows them, in the trace.
  const auto printed = [](const InternalTable* table) {
    std::ostringstream os;
    KoltCommonObjects::printItab(*table, os);
    std::string text = os.str();
    // Drops one closing line break, since the text becomes a single trace entry.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  };
  KIB_TRACE(TRACE_KIB_TSNE, 5) << "following is m_result";
  KIB_TRACE(TRACE_KIB_TSNE, 5) << printed(m_result);
  KIB_TRACE(TRACE_KIB_TSNE, 5) << "real value comp";
  KIB_TRACE(TRACE_KIB_TSNE, 5) << "following is m_statisics";
  KIB_TRACE(TRACE_KIB_TSNE, 5) << printed(m_statistics);
  KIB_TRACE(TRACE_KIB_TSNE, 5) << "following is m_objectives";
  KIB_TRACE(TRACE_KIB_TSNE, 5) << printed(m_objectives);
}

}  // namespace TSNE
}  // namespace ZFN_KIB
