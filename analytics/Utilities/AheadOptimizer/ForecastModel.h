// ForecastModel: the objective of the derivative-free optimisers. A model has
// a parameter vector of getNumberOfForecastModelParameters() entries; fit()
// applies a vector and returns an error to minimise. The optimisers call only
// those two; the smoothing forecast (KibForecast) also fits, forecasts and
// reports intervals through the rest, which a model used only under an
// optimiser (a likelihood, say) may leave without effect.
//
//   class Likelihood : public ForecastModel {
//     double fit(const std::vector<double>& p) override { return -logLikelihood(p); }
//     std::uint32_t getNumberOfForecastModelParameters() const override { return 2; }
//   };
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <qtk/allocator.h>

namespace ZFN_KIB {

// What a forecast model adapts: 1 to 3 the smoothing models, 4 to 6 the
// distribution fits.
enum class EForecastModel : std::int32_t {
  None = 0,
  Single = 1,
  Double = 2,
  Triple = 3,
  Gamma = 4,
  Weibull = 5,
  CensoredWeibull = 6
};

// Which optimiser a factory builds.
enum class EOptimizationType : std::int32_t { SimulatedAnnealing = 0, NelderMead = 1 };

// The output rows of a forecast (time stamps; values, errors and interval
// bounds), in the allocator of the run that asks for them.
using ForecastTimes = std::vector<std::uint64_t, qtk::stl_allocator<std::uint64_t>>;
using ForecastValues = std::vector<double, qtk::stl_allocator<double>>;

class ForecastModel {
public:
  explicit ForecastModel(EForecastModel type) : modelType(type) {}
  virtual ~ForecastModel() = default;
  ForecastModel(const ForecastModel&) = delete;
  ForecastModel& operator=(const ForecastModel&) = delete;

  // Applies the leading entries of the vector (it may carry more) and
  // returns the error; smaller is better.
  virtual double fit(const std::vector<double>& parameters) = 0;
  virtual std::uint32_t getNumberOfForecastModelParameters() const = 0;

  // Fits with the current parameters, writes the output time stamps and
  // values, one row error per value, and the error of the fit.
  virtual void forecast(ForecastTimes& /*times*/, ForecastValues& /*values*/, ForecastValues& /*rowErrors*/,
                        double& /*error*/) {}
  virtual void setParameters(const std::vector<double>& /*parameters*/) {}
  // Appends the starting parameters.
  virtual void getCurrentParameters(std::vector<double>& /*out*/) const {}
  virtual double calculateErrorOfCurrentParameters() { return 0.0; }
  virtual bool isDamped() const { return false; }
  virtual std::int32_t getDamped() const { return 0; }
  virtual std::string getAccuracyMeasureName() const { return "MSE"; }
  // Bounds of the two prediction intervals of the last forecast.
  virtual void getIntervals(ForecastValues& /*lower1*/, ForecastValues& /*upper1*/, ForecastValues& /*lower2*/,
                            ForecastValues& /*upper2*/) const {}

  double getEstimationError() const { return m_estimationError; }
  void setEstimationError(double e) { m_estimationError = e; }

  const EForecastModel modelType;

private:
  double m_estimationError = 0.0;
};

}  // namespace ZFN_KIB
