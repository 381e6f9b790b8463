// The training driver of multi-class logistic regression (LRMCTR with DATA,
// PARAMETERS, MODEL, PMML; LRMCTR_ANY adds STATISTICS and CV_PARAMETERS):
// feature selection, parameters and checks, categorical marks, the optional
// search of ENET_LAMBDA / ENET_ALPHA, the fit, the coefficient table (3 or
// 5 columns; names as text, or integer ids: intercept 1, then the features in
// data order), the softmax PMML document and the statistics rows. The
// caller's tables other than the outputs are never changed: the search
// writes its chosen parameters into the driver's own copy of PARAMETERS.
//
// Include Utilities/EigenCommon/EigenCommon.h first (this header needs Eigen).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <qtk/allocator.h>

#include "Classification/LogisticRegressionMultipleClass/MCLRRecords.h"
#include "Utilities/CrossValidation/ElasticNetSearch.h"
#include "Utilities/ProcessBase/FeatureSelector.h"

namespace ZFN_KIB {
namespace mclr {

// The thread count of a call: with a THREAD_RATIO row, 1 for |ratio| below
// 1e-10, ceil(ratio cores) for a ratio in (0, 1], 1 otherwise; without one,
// threadNumber.
std::int32_t threadCount(bool hasRatio, double ratio, std::int32_t threadNumber, std::int32_t cores);

// METHOD after the penalty settings: coordinate descent where an L1 part is
// present (alpha > 0 or searched, with lambda > 0 or searched), L-BFGS where
// only a ridge is (alpha fixed at 0), otherwise unchanged.
std::int32_t adjustedMethod(std::int32_t method, bool strategy, bool lambdaSearched, bool alphaSearched, double lambda,
                            double alpha);

// The "solution status" text of a fit ("" for an unknown status).
std::string statusText(std::int32_t method, std::int32_t status, std::int32_t iterations, std::uint32_t maxIteration);

class KIBMCLRTrainDriverPop : public ProcessBase {
public:
  KIBMCLRTrainDriverPop(qtk::allocator& allocator, KoltCommonObjects::InternalTable* data,
                        KoltCommonObjects::InternalTable* params, KoltCommonObjects::InternalTable* model,
                        KoltCommonObjects::InternalTable* pmml, KoltCommonObjects::InternalTable* statistics,
                        KoltCommonObjects::InternalTable* cvParameters);
  ~KIBMCLRTrainDriverPop() override;

  void execute() override;
  KoltCommonObjects::InternalTable* getInputTable(int) override { return m_tables.input; }
  KoltCommonObjects::InternalTable* getControlTable() override { return m_tables.params; }
  KoltCommonObjects::InternalTable* getOutputTable(int i) override;
  void setupPreProcessChain() override;
  FeatureSelectionTables& featureSelectionTables() { return m_tables; }
  const MCLRArgs& args() const { return m_args; }

private:
  void readArguments();
  void verifyInputTables();
  void buildCandidates();
  void runParameterSelector(const std::vector<bool>& marks);
  void calcPValue(MCLRTrainData& data, const MCLRModel& model, std::vector<double>& p, std::vector<double>& z);
  void saveModel(const MCLRTrainData& data, const MCLRModel& model, const std::vector<double>& p,
                 const std::vector<double>& z);
  void saveStatistic(const MCLRTrainData& data, const MCLRModel& model);

  qtk::allocator& m_allocator;
  FeatureSelectionTables m_tables;
  KoltCommonObjects::InternalTable* m_model;
  KoltCommonObjects::InternalTable* m_pmml;
  KoltCommonObjects::InternalTable* m_statistics;
  KoltCommonObjects::InternalTable* m_cvParameters;
  TableHandle m_ownParams;
  MCLRArgs m_args;
  std::unique_ptr<Interceptor> m_selector;
  bool m_stringNames = false;
  bool m_timedOut = false;
  bool m_hasOptimal = false;
  CV::ElasticNetCandidates m_enet;
};

}  // namespace mclr
}  // namespace ZFN_KIB
