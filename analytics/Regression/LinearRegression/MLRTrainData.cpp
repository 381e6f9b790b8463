#include "Utilities/EigenCommon/EigenCommon.h"

#include "Regression/LinearRegression/MLRTrainData.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <Eigen/SparseCore>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltTypes/KoltTypes.h>

#include "Regression/LinearRegression/MLRVariableSelection.h"
#include "Regression/RegressionLiteral.h"
#include "Utilities/Kits/InterleavedSum.h"
#include "Utilities/Matrix/HugePages.h"
#include "services/DataTableView.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB::MLR {

using KoltCommonObjects::InternalTable;

namespace {

// Lists of the loading held by the training data's allocator.
using MLRHeldRows = std::vector<std::uint64_t, qtk::stl_allocator<std::uint64_t>>;
using MLRHeldValues = std::vector<double, qtk::stl_allocator<double>>;
using MLRLevelRows = std::map<std::string, MLRHeldRows>;

std::string mlrColumnName(const Utility::DataTableViewBase& view, std::uint64_t c) {
  const auto& name = view.getColumnName(c);
  return std::string(name.data(), name.size());
}

// Sample standard deviation (n - 1 in the denominator).
double mlrSampleSd(const double* x, std::uint64_t n) {
  const double sum = interleavedSum4(x, n, [](double v) { return v; });
  const double mean = n > 0 ? sum / static_cast<double>(n) : 0.0;
  const double ss = interleavedSum4(x, n, [mean](double v) { return (v - mean) * (v - mean); });
  return std::sqrt(ss) / std::sqrt(static_cast<double>(n) - 1.0);
}

// True when view row r is table row r for every row (no fold or sample
// mapping), so whole columns can be read in bulk.
bool mlrRowsAreTableRows(const Utility::DataTableViewBase& view) {
  const std::uint64_t n = view.size();
  if (n > view.table()->size()) return false;
  for (std::uint64_t r = 0; r < n; ++r)
    if (view.tableRowIndex(r) != r) return false;
  return true;
}

// Reads numeric view column c into values (n cells): in bulk when the view's
// rows are the table's, else cell by cell; a NULL cell raises the NULL error.
// mlrTryReadNumeric: false at a NULL cell (the values then partly written).
bool mlrTryReadNumeric(const Utility::DataTableViewBase& view, std::uint64_t c, bool tableRows, double* values,
                       std::uint64_t n) {
  if (tableRows && n > 0) {
    KoltUtils::BitVector nulls;
    if (view.getNative(c, 0, n, values, sizeof(double), nulls)) return !nulls.any();
  }
  for (std::uint64_t r = 0; r < n; ++r)
    if (!view.get(c, r, values[r])) return false;
  return true;
}

void mlrReadNumeric(const Utility::DataTableViewBase& view, std::uint64_t c, bool tableRows, double* values,
                    std::uint64_t n) {
  if (!mlrTryReadNumeric(view, c, tableRows, values, n))
    KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_COL, "COL", mlrColumnName(view, c));
}

// A dense column's mean; with scale and a positive sd the column is
// standardised in place ((x - mean) / sd).
double mlrStandardizeColumn(Eigen::Ref<Eigen::VectorXd> col, double sd, bool scale) {
  const auto n = col.size();
  const double mean = n > 0 ? col.sum() / static_cast<double>(n) : 0.0;
  if (scale && sd > 0) col = (col.array() - mean) / sd;
  return mean;
}

// The numeric columns read straight into X on the calling thread, one after
// the other: column k of `columns` into dense column first + k, with its sample standard deviation
// (NaN for a column with a NULL cell) and its mean, standardised there while
// it is in the cache when scale says so (mlrStandardizeColumn). The caller
// takes them in column order, so the error raised and the columns kept are
// those of the reading one by one.
std::vector<double> mlrReadNumericColumns(const Utility::DataTableViewBase& view,
                                          const std::vector<std::uint64_t>& columns, Eigen::Ref<Eigen::MatrixXd> X,
                                          Eigen::Index first, std::uint64_t n, std::uint32_t /*threads*/, bool scale,
                                          std::vector<std::uint8_t>& hasNull, std::vector<double>& means) {
  std::vector<double> sd(columns.size(), 0.0);
  hasNull.assign(columns.size(), 0);
  means.assign(columns.size(), 0.0);
  if (columns.empty()) return sd;
  for (std::uint64_t k = 0; k < columns.size(); ++k) {
    kibPollCancel();
    double* cells = X.col(first + static_cast<Eigen::Index>(k)).data();
    if (!mlrTryReadNumeric(view, columns[k], true, cells, n))
      hasNull[k] = 1;
    else {
      sd[k] = mlrSampleSd(cells, n);
      means[k] = mlrStandardizeColumn(X.col(first + static_cast<Eigen::Index>(k)), sd[k], scale);
    }
  }
  return sd;
}

