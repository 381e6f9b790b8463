// Quantiles of a named distribution for a list of probabilities. The
// parameter map (upper-cased texts, see DistributionCommon.h) names the
// distribution under DISTRIBUTIONNAME and its parameters under their own
// keys; GAMMA (SHAPE, SCALE) and NORMAL (MEAN, VARIANCE) are computed with
// Boost.Math, UNIFORM (MIN, MAX) and WEIBULL (SHAPE, SCALE) in closed form.
// A parameter that is not given takes its default of the distribution table.
//
//   DistributionParameterMap p{{DISTRIBUTIONNAME, "NORMAL"}, {"MEAN", "0.0"}, {"VARIANCE", "1.0"}};
//   std::vector<double> out;
//   DistrQuantile(allocator, probabilities, p, out, false).calculate();
//
// Checks, in this order: the distribution's parameters (GAMMA or WEIBULL
// SHAPE or SCALE not above 1e-7, NORMAL VARIANCE not above 1e-7, UNIFORM MAX
// not above MIN raise the distribution's ERR_KIB_DSTR_INVALID_PARAM_*), then
// each probability as read: one at or below 1e-7 or at or above 0.9999999
// raises ERR_KIB_DSTR_INVALID_PROBABILITY (the quantiles of the probabilities
// before it stay appended). Any other name raises
// ERR_KIB_DISTRIBUTION_UNKNOWN_NAME; a parameter text that is no number
// ERR_KIB_COMM_PARAMETER_INVALID; a Boost.Math failure ERR_KIB_BOOST.
#pragma once

#include <map>
#include <string>
#include <span>
#include <vector>

#include "Utilities/StatisticKernels/DistributionCommon.h"

namespace qtk {
class allocator;
}

namespace ZFN_KIB {

class DistrQuantile {
public:
  // The quantiles, in the caller's allocator.
  using Quantiles = std::vector<double, qtk::stl_allocator<double>>;
  // complement: p is the upper tail P(X > q) instead of P(X <= q).
  DistrQuantile(qtk::allocator& allocator, std::span<const double> probabilities,
                const DistributionParameterMap& parameters, Quantiles& out, bool complement);
  // Appends one quantile per probability, in order.
  void calculate();
  // Unchecked value of parameter `index` of the distribution.
  double getDistrParamValue(int index) const;
  DistributionType type() const { return m_type; }

private:
  std::span<const double> m_probabilities;
  const DistributionParameterMap& m_parameters;
  Quantiles& m_out;
  bool m_complement;
  DistributionType m_type;
};

// Standard normal quantiles of (1 + confidence) / 2 for two confidences (the
// half-width factors of two prediction intervals).
void intervalQuantiles(qtk::allocator& allocator, double confidence1, double confidence2, double& q1, double& q2);

}  // namespace ZFN_KIB
