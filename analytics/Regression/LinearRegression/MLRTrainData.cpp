#include "Utilities/EigenCommon/EigenCommon.h"

#include "Regression/LinearRegression/MLRTrainData.h"

#include <cmath>
#include <map>

#include <Eigen/SparseCore>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltTypes/KoltTypes.h>

#include "Regression/RegressionLiteral.h"
#include "services/kibDefines.h"

namespace ZFN_KIB::MLR {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

std::string mlrColumnName(const ColumnBase* col) { return std::string(col->getName().data(), col->getName().size()); }

// Sample standard deviation (n - 1 in the denominator).
double mlrSampleSd(const double* x, std::uint64_t n) {
  double sum = 0;
  for (std::uint64_t i = 0; i < n; ++i) sum += x[i];
  const double mean = n > 0 ? sum / static_cast<double>(n) : 0.0;
  double ss = 0;
  for (std::uint64_t i = 0; i < n; ++i) ss += (x[i] - mean) * (x[i] - mean);
  return std::sqrt(ss) / std::sqrt(static_cast<double>(n) - 1.0);
}

// Level -> rows, levels in ascending byte order.
std::map<std::string, std::vector<std::uint64_t>> mlrLevels(const ColumnBase* col, std::uint64_t n) {
  std::map<std::string, std::vector<std::uint64_t>> levels;
  const bool integer = col->getValueType() == KoltTypes::TYPE_INT;
  std::string text;
  for (std::uint64_t r = 0; r < n; ++r) {
    std::int32_t v = 0;
    if (integer ? !col->get(r, v) : !col->get(r, text))
      KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_COL, "COL", mlrColumnName(col));
    if (integer) text = std::to_string(v);
    levels[text].push_back(r);
  }
  return levels;
}

}  // namespace

void MLRTrainData::load(const InternalTable* table, const MLRColumnLayout& layout, MLR_ARGUMENT& argument,
                        MLRFeatureNames& featureNames) {
  const std::uint64_t n = table->size64();
  const bool withIntercept = argument.noIntercept == 0;
  std::vector<std::vector<double>> numeric;
  std::vector<std::string> numericNames;
  struct Categorical {
    std::string name;
    std::map<std::string, std::vector<std::uint64_t>> levels;
    bool full = false;  // keeps every level (the first categorical column without intercept)
  };
  std::vector<Categorical> categorical;
  bool nextKeepsAll = !withIntercept;
  std::uint64_t indicatorCount = 0;
  for (std::size_t c : layout.features) {
    const ColumnBase* col = table->getColumn(c);
    const std::string name = mlrColumnName(col);
    if (layout.categorical.count(c) == 0) {
      std::vector<double> values(n);
      for (std::uint64_t r = 0; r < n; ++r)
        if (!col->get(r, values[r])) KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_COL, "COL", name);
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
      continue;
    }
    Categorical cat{name, mlrLevels(col, n), false};
    if (cat.levels.size() <= 1) {
      if (argument.ignoreConstCol != 1)
        KIB_RAISE(ERR_KIB_LOGIC_ERROR, "MSG", "In normal training, " + name + " only has one item");
      KIB_TRACE(TRACE_KIB_LR, 3) << "In normal training, " << name << " is constant column, dropped";
      for (const auto& level : cat.levels)
        featureNames.emplace_back(name + RegressionLiteral::DELIMIT + level.first, true);
      continue;
    }
    cat.full = nextKeepsAll;
    nextKeepsAll = false;
    indicatorCount += cat.levels.size() - (cat.full ? 0 : 1);
    categorical.push_back(std::move(cat));
  }
  for (const Categorical& cat : categorical) {
    bool first = true;
    for (const auto& level : cat.levels) {
      featureNames.emplace_back(cat.name + RegressionLiteral::DELIMIT + level.first, first && !cat.full);
      first = false;
    }
  }

  const bool dense = mlrDenseMode(argument);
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
    bool first = true;
    for (const auto& level : cat.levels) {
      if (first && !cat.full) {
        first = false;
        continue;
      }
      first = false;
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
  const ColumnBase* response = table->getColumn(layout.response);
  if (KoltTypes::isTextCode(response->getValueType()))
    KIB_RAISE(ERR_KIB_COMM_UNSUPPORTED_COL_TYPE, "COL", mlrColumnName(response));
  for (std::uint64_t r = 0; r < n; ++r)
    if (!response->get(r, y[static_cast<Eigen::Index>(r)]))
      KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_COL, "COL", mlrColumnName(response));

  standardize(argument);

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
