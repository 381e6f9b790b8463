// KibForecast: one smoothing model (single, double or triple, optionally
// damped) as a ForecastModel. Parameter vector: alpha; alpha, beta [, phi];
// alpha, beta, gamma [, phi] (phi only when DAMPED is non-zero; single
// smoothing ignores damping). fit() runs the smoothing over the series and
// returns its MSE, or its MAPE when ACCURACY_MEASURE is "MAPE".
//
//   auto f = std::make_shared<KibForecast>(params, context, series, model, EForecastModel::Double);
//   double mse = f->fit({0.3, 0.1});
#pragma once

#include <memory>
#include <span>

#include "TimeSeries/Smooth/KIBContext.h"
#include "Utilities/AheadOptimizer/ForecastModel.h"

namespace ZFN_KIB {

class KibForecast : public ForecastModel {
public:
  // Copies the series into the model and initialises it; raises
  // ERR_KIB_TIMESERIES_SHORT_DATA when the series is too short for it.
  KibForecast(const KoltCommonObjects::InternalTable* params, std::shared_ptr<KIBContext> context,
              std::span<const double> observations, ExpSmooth* model, EForecastModel type);

  double fit(const std::vector<double>& parameters) override;
  std::uint32_t getNumberOfForecastModelParameters() const override;
  void forecast(ForecastTimes& times, ForecastValues& values, ForecastValues& rowErrors, double& error) override;
  // Checked indexing: a short vector raises std::out_of_range after the
  // entries before the missing one are applied.
  void setParameters(const std::vector<double>& parameters) override;
  // ALPHA, BETA, GAMMA, PHI of the parameter table as the type needs them
  // (0.1 when absent).
  void getCurrentParameters(std::vector<double>& out) const override;
  double calculateErrorOfCurrentParameters() override;
  bool isDamped() const override { return m_damped != 0; }
  std::int32_t getDamped() const override { return m_damped; }
  std::string getAccuracyMeasureName() const override { return m_measure; }
  void getIntervals(ForecastValues& lower1, ForecastValues& upper1, ForecastValues& lower2,
                    ForecastValues& upper2) const override;

  ExpSmooth& smoothingModel() const { return *m_model; }

private:
  double measure() const;

  const KoltCommonObjects::InternalTable* m_params;
  std::shared_ptr<KIBContext> m_context;
  ExpSmooth* m_model;
  std::int32_t m_damped = 0;
  std::string m_measure;
};

}  // namespace ZFN_KIB
