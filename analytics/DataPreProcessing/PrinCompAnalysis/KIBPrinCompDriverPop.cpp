/*
 * Computes a principal component analysis of a table's numeric columns by a singular value
 * decomposition of the data. execute() checks the tables, loads the variables into one
 * column-major matrix X, centres and optionally scales it in place, and decomposes it into
 * singular values and weights V. Loadings come from V, the variance shares from the singular
 * values, and the optional scores from X times V. X is shared by all these steps and is
 * overwritten by the scaling and again by the scoring, so their order is fixed.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "DataPreProcessing/PrinCompAnalysis/KIBPrinCompDriverPop.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>

#include "DataPreProcessing/PrinCompAnalysis/PCATables.h"
#include "Utilities/StatisticTables/StatTableIO.h"
#include "Utilities/Kits/TableProcess.h"
#include "Utilities/Matrix/EigenDecompositions.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "Utilities/Matrix/PolledSVD.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCancel.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

namespace {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

// A sample standard deviation below this makes a column constant.
constexpr double kPcaConstantScale = 2.220446049250313e-15;
// Rows of one block of the in-place score product.
constexpr std::uint64_t kPcaScoreBlock = 1024;

// `hasId` shifts the first variable from column 0 to column 1. `threads` is used only for loading
// the data; the other steps run on the calling thread.
struct PcaSettings {
  bool scaling = false;
  bool zeroMean = false;
  bool scores = false;
  bool hasId = true;
  std::uint32_t threads = 6;
};

PcaSettings readPcaSettings(const InternalTable* params) {
  PcaSettings s;
  KibParameters<int> ip(params);
  ip.registerParameter("SCALING", 0, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter("__PCA_ZERO_MEAN__", 0, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter("SCORES", 0, new rangeChecker<int>(0, 1, true, true));
  s.scaling = ip["SCALING"] == 1;
  s.zeroMean = ip["__PCA_ZERO_MEAN__"] == 1;
  s.scores = ip["SCORES"] == 1;
  s.threads = impl_kib::readThreadCount(params, impl_kib::ThreadRatioRule::Ceil, 6, "THREAD_NUMBER", 6);
  ip.registerParameter("HAS_ID", 1, new rangeChecker<int>(0, 1, true, true));
  s.hasId = ip["HAS_ID"] == 1;
  return s;
}

void setPcaText(ColumnBase* column, std::uint64_t row, std::string_view text) {
  if (!column->set(row, text))
    KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "writing the column " + std::string(column->getName()) + " failed");
}

// Per variable: what centring and scaling found.
struct PcaColumnScale {
  // Stays 0 when centring is switched off.
  double mean = 0.0;
  // Stays 1 without scaling and for a constant intercept column, so (value - mean) / scale
  // describes what was done to each accepted column.
  double scale = 1.0;
  bool constant = false;  // scaling asked for, standard deviation below kPcaConstantScale
  bool finite = true;
};

using PcaDoubles = std::vector<double, qtk::stl_allocator<double>>;
using PcaScales = std::vector<PcaColumnScale, qtk::stl_allocator<PcaColumnScale>>;

// Centres (and scales) every column of X in place; raises for the first
// column (in column order) that is constant under scaling or not finite. A
// constant column takes a column "__KIB_CONDITIONINDEX_INTERCEPT__" out of
// the data before its error.
void pcaCentreAndScale(pca::ColumnMatrix& X, InternalTable* data, std::size_t first, const PcaSettings& s,
                       PcaScales& out) {
  const std::uint64_t n = X.rows(), p = X.cols();
  out.assign(p, PcaColumnScale());
  {  // on the calling thread
    const std::uint64_t b = 0, e = p;
    for (std::uint64_t j = b; j < e; ++j) {
      kibPollCancel();
      double* x = X.column(j);
      PcaColumnScale& c = out[j];
      // With centring off the mean remains 0, and the deviation below is then measured about zero.
      if (!s.zeroMean) {
        double sum = 0.0;
        for (std::uint64_t r = 0; r < n; ++r) sum += x[r];
        c.mean = sum / static_cast<double>(n);
      }
      if (s.scaling) {
        double ss = 0.0;
        for (std::uint64_t r = 0; r < n; ++r) ss += (x[r] - c.mean) * (x[r] - c.mean);
        // Needs n > 1, which execute() ensures before calling. For the values 1, 2, 3 the mean is
        // 2, the squares sum to 2 and sd is 1, so the column becomes -1, 0, 1.
        const double sd = std::sqrt(ss / static_cast<double>(n - 1));
        c.finite = std::isfinite(c.mean) && std::isfinite(sd);
        // Tested before the threshold, because NaN compares false with it and would go on to be
        // used as a divisor. The loop only marks bad columns; the errors are raised afterwards.
        if (!c.finite) continue;
        if (sd < kPcaConstantScale) {
          // A constant intercept column is accepted: it is centred but keeps scale 1, which avoids
          // dividing by a deviation near zero.
          const bool intercept =
              std::string_view(data->getColumn(first + j)->getName()) == KIBPrinCompDriverPop::kInterceptColumn;
          if (!intercept) {
            c.constant = true;
            continue;
          }
        } else {
          c.scale = sd;
        }
        const double m = c.mean, sc = c.scale;
        for (std::uint64_t r = 0; r < n; ++r) x[r] = (x[r] - m) / sc;
      } else {
        const double m = c.mean;
        // The sum of squares serves only to detect infinite, NaN or overflowing values. Constant
        // columns are not refused on this path; centring turns them into zeros, up to rounding.
        double ss = 0.0;
        for (std::uint64_t r = 0; r < n; ++r) {
          x[r] -= m;
          ss += x[r] * x[r];
        }
        c.finite = std::isfinite(m) && std::isfinite(ss);
      }
    }
  }
  // Runs only after all columns have been processed, and stops at the first one marked.
  for (std::uint64_t j = 0; j < p; ++j) {
    const qtk::string& name = data->getColumn(first + j)->getName();
    if (!out[j].finite)
      KIB_RAISE(ERR_KIB_PCA_EXCEPTION, "EXCEPT",
                "column " + std::string(name) + " holds values too large or not finite");
    if (out[j].constant) {
      const std::string text = "can not scale a constant column, column name: " + std::string(name);
      const std::size_t intercept = data->findColumnIndex(KIBPrinCompDriverPop::kInterceptColumn);
      if (intercept != InternalTable::npos) data->removeColumn(intercept);
      KIB_RAISE(ERR_KIB_PCA_EXCEPTION, "EXCEPT", text);
    }
  }
}

// The type patterns accept one or more numeric columns without an upper limit, so the exact width
// has to be checked separately.
void checkPcaColumnCount(const InternalTable* table, std::uint64_t expected) {
  if (table->getColumnCount() != expected)
    KIB_RAISE(ERR_KIB_COMM_TABLE_COL_SIZE, "COL_SIZE", static_cast<int>(table->getColumnCount()), "TAB",
              table->getName(), "EXP_COL_SIZE", static_cast<int>(expected));
}

}  // namespace

void KIBPrinCompDriverPop::execute() {
  KIB_TRACE(TRACE_KIB_PCA, 3) << "Information: KIBPrinCompDriverPop::execute() begin.";
  TableVerifier verifier("SIdS");
  verifier.verify(m_params);
  verifier.setRegExp("S[d]+");
  verifier.verify(m_loadings);
  verifier.setRegExp("Sddd");
  verifier.verify(m_loadingsInfo);
  verifier.setRegExp("[IS][d]+");
  verifier.verify(m_scores);
  if (m_scalingInfo != nullptr) {
    verifier.setRegExp("[IS]dd");
    verifier.verify(m_scalingInfo);
  }
  // Read before the data table is verified, because HAS_ID decides which column pattern applies to
  // it.
  const PcaSettings s = readPcaSettings(m_params);
  verifier.setRegExp(s.hasId ? "[IS][Id]+" : "[Id]+");
  verifier.verify(m_data);

  const std::uint64_t n = m_data->size64();
  if (n == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", m_data->getName());
  for (std::size_t c = 0; c < m_data->getColumnCount(); ++c)
    if (statio::columnHasNull(m_data, c))
      KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_COL, "COL", m_data->getColumn(c)->getName());
  // One row has no sample variance: no component statistics exist.
  if (n == 1) KIB_RAISE(ERR_KIB_DISTRIBUTION_ROWSIZE);
  const std::size_t first = s.hasId ? 1 : 0;
  const std::uint64_t p = m_data->getColumnCount() - first;
  // The score table's width matters only when scores are wanted. It needs p + 1 columns even if
  // fewer than p components exist.
  if (s.scores) {
    checkPcaColumnCount(m_scores, p + 1);
    if (s.hasId) impl_kib::checkSameType(m_data->getColumn(0), m_scores->getColumn(0), false);
  }
  checkPcaColumnCount(m_loadings, p + 1);

  KIBSubAllocator sub("KIB_PCA");
  const qtk::stl_allocator<double> doubles(sub.get());
  // The number of components: 5 rows with 8 variables give 5, so the loadings have 5 rows and 9
  // columns.
  const std::uint64_t k = std::min(n, p);
  // the data, the means and scales, the singular values and V, and the
  // component statistics; then the decomposition's work: the triangle of the
  // rows' QR and, one after the other, the QR's blocks and the SVD of the
  // triangle, or the SVD of the data
  const bool byTriangle = eigen_decomp::rightSvdUsesQr(n, p);
  // Computed in long double so that products such as n * p cannot wrap around as 64-bit integers.
  const long double decomposition =
      byTriangle ? 8.0L * static_cast<long double>(p) * p +
                       std::max(eigen_decomp::blockedQrTriangleBytes(n, p, 0), eigen_decomp::polledRightSvdBytes(p, p))
                 : eigen_decomp::polledRightSvdBytes(n, p);
  // The demand is stated before the large arrays are allocated. For n = 1000 and p = k = 10 the
  // part outside the decomposition is 8 * (10000 + 40 + 100 + 50) = 81520 bytes.
  kibRequireMemory(
      sub.get(),
      8.0L * (static_cast<long double>(n) * p + 4.0L * p + static_cast<long double>(p) * k + 5.0L * k) + decomposition,
      "principal component analysis of " + std::to_string(n) + " rows and " + std::to_string(p) + " columns");
  KIB_TRACE(TRACE_KIB_PCA, 3) << "Information: Loading data begin.";
  pca::ColumnMatrix X(sub.get(), n, p);
  pca::loadColumns(m_data, first, X, s.threads,
                   RangeJobTexts{"LoadingDataJob", rangeDetails(" Begin index: ", " End index: ")});
  KIB_TRACE(TRACE_KIB_PCA, 3) << "Information: Loading data finished.";
  KIB_TRACE(TRACE_KIB_PCA, 3) << "Information: Scaling data begin.";
  PcaScales scale{qtk::stl_allocator<PcaColumnScale>(sub.get())};
  // Must come before the decomposition: only for centred columns do the squared singular values,
  // divided by n - 1, equal the component variances.
  pcaCentreAndScale(X, m_data, first, s, scale);

  // This table is optional. It is filled after the scaling step, so a refused column raises before
  // anything is written here.
  if (m_scalingInfo != nullptr) {
    statio::sizeColumns(m_scalingInfo, p);
    ColumnBase* ids = m_scalingInfo->getColumn(0);
    PcaDoubles means(p, 0.0, doubles), scales(p, 0.0, doubles);
    for (std::uint64_t j = 0; j < p; ++j) {
      if (!ids->set(j, static_cast<std::int32_t>(j + 1)))
        KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "writing the scaling information failed");
      means[j] = scale[j].mean;
      scales[j] = scale[j].scale;
    }
    impl_kib::writeColumn(m_scalingInfo->getColumn(1), means.data(), p);
    impl_kib::writeColumn(m_scalingInfo->getColumn(2), scales.data(), p);
  }
  KIB_TRACE(TRACE_KIB_PCA, 3) << "Information: Scaling data end.";

  KIB_TRACE(TRACE_KIB_PCA, 3) << "Information: SVD begin.";
  // V has one row per variable and one column per component, stored column by column as the Eigen
  // map expects.
  PcaDoubles svStore(k, 0.0, doubles), vStore(p * k, 0.0, doubles);
  Eigen::Map<Eigen::VectorXd> sv(svStore.data(), static_cast<Eigen::Index>(k));
  Eigen::Map<Eigen::MatrixXd> V(vStore.data(), static_cast<Eigen::Index>(p), static_cast<Eigen::Index>(k));
  // on the calling thread: the loads are the call's only jobs
  eigen_decomp::rightSvd(
      Eigen::Map<const Eigen::MatrixXd>(X.data(), static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(p)), 0,
      sub.get(), sv, V);
  KIB_TRACE(TRACE_KIB_PCA, 3) << "Information: SVD end.";
  // The squared singular values add up to the sum of squares of X, the total variation that the
  // proportions are divided by.
  double total = 0.0;
  for (std::uint64_t i = 0; i < k; ++i) total += sv[static_cast<Eigen::Index>(i)] * sv[static_cast<Eigen::Index>(i)];
  // Written as a negated comparison so that NaN is caught as well as zero.
  if (!(total > 0.0) || !std::isfinite(total))
    KIB_RAISE(ERR_KIB_PCA_EXCEPTION, "EXCEPT", "the data have no variance: every variable is constant");

  // LOADINGS: component i in row i - 1, the weight of variable j in column j.
  statio::sizeColumns(m_loadings, k);
  statio::sizeColumns(m_loadingsInfo, k);
  PcaDoubles column(k, 0.0, doubles);
  // Both tables carry the same component name in the same row, which lets them be matched.
  for (std::uint64_t i = 0; i < k; ++i) {
    const std::string name = pca::componentName(i + 1);
    setPcaText(m_loadings->getColumn(0), i, name);
    setPcaText(m_loadingsInfo->getColumn(0), i, name);
  }
  // V is transposed on the way out: row j of V, the weights of one variable over all components,
  // is gathered into `column` and becomes table column j + 1, after the name column.
  for (std::uint64_t j = 0; j < p; ++j) {
    for (std::uint64_t i = 0; i < k; ++i) column[i] = V(static_cast<Eigen::Index>(j), static_cast<Eigen::Index>(i));
    impl_kib::writeColumn(m_loadings->getColumn(j + 1), column.data(), k);
  }
  PcaDoubles sd(k, 0.0, doubles), proportion(k, 0.0, doubles), cumulative(k, 0.0, doubles);
  double cum = 0.0;
  // With singular values 3 and 1 and n = 10, the total is 10: the deviations are 3 / 3 = 1 and 1 /
  // 3, the proportions 0.9 and 0.1, and the cumulative shares 0.9 and 1.0.
  for (std::uint64_t i = 0; i < k; ++i) {
    const double si = sv[static_cast<Eigen::Index>(i)];
    sd[i] = si / std::sqrt(static_cast<double>(n - 1));
    proportion[i] = si * si / total;
    cum += proportion[i];
    cumulative[i] = cum;
  }
  impl_kib::writeColumn(m_loadingsInfo->getColumn(1), sd.data(), k);
  impl_kib::writeColumn(m_loadingsInfo->getColumn(2), proportion.data(), k);
  impl_kib::writeColumn(m_loadingsInfo->getColumn(3), cumulative.data(), k);

  // From here on X no longer holds the scaled data, so nothing that needs them may follow. The k
  // score columns fit because k never exceeds p.
  if (s.scores) {
    KIB_TRACE(TRACE_KIB_PCA, 3) << "Information: Scoring begin.";
    // Row by row S = X V, written over the first k columns of X.
    Eigen::Map<Eigen::MatrixXd> Xm(X.data(), static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(p));
    {  // on the calling thread
      const std::uint64_t b = 0, e = n;
      // A product needs the original rows until it is finished, so it goes into this buffer first.
      // Working in blocks limits the extra memory to at most 1024 * k doubles instead of n * k.
      PcaDoubles blockStore(std::min(kPcaScoreBlock, n) * k, 0.0, doubles);
      for (std::uint64_t r = b; r < e; r += kPcaScoreBlock) {
        kibPollCancel();
        // The last block may be shorter: 2500 rows are handled as 1024, 1024 and 452.
        const auto rows = static_cast<Eigen::Index>(std::min(kPcaScoreBlock, e - r));
        Eigen::Map<Eigen::MatrixXd> block(blockStore.data(), rows, static_cast<Eigen::Index>(k));
        // noalias() is valid because the buffer shares no storage with X or V.
        block.noalias() = Xm.middleRows(static_cast<Eigen::Index>(r), rows) * V;
        // Only the rows of this block change, so later blocks still read their scaled data.
        Xm.block(static_cast<Eigen::Index>(r), 0, rows, static_cast<Eigen::Index>(k)) = block;
      }
    }
    KIB_TRACE(TRACE_KIB_PCA, 3) << "Information: Scoring end.";
    KIB_TRACE(TRACE_KIB_PCA, 3) << "Information: Writing scoring table begin.";
    ColumnBase* ids = m_scores->getColumn(0);
    // Without an ID column in the data, the row number counted from 1 becomes the key, as an
    // integer or as text depending on the score table's key column.
    if (s.hasId) {
      impl_kib::copyRows(m_data->getColumn(0), ids, n);
    } else if (ids->getValueType() == KoltTypes::TYPE_INT) {
      std::vector<std::int32_t, qtk::stl_allocator<std::int32_t>> keys(n, 0,
                                                                       qtk::stl_allocator<std::int32_t>(sub.get()));
      for (std::uint64_t r = 0; r < n; ++r) keys[r] = static_cast<std::int32_t>(r + 1);
      impl_kib::writeColumn(ids, keys.data(), n);
    } else {
      // Text keys are set one by one, so the column is emptied first.
      if (!ids->clear()) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "writing the scores failed");
      for (std::uint64_t r = 0; r < n; ++r) setPcaText(ids, r, std::to_string(r + 1));
    }
    {  // on the calling thread
      const std::uint64_t b = 0, e = p;
      for (std::uint64_t l = b; l < e; ++l) {
        ColumnBase* c = m_scores->getColumn(l + 1);
        // Each score column lies contiguous in X and is written in one call. With 5 rows and 8
        // variables, variable columns 6 to 8 have no component; they are cleared and resized to n,
        // so their length matches the others.
        if (l < k) {
          impl_kib::writeColumn(c, X.column(l), n);
        } else if (!c->clear() || !c->resize(n)) {
          KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "writing the scores failed");
        }
      }
    }
    KIB_TRACE(TRACE_KIB_PCA, 3) << "Information: Writing scoring table end.";
  }
  KIB_TRACE(TRACE_KIB_PCA, 3) << "Information: KIBPrinCompDriverPop::execute() end";
}

}  // namespace ZFN_KIB
