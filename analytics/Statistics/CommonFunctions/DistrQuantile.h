// Quantiles of a named distribution for a list of probabilities. The
// parameter map names the distribution under DISTRIBUTIONNAME and its
// parameters under their own keys (decimal texts); only "NORMAL" ("MEAN",
// "VARIANCE") is served here.
//
//   std::map<std::string, std::string> p{{DISTRIBUTIONNAME, "NORMAL"}, {"MEAN", "0.0"}, {"VARIANCE", "1.0"}};
//   std::vector<double> out;
//   DistrQuantile(allocator, probabilities, p, out, false).calculate();
//
// A variance not above 1e-7 raises ERR_KIB_DSTR_INVALID_PARAM_NORMAL; a
// probability at or below 1e-7 or at or above 0.9999999 raises
// ERR_KIB_DSTR_INVALID_PROBABILITY; an unknown name ERR_KIB_FUNCTION_ERROR.
#pragma once

#include "Utilities/Kits/Constants.h"

#include <map>
#include <string>
#include <vector>

namespace qtk {
class allocator;
}

namespace ZFN_KIB {

inline constexpr const char* DISTRIBUTIONNAME = DISTRIBUTION_NAME;

class DistrQuantile {
public:
  // complement: quantiles of the upper tail (1 - p) instead of the lower.
  DistrQuantile(qtk::allocator& allocator, const std::vector<double>& probabilities,
                const std::map<std::string, std::string>& parameters, std::vector<double>& out, bool complement);
  // Appends one quantile per probability, in order.
  void calculate();

private:
  const std::vector<double>& m_probabilities;
  const std::map<std::string, std::string>& m_parameters;
  std::vector<double>& m_out;
  bool m_complement;
};

// Standard normal quantiles of (1 + confidence) / 2 for two confidences (the
// half-width factors of two prediction intervals).
void intervalQuantiles(qtk::allocator& allocator, double confidence1, double confidence2, double& q1, double& q2);

}  // namespace ZFN_KIB
