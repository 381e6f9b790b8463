/*
 * Scores an input table with a trained coefficient table and writes the predictions to the result
 * table. setupPreProcessChain optionally adds a feature selector in front, and execute then checks
 * the tables, rebuilds a state model from the coefficients and hands it to a predictor. Both steps
 * work on the tables held in m_tables, which the constructor fills.
 */
#include "Classification/LogisticRegression/KIBLogisticRegressionForecast.h"

#include <Diagnose/Profiler.h>
#include <KoltCommonObjects/InternalTable.h>
#include <KoltTypes/KoltTypes.h>

#include "Classification/LogisticRegression/LogisticRegressionPredictionWithStateModel.h"
#include "Classification/LogisticRegression/LogisticRegressionStateModel.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

KIBLogisticRegressionForecast::KIBLogisticRegressionForecast(qtk::allocator& allocator,
                                                             KoltCommonObjects::InternalTable* data,
                                                             KoltCommonObjects::InternalTable* params,
                                                             KoltCommonObjects::InternalTable* coefficients,
                                                             KoltCommonObjects::InternalTable* result)
    : m_allocator(allocator), m_result(result) {
  m_tables.input = data;
  m_tables.model = coefficients;
  m_tables.params = params;
}

KIBLogisticRegressionForecast::~KIBLogisticRegressionForecast() = default;

void KIBLogisticRegressionForecast::setupPreProcessChain() {
  const auto* model = m_tables.model;
  m_selector.reset();
  // Feature selection is set up only for a model keyed by TYPE_STRING. With a null or column-less
  // model, or another key type, no interceptor is added.
  if (model != nullptr && model->getColumnCount() > 0 &&
      model->getColumn(0)->getValueType() == KoltTypes::TYPE_STRING) {
    auto selector = std::make_unique<FeatureSelectorForecast<KIBLogisticRegressionForecast>>(this);
    // the selector works in the driver's allocator, so it makes no node of its own
    selector->setAllocator(qtk::refcounted_handle<qtk::allocator>(&m_allocator));
    m_selector = std::move(selector);
    appendInterceptor(m_selector.get());
  }
}

void KIBLogisticRegressionForecast::execute() {
  Diagnose::ProfilerSection profile("Profiling LogisticRegressionForecast function");
  KIB_TRACE(TRACE_KIB_LOGISTICREGRESSION, 3) << "Information: KIBLogisticRegressionForecast::execute() begin";
  // One verifier is reused with a new pattern for each table, so every setRegExp must precede its
  // verify. All four tables are checked before the model is built.
  TableVerifier verifier("[IS][IdS]+");
  verifier.verify(m_tables.input);
  verifier.setRegExp("SIdS");
  verifier.verify(m_tables.params);
  verifier.setRegExp("[IS][IdS]+");
  verifier.verify(m_tables.model);
  verifier.setRegExp("[IS][Id][IS]");
  verifier.verify(m_result);
  auto model = qtk::make_smart<LogisticRegressionStateModel>(m_allocator, m_allocator);
  if (!model)
    KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", std::string("Model initialization failed. Check trace for details."));
  // The model must be filled from the coefficients before the predictor uses it.
  model->process(KIBTableList{m_tables.model}, m_tables.params);
  // The predictor takes the model through its base type; this pointer shares ownership with model.
  qtk::smart_ptr<PredictionModel> base = model;
  auto predictor = qtk::make_smart<LogisticRegressionPredictionWithStateModel>(m_allocator, m_allocator, base);
  if (!predictor)
    KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", std::string("Predictor initialization failed. Check trace for details."));
  KIBTableList data{m_tables.input};
  predictor->predict(data, m_tables.params, KIBTableList{m_result});
}

}  // namespace ZFN_KIB
