// The negative log-likelihoods of the GAMMA, WEIBULL and censored WEIBULL
// fits as objectives of the Nelder-Mead search (ForecastModel with two
// parameters, SHAPE and SCALE). The sample buffers:
//   plain:    [n, x_1 .. x_n]
//   censored: [n, L_1 .. L_n, R_1 .. R_n, c_1 .. c_n] with the censoring
//             codes 1 left-censored (ln F(R)), 0 right-censored (ln S(L)),
//             2 interval (ln(S(L) - S(R))), -1 exact (ln f(L)).
#pragma once

#include <vector>

#include "Statistics/DistributionFitting/MLEBase.h"
#include "Utilities/AheadOptimizer/ForecastModel.h"

namespace ZFN_KIB {

namespace DistrFitLikelihood {
// lnGamma(k) by Boost.Math; a failure or an overflow raises ERR_KIB_BOOST.
double lnGamma(double k);
// ln f(x) of the gamma law: (k - 1) ln x - x / s - k ln s - lnGamma(k)
// (Boost.Math; a failure or overflow raises ERR_KIB_BOOST).
double gammaLnDens(double shape, double scale, double x);
// ln f(x) of the Weibull law: ln(k / s) + (k - 1) ln(x / s) - (x / s)^k.
double weibullLnDens(double shape, double scale, double x);
// -sum ln f over a plain buffer (0 for a count below 1).
double gammaNegLogLik(const double* parameters, const DistrFitValues& buffer);
double weibullNegLogLik(const double* parameters, const DistrFitValues& buffer);
// -sum of the censored terms over a censored buffer.
double weibullCensoredNegLogLik(const double* parameters, const DistrFitValues& buffer);
}  // namespace DistrFitLikelihood

class DistrFitAdaptedModel : public ForecastModel {
public:
  DistrFitAdaptedModel(EForecastModel kind, const DistrFitValues& buffer) : ForecastModel(kind), m_buffer(buffer) {}
  std::uint32_t getNumberOfForecastModelParameters() const override { return 2; }
  std::string getAccuracyMeasureName() const override { return std::string(); }

protected:
  const DistrFitValues& m_buffer;
};

class GammaFitAdaptedModel final : public DistrFitAdaptedModel {
public:
  explicit GammaFitAdaptedModel(const DistrFitValues& buffer);
  double fit(const std::vector<double>& parameters) override;

private:
  // sufficient statistics of the buffer: count, sum of x, sum of ln x
  double m_count = 0, m_sum = 0, m_sumLog = 0;
};

class WeibullFitAdaptedModel final : public DistrFitAdaptedModel {
public:
  explicit WeibullFitAdaptedModel(const DistrFitValues& buffer)
      : DistrFitAdaptedModel(EForecastModel::Weibull, buffer) {}
  double fit(const std::vector<double>& parameters) override {
    return DistrFitLikelihood::weibullNegLogLik(parameters.data(), m_buffer);
  }
};

class WeibullCensoredFitAdaptedModel final : public DistrFitAdaptedModel {
public:
  explicit WeibullCensoredFitAdaptedModel(const DistrFitValues& buffer)
      : DistrFitAdaptedModel(EForecastModel::CensoredWeibull, buffer) {}
  double fit(const std::vector<double>& parameters) override {
    return DistrFitLikelihood::weibullCensoredNegLogLik(parameters.data(), m_buffer);
  }
};

}  // namespace ZFN_KIB
