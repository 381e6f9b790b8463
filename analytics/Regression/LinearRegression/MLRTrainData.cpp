#include "Utilities/EigenCommon/EigenCommon.h"

#include "Regression/LinearRegression/MLRTrainData.h"

#include <cmath>
#include <map>

#include <Eigen/SparseCore>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltTypes/KoltTypes.h>

#include "Regression/RegressionLiteral.h"
#include "services/DataTableView.h"
#include "services/kibDefines.h"

namespace ZFN_KIB::MLR {

using KoltCommonObjects::InternalTable;

namespace {

std::string mlrColumnName(const Utility::DataTableViewBase& view, std::uint64_t c) {
  const auto& name = view.getColumnName(c);
  return std::string(name.data(), name.size());
}

// Sample standard deviation (n - 1 in the denominator).
double mlrSampleSd(const double* x, std::uint64_t n) {
  double sum = 0;
  for (std::uint64_t i = 0; i < n; ++i) sum += x[i];
  const double mean = n > 0 ? sum / static_cast<double>(n) : 0.0;
  double ss = 0;
  for (std::uint64_t i = 0; i < n; ++i) ss += (x[i] - mean) * (x[i] - mean);
  return std::sqrt(ss) / std::sqrt(static_cast<double>(n) - 1.0);
}

// Level -> rows (view rows), levels in ascending byte order.
std::map<std::string, std::vector<std::uint64_t>> mlrLevels(const Utility::DataTableViewBase& view, std::uint64_t c) {
  std::map<std::string, std::vector<std::uint64_t>> levels;
  const bool integer = view.getColumnValueType(c) == KoltTypes::TYPE_INT;
  qtk::string text;
  for (std::uint64_t r = 0; r < view.size(); ++r) {
    std::int32_t v = 0;
    if (integer ? !view.get(c, r, v) : !view.get(c, r, text))
      KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_COL, "COL", mlrColumnName(view, c));
    levels[integer ? std::to_string(v) : std::string(text.data(), text.size())].push_back(r);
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
  std::vector<std::vector<double>> numeric;
  std::vector<std::string> numericNames;
  struct Categorical {
    std::string name;
    std::map<std::string, std::vector<std::uint64_t>> levels;
    bool kept = false;
    bool full = false;  // keeps every level (the first categorical column without intercept)
  };
  std::vector<Categorical> categorical;
  bool nextKeepsAll = !withIntercept;
  for (std::uint64_t c = 1; c < view.getNumColumns(); ++c) {
    const std::string name = mlrColumnName(view, c);
    if (c >= categoricalMask.size() || !categoricalMask[c]) {
      std::vector<double> values(n);
      for (std::uint64_t r = 0; r < n; ++r)
        if (!view.get(c, r, values[r])) KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_COL, "COL", name);
      const double sd = mlrSampleSd(values.data(), n);
      if (std::fabs(sd) < 1e-10 || !std::isfinite(sd)) {
        if (argument.ignoreConstCol == 1) {
          featureNames.emplace_back(name, true);
          KIB_TRACE(TRACE_KIB_LR, 3) << name << " is constant column, dropped";
          continue;
        }
        KIB_RAISE(ERR_KIB_LOGIC_ERROR, "MSG", name + " is constant column");
      }
      featureNames.emplace_back(name, false);
      numeric.push_back(std::move(values));
      numericNames.push_back(name);
      coding.numericColumns.push_back(static_cast<std::uint32_t>(c));
      continue;
    }
    Categorical cat{name, mlrLevels(view, c), false, false};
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
  for (const Categorical& cat : categorical) {
    bool first = true;
    for (const auto& level : cat.levels) {
      featureNames.emplace_back(cat.name + RegressionLiteral::DELIMIT + level.first, !cat.kept || (first && !cat.full));
      first = false;
    }
  }

  const bool dense = mlrDenseMode(argument);
  const std::uint64_t indicatorCount = coding.categoricalColumnCount;
  const Eigen::Index intercept = withIntercept ? 1 : 0;
  const auto denseCols = static_cast<Eigen::Index>(numeric.size() + (dense ? indicatorCount : 0)) + intercept;
  X.colDense.setZero(static_cast<Eigen::Index>(n), denseCols);
  X.colSparse.resize(static_cast<Eigen::Index>(n), dense ? 0 : static_cast<Eigen::Index>(indicatorCount));
  Eigen::Index at = 0;
  if (withIntercept) X.colDense.col(at++).setOnes();
  for (const auto& values : numeric)
    X.colDense.col(at++) = Eigen::Map<const Eigen::VectorXd>(values.data(), static_cast<Eigen::Index>(n));
  std::vector<Eigen::Triplet<double, int>> entries;
  Eigen::Index indicator = 0;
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
      for (std::uint64_t r : level.second) {
        if (dense)
          X.colDense(static_cast<Eigen::Index>(r), at) = 1.0;
        else
          entries.emplace_back(static_cast<int>(r), static_cast<int>(indicator), 1.0);
      }
      dense ? ++at : ++indicator;
    }
  }
  if (!dense) {
    X.colSparse.setFromTriplets(entries.begin(), entries.end());
    X.colSparse.makeCompressed();
  }
  argument.variableNum = static_cast<std::int32_t>(denseCols + X.colSparse.cols() - intercept);

