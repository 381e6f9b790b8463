// Training driver of multiple linear regression (LRREGRESSION and its
// variants): after the feature selector has put the features and the
// response in place, it reads the parameters, loads the design matrix
// (numeric columns and coded categorical columns), fits by QR, SVD or LDLT
// and writes the coefficient, fitted, statistics and PMML tables. The
// caller's tables are only read: the selector's table shares the caller's
// columns and no cell is changed; with HANDLE_MISSING 1 and a name-keyed
// coefficient table, nulls are imputed in a private copy of the data and the
// imputation rules are appended to the coefficient table.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qtk/smartptr_handle.h>

#include "DataPreProcessing/MissingValues/MissingValueHandler.h"
#include "Regression/LinearRegression/MLRArgument.h"
#include "Utilities/CrossValidation/CVCore.h"
#include "services/kibDefines.h"
#include "Utilities/ProcessBase/FeatureSelector.h"

namespace qtk {
class allocator;
}

namespace ZFN_KIB::MLR {

class MLRTrainData;
struct MLRModel;

class KIBMLRDriverPop : public ProcessBase {
public:
  using Table = KoltCommonObjects::InternalTable;
  // The optimal-parameter table may be null (only LRREGRESSION_ANY has one);
  // the search reports its steps through `progress` when given.
  KIBMLRDriverPop(Table* data, Table* params, Table* coefficients, Table* fitted, Table* statistics, Table* model,
                  Table* optimal = nullptr, tulm::ZFNProgressIndicator* progress = nullptr);
  ~KIBMLRDriverPop() override;

  void setupPreProcessChain() override;
  void execute() override;
  Table* getInputTable(int) override { return m_tables.input; }
  Table* getControlTable() override { return m_tables.params; }
  Table* getOutputTable(int i) override;
  FeatureSelectionTables& featureSelectionTables() { return m_tables; }

private:
  struct Settings;
  void readParameters(const Table* data, Settings& settings);
  void checkNulls(const Table* data) const;
  void imputeMissingValues(std::uint32_t threads);
  void writeResults(const MLRTrainData& trainData, const MLRModel& model, const MLRFeatureNames& names,
                    const Table* data, const Settings& settings);
  void writePmml(const MLRFeatureNames& names, const Table* data, const Settings& settings, double r2);

  // "KIBMLRDriverPop", made by the set-up.
  std::optional<KIBSubAllocator> m_allocator;
  FeatureSelectionTables m_tables;
  Table* m_callerParams;
  Table* m_coefficients;
  Table* m_fitted;
  Table* m_statistics;
  Table* m_model;
  Table* m_optimal;  // SELPARAMS of LRREGRESSION_ANY: the search runs only with it
  tulm::ZFNProgressIndicator* m_progress;
  CV::SearchSettings m_search;
  std::vector<std::string> m_columnNames;  // the data table's columns as the caller passed them
  std::unique_ptr<Interceptor> m_selector;
  MLR_ARGUMENT m_argument;
  // HANDLE_MISSING: the imputation works on a private copy of the data.
  bool m_handleMissing = false;
  qtk::smartptr_handle<Table> m_imputedData;
  MVH::MissingValueHandlerPtr m_missingHandler;
  struct {
    bool dw = false;
    std::uint32_t resetPower = 1;
    bool bp = false;
    bool ks = false;
  } m_tests;
};

}  // namespace ZFN_KIB::MLR
