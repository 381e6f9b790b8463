/*
 * Runs a forecast in two steps: the model table is parsed into an in-memory model, then a
 * predictor built on that model scores the data table into the result table.
 */
#include "Regression/LinearRegression/KIBMLRPredictDriverPop.h"

#include "Regression/LinearRegression/LRForecastStateModel.h"
#include "Regression/LinearRegression/LRForecastWithStateModel.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

void KIBLRForecastDriverPop::execute() {
  KIB_TRACE(TRACE_KIB_LR, 3) << "Information: RegressionForecastBase::execute() begin";
  auto model = qtk::make_smart<LRForecastStateModel>(m_allocator, m_allocator);
  if (!model) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", std::string("Model initialization failed."));
  // Has to come before predict, which reads the coefficients that this call stores in the model.
  model->process(KIBTableList{m_model}, m_params);
  qtk::smart_ptr<PredictionModel> base = model;
  auto predictor = qtk::make_smart<LRForecastWithStateModel>(m_allocator, m_allocator, base);
  if (!predictor) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", std::string("Predictor initialization failed."));
  KIBTableList data{m_data};
  predictor->predict(data, m_params, KIBTableList{m_result});
}

}  // namespace ZFN_KIB
