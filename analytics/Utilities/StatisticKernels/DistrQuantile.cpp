/*
 * Computes quantiles for one distribution by resolving its type once and then inverting its
 * distribution function for each probability. The constructor only stores references and looks up
 * the type, so the probabilities, the parameter map and the output vector must outlive
 * calculate(). That call validates the two parameters before it touches any probability, and both
 * switches run on the same stored type. intervalQuantiles takes the same path with a fixed
 * standard normal.
 */
#include "Utilities/StatisticKernels/DistrQuantile.h"

#include <cmath>

#include <boost/math/distributions/gamma.hpp>
#include <boost/math/distributions/normal.hpp>

#include "Utilities/StatisticKernels/PValueCalc.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

DistrQuantile::DistrQuantile(qtk::allocator& /*allocator*/, std::span<const double> probabilities,
                             const DistributionParameterMap& parameters, Quantiles& out, bool complement)
    : m_probabilities(probabilities),
      m_parameters(parameters),
      m_out(out),
      m_complement(complement),
      m_type(distributionTypeOf(parameters)) {}

double DistrQuantile::getDistrParamValue(int index) const { return unvalidatedParameter(m_parameters, m_type, index); }

void DistrQuantile::calculate() {
  using namespace DistributionRandomType;
  double a = 0.0, b = 0.0;
  switch (m_type) {
    case GAMMA:
    case WEIBULL:
      a = getDistrParamValue(0);
      b = getDistrParamValue(1);
      // The negated form also refuses a NaN, which a plain "a <= 1e-7" would let through.
      if (!(a > 1e-7) || !(b > 1e-7)) {
        if (m_type == GAMMA) KIB_RAISE(ERR_KIB_DSTR_INVALID_PARAM_GAMMA);
        KIB_RAISE(ERR_KIB_DSTR_INVALID_PARAM_WEIBULL);
      }
      break;
    case NORMAL:
      a = getDistrParamValue(0);
      b = getDistrParamValue(1);
      if (!(b > 1e-7)) KIB_RAISE(ERR_KIB_DSTR_INVALID_PARAM_NORMAL);
      // The map holds a variance but Boost's normal takes a standard deviation: VARIANCE 4.0
      // becomes b = 2.0.
      b = std::sqrt(b);
      break;
    case UNIFORM:
      a = getDistrParamValue(0);
      b = getDistrParamValue(1);
      if (!(b > a)) KIB_RAISE(ERR_KIB_DSTR_INVALID_PARAM_UNIFORM);
      break;
    default:
      KIB_RAISE(ERR_KIB_DISTRIBUTION_UNKNOWN_NAME);
  }
  for (const double p : m_probabilities) {
    if (!(p > 1e-7 && p < 0.9999999)) KIB_RAISE(ERR_KIB_DSTR_INVALID_PROBABILITY);
    // An upper tail of 0.05 is the lower-tail probability 0.95.
    const double pl = m_complement ? 1.0 - p : p;
    double q = 0.0;
    switch (m_type) {
      case GAMMA:
        q = STAT::boostCall([&] { return boost::math::quantile(boost::math::gamma_distribution<double>(a, b), pl); });
        break;
      case NORMAL:
        q = STAT::boostCall([&] { return boost::math::quantile(boost::math::normal_distribution<double>(a, b), pl); });
        break;
      case UNIFORM:
        q = pl * (b - a) + a;
        break;
      default: {  // WEIBULL
        // ln(1 - p) with the rounding of 1 - p compensated
        const double u = 1.0 - p;
        // u is 1 - p after rounding, so (u - 1) + p recovers the rounding error, and dividing it
        // by u gives the first-order correction of the logarithm. The upper tail needs no
        // subtraction and takes log(p) directly.
        const double logTail = m_complement ? std::log(p) : std::log(u) - ((u - 1.0) + p) / u;
        q = b * std::pow(-logTail, 1.0 / a);
        break;
      }
    }
    m_out.push_back(q);
  }
}

void intervalQuantiles(qtk::allocator& allocator, double confidence1, double confidence2, double& q1, double& q2) {
  // the two probabilities live in the caller's allocator
  std::vector<double, qtk::stl_allocator<double>> probabilities{qtk::stl_allocator<double>(allocator)};
  // Confidence 0.95 gives probability 0.975 and a quantile near 1.96. A confidence of 1 gives
  // probability 1, which calculate() refuses, leaving q1 and q2 unset.
  probabilities.assign({(1.0 + confidence1) / 2.0, (1.0 + confidence2) / 2.0});
  const qtk::stl_allocator<char> texts(allocator);
  DistributionParameterMap parameters{qtk::stl_allocator<DistributionParameterMap::value_type>(allocator)};
  parameters.emplace(qtk::string(DISTRIBUTIONNAME, texts), qtk::string("NORMAL", texts));
  parameters.emplace(qtk::string("MEAN", texts), qtk::string("0.0", texts));
  parameters.emplace(qtk::string("VARIANCE", texts), qtk::string("1.0", texts));
  DistrQuantile::Quantiles out{qtk::stl_allocator<double>(allocator)};
  DistrQuantile(allocator, probabilities, parameters, out, false).calculate();
  q1 = out[0];
  q2 = out[1];
}

}  // namespace ZFN_KIB
