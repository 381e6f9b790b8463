// MultipleForecastSmoothing: the driver of MULTIPLEFORECASTSMOOTHING. Input
// "SI[Id]" (group id, ID, value): one series per group, ordered by ID;
// parameter "SSIdS": one parameter set per group id (the forecast process's
// parameters; MODELSELECTION 1 tries "SESM", "DESM", "TESM" and keeps the
// smallest ACCURACY_MEASURE). Groups run in host jobs; the outputs are
// written afterwards in ascending group-id order: outputParameter
// "SS[IdS]" (group, name, value: the measure, NUMBER_OF_ITERATIONS, ALPHA and
// BETA, GAMMA, PHI, CYCLE as the model has them), or "SSS" with a
// FORECAST_MODEL_NAME row for each selecting group and every value as text
// when some group selects; output "SI[Id][Id]" (group, time index, value,
// error).
//
//   MultipleForecastSmoothing(input, parameter, outputParameter, output).execute();
#pragma once

#include <cstdint>
#include <vector>

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class MultipleForecastSmoothing {
public:
  MultipleForecastSmoothing(KoltCommonObjects::InternalTable* input, KoltCommonObjects::InternalTable* params,
                            KoltCommonObjects::InternalTable* outputParameters,
                            KoltCommonObjects::InternalTable* output)
      : m_input(input), m_params(params), m_outputParameters(outputParameters), m_output(output) {}

  void execute();

  // First group index of each of k jobs over n groups: the first n mod k
  // jobs take floor(n / k) + 1 groups, the others floor(n / k).
  static void perStartJob(std::vector<std::uint64_t>& starts, std::uint64_t n, std::uint64_t k);

private:
  KoltCommonObjects::InternalTable* m_input;
  KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_outputParameters;
  KoltCommonObjects::InternalTable* m_output;
};

}  // namespace ZFN_KIB
