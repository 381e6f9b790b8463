// Forecast driver of the transformed-linear regressions (FORECASTWITHEXPR,
// FORECASTWITHGEOR, FORECASTWITHLNR, FORECASTWITHPOLYNOMIALR and their
// variants): reads the model table (position-keyed or name-keyed
// coefficients with "MODEL_FORMAT" 0, PMML with 1), checks that it has the
// coefficients the kind needs, and writes one prediction per data row. A
// name-keyed model (string key column) first selects the data columns it
// names, in data-table order.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "Regression/NonLinearRegression/TransformedKind.h"
#include "Utilities/ProcessBase/FeatureSelector.h"

namespace ZFN_KIB::transformed {

class TransformedForecastDriver : public ProcessBase {
public:
  using Table = KoltCommonObjects::InternalTable;
  TransformedForecastDriver(Kind kind, Table* data, Table* model, Table* params, Table* result);
  ~TransformedForecastDriver() override;

  void setupPreProcessChain() override;
  void execute() override;
  Table* getInputTable(int i) override { return i == 0 ? m_tables.input : m_tables.model; }
  Table* getControlTable() override { return m_tables.params; }
  Table* getOutputTable(int) override { return m_result; }
  FeatureSelectionTables& featureSelectionTables() { return m_tables; }

private:
  Kind m_kind;
  FeatureSelectionTables m_tables;
  Table* m_result;
  bool m_keyed = false;
  // "<algorithm>Forecast", made at the first set-up; the selector's too.
  qtk::refcounted_handle<qtk::allocator> m_forecastAllocator;
  std::unique_ptr<FeatureSelectorForecast<TransformedForecastDriver>> m_selector;
};

}  // namespace ZFN_KIB::transformed
