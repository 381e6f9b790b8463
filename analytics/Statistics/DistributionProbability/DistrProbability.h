// Cumulative probabilities of GAMMA (SHAPE, SCALE), NORMAL (MEAN,
// VARIANCE), UNIFORM (MIN, MAX) and WEIBULL (SHAPE, SCALE) at given values:
// P(X <= x), or P(X > x) with the upper flag. Library type 2 computes GAMMA
// and NORMAL with Boost.Math (the upper tail as its complement), the other
// types with the library's own formulas (DistrProbabilityImpl.h), whose upper
// tail is 1 - P(X <= x); UNIFORM and WEIBULL are always closed forms.
// Parameters not given take their defaults of the distribution table.
//
// The distribution's parameter check runs before any value (also for no
// values): ERR_KIB_DSTR_INVALID_PARAM_* for SHAPE, SCALE or VARIANCE not
// above 1e-7 and MAX not above MIN; other names raise
// ERR_KIB_DISTRIBUTION_UNKNOWN_NAME; Boost.Math failures ERR_KIB_BOOST.
#pragma once

#include <span>
#include <vector>

#include <qtk/allocator.h>

#include "Utilities/StatisticKernels/DistributionCommon.h"

namespace ZFN_KIB {

// The probabilities of a call, in the call's allocator.
using DistributionProbabilities = std::vector<double, qtk::stl_allocator<double>>;

class DistrProbability {
public:
  DistrProbability(std::span<const double> values, const DistributionParameterMap& parameters,
                   DistributionProbabilities& out, bool upper, int libType)
      : m_values(values),
        m_parameters(parameters),
        m_out(out),
        m_upper(upper),
        m_libType(libType),
        m_type(distributionTypeOf(parameters)) {}
  // Appends one probability per value, in order.
  void calculate();
  double getDistrParamValue(int index) const { return unvalidatedParameter(m_parameters, m_type, index); }

private:
  std::span<const double> m_values;
  const DistributionParameterMap& m_parameters;
  DistributionProbabilities& m_out;
  bool m_upper;
  int m_libType;
  DistributionType m_type;
};

}  // namespace ZFN_KIB