// Level -> rows (view rows), levels in ascending byte order; the row lists
// in `allocator`.
// The map and the features' names are held outside the allocator tree: a
// level's node and its name (its text held three times where long) are
// asked for as the levels are found, naming the column.
MLRLevelRows mlrLevels(const Utility::DataTableViewBase& view, std::uint64_t c, qtk::allocator& allocator) {
  constexpr long double kLevelBytes = 208.0L;
  MLRLevelRows levels;
  const bool integer = view.getColumnValueType(c) == KoltTypes::TYPE_INT;
  KibDistinctValuesRequest ask(allocator, "the levels of column " + mlrColumnName(view, c), view.size());
  qtk::string text;
  std::string level;
  for (std::uint64_t r = 0; r < view.size(); ++r) {
    std::int32_t v = 0;
    if (integer ? !view.get(c, r, v) : !view.get(c, r, text))
      KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_COL, "COL", mlrColumnName(view, c));
    if (integer)
      level = std::to_string(v);
    else
      level.assign(text.data(), text.size());
    auto it = levels.find(level);
    if (it == levels.end()) {
      ask.adding(levels.size(), kLevelBytes + 3.0L * static_cast<long double>(level.size()));
      it = levels.try_emplace(level, allocator).first;
    }
    it->second.push_back(r);
  }
  return levels;
}

}  // namespace

void MLRTrainData::load(const InternalTable* table, const MLRColumnLayout& layout, MLR_ARGUMENT& argument,
                        MLRFeatureNames& featureNames) {
  const Utility::DataTableAdaptView whole(table);
  std::vector<std::uint64_t> columns{layout.response};
  std::vector<bool> categorical{false};
  for (std::size_t c : layout.features) {
    columns.push_back(c);
    categorical.push_back(layout.categorical.count(c) != 0);
  }
  const Utility::DataTableColSelectView view(&whole, std::move(columns));
  MLRCodingRecord coding;
  load(view, categorical, argument, false, featureNames, coding);
}

