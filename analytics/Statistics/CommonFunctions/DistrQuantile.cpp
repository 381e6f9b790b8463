/*
 * Computes normal quantiles: calculate reads mean and variance from the parameter texts and
 * appends mean + sqrt(variance) * z to the caller's vector for each probability, while
 * intervalQuantiles runs it with fixed standard normal parameters.
 */
#include "Statistics/CommonFunctions/DistrQuantile.h"

#include <cmath>

#include "Statistics/CommonFunctions/PValueCalc.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

DistrQuantile::DistrQuantile(qtk::allocator& /*allocator*/, const std::vector<double>& probabilities,
                             const std::map<std::string, std::string>& parameters, std::vector<double>& out,
                             bool complement)
    : m_probabilities(probabilities), m_parameters(parameters), m_out(out), m_complement(complement) {}

void DistrQuantile::calculate() {
  const auto name = m_parameters.find(DISTRIBUTIONNAME);
  if (name == m_parameters.end() || name->second != "NORMAL")
    KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "Unknown distribution in quantile calculation");
  // An absent key yields the fallback, so a map with only the name means mean 0 and variance 1.
  auto number = [&](const char* key, double fallback) {
    const auto it = m_parameters.find(key);
    if (it == m_parameters.end()) return fallback;
    double v = fallback;
    convert(it->second, v);
    return v;
  };
  const double mean = number("MEAN", 0.0);
  const double variance = number("VARIANCE", 1.0);
  // Written as a negation so that a NaN variance is rejected too.
  if (!(variance > 1e-7)) KIB_RAISE(ERR_KIB_DSTR_INVALID_PARAM_NORMAL);
  for (double p : m_probabilities) {
    // The range is checked on p itself, before the complement is taken; quantiles appended before
    // a failing p stay in the output.
    if (!(p > 1e-7 && p < 0.9999999)) KIB_RAISE(ERR_KIB_DSTR_INVALID_PROBABILITY);
    const double z = STAT::normalQuantile(m_complement ? 1.0 - p : p);
    m_out.push_back(mean + std::sqrt(variance) * z);
  }
}

void intervalQuantiles(qtk::allocator& allocator, double confidence1, double confidence2, double& q1, double& q2) {
  // A central interval of 0.95 leaves 0.025 in each tail, so its factor is the 0.975 quantile,
  // about 1.96.
  const std::vector<double> probabilities{(1.0 + confidence1) / 2.0, (1.0 + confidence2) / 2.0};
  const std::map<std::string, std::string> parameters{
      {DISTRIBUTIONNAME, "NORMAL"}, {"MEAN", "0.0"}, {"VARIANCE", "1.0"}};
  std::vector<double> out;
  DistrQuantile(allocator, probabilities, parameters, out, false).calculate();
  q1 = out[0];
  q2 = out[1];
}

}  // namespace ZFN_KIB
