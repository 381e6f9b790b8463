/*
 * Turns the rows of DATA into low-dimensional coordinates in one sequential run of execute(),
 * whose heavy loops are split into jobs by runRanges. A single n x n buffer D carries the data: it
 * is filled with dissimilarities, then squared and centred in place, then copied into B for the
 * eigensolver and released. The eigenpairs are put in descending order, and the leading positive
 * ones are scaled into coordinates. Each phase needs the one before it to be complete. The tables
 * are written only after all numeric work has succeeded, and long loops poll for cancellation.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "DataPreProcessing/MultiDimensionalScaling/KIBMDS.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>

#include "Utilities/StatisticTables/StatTableIO.h"
#include "Utilities/Kits/TableProcess.h"
#include "Utilities/Matrix/EigenDecompositions.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "services/DataAdaptor.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"
#include "services/kibPreProcess.h"

namespace ZFN_KIB {

namespace {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;
using MdsBuffer = std::vector<double, qtk::stl_allocator<double>>;

// Fewer pairs than this are computed in one job: 1414 rows give 998,991 pairs and stay serial,
// 1415 rows give 1,000,405 and may be split.
constexpr std::uint64_t kMdsPairThreshold = 1000000;
constexpr std::uint64_t kMdsRowThreshold = 1000;
constexpr std::uint64_t kMdsPollEvery = 1024;
// Serves twice: an eigenvalue must exceed it to yield a dimension, and it keeps the denominator of
// the variation statistic above zero.
constexpr double kMdsPositive = 1e-16;
// The n x n matrix is filled in slices of this many cells, a poll between two.
constexpr std::uint64_t kMdsFillSlice = std::uint64_t{1} << 22;

// D becomes the nn cells from (a null from: zeros), slice by slice.
void fillPolled(MdsBuffer& D, const double* from, std::uint64_t nn) {
  // Reserving all nn cells first means the inserts below never reallocate. With n = 3000, the
  // 9,000,000 cells arrive as two slices of 4,194,304 and a last one of 611,392.
  D.clear();
  D.reserve(nn);
  for (std::uint64_t at = 0; at < nn; at += kMdsFillSlice) {
    kibPollCancel();
    const std::uint64_t count = std::min(kMdsFillSlice, nn - at);
    if (from != nullptr)
      D.insert(D.end(), from + at, from + at + count);
    else
      D.insert(D.end(), count, 0.0);
  }
}

std::string mdsTableLabel(const InternalTable* t, const char* placeholder) {
  return t->getName().empty() ? std::string(placeholder) : std::string(t->getName());
}

// Dissimilarity of observations i and j from the features in X (n x p,
// column order).
double mdsDistance(const double* X, std::uint64_t n, std::uint64_t p, std::uint64_t i, std::uint64_t j, int level,
                   double power) {
  // For feature differences 3 and 4, level 1 gives 7, level 2 gives 5, and any other level with
  // power 3 gives the cube root of 27 + 64, about 4.5. The power must be positive, which execute()
  // checks for level 3.
  double s = 0.0;
  for (std::uint64_t f = 0; f < p; ++f) {
    const double d = std::fabs(X[i + f * n] - X[j + f * n]);
    s += level == 1 ? d : level == 2 ? d * d : std::pow(d, power);
  }
  return level == 1 ? s : level == 2 ? std::sqrt(s) : std::pow(s, 1.0 / power);
}

}  // namespace

std::uint64_t KIBMDS::jobCount(std::uint64_t count, std::uint64_t threshold, std::uint64_t threads) {
  // With at least as many items as threads, a split can give every job something to do: 1500 rows
  // against a threshold of 1000 with 8 threads make 8 jobs, 999 rows make one.
  if (count < threshold || threads <= 1 || count < threads) return 1;
  return threads;
}

void KIBMDS::execute() {
  // Declared before the buffers that draw on it, so it is destroyed after them.
  KIBSubAllocator sub("KIBMDSAllocator");
  const std::uint64_t n = m_data->size64();
  // K's range is the row count: with no rows no K is in range, and the reader names K
  {
    KibParameters<int> ip(m_params);
    ip.registerParameter("INPUT_TYPE", new rangeChecker<int>(0, 1, true, true));
    // The row count is capped at the largest int before the cast, so the upper bound of K cannot
    // turn negative on a huge table.
    ip.registerParameter(
        "K", 2, new rangeChecker<int>(1, static_cast<int>(std::min<std::uint64_t>(n, 0x7fffffff)), true, true));
    ip.registerParameter("DISTANCE_LEVEL", 2, new rangeChecker<int>(1, 3, true, true));
    m_inputType = ip["INPUT_TYPE"];
    m_k = ip["K"];
    m_distanceLevel = ip["DISTANCE_LEVEL"];
    KibParameters<double> dp(m_params);
    dp.registerParameter("MINKOWSKI_POWER", 3.0);
    m_power = dp["MINKOWSKI_POWER"];
    m_threads = impl_kib::readThreadCount(m_params, impl_kib::ThreadRatioRule::Ceil, 1, "", 1);
  }
  // A Minkowski power of 0 or below defines no distance.
  if (m_inputType == 0 && m_distanceLevel == 3 && !(m_power > 0.0))
    KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", m_power, "PARA", "MINKOWSKI_POWER", "APPEND",
              "MINKOWSKI_POWER must be greater than 0.");
  KIB_TRACE(TRACE_KIB_MDS, 3) << "read in arguments!";

  TableVerifier verifier("[IS][Id]+");
  verifier.verify(m_data);
  verifier.setRegExp("SIdS");
  verifier.verify(m_params);
  verifier.setRegExp("[IS]Id");
  verifier.verify(m_result);
  verifier.setRegExp("Sd");
  verifier.verify(m_statistics);
  // A single row forms no pair, so there would be no dissimilarity to work with.
  if (n < 2) KIB_RAISE(ERR_KIB_DISTRIBUTION_ROWSIZE);
  for (std::size_t c = 0; c < m_data->getColumnCount(); ++c)
    if (statio::columnHasNull(m_data, c))
      KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_COL, "COL", m_data->getColumn(c)->getName());
  // The identifiers are later copied cell by cell into RESULT, so both identifier columns must
  // have the same type; checking here fails before the expensive work starts.
  if (!impl_kib::sameTypeCode(m_data->getColumn(0), m_result->getColumn(0))) {
    KIB_TRACE(TRACE_KIB_MDS, 1) << mdsTableLabel(m_result, "Result Table") << " is not the same type as in "
                                << mdsTableLabel(m_data, "Input Data Table");
    KIB_RAISE(ERR_KIB_INVALID_COLUMN_TYPE, "VAL", mdsTableLabel(m_result, "Result Table"));
  }
  KIB_TRACE(TRACE_KIB_MDS, 3) << "Verify table passed!";

  const RangeDetails mdsDetails = rangeDetails("Start index: ", ", End index: ");
  // D: the n x n dissimilarities in column order (D(i, j) at i + j n).
  const std::uint64_t nn = n * n;
  // the peak: the matrix, the solver's copy and its eigenvectors (with the
  // input matrix copied as well when the table holds it)
  kibRequireMemory(sub.get(), (m_inputType == 1 ? 32.0L : 24.0L) * n * n + 8.0L * n * m_data->getColumnCount(),
                   "multidimensional scaling of " + std::to_string(n) + " rows");
  MdsBuffer D{qtk::stl_allocator<double>(sub.get())};
  if (m_inputType == 1) {
    // One identifier column plus n matrix columns are needed. Further columns are accepted but not
    // read.
    if (m_data->getColumnCount() < n + 1)
      KIB_RAISE(ERR_KIB_COMM_TABLE_COL_SIZE, "COL_SIZE", static_cast<int>(m_data->getColumnCount()), "TAB",
                m_data->getName(), "EXP_COL_SIZE", static_cast<int>(n + 1));
    DataDuplicator<double, 0> dup(*m_data, sub.get());
    // Columns are counted from 1 and the end is exclusive, so this takes the n columns after the
    // identifier.
    const double* d = dup.duplicate(2, static_cast<std::uint32_t>(n + 2), 0);
    fillPolled(D, d, nn);
  } else {
    const std::uint64_t p = m_data->getColumnCount() - 1;
    DataDuplicator<double, 0> dup(*m_data, sub.get());
    const double* X = dup.duplicate(2, static_cast<std::uint32_t>(p + 2), 0);
    // The pair loop never visits i == j, so these zeros are the final diagonal.
    fillPolled(D, nullptr, nn);
    KIB_TRACE(TRACE_KIB_MDS, 3) << "start to find distance matrix";
    const std::uint64_t pairs = n * (n - 1) / 2;
    // Each unordered pair is computed once and stored in both mirrored cells. The job that holds
    // the pair writes both, so jobs with separate ranges never touch the same cell.
    runRanges(pairs, jobCount(pairs, kMdsPairThreshold, m_threads), RangeJobTexts{"KIBMDS::calcDistJob", mdsDetails},
              [&](std::uint64_t b, std::uint64_t e, std::uint64_t) {
                // An empty range at b == pairs would otherwise drive the search below past the
                // last row, where n - 1 - i wraps around as an unsigned value.
                if (b == e) return;
                // the pair b: rows i < j, pairs listed by i, then j
                std::uint64_t i = 0, start = 0;
                while (start + (n - 1 - i) <= b) start += n - 1 - i++;
                // start is now the number of the first pair of row i. For n = 4 and b = 4, row 0
                // holds pairs 0 to 2, so start = 3 and i = 1, and j = 1 + 1 + (4 - 3) = 3: the
                // pair (1, 3).
                std::uint64_t j = i + 1 + (b - start);
                for (std::uint64_t q = b; q < e; ++q) {
                  if ((q - b) % kMdsPollEvery == 0) kibPollCancel();
                  const double v = mdsDistance(X, n, p, i, j, m_distanceLevel, m_power);
                  D[i + j * n] = v;
                  D[j + i * n] = v;
                  // Row i has no partners left, so the walk moves to the first pair of the next
                  // row, the same order the start search assumes.
                  if (++j == n) {
                    ++i;
                    j = i + 1;
                  }
                }
              });
  }

  // Double centring: B = -1/2 J (D o D) J, rows first, then columns.
  const std::uint64_t centreJobs = jobCount(n, kMdsRowThreshold, m_threads);
  // Squares each cell and subtracts its row's mean square. The mean is taken over the untouched
  // row before any cell is overwritten. For two points at distance 2, the squares 0 and 4 have
  // mean 2, so the rows become (-2, 2) and (2, -2).
  runRanges(n, centreJobs, RangeJobTexts{"KIBMDS::rowCenteringJob", mdsDetails},
            [&](std::uint64_t b, std::uint64_t e, std::uint64_t) {
              for (std::uint64_t i = b; i < e; ++i) {
                kibPollCancel();
                double s = 0.0;
                for (std::uint64_t k = 0; k < n; ++k) s += D[i + k * n] * D[i + k * n];
                const double shift = s / static_cast<double>(n);
                for (std::uint64_t k = 0; k < n; ++k) D[i + k * n] = D[i + k * n] * D[i + k * n] - shift;
              }
            });
  // Must follow the complete row pass, because each column mean is taken over row-centred values.
  // In the two-point case the column means are 0, and the factor -0.5 gives (1, -1) and (-1, 1).
  runRanges(n, centreJobs, RangeJobTexts{"KIBMDS::colCenteringJob", mdsDetails},
            [&](std::uint64_t b, std::uint64_t e, std::uint64_t) {
              for (std::uint64_t k = b; k < e; ++k) {
                kibPollCancel();
                double* col = D.data() + k * n;
                double t = 0.0;
                for (std::uint64_t i = 0; i < n; ++i) t += col[i];
                const double shift = t / static_cast<double>(n);
                for (std::uint64_t i = 0; i < n; ++i) col[i] = -0.5 * (col[i] - shift);
              }
            });
  // One test after centring is enough: a NaN or infinity in the input spreads through the means of
  // its row and columns, and a square that overflows, as with 1e200, shows up here too. The solver
  // is then never given such values.
  for (std::uint64_t q = 0; q < D.size(); ++q) {
    if (q % kMdsFillSlice == 0) kibPollCancel();
    if (!std::isfinite(D[q]))
      KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "the dissimilarities are not all finite numbers");
  }

  KIB_TRACE(TRACE_KIB_MDS, 3) << "Start to solve eigen problem";
  // The solver reads the triangle B(i, k), i <= k. B, the solver's working
  // matrix, its vectors and V (all n x n) are held by the call's allocator.
  const auto en = static_cast<Eigen::Index>(n);
  using MdsMatrix = Eigen::Map<eigen_decomp::RowMatrix, Eigen::AlignedMax>;
  MdsBuffer BStore(nn, 0.0, qtk::stl_allocator<double>(sub.get()));
  // Eigen::AlignedMax promises Eigen a maximally aligned start address, so the allocator behind
  // MdsBuffer has to deliver one.
  MdsMatrix B(BStore.data(), en, en);
  for (Eigen::Index k = 0; k < en; ++k) {
    kibPollCancel();
    // Both triangles of B come from the same cells of D, so B is exactly symmetric even where
    // rounding in the two centring passes left D(i, k) and D(k, i) slightly apart.
    for (Eigen::Index i = 0; i <= k; ++i) B(i, k) = B(k, i) = D[static_cast<std::uint64_t>(i + k * en)];
  }
  // Swapping with an empty buffer gives the storage up, which clear() would not. D goes before the
  // eigenvector matrix is allocated, to keep the number of n x n blocks held at once down.
  MdsBuffer().swap(D);
  MdsBuffer ascending(n, 0.0, qtk::stl_allocator<double>(sub.get()));
  MdsBuffer vectorStore(nn, 0.0, qtk::stl_allocator<double>(sub.get()));
  MdsMatrix vectors(vectorStore.data(), en, en);
  // in short steps that poll the cancel flag: the solve of thousands of
  // rows runs for minutes
  if (!eigen_decomp::symmetricEigen(B, true, Eigen::Map<Eigen::VectorXd>(ascending.data(), en), vectors, sub.get()))
    KIB_RAISE(ERR_KIB_EIGEN, "MSG", "the eigenvalue iteration did not converge");
  MdsBuffer().swap(BStore);
  MdsBuffer lambda(n, 0.0, qtk::stl_allocator<double>(sub.get()));
  MdsBuffer VStore(nn, 0.0, qtk::stl_allocator<double>(sub.get()));
  MdsMatrix V(VStore.data(), en, en);
  // The solver's values are taken in ascending order and reversed. Value and vector move by the
  // same index, so column e of V still belongs to lambda[e].
  for (Eigen::Index e = 0; e < en; ++e) {
    kibPollCancel();
    lambda[static_cast<std::uint64_t>(e)] = ascending[static_cast<std::uint64_t>(en - 1 - e)];
    V.col(e) = vectors.col(en - 1 - e);
  }
  MdsBuffer().swap(vectorStore);
  eigenvectors2IMSLStyle(V.data(), n, n);
  std::vector<std::uint64_t, qtk::stl_allocator<std::uint64_t>> order(n, 0,
                                                                      qtk::stl_allocator<std::uint64_t>(sub.get()));
  std::iota(order.begin(), order.end(), std::uint64_t(0));
  // Sorts positions, not values, so lambda and the columns of V stay paired; equal eigenvalues
  // keep their present order.
  std::stable_sort(order.begin(), order.end(), [&](std::uint64_t a, std::uint64_t b) { return lambda[a] > lambda[b]; });

  KIB_TRACE(TRACE_KIB_MDS, 3) << "reconstruct X";
  std::uint64_t positive = 0;
  for (double l : lambda)
    if (l > kMdsPositive) ++positive;
  // K is an upper limit. Eigenvalues 2 and 0 with K = 2 give d = 1. If none is positive, d is 0,
  // RESULT gets no rows and the statistics are still written.
  const std::uint64_t d = std::min<std::uint64_t>(positive, static_cast<std::uint64_t>(m_k));
  MdsBuffer coordinates(n * d, 0.0, qtk::stl_allocator<double>(sub.get()));
  std::vector<std::int32_t, qtk::stl_allocator<std::int32_t>> dimensions(n * d, 0,
                                                                         qtk::stl_allocator<std::int32_t>(sub.get()));
  runRanges(n, jobCount(n, kMdsRowThreshold, m_threads), RangeJobTexts{"KIBMDS::reconstructXJob", mdsDetails},
            [&](std::uint64_t b, std::uint64_t e, std::uint64_t) {
              for (std::uint64_t i = b; i < e; ++i) {
                kibPollCancel();
                for (std::uint64_t j = 0; j < d; ++j) {
                  const std::uint64_t ev = order[j];
                  // The first d entries of order all point to eigenvalues above kMdsPositive, so
                  // the root is real. In the two-point case, the eigenvalue 2 with vector entries
                  // of size 0.707 and opposite signs gives coordinates 1 and -1, again at distance
                  // 2.
                  coordinates[i * d + j] =
                      V(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(ev)) * std::sqrt(lambda[ev]);
                  dimensions[i * d + j] = static_cast<std::int32_t>(j + 1);
                }
              }
            });

  KIB_TRACE(TRACE_KIB_MDS, 3) << "Start to save result tables";
  statio::sizeColumns(m_result, n * d);
  const ColumnBase* ids = m_data->getColumn(0);
  ColumnBase* out = m_result->getColumn(0);
  // Uses the same i * d + j layout as the two buffers, so the three columns line up: with d = 2,
  // observation 1 fills rows 2 and 3.
  for (std::uint64_t i = 0; i < n; ++i)
    for (std::uint64_t j = 0; j < d; ++j)
      if (!ids->writeTo(i, 1, *out, i * d + j))
        KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "writing the identifiers of the result failed");
  impl_kib::writeColumn(m_result->getColumn(1), dimensions.data(), n * d);
  impl_kib::writeColumn(m_result->getColumn(2), coordinates.data(), n * d);
  double kept = 0.0, all = 0.0;
  for (std::uint64_t j = 0; j < d; ++j) kept += lambda[order[j]];
  // Negative eigenvalues, which dissimilarities that fit no Euclidean space produce, count by size
  // in the total. Eigenvalues 6, 3 and -1 with K = 1 give 6 / 10 = 0.6.
  for (double l : lambda) all += std::fabs(l);
  statio::writeRows(m_statistics, {{"acheived K", static_cast<double>(d)},
                                   {"proportion of variation explaind", kept / (all + kMdsPositive)}});
  KIB_TRACE(TRACE_KIB_MDS, 3) << "execute the procedure successfully!";
}

}  // namespace ZFN_KIB