void MLRTrainData::load(const Utility::DataTableViewBase& view, const std::vector<bool>& categoricalMask,
                        MLR_ARGUMENT& argument, bool isCrossValidation, MLRFeatureNames& featureNames,
                        MLRCodingRecord& coding) {
  coding = MLRCodingRecord();
  const std::uint64_t n = view.size();
  const bool withIntercept = argument.noIntercept == 0;
  const std::string stage = isCrossValidation ? "In cross validation, " : "In normal training, ";
  std::vector<MLRHeldValues> numeric;
  std::vector<std::string> numericNames;
  struct Categorical {
    std::string name;
    MLRLevelRows levels;
    bool kept = false;
    bool full = false;  // keeps every level (the first categorical column without intercept)
  };
  std::vector<Categorical> categorical;
  bool nextKeepsAll = !withIntercept;
  const bool dense = mlrDenseMode(argument);
  const Eigen::Index intercept = withIntercept ? 1 : 0;
  const auto isNumeric = [&](std::uint64_t c) { return c >= categoricalMask.size() || !categoricalMask[c]; };
  Eigen::Index numericCandidates = 0, categoricalCandidates = 0;
  for (std::uint64_t c = 1; c < view.getNumColumns(); ++c) ++(isNumeric(c) ? numericCandidates : categoricalCandidates);
  // Whole columns read in bulk straight into X when the rows are the table's
  // and no indicator column follows the numeric ones in the dense part; X is
  // cut back when a constant column is dropped.
  const bool tableRows = mlrRowsAreTableRows(view);
  const bool direct = tableRows && (!dense || categoricalCandidates == 0);
  // Asked for before the first column is read: the design's numeric columns
  // and the response (and their copies when read row by row), a row list
  // and an indicator entry per row of each categorical column.
  {
    const long double rows = static_cast<long double>(n);
    kibRequireMemory(m_allocator,
                     8.0L * rows * static_cast<long double>(intercept + 1 + numericCandidates * (direct ? 1 : 2)) +
                         24.0L * rows * static_cast<long double>(categoricalCandidates),
                     "linear regression training data of " + std::to_string(n) + " rows");
  }
  std::vector<double> readScales, readMeans;
  std::vector<std::uint8_t> readNull;
  if (direct) {
    X.denseInAllocator(static_cast<Eigen::Index>(n), intercept + numericCandidates);
    adviseHugePages(X.dense().data(), static_cast<std::size_t>(X.dense().size()) * sizeof(double));
    std::vector<std::uint64_t> numericColumns;
    for (std::uint64_t c = 1; c < view.getNumColumns(); ++c)
      if (isNumeric(c)) numericColumns.push_back(c);
    readScales = mlrReadNumericColumns(view, numericColumns, X.dense(), intercept, n,
                                       std::max<std::uint32_t>(argument.threadNumber, 1),
                                       mlrIsElasticNet(argument.algorithm) && withIntercept, readNull, readMeans);
  }
  std::vector<double> numericScales, numericMeans;
  std::string constantName;  // the first constant numeric column
  std::size_t candidate = 0;
  for (std::uint64_t c = 1; c < view.getNumColumns(); ++c) {
    kibPollCancel();
    const std::string name = mlrColumnName(view, c);
    if (isNumeric(c)) {
      MLRHeldValues values(m_allocator);
      double sd = 0.0, mean = 0.0;
      if (direct) {
        const std::size_t k = candidate++;
        if (readNull[k]) KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_COL, "COL", name);
        // After a dropped constant column the later ones move left.
        const Eigen::Index at = intercept + static_cast<Eigen::Index>(numeric.size());
        if (at != intercept + static_cast<Eigen::Index>(k))
          X.dense().col(at) = X.dense().col(intercept + static_cast<Eigen::Index>(k));
        sd = readScales[k];
        mean = readMeans[k];
      } else {
        values.resize(n);
        mlrReadNumeric(view, c, tableRows, values.data(), n);
        sd = mlrSampleSd(values.data(), n);
      }
      // With no rows the spread is undefined, not small: the short-data check
      // below answers an empty table.
      if (n > 0 && (std::fabs(sd) < 1e-10 || !std::isfinite(sd))) {
        if (argument.ignoreConstCol == 1) {
          featureNames.emplace_back(name, true);
          KIB_TRACE(TRACE_KIB_LR, 3) << name << " is constant column, dropped";
          continue;
        }
        // Refused after the column loop: a categorical column of one level
        // later in the view is named first.
        if (constantName.empty()) constantName = name;
      }
      featureNames.emplace_back(name, false);
      numeric.push_back(std::move(values));
      numericScales.push_back(sd);
      if (direct) numericMeans.push_back(mean);
      numericNames.push_back(name);
      coding.numericColumns.push_back(static_cast<std::uint32_t>(c));
      continue;
    }
    Categorical cat{name, mlrLevels(view, c, m_allocator), false, false};
    if (cat.levels.size() <= 1) {
      if (argument.ignoreConstCol != 1) KIB_RAISE(ERR_KIB_LOGIC_ERROR, "MSG", stage + name + " only has one item");
      KIB_TRACE(TRACE_KIB_LR, 3) << stage << name << " is constant column, dropped";
      categorical.push_back(std::move(cat));
      continue;
    }
    cat.kept = true;
    cat.full = nextKeepsAll;
    nextKeepsAll = false;
    coding.categoricalColumnCount += static_cast<std::uint32_t>(cat.levels.size() - (cat.full ? 0 : 1));
    coding.categoricalColumns.push_back(static_cast<std::uint32_t>(c));
    categorical.push_back(std::move(cat));
  }
  if (!constantName.empty()) KIB_RAISE(ERR_KIB_LOGIC_ERROR, "MSG", constantName + " is constant column");
  for (const Categorical& cat : categorical) {
    bool first = true;
    for (const auto& level : cat.levels) {
      featureNames.emplace_back(cat.name + RegressionLiteral::DELIMIT + level.first, !cat.kept || (first && !cat.full));
      first = false;
    }
  }

  const std::uint64_t indicatorCount = coding.categoricalColumnCount;
  const auto denseCols = static_cast<Eigen::Index>(numeric.size() + (dense ? indicatorCount : 0)) + intercept;
  // Every dense cell is written below: the intercept, the numeric columns,
  // and the indicator columns (zeroed first).
  if (!direct) {
    // In dense mode the indicator columns join the dense part: asked for
    // with it, beside the column copies still held.
    kibRequireMemory(m_allocator, 8.0L * static_cast<long double>(n) * static_cast<long double>(denseCols),
                     "linear regression design of " + std::to_string(n) + " x " + std::to_string(denseCols));
    X.denseInAllocator(static_cast<Eigen::Index>(n), denseCols);
    adviseHugePages(X.dense().data(), static_cast<std::size_t>(X.dense().size()) * sizeof(double));
  } else if (X.dense().cols() != denseCols)
    X.denseKeepLeft(denseCols);
  Eigen::Map<Eigen::MatrixXd> D = X.dense();
  Eigen::Index at = 0;
  if (withIntercept) D.col(at++).setOnes();
  for (std::size_t k = 0; k < numeric.size(); ++k, ++at) {
    if (direct) continue;
    D.col(at) = Eigen::Map<const Eigen::VectorXd>(numeric[k].data(), static_cast<Eigen::Index>(n));
    MLRHeldValues(m_allocator).swap(numeric[k]);  // the copy is in X: free the column at once
  }
  D.rightCols(denseCols - at).setZero();
  // The indicator columns of the sparse part, compressed as they are made:
  // one start per column, then each level's rows (ascending) with a 1.
  const std::size_t sparseCols = dense ? 0 : indicatorCount;
  std::size_t entryCount = 0;
  if (!dense)
    for (const Categorical& cat : categorical)
      if (cat.kept)
        for (const auto& level : cat.levels) entryCount += level.second.size();
  qtk::vector<int> outer{qtk::stl_allocator<int>(m_allocator)}, inner{qtk::stl_allocator<int>(m_allocator)};
  qtk::vector<double> values{qtk::stl_allocator<double>(m_allocator)};
  outer.reserve(sparseCols + 1);
  inner.reserve(entryCount);
  values.reserve(entryCount);
  outer.push_back(0);
  for (const Categorical& cat : categorical) {
    if (!cat.kept) continue;
    coding.levelNames.emplace_back();
    bool first = true;
    for (const auto& level : cat.levels) {
      if (first && !cat.full) {
        first = false;
        continue;
      }
      first = false;
      coding.levelNames.back().push_back(level.first);
      if (dense) {
        for (std::uint64_t r : level.second) D(static_cast<Eigen::Index>(r), at) = 1.0;
        ++at;
        continue;
      }
      for (std::uint64_t r : level.second) {
        inner.push_back(static_cast<int>(r));
        values.push_back(1.0);
      }
      outer.push_back(static_cast<int>(inner.size()));
    }
  }
  X.sparseInAllocator(static_cast<Eigen::Index>(n), std::move(outer), std::move(inner), std::move(values));
  argument.variableNum = static_cast<std::int32_t>(denseCols + static_cast<Eigen::Index>(X.sparseCols()) - intercept);

  response.resize(n);
  if (KoltTypes::isTextCode(view.getColumnValueType(0)))
    KIB_RAISE(ERR_KIB_COMM_UNSUPPORTED_COL_TYPE, "COL", mlrColumnName(view, 0));
  mlrReadNumeric(view, 0, tableRows, response.data(), n);

  // The numeric columns' standard deviations are known: the same values give
  // the same numbers, so standardize takes them instead of a second pass.
  std::vector<double> knownScales(static_cast<std::size_t>(intercept), 0.0);
  knownScales.insert(knownScales.end(), numericScales.begin(), numericScales.end());
  // Read in bulk, the numeric columns' means are known and they are standardised.
  std::vector<double> knownMeans;
  if (direct) {
    knownMeans.assign(static_cast<std::size_t>(intercept), 0.0);
    knownMeans.insert(knownMeans.end(), numericMeans.begin(), numericMeans.end());
  }
  standardize(argument, knownScales, knownMeans);
  // The stepwise choice comes before the row-count check: with too few rows
  // its first test is the one that fails.
  if (argument.variableSelection > 0) mlrSelectVariables(*this, argument);

  if (isCrossValidation) return;
  const std::int64_t coefficients = argument.variableNum + (argument.noIntercept != 1 ? 1 : 0);
  if (coefficients > static_cast<std::int64_t>(n))
    KIB_RAISE(ERR_KIB_CLASSIFY_SHORT_DATA, "COE_NUM", static_cast<int>(coefficients));
}

