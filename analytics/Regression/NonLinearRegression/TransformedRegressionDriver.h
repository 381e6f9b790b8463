// Training driver of the transformed-linear regressions (EXPREGRESSION,
// GEOREGRESSION, LNREGRESSION, POLYNOMIALREGRESSION and their variants):
// after the feature selector has put the ID (HAS_ID 1), the independent
// columns and the dependent column in place, it reads and checks the
// parameters and the data, optionally chooses the polynomial degree by
// cross-validation, fits the linearised model by least squares ("ALG"),
// computes the statistics of the linearised fit, turns the coefficients
// and fitted values back to the data's scale and writes the coefficient
// (indexed or named), fitted, statistics and PMML tables. The caller's
// tables are only read.
#pragma once

#include <memory>

#include "Regression/NonLinearRegression/TransformedKind.h"
#include "Utilities/ProcessBase/FeatureSelector.h"

namespace tulm {
struct ZFNProgressIndicator;
}

namespace ZFN_KIB::transformed {

class TransformedRegressionDriver : public ProcessBase {
public:
  using Table = KoltCommonObjects::InternalTable;
  // `selected` (the chosen search parameters) and `progress` may be null;
  // only a polynomial call with a selected-parameter table searches.
  TransformedRegressionDriver(Kind kind, Table* data, Table* params, Table* coefficients, Table* fitted,
                              Table* statistics, Table* pmml, Table* selected = nullptr,
                              tulm::ZFNProgressIndicator* progress = nullptr);
  ~TransformedRegressionDriver() override;

  void setupPreProcessChain() override;
  void execute() override;
  Table* getInputTable(int) override { return m_tables.input; }
  Table* getControlTable() override { return m_tables.params; }
  Table* getOutputTable(int i) override;
  FeatureSelectionTables& featureSelectionTables() { return m_tables; }

private:
  struct Settings;
  struct Fit;
  void readSettings(const Table* data, Settings& settings) const;
  void writeResults(const Table* data, const Settings& settings, const Fit& fit);

  Kind m_kind;
  FeatureSelectionTables m_tables;
  Table* m_callerParams;
  Table* m_coefficients;
  Table* m_fitted;
  Table* m_statistics;
  Table* m_pmml;
  Table* m_selected;
  tulm::ZFNProgressIndicator* m_progress;
  int m_hasId = 1;
  // "<algorithm name>Training": the selector's tables, the training data,
  // the design, the fitted values and the statistics jobs live in it.
  qtk::refcounted_handle<qtk::allocator> m_training;
  std::unique_ptr<Interceptor> m_selector;
};

}  // namespace ZFN_KIB::transformed
