// The try-number search of the random forest inside PSME: candidates
// TRY_NUM_MIN, + TRY_NUM_STEP, ... up to TRY_NUM_MAX, each scored by the
// out-of-bag accuracy (1 - the last error-rate row) of a forest trained on a
// copy of the feature table into the four output tables (model, importance,
// error rate, confusion matrix), which are emptied before every training.
#pragma once

#include "Utilities/EvaluationMeasures/LegacyParameterSelection.h"

namespace qtk {
class allocator;
}

namespace ZFN_KIB {

class KIBRandomForestPS final : public parameterSelection {
public:
  explicit KIBRandomForestPS(qtk::allocator& allocator) : m_allocator(allocator) {}
  void train(KoltCommonObjects::InternalTable*, KoltCommonObjects::InternalTable*, const TableList&) override {}
  void predict(KoltCommonObjects::InternalTable*, KoltCommonObjects::InternalTable*, const TableList&,
               const TableList&) override {}
  double getEvaluationValue(const KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* parameters,
                            const TableList& tables) override;
  // Reads and checks the bounds (m = feature-table columns), searches and
  // returns the chosen try number.
  int parameter_selection(const KoltCommonObjects::InternalTable* features,
                          KoltCommonObjects::InternalTable* parameters, const TableList& tables);

  // Trains one forest on a copy of the features into the emptied tables, in
  // a node of the host's global allocator of its own, as every training run.
  static void trainForest(const KoltCommonObjects::InternalTable* features,
                          KoltCommonObjects::InternalTable* parameters, const TableList& tables);
  // 1 - the double of column 1 in the last row of the error-rate table.
  static double outOfBagAccuracy(const KoltCommonObjects::InternalTable* errorRate);

private:
  qtk::allocator& m_allocator;
};

}  // namespace ZFN_KIB