  y.resize(static_cast<Eigen::Index>(n));
  if (KoltTypes::isTextCode(view.getColumnValueType(0)))
    KIB_RAISE(ERR_KIB_COMM_UNSUPPORTED_COL_TYPE, "COL", mlrColumnName(view, 0));
  for (std::uint64_t r = 0; r < n; ++r)
    if (!view.get(0, r, y[static_cast<Eigen::Index>(r)]))
      KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_COL, "COL", mlrColumnName(view, 0));

  standardize(argument);

  if (isCrossValidation) return;
  const std::int64_t coefficients = argument.variableNum + (argument.noIntercept != 1 ? 1 : 0);
  if (coefficients > static_cast<std::int64_t>(n))
    KIB_RAISE(ERR_KIB_CLASSIFY_SHORT_DATA, "COE_NUM", static_cast<int>(coefficients));
}

void MLRTrainData::standardize(const MLR_ARGUMENT& argument) {
  const bool withIntercept = argument.noIntercept == 0;
  const Eigen::Index intercept = withIntercept ? 1 : 0;
  const Eigen::Index denseCols = X.colDense.cols();
  const auto n = static_cast<std::uint64_t>(X.colDense.rows());
  // Elastic net with an intercept: standardised dense columns, centred y.
  const bool scale = mlrIsElasticNet(argument.algorithm) && withIntercept;
  columnMeans.assign(static_cast<std::size_t>(denseCols), 0.0);
  columnScales.assign(static_cast<std::size_t>(denseCols), 0.0);
  if (withIntercept && denseCols > 0) columnMeans[0] = 1.0;
  for (Eigen::Index j = intercept; j < denseCols; ++j) {
    auto col = X.colDense.col(j);
    const double mean = n > 0 ? col.sum() / static_cast<double>(n) : 0.0;
    const double sd = mlrSampleSd(col.data(), n);
    columnMeans[static_cast<std::size_t>(j)] = mean;
    columnScales[static_cast<std::size_t>(j)] = sd;
    if (scale && sd > 0) col = (col.array() - mean) / sd;
  }
  responseMean = 0.0;
  if (scale) {
    responseMean = n > 0 ? y.sum() / static_cast<double>(n) : 0.0;
    y.array() -= responseMean;
  }
}

void MLRTrainData::restore() {
  for (Eigen::Index j = 0; j < X.colDense.cols(); ++j) {
    const auto k = static_cast<std::size_t>(j);
    X.colDense.col(j) = (X.colDense.col(j).array() * columnScales[k] + columnMeans[k]).matrix();
  }
  y.array() += responseMean;
}

}  // namespace ZFN_KIB::MLR
