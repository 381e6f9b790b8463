/*
 * Projects the rows of a data table onto the components of a stored PCA model, through static
 * steps that the kept-state model also calls. The model tables first become weights, means and
 * scales in a PCAProjectionModel; the data is then copied into a column matrix, centred and
 * optionally scaled there, and multiplied by the weights. Order matters: types are checked before
 * settings are read, the settings fix the m and p that the count checks need, and NULLs are
 * refused before the numeric loads, which do not look for them. The result table is written only
 * once all scores exist.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "DataPreProcessing/PrinCompAnalysis/KIBPrinCompProjDriverPop.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>
#include <string>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltUtils/BitVector.h>

#include "DataPreProcessing/PrinCompAnalysis/PCATables.h"
#include "Utilities/StatisticTables/StatTableIO.h"
#include "Utilities/Kits/TableProcess.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

namespace {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

// Rows scored per step. It bounds the temporary score buffer to 1024 * m doubles and sets how
// often a running projection polls for cancellation.
constexpr std::uint64_t kPcaProjectBlock = 1024;

// The model loading's work lives in the model's allocator.
template <class T>
using PcaVector = std::vector<T, qtk::stl_allocator<T>>;
constexpr const char* kLoadJob = "ZFN_KIB::LoadingTableDataToVector";

// Raises an error naming the column if it holds a NULL. The bulk reads below collect a NULL vector
// but do not examine it, so this check has to come first.
void checkPcaProjNoNulls(const InternalTable* table, std::size_t column) {
  if (statio::columnHasNull(table, column))
    KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_COL, "COL", table->getColumn(column)->getName());
}

// LOADINGS rows in component order: "Comp<number>" by number (ties in table
// order), then every other name in text order.
PcaVector<std::uint64_t> pcaComponentOrder(const InternalTable* loadings, qtk::allocator& allocator) {
  // One LOADINGS row with its sort key. The row index is carried along because the sort moves the
  // keys, while the weights must still be fetched from the original table position.
  struct Key {
    bool numbered;
    std::uint64_t number;
    std::string text;
    std::uint64_t row;
  };
  const ColumnBase* names = loadings->getColumn(0);
  PcaVector<Key> keys(allocator);
  keys.reserve(loadings->size64());
  for (std::uint64_t r = 0; r < loadings->size64(); ++r) {
    Key k{false, 0, {}, r};
    names->get(r, k.text);
    // The number is meaningful only when this returns true; the comparison below reads it only for
    // numbered keys.
    k.numbered = pca::componentNumber(k.text, k.number);
    keys.push_back(std::move(k));
  }
  // Numeric comparison puts Comp2 before Comp10, which text order would reverse. For the rows
  // Comp10, other, Comp2 the returned order is 2, 0, 1. The stable sort keeps equal numbers or
  // equal texts in table order.
  std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    if (a.numbered != b.numbered) return a.numbered;
    if (a.numbered) return a.number < b.number;
    return a.text < b.text;
  });
  PcaVector<std::uint64_t> order(allocator);
  order.reserve(keys.size());
  for (const Key& k : keys) order.push_back(k.row);
  return order;
}

// SCALING_INFORMATION rows in the order of their variable numbers (texts that
// are all whole numbers by value, other texts in text order).
PcaVector<std::uint64_t> pcaVariableOrder(const InternalTable* scalingInfo, qtk::allocator& allocator) {
  const ColumnBase* ids = scalingInfo->getColumn(0);
  // Starts as the identity permutation; the sort moves row indexes, not table rows, so that means
  // and scales can both be picked through the same order.
  PcaVector<std::uint64_t> order(scalingInfo->size64(), 0, allocator);
  std::iota(order.begin(), order.end(), std::uint64_t(0));
  PcaVector<std::int64_t> number(order.size(), 0, allocator);
  bool numeric = true;
  for (std::uint64_t r = 0; r < order.size() && numeric; ++r) {
    // An identifier that cannot be fetched as an integer is fetched as text and parsed instead.
    if (ids->get(r, number[r])) continue;
    std::string text;
    ids->get(r, text);
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number[r]);
    // The whole text has to be consumed: "12" counts as a number, "12a" does not. One such text,
    // or one out of the 64-bit range, ends the loop and moves the entire column to text order.
    numeric = ec == std::errc() && end == text.data() + text.size();
  }
  if (numeric) {
    // By value the texts "10", "9", "2" give the row order 2, 1, 0.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint64_t a, std::uint64_t b) { return number[a] < number[b]; });
    return order;
  }
  // In text order "10" comes before "2", so a single non-numeric identifier can also change where
  // the numeric ones land.
  const std::vector<std::uint32_t> rows = scalingInfo->sortedRows({{0, true}});
  return PcaVector<std::uint64_t>(rows.begin(), rows.end(), allocator);
}

// Reads a whole column as doubles in one bulk call. The vector is sized beforehand because the
// call writes straight into its storage; an empty table gives an empty vector without a read.
// Callers have already refused NULLs in the column.
PcaVector<double> pcaProjColumnValues(const InternalTable* table, std::size_t column, qtk::allocator& allocator) {
  PcaVector<double> v(table->size64(), 0.0, allocator);
  KoltUtils::BitVector nulls;
  if (!v.empty() && !table->getColumn(column)->getNative(0, v.size(), v.data(), sizeof(double), nulls))
    KIB_RAISE(ERR_KIB_COMM_UNSUPPORTED_COL_TYPE, "COL", table->getColumn(column)->getName());
  return v;
}

}  // namespace

// The later steps rely on this layout: LOADINGS has the component name in column 0 and one double
// column per variable after it, and SCALING_INFORMATION has exactly identifier, mean and scale.
void KIBPrinCompProjDriverPop::checkModelTypes(const InternalTable* params, const InternalTable* loadings,
                                               const InternalTable* scalingInfo) {
  TableVerifier verifier("SIdS");
  verifier.verify(params);
  verifier.setRegExp("S[d]+");
  verifier.verify(loadings);
  verifier.setRegExp("[IS]dd");
  verifier.verify(scalingInfo);
}

// DATA may mix integer and double variables, since they are loaded as doubles, whereas the score
// columns have to be double.
void KIBPrinCompProjDriverPop::checkDataTypes(const InternalTable* data, const InternalTable* projection) {
  TableVerifier verifier("[IS][Id]+");
  verifier.verify(data);
  verifier.setRegExp("[IS][d]+");
  verifier.verify(projection);
}

std::uint32_t KIBPrinCompProjDriverPop::readThreads(const InternalTable* params) {
  return impl_kib::readThreadCount(params, impl_kib::ThreadRatioRule::Ceil, 1, "THREAD_NUMBER", 1);
}

void KIBPrinCompProjDriverPop::readSettings(const InternalTable* params, const InternalTable* loadings,
                                            PCAProjectionModel& model) {
  // Upper limit and default of MAX_COMPONENTS, so m cannot exceed the rows of LOADINGS. With 3
  // rows, 1 to 3 are accepted and leaving the parameter out gives 3. Loading relies on this when
  // it indexes the component order by j < m.
  const int components = static_cast<int>(loadings->size64());
  {
    KibParameters<int> ip(params);
    ip.registerParameter("SCALING", 0, new rangeChecker<int>(0, 1, true, true));
    ip.registerParameter("MAX_COMPONENTS", components, new rangeChecker<int>(0, components, false, true));
    model.scaling = ip["SCALING"] == 1;
    model.m = static_cast<std::uint64_t>(ip["MAX_COMPONENTS"]);
    KibParameters<double> dp(params);
    dp.registerParameter("RETAINED_VARIANCE", 0.95, new rangeChecker<double>(0.0, 1.0, false, true));
  }
  // Every LOADINGS column but the name is a variable, so 4 columns give p = 3.
  model.p = loadings->getColumnCount() - 1;
}

// Loading indexes the sorted scaling rows by variable, 0 to p - 1, so a shorter table would be
// read past its end and a longer one would leave the pairing of rows and variables unclear.
void KIBPrinCompProjDriverPop::checkScalingRows(const PCAProjectionModel& model, const InternalTable* scalingInfo) {
  if (scalingInfo->size64() != model.p)
    KIB_RAISE(ERR_KIB_PCAPROJ_WRONG_ROW_NUMBER, "MSG",
              std::to_string(scalingInfo->size64()) + ", expected: " + std::to_string(model.p) + "\t" +
                  std::string(scalingInfo->getName()));
}

void KIBPrinCompProjDriverPop::checkScalingNulls(const InternalTable* scalingInfo, bool scaling) {
  checkPcaProjNoNulls(scalingInfo, 0);
  checkPcaProjNoNulls(scalingInfo, 1);
  // The scale column is read only when scaling, so NULLs there are accepted otherwise.
  if (scaling) checkPcaProjNoNulls(scalingInfo, 2);
}

void KIBPrinCompProjDriverPop::checkLoadingNulls(const InternalTable* loadings) {
  for (std::size_t c = 0; c < loadings->getColumnCount(); ++c) checkPcaProjNoNulls(loadings, c);
}

// Needs p and m from readSettings. DATA must match the model exactly, while PROJECTION may be
// wider. With p = 3 and m = 2, DATA needs 4 columns and PROJECTION at least 3, the identifier
// included.
void KIBPrinCompProjDriverPop::checkData(const PCAProjectionModel& model, const InternalTable* data,
                                         const InternalTable* projection) {
  const std::uint64_t p = model.p, m = model.m;
  if (data->getColumnCount() != p + 1)
    KIB_RAISE(ERR_KIB_PCAPROJ_WRONG_COL_NUMBER, "MSG",
              std::to_string(data->getColumnCount()) + ", expected: " + std::to_string(p + 1) + "\t" +
                  std::string(data->getName()));
  if (projection->getColumnCount() < m + 1)
    KIB_RAISE(ERR_KIB_PCAPROJ_WRONG_COL_NUMBER, "MSG",
              std::to_string(projection->getColumnCount()) + ", expected more than or equal:" + std::to_string(m + 1) +
                  "\t" + std::string(projection->getName()));
  impl_kib::checkSameType(data->getColumn(0), projection->getColumn(0), false);
}

void KIBPrinCompProjDriverPop::checkDataNulls(const InternalTable* data) {
  for (std::size_t c = 0; c < data->getColumnCount(); ++c) checkPcaProjNoNulls(data, c);
}

// Needs m, p and scaling set by readSettings and the row, type and NULL checks done. Position i of
// means and scales belongs to LOADINGS column i + 1, which holds only because the scaling rows are
// taken in variable order.
void KIBPrinCompProjDriverPop::loadModel(const InternalTable* loadings, const InternalTable* scalingInfo,
                                         std::uint32_t threads, PCAProjectionModel& model) {
  KIB_TRACE(TRACE_KIB_PCAPROJECT, 3) << "Information: get model begin.";
  qtk::allocator& allocator = model.W.get_allocator().get_allocator();
  const std::uint64_t m = model.m, p = model.p, rows = loadings->size64();
  // The jobs split the variables, not the components, so fewer than 5000 variables are loaded by a
  // single job.
  const std::uint64_t jobs = pca::loadJobCount(p, threads);
  // the weights, means and scales, beside the loading's work: the component
  // order with its names, a component column per job and the variables'
  // order, numbers, means and scales
  kibRequireMemory(allocator,
                   8.0L * static_cast<long double>(m * p + 2 * p) +
                       static_cast<long double>(rows) * (8.0L + 56.0L + 8.0L * static_cast<long double>(jobs)) +
                       32.0L * static_cast<long double>(p),
                   "the PCA model of " + std::to_string(m) + " components over " + std::to_string(p) + " variables");
  // Component j of the model is LOADINGS row order[j]; the first m entries therefore decide which
  // components are kept.
  const PcaVector<std::uint64_t> order = pcaComponentOrder(loadings, allocator);
  model.W.assign(m * p, 0.0);
  // Each job fills whole runs of m weights, W[i * m] to W[i * m + m - 1], for its own variables,
  // so jobs never write the same element. With m = 2, the weight of variable i = 3 in component j
  // = 1 goes to W[7].
  runRanges(p, jobs, RangeJobTexts{kLoadJob, fixedDetails(kLoadJob)},
            [&](std::uint64_t b, std::uint64_t e, std::uint64_t) {
              for (std::uint64_t i = b; i < e; ++i) {
                const PcaVector<double> w = pcaProjColumnValues(loadings, i + 1, allocator);
                for (std::uint64_t j = 0; j < m; ++j) model.W[j + i * m] = w[order[j]];
              }
            });
  // One weight, mean or scale that is not finite makes a component (or all
  // of them) NaN in every row: refused, naming its cell. Only the values the
  // projection uses are read (the first m components).
  for (std::uint64_t i = 0; i < p; ++i)
    for (std::uint64_t j = 0; j < m; ++j)
      if (!std::isfinite(model.W[j + i * m])) raiseNonFiniteCell(*loadings, i + 1, order[j], model.W[j + i * m]);
  KIB_TRACE(TRACE_KIB_PCAPROJECT, 3) << "Information: get model end.";
  KIB_TRACE(TRACE_KIB_PCAPROJECT, 3) << "Information: get scaling info begin.";
  const PcaVector<std::uint64_t> vars = pcaVariableOrder(scalingInfo, allocator);
  const PcaVector<double> means = pcaProjColumnValues(scalingInfo, 1, allocator);
  model.means.assign(p, 0.0);
  // Without scaling the scales stay 1 and the scale column is not read.
  model.scales.assign(p, 1.0);
  for (std::uint64_t i = 0; i < p; ++i) {
    if (!std::isfinite(means[vars[i]])) raiseNonFiniteCell(*scalingInfo, 1, vars[i], means[vars[i]]);
    model.means[i] = means[vars[i]];
  }
  if (model.scaling) {
    const PcaVector<double> scales = pcaProjColumnValues(scalingInfo, 2, allocator);
    for (std::uint64_t i = 0; i < p; ++i) {
      if (!std::isfinite(scales[vars[i]])) raiseNonFiniteCell(*scalingInfo, 2, vars[i], scales[vars[i]]);
      model.scales[i] = scales[vars[i]];
    }
  }
  KIB_TRACE(TRACE_KIB_PCAPROJECT, 3) << "Information: get scaling info end.";
  // Set last, so a load that raises part way leaves a model that project() refuses.
  model.loaded = true;
}

// Expects DATA and PROJECTION to have passed the type, count and NULL checks against this same
// model.
void KIBPrinCompProjDriverPop::project(const PCAProjectionModel& model, const InternalTable* data,
                                       InternalTable* projection, std::uint32_t threads, qtk::allocator& allocator) {
  if (!model.loaded) KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "the PCA model holds no components");
  const std::uint64_t p = model.p, m = model.m;
  const std::uint64_t n = data->size64();
  KIB_TRACE(TRACE_KIB_PCAPROJECT, 3) << "Information: get data begin.";
  // the data matrix, the scores' own buffer when there are more components
  // than variables, and one row block of scores
  const std::uint64_t blockRows = std::min(kPcaProjectBlock, n);
  // Factors are widened to long double before multiplying so that huge tables cannot wrap the
  // estimate. For n = 2500, p = 3 and m = 2 it is 8 * (7500 + 0 + 2048) = 76384 bytes.
  kibRequireMemory(allocator,
                   8.0L * (static_cast<long double>(n) * static_cast<long double>(p) +
                           static_cast<long double>(m > p ? n : 0) * static_cast<long double>(m) +
                           static_cast<long double>(blockRows) * static_cast<long double>(m)),
                   "the PCA projection of " + std::to_string(n) + " rows over " + std::to_string(p) + " variables");
  // A copy of the variables, which is why centring and scoring may overwrite it while DATA stays
  // as it was.
  pca::ColumnMatrix X(allocator, n, p);
  pca::loadColumns(data, 1, X, threads, RangeJobTexts{kLoadJob, fixedDetails(kLoadJob)});
  KIB_TRACE(TRACE_KIB_PCAPROJECT, 3) << "Information: get data end.";
  KIB_TRACE(TRACE_KIB_PCAPROJECT, 3) << "Information: scaling begin.";
  {  // on the calling thread
    const std::uint64_t b = 0, e = n;
    for (std::uint64_t i = 0; i < p; ++i) {
      double* x = X.column(i);
      const double mean = model.means[i];
      if (model.scaling) {
        const double sc = model.scales[i];
        // The model's mean and scale are used, not those of this data: a value 5 with mean 3 and
        // scale 2 becomes 1.
        for (std::uint64_t r = b; r < e; ++r) x[r] = (x[r] - mean) / sc;
      } else {
        for (std::uint64_t r = b; r < e; ++r) x[r] -= mean;
      }
    }
  }
  KIB_TRACE(TRACE_KIB_PCAPROJECT, 3) << "Information: scaling end.";
  KIB_TRACE(TRACE_KIB_PCAPROJECT, 3) << "Information: scoring begin.";
  // P = X W^T row block by row block, written over the first m columns of X
  // (or into a buffer of its own when there are more components than variables).
  pca::ColumnMatrix extra(allocator, m > p ? n : 0, m > p ? m : 0);
  // With m <= p the scores fit into the first m columns of X, which saves a second n-row matrix;
  // with m > p they would run past its end.
  double* out = m > p ? extra.data() : X.data();
  // Column-major m x p, matching W[j + i * m], so the weights are used without a copy.
  const Eigen::Map<const Eigen::MatrixXd> Wm(model.W.data(), static_cast<Eigen::Index>(m),
                                             static_cast<Eigen::Index>(p));
  const Eigen::Map<const Eigen::MatrixXd> Xm(X.data(), static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(p));
  Eigen::Map<Eigen::MatrixXd> Pm(out, static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(m));
  {  // on the calling thread
    const std::uint64_t b = 0, e = n;
    // Holds a block's scores until they are complete. Writing them directly into X would destroy
    // variables the same product still has to read.
    pca::ColumnMatrix blockBuffer(allocator, blockRows, m);
    for (std::uint64_t r = b; r < e; r += kPcaProjectBlock) {
      kibPollCancel();
      // The last block may be shorter: 2500 rows are scored as 1024, 1024 and 452.
      const auto rows = static_cast<Eigen::Index>(std::min(kPcaProjectBlock, e - r));
      Eigen::Map<Eigen::MatrixXd, Eigen::Aligned16> block(blockBuffer.data(), rows, static_cast<Eigen::Index>(m));
      // noalias is valid because the target buffer is separate from X and W, so Eigen needs no
      // temporary of its own.
      block.noalias() = Xm.middleRows(static_cast<Eigen::Index>(r), rows) * Wm.transpose();
      // Overwriting these rows of X is harmless now, as later blocks read only later rows.
      Pm.middleRows(static_cast<Eigen::Index>(r), rows) = block;
    }
  }
  KIB_TRACE(TRACE_KIB_PCAPROJECT, 3) << "Information: scoring end.";
  KIB_TRACE(TRACE_KIB_PCAPROJECT, 3) << "Information: writing scoring table begin.";
  impl_kib::copyRows(data->getColumn(0), projection->getColumn(0), n);
  // Table column j takes score column j - 1, column 0 being the identifier. Columns beyond m are
  // emptied and resized to n so that all columns keep the same length.
  for (std::uint64_t j = 1; j < projection->getColumnCount(); ++j) {
    ColumnBase* c = projection->getColumn(j);
    if (j <= m)
      impl_kib::writeColumn(c, out + (j - 1) * n, n);
    else if (!c->clear() || !c->resize(n))
      KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "writing the projection failed");
  }
  KIB_TRACE(TRACE_KIB_PCAPROJECT, 3) << "Information: writing scoring table end.";
}

// The cheap checks on types, settings and counts run before the NULL checks over full columns, and
// nothing is loaded until all of them have passed.
void KIBPrinCompProjDriverPop::execute() {
  KIB_TRACE(TRACE_KIB_PCAPROJECT, 3) << "Information: execute() begin.";
  checkModelTypes(m_params, m_loadings, m_scalingInfo);
  checkDataTypes(m_data, m_projection);
  const std::uint32_t threads = readThreads(m_params);
  PCAProjectionModel model(m_allocator);
  readSettings(m_params, m_loadings, model);
  checkScalingRows(model, m_scalingInfo);
  checkData(model, m_data, m_projection);
  checkScalingNulls(m_scalingInfo, model.scaling);
  checkDataNulls(m_data);
  checkLoadingNulls(m_loadings);
  loadModel(m_loadings, m_scalingInfo, threads, model);
  project(model, m_data, m_projection, threads, m_allocator);
}

}  // namespace ZFN_KIB
