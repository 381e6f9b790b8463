// A trained binary logistic-regression model kept in memory (algorithm id 20
// of the kept models): read once from a coefficient table in one of its three
// layouts, then scored by LogisticRegressionPredictionWithStateModel as often
// as asked. Layout by the types of the first two columns: integer + text: a
// PMML document in pieces (2); integer + double: index, coefficient (0);
// text + double: name, coefficient with imputation-model piece rows (1).
#pragma once

#include <cstdint>
#include <functional>

#include <qtk/containers.h>
#include <qtk/string.h>

#include "StateEnabledFunctions/ModelState.h"

namespace ZFN_KIB {

inline constexpr int kLogisticRegressionAlgorithm = 20;

class LogisticRegressionStateModel final : public PredictionModel {
public:
  enum Layout : std::int32_t { LAYOUT_INDEX = 0, LAYOUT_NAME = 1, LAYOUT_PMML = 2 };

  // Name -> coefficient; looked up by std::string_view.
  using CoefficientMap = qtk_adp::map<qtk::string, double, std::less<>>;
  // Categorical column -> (level -> coefficient).
  using LevelCoefficientMap = qtk_adp::map<qtk::string, CoefficientMap, std::less<>>;

  // Every container, its nodes and their texts, takes the model's allocator.
  explicit LogisticRegressionStateModel(qtk::allocator& allocator)
      : PredictionModel(allocator, kLogisticRegressionAlgorithm),
        coefficientMap(qtk::stl_allocator<CoefficientMap::value_type>(allocator)),
        levelCoefficientMap(qtk::stl_allocator<LevelCoefficientMap::value_type>(allocator)),
        missingValueModel(qtk::stl_allocator<char>(allocator)),
        coefficientVector(qtk::stl_allocator<double>(allocator)) {}

  // Reads the first table of the list; the parameter table is not used.
  // Index-keyed tables must hold the indices 0 .. P-1 exactly once;
  // imputation pieces must be numbered 0 .. k-1 without a gap.
  void process(const KIBTableList& tables, KoltCommonObjects::InternalTable* paramTable) override;

  CoefficientMap coefficientMap;
  LevelCoefficientMap levelCoefficientMap;
  qtk::string missingValueModel;
  qtk::vector<double> coefficientVector;
  std::int32_t tableLayout = LAYOUT_INDEX;
};

}  // namespace ZFN_KIB
