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
  virtual void forecast(std::vector<std::uint64_t>& /*times*/, std::vector<double>& /*values*/,
                        std::vector<double>& /*rowErrors*/, double& /*error*/) {}
  virtual void setParameters(const std::vector<double>& /*parameters*/) {}
  // Appends the starting parameters.
  virtual void getCurrentParameters(std::vector<double>& /*out*/) const {}
  virtual double calculateErrorOfCurrentParameters() { return 0.0; }
  virtual bool isDamped() const { return false; }
  virtual std::int32_t getDamped() const { return 0; }
  virtual std::string getAccuracyMeasureName() const { return "MSE"; }
  // Bounds of the two prediction intervals of the last forecast.
  virtual void getIntervals(std::vector<double>& /*lower1*/, std::vector<double>& /*upper1*/,
                            std::vector<double>& /*lower2*/, std::vector<double>& /*upper2*/) const {}

  double getEstimationError() const { return m_estimationError; }
  void setEstimationError(double e) { m_estimationError = e; }

  const EForecastModel modelType;

private:
  double m_estimationError = 0.0;
};

}  // namespace ZFN_KIB
