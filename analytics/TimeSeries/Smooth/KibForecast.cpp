/*
 * Lets an optimiser or a forecast process drive a smoothing model through a plain vector of
 * parameters. The constructor loads the series and initialises the model; fit then writes the
 * parameters into the model, smooths again and returns the error. forecast works with the
 * parameters set last, so the chosen ones have to be set before it. The model is reached by a raw
 * pointer, and the shared context is held alongside it.
 */
#include "TimeSeries/Smooth/KibForecast.h"

#include "TimeSeries/Smooth/ForecastConstants.h"
#include "services/kibCancel.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

KibForecast::KibForecast(const KoltCommonObjects::InternalTable* params, std::shared_ptr<KIBContext> context,
                         std::span<const double> observations, ExpSmooth* model, EForecastModel type)
    : ForecastModel(type), m_params(params), m_context(std::move(context)), m_model(model) {
  // The series has to be in the model before init, which derives its start values from it.
  m_model->x.assign(observations.begin(), observations.end());
  if (!m_model->init(*m_context->allocator)) KIB_RAISE(ERR_KIB_TIMESERIES_SHORT_DATA);
  int damped = 0;
  getIntArgValue(damped, FORECAST_DAMPED, 0, params);
  // Damping decides the length of the parameter vector, so it is read once here and stays fixed
  // for the life of the object.
  m_damped = damped;
  // the table does not change during a forecast: the name is read once
  KibParameters<qtk::string> sp(params);
  sp.registerParameter(ACCURACY_MEASURE, qtk::string());
  const qtk::string& name = sp[ACCURACY_MEASURE];
  m_measure = name.empty() ? std::string(FORECAST_MSE) : std::string(name.data(), name.size());
}

// This count has to agree with the entries that setParameters reads and getCurrentParameters
// appends.
std::uint32_t KibForecast::getNumberOfForecastModelParameters() const {
  switch (modelType) {
    case EForecastModel::Single:
      return 1;
    case EForecastModel::Double:
      return isDamped() ? 3 : 2;
    case EForecastModel::Triple:
      return isDamped() ? 4 : 3;
    default:
      return 0;
  }
}

void KibForecast::setParameters(const std::vector<double>& parameters) {
  switch (modelType) {
    case EForecastModel::Single:
      m_model->alpha = parameters.at(0);
      break;
    case EForecastModel::Double:
      m_model->alpha = parameters.at(0);
      m_model->beta = parameters.at(1);
      // phi takes the place after the last smoothing constant: index 2 here, index 3 for the
      // triple model, where gamma comes before it.
      if (isDamped()) m_model->setPhi(parameters.at(2));
      break;
    case EForecastModel::Triple:
      m_model->alpha = parameters.at(0);
      m_model->beta = parameters.at(1);
      m_model->gamma = parameters.at(2);
      if (isDamped()) m_model->setPhi(parameters.at(3));
      break;
    default:
      break;
  }
}

void KibForecast::getCurrentParameters(std::vector<double>& out) const {
  auto read = [&](const char* name) {
    double v = 0.1;
    getFloatArgValue(v, name, 0.1, m_params);
    out.push_back(v);
  };
  // Types without a smoothing parameter vector append nothing. Values are added at the end, so the
  // caller's vector should be empty if its indexes are to match setParameters.
  if (modelType == EForecastModel::None || static_cast<int>(modelType) > 3) return;
  read(FORECAST_KIB_ALPHA);
  if (modelType == EForecastModel::Single) return;
  read(FORECAST_KIB_BETA);
  if (modelType == EForecastModel::Triple) read(FORECAST_KIB_GAMMA);
  if (isDamped()) read(FORECAST_KIB_PHI);
}

// Only the exact name of the MAPE measure selects it; any other name is measured as MSE.
double KibForecast::measure() const { return m_measure == FORECAST_MAPE ? m_model->getMAPE() : m_model->getMSE(); }

double KibForecast::calculateErrorOfCurrentParameters() {
  m_model->calculate();
  return measure();
}

double KibForecast::fit(const std::vector<double>& parameters) {
  setParameters(parameters);
  return calculateErrorOfCurrentParameters();
}

void KibForecast::forecast(ForecastTimes& times, ForecastValues& values, ForecastValues& rowErrors, double& error) {
  // Smooths again because the model may still hold the state of an earlier trial or forecast;
  // Holt's calculate also removes the old forecasts from F.
  m_model->calculate();
  m_model->forecast();
  m_model->saveOutputData(times, values);
  error = measure();
  kibPollCancel();
  // The row errors are zeros, one for each value, so that the three series have equal lengths.
  rowErrors.assign(values.size(), 0.0);
}

void KibForecast::getIntervals(ForecastValues& lower1, ForecastValues& upper1, ForecastValues& lower2,
                               ForecastValues& upper2) const {
  // Meaningful only after forecast, which computes the interval widths in the Holt models.
  m_model->saveIntervals(lower1, upper1, lower2, upper2);
}

}  // namespace ZFN_KIB
