/*
 * Reconciles base forecasts so that every parent equals the sum of its children. execute checks
 * the tables, reads the parameters and the tree, loads the forecasts into P with one row per
 * series in structure order, and builds the sparse summing matrix S. Each method then arrives at
 * bottom-level forecasts, which S adds up to all levels. The loaders share sortedBlocks, which
 * cuts a table into equal runs per series, and match series by name, so input rows may come in any
 * order. RESULT is touched last, once the numbers are known to be finite.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "TimeSeries/HierarchyTimeSeries/KIBHierarchyTimeSeriesDriverPop.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <Eigen/SparseCore>
#include <KoltCommonObjects/InternalTable.h>
#include <qtk/allocator.h>
#include <qtk/smartptr_handle.h>

#include "Utilities/StatisticTables/StatTableIO.h"
#include "TimeSeries/HierarchyTimeSeries/HierarchyStructure.h"
#include "Utilities/Matrix/EigenDecompositions.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

using KoltCommonObjects::InternalTable;

namespace ZFN_KIB {

namespace hts_impl {

using RowMatrix = eigen_decomp::RowMatrix;
using Sparse = Eigen::SparseMatrix<double, Eigen::RowMajor>;
using Stamps = std::vector<std::int32_t, qtk::stl_allocator<std::int32_t>>;
using Triplets = std::vector<Eigen::Triplet<double>, qtk::stl_allocator<Eigen::Triplet<double>>>;

// A row-major matrix whose cells live in the driver's allocator (zeros at
// first), read and written through an Eigen map.
struct HeldMatrix {
  HeldMatrix(qtk::allocator& a, std::uint64_t rows, std::uint64_t cols)
      : cells(rows * cols, 0.0, qtk::stl_allocator<double>(a)),
        m(cells.data(), static_cast<Eigen::Index>(rows), static_cast<Eigen::Index>(cols)) {}
  // Must stay declared before m, which takes its pointer, because members are initialised in this
  // order. A move keeps the buffer and so keeps m valid; a copy would leave m on the source's
  // cells.
  std::vector<double, qtk::stl_allocator<double>> cells;
  Eigen::Map<RowMatrix> m;
};

std::string nameOf(const InternalTable* t) { return std::string(t->getName().data(), t->getName().size()); }

[[noreturn]] void raiseLogic(const std::string& msg) { KIB_RAISE(ERR_KIB_LOGIC_ERROR, "MSG", msg); }

// A (name, time stamp, ...) table sorted by name and time stamp, cut into
// blocks of one series each, all of one length.
struct SeriesBlocks {
  qtk::smartptr_handle<InternalTable> sorted;
  std::vector<std::string> names;  // one per row
  // Comes from the table's row count and the number of series in the structure, not from the runs
  // found.
  std::uint64_t length = 0;        // rows per series
};

SeriesBlocks sortedBlocks(const InternalTable* table, std::uint64_t seriesCount, const std::string& first,
                          const std::string& second) {
  SeriesBlocks b;
  b.sorted.adopt(table->sort(std::vector<KoltCommonObjects::SortKey>{{0, true}, {1, true}}));
  if (!b.sorted) KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "Internal table sort fail!!!");
  const std::uint64_t rows = b.sorted->size64();
  b.names.resize(rows);
  for (std::uint64_t r = 0; r < rows; ++r) b.sorted->getColumn(0)->get(r, b.names[r]);
  // every series as long as the one before it
  std::uint64_t run = 0, previousRun = 0;
  std::string previous;
  // Goes one past the last row so that the final run is compared too: names A, A, B, B close runs
  // of 2 at r = 2 and r = 4. The table must hold rows, as a closing run looks back at r - 1; the
  // callers have checked that.
  for (std::uint64_t r = 0; r <= rows; ++r) {
    if (r < rows && (r == 0 || b.names[r] == b.names[r - 1])) {
      ++run;
      continue;
    }
    if (previousRun != 0 && run != previousRun)
      raiseLogic(" The length of series " + b.names[r - 1] + " and series " + previous + " do not match");
    previousRun = run;
    previous = b.names[r - 1];
    run = 1;
  }
  // Equal runs alone do not prove that the number of series fits: 3 series of 4 rows pass for a
  // structure of 6, with length 2. The loaders' checks by name have to settle that.
  if (seriesCount == 0 || rows % seriesCount != 0)
    raiseLogic("The structures of " + first + " and " + second + " do not match.");
  b.length = rows / seriesCount;
  return b;
}

// Every row of the block from `row` on carries `name`.
void checkBlock(const SeriesBlocks& b, std::uint64_t row, const std::string& name) {
  // A run shorter than the length fails here. A longer one passes, but then fills several blocks
  // with one name, which the loaders that keep `filled` notice because another series stays
  // unfilled.
  for (std::uint64_t k = 0; k < b.length; ++k)
    if (row + k >= b.names.size() || b.names[row + k] != name) raiseLogic("The length of " + name + " is incorrect.");
}

double cell(const SeriesBlocks& b, std::size_t column, std::uint64_t row) {
  double v = 0;
  b.sorted->getColumn(column)->get(row, v);
  return v;
}

// Base forecasts P (n x h): every block of PREDICT, looked up by name in the
// structure; the output time stamps come from the first block.
HeldMatrix loadPredictData(qtk::allocator& a, const InternalTable* predict, const HierarchyStructure& h,
                           Stamps& stamps) {
  const std::uint64_t n = h.seriesCount();
  const SeriesBlocks b = sortedBlocks(predict, n, h.tableName, nameOf(predict));
  HeldMatrix p(a, n, b.length);
  std::vector<bool> filled(n, false);
  // There are exactly n blocks, as length = rows / n, so a name met twice leaves another index
  // unfilled. A name listed twice in the structure does the same, since indexOf never returns its
  // second index.
  for (std::uint64_t row = 0; row < b.names.size(); row += b.length) {
    const std::string& name = b.names[row];
    const std::uint64_t i = h.indexOf(name);
    if (i == n) raiseLogic("Cannot find " + name + " series in structure table");
    checkBlock(b, row, name);
    filled[i] = true;
    for (std::uint64_t k = 0; k < b.length; ++k)
      p.m(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(k)) = cell(b, 2, row + k);
  }
  // a structure series without forecasts (another series has more blocks)
  for (std::uint64_t i = 0; i < n; ++i)
    if (!filled[i]) raiseLogic("Cannot find " + h.names[i] + " series in " + nameOf(predict));
  stamps.assign(b.length, 0);
  for (std::uint64_t k = 0; k < b.length; ++k) b.sorted->getColumn(1)->get(k, stamps[k]);
  return p;
}

// valueColumn is the one column of figures the caller goes on to read, so nulls in the other one
// do not matter: top-down ignores the residuals, the weighted methods ignore the values.
void checkOriginal(const InternalTable* original, std::size_t valueColumn) {
  if (original->size64() == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", nameOf(original));
  for (std::size_t c : {std::size_t{0}, std::size_t{1}, valueColumn})
    if (statio::columnHasNull(original, c)) impl_kib::raiseNullsOfTable(nameOf(original));
}

// In-sample residuals E (n x K) from the residual column of ORIGINAL.
HeldMatrix loadResidualData(qtk::allocator& a, const InternalTable* original, const HierarchyStructure& h) {
  checkOriginal(original, 3);
  const std::uint64_t n = h.seriesCount();
  const SeriesBlocks b = sortedBlocks(original, n, h.tableName, nameOf(original));
  HeldMatrix e(a, n, b.length);
  std::vector<bool> filled(n, false);
  // Same walk and same checks as in loadPredictData, with the figures taken from column 3.
  for (std::uint64_t row = 0; row < b.names.size(); row += b.length) {
    const std::string& name = b.names[row];
    const std::uint64_t i = h.indexOf(name);
    if (i == n) raiseLogic("Cannot find " + name + " in structure table");
    checkBlock(b, row, name);
    filled[i] = true;
    for (std::uint64_t k = 0; k < b.length; ++k)
      e.m(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(k)) = cell(b, 3, row + k);
  }
  for (std::uint64_t i = 0; i < n; ++i)
    if (!filled[i]) raiseLogic("Cannot find " + h.names[i] + " series in " + nameOf(original));
  return e;
}

// History H ((m + 1) x K): row 0 the root, rows 1 .. m the bottom series, each
// from the first row of ORIGINAL that carries its name.
HeldMatrix loadOriginalData(qtk::allocator& a, const InternalTable* original, const HierarchyStructure& h) {
  checkOriginal(original, 2);
  const std::uint64_t n = h.seriesCount();
  const std::uint64_t m = h.bottomCount;
  const SeriesBlocks b = sortedBlocks(original, n, nameOf(original), h.tableName);
  HeldMatrix hist(a, m + 1, b.length);
  for (std::uint64_t r = 0; r <= m; ++r) {
    // With n = 6 and m = 3, rows 1 to 3 take names 3 to 5. The series between root and bottom
    // count in the block length, but their values are not copied.
    const std::string& name = h.names[r == 0 ? 0 : n - m + r - 1];
    const auto at = std::find(b.names.begin(), b.names.end(), name);
    if (at == b.names.end()) raiseLogic("Cannot find " + name + " series in " + nameOf(original));
    const std::uint64_t row = static_cast<std::uint64_t>(at - b.names.begin());
    checkBlock(b, row, name);
    for (std::uint64_t k = 0; k < b.length; ++k)
      hist.m(static_cast<Eigen::Index>(r), static_cast<Eigen::Index>(k)) = cell(b, 2, row + k);
  }
  return hist;
}

}  // namespace hts_impl

void KIBHierarchyTimeSeriesDriverPop::execute() {
  using hts_impl::RowMatrix;
  // the columns are read by position: a table without them is refused
  for (auto [t, columns] :
       {std::pair<const InternalTable*, std::size_t>{m_original, 4}, {m_predict, 3}, {m_structure, 3}, {m_result, 3}})
    if (t->getColumnCount() < columns) KIB_RAISE(ERR_KIB_COMM_UNMATCHED_TABLE_TYPE, "TAB", hts_impl::nameOf(t));
  // ORIGINAL is left out of the row and null checks because bottom-up and identity weights never
  // read its rows; checkOriginal covers it when a loader does.
  for (const InternalTable* t : {m_predict, m_structure})
    if (t->size64() == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", hts_impl::nameOf(t));
  for (const InternalTable* t : {m_predict, m_structure}) impl_kib::checkNullsOfTable(t, hts_impl::nameOf(t));

  HtsMethod method = HtsMethod::OptimalCombination;
  HtsWeights weights = HtsWeights::Identity;
  {
    KibParameters<int> ip(m_args);
    // The checkers hold both codes to the range 0 to 2, so the casts below land on named
    // enumerators. WEIGHTS is registered for every method, though only optimal combination uses
    // it.
    ip.registerParameter("METHOD", 0, new rangeChecker<int>(0, 2, true, true));
    ip.registerParameter("WEIGHTS", 0, new rangeChecker<int>(0, 2, true, true));
    method = static_cast<HtsMethod>(ip["METHOD"]);
    weights = static_cast<HtsWeights>(ip["WEIGHTS"]);
  }
  const HierarchyStructure h = readHierarchyStructure(m_structure);
  const std::uint64_t n = h.seriesCount();
  const std::uint64_t m = h.bottomCount;
  const Eigen::Index en = static_cast<Eigen::Index>(n), em = static_cast<Eigen::Index>(m);

  // the driver's working vectors come from its allocator
  hts_impl::Stamps stamps{qtk::stl_allocator<std::int32_t>(m_allocator)};
  // Also fills stamps, whose size then gives the number of forecast steps.
  const hts_impl::HeldMatrix heldP = hts_impl::loadPredictData(m_allocator, m_predict, h, stamps);
  const Eigen::Map<RowMatrix>& P = heldP.m;
  const std::uint64_t steps = stamps.size();

  hts_impl::Sparse S(en, em);
  {
    hts_impl::Triplets triplets{qtk::stl_allocator<Eigen::Triplet<double>>(m_allocator)};
    // A root with two children, the small tree of the examples below, gives S the rows (1, 1), (1,
    // 0) and (0, 1).
    for (const auto& [r, c] : h.summingEntries())
      triplets.emplace_back(static_cast<Eigen::Index>(r), static_cast<Eigen::Index>(c), 1.0);
    S.setFromTriplets(triplets.begin(), triplets.end());
  }
  // Every product, factorisation and inverse is evaluated into a matrix of
  // the driver's allocator.
  hts_impl::HeldMatrix heldR(m_allocator, n, steps);
  Eigen::Map<RowMatrix>& reconciled = heldR.m;
  if (method == HtsMethod::BottomUp) {
    // The bottom series are the last m rows of P. In the small tree, bottom forecasts 3 and 5 come
    // out as 8, 3, 5, whatever the root's own forecast was.
    reconciled.noalias() = S * P.bottomRows(em);
  } else if (method == HtsMethod::TopDown) {
    hts_impl::HeldMatrix heldH = hts_impl::loadOriginalData(m_allocator, m_original, h);
    Eigen::Map<RowMatrix>& H = heldH.m;
    for (Eigen::Index t = 0; t < H.cols(); ++t) {
      // Copied out first, as dividing the column turns H(0, t) itself into 1.
      const double root = H(0, t);
      if (root == 0.0 || !std::isfinite(root))
        hts_impl::raiseLogic("The history of the root series " + h.names[0] +
                             " is 0 at a time stamp: its proportions are undefined");
      H.col(t) /= root;
    }
    hts_impl::HeldMatrix shares(m_allocator, m, 1);
    // The mean of the ratios, not the ratio of the means: a series with 2 of 4 and then 6 of 8
    // gets (0.5 + 0.75) / 2 = 0.625, not 8 / 12.
    shares.m = H.bottomRows(em).rowwise().mean();
    hts_impl::HeldMatrix split(m_allocator, m, steps);
    // A column times a row: each step's root forecast is split by the same shares, and the other
    // base forecasts go unused.
    split.m.noalias() = shares.m * P.row(0);
    reconciled.noalias() = S * split.m;
  } else {
    hts_impl::HeldMatrix G(m_allocator, m, n);
    if (weights == HtsWeights::Identity) {
      hts_impl::HeldMatrix StS(m_allocator, m, m);
      // S contains an identity block, so its columns are independent and this product has an
      // inverse; that is why no Cholesky check comes first, unlike in the weighted branch.
      StS.m = S.transpose() * S;
      hts_impl::HeldMatrix inverse(m_allocator, m, m);
      eigen_decomp::luInverse(StS.m, inverse.m, m_allocator);
      // G = (S^t S)^-1 S^t, plain least squares. Base forecasts 10, 3, 5 in the small tree miss
      // coherence by 2, and the gap is spread evenly: 9.33, 3.67, 5.67.
      G.m.noalias() = inverse.m * S.transpose();
    } else {
      const hts_impl::HeldMatrix heldE = hts_impl::loadResidualData(m_allocator, m_original, h);
      const Eigen::Map<RowMatrix>& E = heldE.m;
      const double K = static_cast<double>(E.cols());
      hts_impl::HeldMatrix W(m_allocator, n, n);
      if (weights == HtsWeights::Covariance) {
        // Second moments about zero, as no mean is subtracted. The rank cannot exceed K, so with
        // fewer time stamps than series W cannot be positive definite, which the check below looks
        // for.
        W.m.noalias() = E * E.transpose();
        W.m /= K;
        if (!eigen_decomp::choleskySucceeds(W.m, m_allocator))
          KIB_RAISE(ERR_KIB_COMM_MATRIX_INTERNAL_ERR, "", "MinT needs covariance matrix to be positive definite ");
      } else {
        // Cells off the diagonal keep the zeros HeldMatrix starts with. Residuals 3 and 4 give
        // sqrt(25 / 2) = 3.54, a root mean square and not a variance.
        for (Eigen::Index i = 0; i < en; ++i) W.m(i, i) = std::sqrt(E.row(i).squaredNorm() / K);
      }
      // U^t = [I | -S_agg]: U^t y = 0 exactly when y is coherent
      const Eigen::Index agg = en - em;
      const auto ua = static_cast<std::uint64_t>(agg);
      hts_impl::HeldMatrix Ut(m_allocator, ua, n);
      Ut.m.leftCols(agg).setIdentity();
      // Relies on the aggregates being the first agg rows of S. In the small tree U^t = (1, -1,
      // -1), which gives 0 for 8, 3, 5 and 2 for 10, 3, 5.
      Ut.m.rightCols(em) = -S.topRows(agg);
      hts_impl::HeldMatrix UtW(m_allocator, ua, n);
      UtW.m.noalias() = Ut.m * W.m;
      hts_impl::HeldMatrix UtWU(m_allocator, ua, ua);
      UtWU.m.noalias() = UtW.m * Ut.m.transpose();
      // The diagonal weights have had no check up to here, and series whose residuals are all zero
      // can make this matrix singular.
      if (!eigen_decomp::choleskySucceeds(UtWU.m, m_allocator))
        KIB_RAISE(ERR_KIB_COMM_MATRIX_INTERNAL_ERR, "", "The weighted reconciliation matrix U'WU is singular ");
      // G = J - J W U (U^t W U)^-1 U^t with J = [0 | I], left to right
      hts_impl::HeldMatrix J(m_allocator, m, n);
      // Only the right block is set, the left one being zero already, so J picks the bottom rows
      // out of P.
      J.m.rightCols(em).setIdentity();
      hts_impl::HeldMatrix JW(m_allocator, m, n);
      JW.m.noalias() = J.m * W.m;
      hts_impl::HeldMatrix JWU(m_allocator, m, ua);
      JWU.m.noalias() = JW.m * Ut.m.transpose();
      hts_impl::HeldMatrix JWUI(m_allocator, m, ua);
      hts_impl::HeldMatrix inverse(m_allocator, ua, ua);
      // The only inverse of this branch has the size of the aggregates; the n x n matrix W is
      // never inverted itself.
      eigen_decomp::luInverse(UtWU.m, inverse.m, m_allocator);
      JWUI.m.noalias() = JWU.m * inverse.m;
      G.m = J.m - JWUI.m * Ut.m;
    }
    hts_impl::HeldMatrix GP(m_allocator, m, steps);
    GP.m.noalias() = G.m * P;
    // Multiplying by S last is what makes the result add up, whatever G holds.
    reconciled.noalias() = S * GP.m;
  }
  // Catches a NaN or infinity from any input or from overflow while RESULT is still untouched.
  if (!reconciled.allFinite())
    KIB_RAISE(ERR_KIB_COMM_MATRIX_INTERNAL_ERR, "", "The reconciled forecasts are not finite ");

  statio::sizeColumns(m_result, n * steps);
  for (std::uint64_t j = 0; j < n; ++j) {
    for (std::uint64_t k = 0; k < steps; ++k) {
      // Series by series: with 2 steps, series 2 at step 1 lands in row 2 * 2 + 1 = 5.
      const std::uint64_t row = j * steps + k;
      m_result->getColumn(0)->set(row, h.names[j]);
      m_result->getColumn(1)->set(row, stamps[k]);
      m_result->getColumn(2)->set(row, reconciled(static_cast<Eigen::Index>(j), static_cast<Eigen::Index>(k)));
    }
  }
}

}  // namespace ZFN_KIB
