// Forecast accuracy measures shared by the time-series drivers: the nine
// measures of actual values a(i) against forecasts f(i), computed in one pass
// (row blocks in host jobs for long series), and GetMeasuresResults, which
// reads the requested names (MEASURE_NAME, any case, repeats collapse) from a
// parameter table and reports those measures in ascending byte order of name.
//
//   GetMeasuresResults m(params, actual, forecast, n, allocator);
//   std::map<std::string, double> out;
//   m.getMeasureValues(out, ignoreZero);   // {"MAPE": .., "MSE": ..}
//
// Near-zero rule (MPE, MAPE without IGNORE_ZERO, SMAPE): a pair whose
// denominator is below 1e-7 in magnitude adds 0 when its numerator is also
// below 1e-7, 1 when above; otherwise the ratio when finite, else 1.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include <qtk/allocator.h>

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

enum class MeasureMethods : int { MPE = 0, MSE, RMSE, ET, MAD, MASE, WMAPE, SMAPE, MAPE };
inline constexpr std::size_t kMeasureCount = 9;
// The names, position = enumeration value.
inline constexpr std::array<std::string_view, kMeasureCount> MeasuresName = {"MPE",  "MSE",   "RMSE",  "ET",  "MAD",
                                                                             "MASE", "WMAPE", "SMAPE", "MAPE"};

// All nine measures of n pairs; values indexed by MeasureMethods, computed on
// the calling thread (the thread count is not used).
std::array<double, kMeasureCount> computeMeasures(const double* actual, const double* forecast, std::uint64_t n,
                                                  bool ignoreZero, std::uint32_t threads = 1);
// MAPE alone without IGNORE_ZERO (the smoothing models' own measure).
double mapeMeasure(const double* actual, const double* forecast, std::uint64_t n);

class GetMeasuresResults {
public:
  GetMeasuresResults(const KoltCommonObjects::InternalTable* params, const double* actual, const double* forecast,
                     std::uint32_t n, qtk::allocator& allocator);
  // Reads MEASURE_NAME (mandatory); an unknown name raises
  // ERR_KIB_ACCURACYMEASURES_INVALID_MEASURENAME with the name as written.
  void getArguments();
  // getArguments, then result[name] = value for every selected measure.
  void getMeasureValues(std::map<std::string, double>& result, bool ignoreZero);
  void setThreads(std::uint32_t threads) { m_threads = threads; }

private:
  const KoltCommonObjects::InternalTable* m_params;
  const double* m_actual;
  const double* m_forecast;
  std::uint32_t m_n;
  // the selected measures by upper-case name and the dictionary of the nine
  // names (filled on construction), in the call's allocator
  using Selected = std::map<std::string, MeasureMethods, std::less<std::string>,
                            qtk::stl_allocator<std::pair<const std::string, MeasureMethods>>>;
  Selected m_selected;
  Selected m_dictionary;
  std::uint32_t m_threads = 1;
};

// Reads MEASURE_NAME (empty default) and, when given, IGNORE_ZERO, and
// writes the measures of the pairs as (name, value) rows into the
// statistics table from row `firstRow` on; nothing when no measure is asked.
// The calculator is built in `allocator` once a measure is asked, or, with
// kBuiltFirst, before MEASURE_NAME is read. Returns the rows written.
enum class MeasuresCalculator { kWhenAsked, kBuiltFirst };
std::size_t writeRequestedMeasures(const KoltCommonObjects::InternalTable* params, const double* actual,
                                   const double* forecast, std::uint32_t n, qtk::allocator& allocator,
                                   KoltCommonObjects::InternalTable* stats, std::size_t firstRow,
                                   MeasuresCalculator built = MeasuresCalculator::kWhenAsked);

}  // namespace ZFN_KIB
