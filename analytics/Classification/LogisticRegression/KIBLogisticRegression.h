// The training driver of binary logistic regression (LOGISTICREGRESSION,
// LOGISTICREGRESSION__OVERLOAD_2_3, LOGISTICREGRESSION_ANY): reads the
// parameters, marks categorical columns, optionally imputes missing values
// and searches ENET_ALPHA / ENET_LAMBDA, fits, and writes the coefficient
// table (name- or index-keyed; z and p values with STAT_INF 1), the
// statistics rows and the PMML document.
//
// The driver works on private copies: the feature selector's copy of the data
// table (imputed in place when HANDLE_MISSING is 1) and its own copy of the
// parameter table (which a search rewrites with the chosen candidate). The
// caller's tables are never changed.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <qtk/allocator.h>

#include "Classification/LogisticRegression/LogROptions.h"
#include "DataPreProcessing/MissingValues/MissingValueHandler.h"
#include "Utilities/CrossValidation/ElasticNetSearch.h"
#include "Utilities/ProcessBase/FeatureSelector.h"

namespace tulm {
struct ZFNProgressIndicator;
}

namespace ZFN_KIB {
namespace LOGR {

struct LogRModel;
struct LogRTrainData;

class KIBLogisticRegression : public ProcessBase {
public:
  // statistics and optimal may be null (the two-output entry has neither,
  // only LOGISTICREGRESSION_ANY has an optimal-parameter table).
  KIBLogisticRegression(qtk::allocator& allocator, KoltCommonObjects::InternalTable* data,
                        KoltCommonObjects::InternalTable* params, KoltCommonObjects::InternalTable* coefficients,
                        KoltCommonObjects::InternalTable* statistics, KoltCommonObjects::InternalTable* pmml,
                        KoltCommonObjects::InternalTable* optimal = nullptr,
                        tulm::ZFNProgressIndicator* progress = nullptr);
  ~KIBLogisticRegression() override;

  void execute() override;
  void setupPreProcessChain() override;
  KoltCommonObjects::InternalTable* getInputTable(int) override { return m_tables.input; }
  KoltCommonObjects::InternalTable* getControlTable() override { return m_tables.params; }
  KoltCommonObjects::InternalTable* getOutputTable(int i) override { return i != 0 ? m_pmml : m_coefficients; }
  FeatureSelectionTables& featureSelectionTables() { return m_tables; }

  const LogROptions& options() const { return m_options; }

  // Coefficient names in output order: the intercept, then per feature
  // column its name (continuous) or one name per level (categorical: text
  // levels in byte order, integer levels by value).
  void getCoefficientKey(std::vector<std::string>& names, const std::vector<bool>& integerCategorical) const;

private:
  void getArguments();
  void checkAndValidateTables();
  void buildParameterGroup();
  void runParameterSelector(const std::vector<std::string>& classMap, const std::vector<bool>& flags);
  void forcePenaltyMethod();
  void writeResults(const LogRModel& model, LogRTrainData& data, const std::vector<bool>& integerCategorical);

  qtk::allocator& m_allocator;
  KoltCommonObjects::InternalTable* m_coefficients;
  KoltCommonObjects::InternalTable* m_statistics;
  KoltCommonObjects::InternalTable* m_pmml;
  KoltCommonObjects::InternalTable* m_optimal;
  tulm::ZFNProgressIndicator* m_progress;
  FeatureSelectionTables m_tables;
  std::set<unsigned> m_categorical;
  std::unique_ptr<Interceptor> m_selector;
  TableHandle m_ownData;
  TableHandle m_ownParams;
  bool m_keyedByName = false;
  LogROptions m_options;
  std::string m_selectedFeatures;
  std::string m_dependentVariable;
  CV::ElasticNetCandidates m_enet;
  bool m_timedOut = false;
  bool m_hasOptimal = false;
  MVH::MissingValueHandlerPtr m_missingHandler;
};

}  // namespace LOGR
}  // namespace ZFN_KIB
