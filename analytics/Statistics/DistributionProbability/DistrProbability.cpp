/*
 * Turns a list of values into lower- or upper-tail probabilities of one distribution, appended to
 * the caller's vector in input order. Parameters are checked once up front, then either Boost.Math
 * or the formulas of DistrProbabilityImpl handle the whole list. The formulas rely on that check,
 * since they divide by the scale or by the width of the range without testing it.
 */
#include "Statistics/DistributionProbability/DistrProbability.h"

#include <cmath>

#include <boost/math/distributions/gamma.hpp>
#include <boost/math/distributions/normal.hpp>

#include "Utilities/StatisticKernels/PValueCalc.h"
#include "Statistics/DistributionProbability/DistrProbabilityImpl.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

void DistrProbability::calculate() {
  using namespace DistributionRandomType;
  namespace impl = DistrProbabilityImpl;
  const double a = getDistrParamValue(0), b = getDistrParamValue(1);
  switch (m_type) {
    case GAMMA:
      // The negated comparison also refuses NaN, which a plain a <= 1e-7 would let through.
      if (!(a > 1e-7) || !(b > 1e-7)) KIB_RAISE(ERR_KIB_DSTR_INVALID_PARAM_GAMMA);
      break;
    case NORMAL:
      if (!(b > 1e-7)) KIB_RAISE(ERR_KIB_DSTR_INVALID_PARAM_NORMAL);
      break;
    case UNIFORM:
      if (!(b > a)) KIB_RAISE(ERR_KIB_DSTR_INVALID_PARAM_UNIFORM);
      break;
    case WEIBULL:
      if (!(a > 1e-7) || !(b > 1e-7)) KIB_RAISE(ERR_KIB_DSTR_INVALID_PARAM_WEIBULL);
      break;
    default:
      KIB_RAISE(ERR_KIB_DISTRIBUTION_UNKNOWN_NAME);
  }
  const bool boostPath = m_libType == 2 && (m_type == GAMMA || m_type == NORMAL);
  // Existing elements of the output are kept, so the reservation counts them too.
  m_out.reserve(m_out.size() + m_values.size());
  if (boostPath) {
    STAT::boostCall([&] {
      if (m_type == GAMMA) {
        const boost::math::gamma_distribution<double> d(a, b);
        for (const double x : m_values)
          m_out.push_back(m_upper ? boost::math::cdf(boost::math::complement(d, x)) : boost::math::cdf(d, x));
      } else {
        // The second parameter is a variance but Boost expects a standard deviation: a variance of
        // 4 is passed as 2.
        const boost::math::normal_distribution<double> d(a, std::sqrt(b));
        for (const double x : m_values)
          m_out.push_back(m_upper ? boost::math::cdf(boost::math::complement(d, x)) : boost::math::cdf(d, x));
      }
      return 0;
    });
    return;
  }
  for (const double x : m_values) {
    double p;
    switch (m_type) {
      case GAMMA:
        p = impl::gammaLower(x, a, b);
        break;
      case NORMAL:
        p = impl::normalLower(x, a, b);
        break;
      case UNIFORM:
        p = impl::uniformLower(x, a, b);
        break;
      // Only WEIBULL can arrive here, because the first switch has already refused unknown types.
      default:
        p = impl::weibullLower(x, a, b);
        break;
    }
    m_out.push_back(m_upper ? 1.0 - p : p);
  }
}

}  // namespace ZFN_KIB
