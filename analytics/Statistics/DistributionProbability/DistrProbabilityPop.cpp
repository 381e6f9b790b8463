/*
 * Runs one probability call from tables to table: it reads the inputs, computes into a temporary
 * vector and writes the result last, so an exception during the calculation leaves the result
 * table unwritten.
 */
#include "Statistics/DistributionProbability/DistrProbabilityPop.h"

#include <vector>

#include "Statistics/DistributionProbability/DistrProbability.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

std::string& DistrProbabilityPop::toUpper(std::string& text) {
  text = toUpperLocale(std::move(text));
  return text;
}

void DistrProbabilityPop::execute() {
  // Declared first so that it is destroyed last, after the vector that allocates from it.
  KIBSubAllocator sub("KibDistrProbabilityPopAlloc");
  const DistributionCallInputs in =
      readDistributionCallInputs(m_data, m_distribution, m_params, m_result, "[Id]", "[Id]d", sub.get());
  DistributionProbabilities out{qtk::stl_allocator<double>(sub.get())};
  DistrProbability(in.values, in.parameters, out, in.upper, in.libType).calculate();
  writeDistributionResult(m_data, m_result, out.data(), out.size());
}

}  // namespace ZFN_KIB