void MLRTrainData::standardize(const MLR_ARGUMENT& argument, const std::vector<double>& knownScales,
                               const std::vector<double>& knownMeans) {
  const bool withIntercept = argument.noIntercept == 0;
  const Eigen::Index intercept = withIntercept ? 1 : 0;
  Eigen::Map<Eigen::MatrixXd> D = X.dense();
  const Eigen::Index denseCols = D.cols();
  const auto n = static_cast<std::uint64_t>(D.rows());
  // Elastic net with an intercept: standardised dense columns, centred y.
  const bool scale = mlrIsElasticNet(argument.algorithm) && withIntercept;
  columnMeans.assign(static_cast<std::size_t>(denseCols), 0.0);
  columnScales.assign(static_cast<std::size_t>(denseCols), 0.0);
  if (withIntercept && denseCols > 0) columnMeans[0] = 1.0;
  for (Eigen::Index j = intercept; j < denseCols; ++j) {
    const auto k = static_cast<std::size_t>(j);
    const double sd = k < knownScales.size() ? knownScales[k] : mlrSampleSd(D.col(j).data(), n);
    columnMeans[k] = k < knownMeans.size() ? knownMeans[k] : mlrStandardizeColumn(D.col(j), sd, scale);
    columnScales[k] = sd;
  }
  responseMean = 0.0;
  if (scale) {
    responseMean = n > 0 ? y().sum() / static_cast<double>(n) : 0.0;
    y().array() -= responseMean;
  }
}

