// A trained binary logistic-regression model kept in memory (algorithm id 20
// of the kept models): read once from a coefficient table in one of its three
// layouts, then scored by LogisticRegressionPredictionWithStateModel as often
// as asked. Layout by the types of the first two columns: integer + text: a
// PMML document in pieces (2); integer + double: index, coefficient (0);
// text + double: name, coefficient with imputation-model piece rows (1).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "StateEnabledFunctions/ModelState.h"

namespace ZFN_KIB {

inline constexpr int kLogisticRegressionAlgorithm = 20;

class LogisticRegressionStateModel final : public PredictionModel {
public:
  enum Layout : std::int32_t { LAYOUT_INDEX = 0, LAYOUT_NAME = 1, LAYOUT_PMML = 2 };

  explicit LogisticRegressionStateModel(qtk::allocator& allocator)
      : PredictionModel(allocator, kLogisticRegressionAlgorithm) {}

  // Reads the first table of the list; the parameter table is not used.
  // Index-keyed tables must hold the indices 0 .. P-1 exactly once;
  // imputation pieces must be numbered 0 .. k-1 without a gap.
  void process(const KIBTableList& tables, KoltCommonObjects::InternalTable* paramTable) override;

  std::map<std::string, double> coefficientMap;
  std::map<std::string, std::map<std::string, double>> levelCoefficientMap;
  std::string missingValueModel;
  std::vector<double> coefficientVector;
  std::int32_t tableLayout = LAYOUT_INDEX;
};

}  // namespace ZFN_KIB
