// The prediction driver of FORECASTWITHLOGISTICR (and the model-table path of
// FORECASTWITHLOGISTICR_ANY): builds a kept logistic-regression model from the
// coefficient table for the length of the call and lets its predictor score
// the data. A name-keyed coefficient table first narrows the data table to
// the ID and the columns the coefficients name.
#pragma once

#include <memory>

#include "Utilities/ProcessBase/FeatureSelector.h"

namespace qtk {
class allocator;
}

namespace ZFN_KIB {

class KIBLogisticRegressionForecast : public ProcessBase {
public:
  KIBLogisticRegressionForecast(qtk::allocator& allocator, KoltCommonObjects::InternalTable* data,
                                KoltCommonObjects::InternalTable* params,
                                KoltCommonObjects::InternalTable* coefficients,
                                KoltCommonObjects::InternalTable* result);
  ~KIBLogisticRegressionForecast() override;

  void execute() override;
  void setupPreProcessChain() override;
  KoltCommonObjects::InternalTable* getInputTable(int i) override { return i != 0 ? m_tables.model : m_tables.input; }
  KoltCommonObjects::InternalTable* getControlTable() override { return m_tables.params; }
  KoltCommonObjects::InternalTable* getOutputTable(int) override { return m_result; }
  FeatureSelectionTables& featureSelectionTables() { return m_tables; }

private:
  qtk::allocator& m_allocator;
  KoltCommonObjects::InternalTable* m_result;
  FeatureSelectionTables m_tables;
  std::unique_ptr<Interceptor> m_selector;
};

}  // namespace ZFN_KIB
