// DISTRPROB and DISTRPROB_ANY: the cumulative probability of a named
// distribution at every value of a one-column data table (see
// DistrProbability.h). Tables: data "[Id]", distribution parameters "SS"
// (DISTRIBUTIONNAME and the distribution's parameters, any letter case),
// parameters "SIdS" (LOWER_UPPER 0 lower tail, 1 upper tail; _LIB_TYPE 2
// Boost.Math, 0 or 1 the library's own formulas), result "[Id]d" (the value,
// its probability). NULLs in the data or distribution parameter table are
// refused; nothing is written after an error.
#pragma once

#include <string>

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class DistrProbabilityPop {
public:
  DistrProbabilityPop(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* distribution,
                      KoltCommonObjects::InternalTable* params, KoltCommonObjects::InternalTable* result)
      : m_data(data), m_distribution(distribution), m_params(params), m_result(result) {}
  void execute();
  // Upper-cases the text in place, byte by byte under the process locale.
  static std::string& toUpper(std::string& text);

private:
  KoltCommonObjects::InternalTable* m_data;
  KoltCommonObjects::InternalTable* m_distribution;
  KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_result;
};

}  // namespace ZFN_KIB
