// ForecastSmoothing: the driver of FORECASTSMOOTHING and its forms. DATA
// "I[Id]" (ID in any order, value); PARAMETERS "SIdS"; OUTPUT_PARAMETERS
// "S[IdS]" ("SS" with MODELSELECTION 1); RESULT "I[Id][Id]+" whose column
// count picks the layout: 3 to 5 ID, value, error; 6 ID, value and the two
// prediction intervals; 7 ID, value, error, intervals; 8 or more as 3.
//
// TRAINING_RATIO below 1 holds the last values back as a test part: they are
// forecast with the FORECAST_NUM others and scored as TEST_MSE. MODELSELECTION
// 1 detects season and trend, fixes the model ("SESM", "DESM", "TESM") and
// keeps the candidate (seasonal mode, damping) with the smallest
// ACCURACY_MEASURE. The caller's tables other than the outputs stay as they
// are.
//
//   ForecastSmoothing(data, params, outputParameters, result).execute();
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <qtk/allocator.h>

#include "Utilities/AheadOptimizer/ForecastModel.h"
#include "services/kibDefines.h"

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class ForecastProcess;

class ForecastSmoothing {
public:
  // One candidate assignment: SEASONAL or DAMPED and its value.
  struct paramset {
    std::string name;
    std::int32_t value;
  };
  using Candidate = std::vector<paramset>;

  // The working data lives in `allocator` (the method's "KIBFORECASTSMOOTHINGAllocator").
  ForecastSmoothing(qtk::allocator& allocator, KoltCommonObjects::InternalTable* data,
                    KoltCommonObjects::InternalTable* params, KoltCommonObjects::InternalTable* outputParameters,
                    KoltCommonObjects::InternalTable* result)
      : m_allocator(&allocator),
        m_data(data),
        m_params(params),
        m_outputParameters(outputParameters),
        m_result(result) {}
  // The per-group form: the object makes its own "KIBFORECASTSMOOTHINGAllocator".
  ForecastSmoothing(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* params,
                    KoltCommonObjects::InternalTable* outputParameters, KoltCommonObjects::InternalTable* result)
      : m_own(std::in_place, "KIBFORECASTSMOOTHINGAllocator"),
        m_allocator(&m_own->get()),
        m_data(data),
        m_params(params),
        m_outputParameters(outputParameters),
        m_result(result) {}

  void execute();

  // The candidates in search order: both searches [S0 D0], [S0 D1], [S1 D0],
  // [S1 D1]; one search its two values; neither none.
  static void genCandidateParms(std::vector<Candidate>& candidates, bool searchSeasonal, bool searchDamped);

  // The outputs of one forecast run (the chosen one of a selection), in
  // the call's allocator.
  struct Run {
    explicit Run(qtk::allocator& a) : times(a), values(a), errors(a), lower1(a), upper1(a), lower2(a), upper2(a) {}
    std::vector<std::pair<std::string, std::string>> statistics;  // model selection only
    ForecastTimes times;
    ForecastValues values, errors;
    ForecastValues lower1, upper1, lower2, upper2;
  };

private:
  // Fixes the model in the working copy of the parameters, runs the
  // candidates (the process fills times, values, errors) and writes both
  // outputs from the chosen one.
  void doModelSelection(ForecastProcess& process, const ForecastTimes& times, const ForecastValues& values,
                        const ForecastValues& errors, KoltCommonObjects::InternalTable* work,
                        std::uint64_t trainingCount, std::uint32_t forecastCount, Run& chosen);
  bool writeResultToOutputTable(const Run& run);
  void writeIntervalsToOutputTable(const Run& run, std::uint32_t forecastCount);

  std::optional<KIBSubAllocator> m_own;
  qtk::allocator* m_allocator;
  KoltCommonObjects::InternalTable* m_data;
  KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_outputParameters;
  KoltCommonObjects::InternalTable* m_result;
};

}  // namespace ZFN_KIB