void MLRTrainData::restore() {
  Eigen::Map<Eigen::MatrixXd> D = X.dense();
  for (Eigen::Index j = 0; j < D.cols(); ++j) {
    const auto k = static_cast<std::size_t>(j);
    D.col(j) = (D.col(j).array() * columnScales[k] + columnMeans[k]).matrix();
  }
  y().array() += responseMean;
}

std::unique_ptr<dense_sparse_matrix::DSMatrix> mlrSelectColumns(const dense_sparse_matrix::DSMatrix& X,
                                                                std::span<const std::uint64_t> columns,
                                                                qtk::allocator& allocator) {
  const auto source = X.dense();
  const auto sourceSparse = X.sparse();
  std::vector<Eigen::Index> dense, sparse;
  long double held = 0;
  for (std::uint64_t c : columns) {
    const auto j = static_cast<Eigen::Index>(c);
    if (j < source.cols()) {
      dense.push_back(j);
    } else {
      sparse.push_back(j - source.cols());
      held += static_cast<long double>(sourceSparse.innerVector(sparse.back()).nonZeros());
    }
  }
  const auto n = static_cast<long double>(source.rows());
  kibRequireMemory(
      allocator,
      8.0L * n * static_cast<long double>(dense.size()) + 12.0L * held +
          4.0L * static_cast<long double>(sparse.size() + 1),
      "linear regression reduced design of " + std::to_string(source.rows()) + " x " + std::to_string(columns.size()));
  auto out = std::make_unique<dense_sparse_matrix::DSMatrix>(allocator);
  out->denseInAllocator(source.rows(), static_cast<Eigen::Index>(dense.size()));
  Eigen::Map<Eigen::MatrixXd> D = out->dense();
  for (std::size_t k = 0; k < dense.size(); ++k) D.col(static_cast<Eigen::Index>(k)) = source.col(dense[k]);
  qtk::vector<int> outer{qtk::stl_allocator<int>(allocator)}, inner{qtk::stl_allocator<int>(allocator)};
  qtk::vector<double> values{qtk::stl_allocator<double>(allocator)};
  outer.reserve(sparse.size() + 1);
  inner.reserve(static_cast<std::size_t>(held));
  values.reserve(static_cast<std::size_t>(held));
  outer.push_back(0);
  for (Eigen::Index j : sparse) {
    for (dense_sparse_matrix::DSMatrix::SparseColView::InnerIterator it(sourceSparse, j); it; ++it) {
      inner.push_back(static_cast<int>(it.row()));
      values.push_back(it.value());
    }
    outer.push_back(static_cast<int>(inner.size()));
  }
  out->sparseInAllocator(source.rows(), std::move(outer), std::move(inner), std::move(values));
  return out;
}

}  // namespace ZFN_KIB::MLR
