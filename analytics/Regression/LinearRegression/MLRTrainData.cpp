#include "Utilities/EigenCommon/EigenCommon.h"

#include "Regression/LinearRegression/MLRTrainData.h"

#include <cmath>
#include <map>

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
    if (integer) {
      std::int32_t v = 0;
      col->get(r, v);
      text = std::to_string(v);
    } else {
      col->get(r, text);
    }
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
      for (std::uint64_t r = 0; r < n; ++r) col->get(r, values[r]);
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

  const Eigen::Index cols = static_cast<Eigen::Index>(numeric.size() + indicatorCount + (withIntercept ? 1 : 0));
  X.colDense.setZero(static_cast<Eigen::Index>(n), cols);
  X.colSparse.resize(static_cast<Eigen::Index>(n), 0);
  Eigen::Index at = 0;
  if (withIntercept) X.colDense.col(at++).setOnes();
  for (const auto& values : numeric)
    X.colDense.col(at++) = Eigen::Map<const Eigen::VectorXd>(values.data(), static_cast<Eigen::Index>(n));
  for (const Categorical& cat : categorical) {
    bool first = true;
    for (const auto& level : cat.levels) {
      if (first && !cat.full) {
        first = false;
        continue;
      }
      first = false;
      for (std::uint64_t r : level.second) X.colDense(static_cast<Eigen::Index>(r), at) = 1.0;
      ++at;
    }
  }
  argument.variableNum = static_cast<std::int32_t>(cols - (withIntercept ? 1 : 0));

  y.resize(static_cast<Eigen::Index>(n));
  const ColumnBase* response = table->getColumn(layout.response);
  for (std::uint64_t r = 0; r < n; ++r) response->get(r, y[static_cast<Eigen::Index>(r)]);

  const std::int64_t coefficients = argument.variableNum + (argument.noIntercept != 1 ? 1 : 0);
  if (coefficients > static_cast<std::int64_t>(n))
    KIB_RAISE(ERR_KIB_CLASSIFY_SHORT_DATA, "COE_NUM", static_cast<int>(coefficients));
}

}  // namespace ZFN_KIB::MLR
