#include "Regression/GLM/GLMLink.h"

#include <limits>

#include <boost/math/distributions/normal.hpp>
#include <boost/math/special_functions/erf.hpp>

#include "Utilities/StatisticKernels/PValueCalc.h"

namespace ZFN_KIB {

double ProbitLink::eta2muOf(double eta) {
  if (eta < -std::numeric_limits<double>::max()) return 0.0;
  if (eta > std::numeric_limits<double>::max()) return 1.0;
  return STAT::boostCall([&] {
    // Boost's own domain error ("Random variate x is nan, but must be finite!")
    if (std::isnan(eta)) return boost::math::cdf(boost::math::normal_distribution<double>(), eta);
    return static_cast<double>(0.5L * boost::math::erfc(-static_cast<long double>(eta) / std::sqrt(2.0L)));
  });
}

double ProbitLink::mu2etaOf(double mu) {
  return STAT::boostCall([&] {
    // Boost's own domain error, the value in its precision ("Probability
    // argument is 1.5, but must be >= 0 and <= 1 !")
    if (!(mu >= 0.0 && mu <= 1.0)) return boost::math::quantile(boost::math::normal_distribution<double>(), mu);
    return -1.4142135623730951 * boost::math::erfc_inv(2.0 * mu);
  });
}

double ProbitLink::detadmuOf(double mu) {
  const double q = mu2etaOf(mu);
  return 2.5066282746310002 * std::exp(q * q / 2.0);
}

namespace {

// f.template operator()<L>() for the link of the code; `otherwise` for an
// unknown code.
template <class F>
double withGlmLink(LinkFunc link, F&& f, double otherwise) {
  switch (link) {
    case LINK_IDENTITY:
      return f.template operator()<IdentityLink>();
    case LINK_LOG:
      return f.template operator()<LogLink>();
    case LINK_LOGIT:
      return f.template operator()<LogitLink>();
    case LINK_PROBIT:
      return f.template operator()<ProbitLink>();
    case LINK_CLOGLOG:
      return f.template operator()<CloglogLink>();
    case LINK_INVERSE:
      return f.template operator()<InverseLink>();
    case LINK_INVSQ:
      return f.template operator()<InvSqLink>();
    case LINK_SQRT:
      return f.template operator()<SqrtLink>();
    default:
      return otherwise;
  }
}

}  // namespace

double glmInverseLink(LinkFunc link, double eta) {
  return withGlmLink(
      link, [&]<class L>() { return L::eta2muOf(eta); }, 0.0);
}

double glmMeanDerivative(LinkFunc link, double eta) {
  return withGlmLink(
      link, [&]<class L>() { return std::fabs(L::dmudetaOf(eta)); }, 0.0);
}

}  // namespace ZFN_KIB
