// A linear-regression model kept in memory (algorithm id 16 of the kept
// models), read from the training's model table in one of three forms told
// apart by the types of its first two columns: integer + double, indexed
// coefficients (row 0 the intercept, row j the j-th data column after the
// ID); text + double, coefficients by name; integer + text, the PMML
// document in (ROW_INDEX, CONTENT) rows.
#pragma once

#include "Regression/RegressionStateModel.h"
#include "StateEnabledFunctions/ModelState.h"

namespace ZFN_KIB {

inline constexpr int kLinearRegressionAlgorithm = 16;

class LRForecastStateModel final : public PredictionModel {
public:
  explicit LRForecastStateModel(qtk::allocator& allocator) : PredictionModel(allocator, kLinearRegressionAlgorithm) {}

  // Reads the first model table; the parameter table is not read. Indexed
  // tables must hold the keys 0 .. P-1 once each (ERR_KIB_CLASSIFY_COEFFICIENT_TAB).
  void process(const KIBTableList& models, KoltCommonObjects::InternalTable* parameters) override;

  RegressionStateModel record;
};

}  // namespace ZFN_KIB
