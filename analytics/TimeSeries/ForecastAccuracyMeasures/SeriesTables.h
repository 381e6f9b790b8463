// Small table helpers of the forecasting drivers.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/smartptr_handle.h>

#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

// The table's name, or the fallback when it has none.
inline std::string tableNameOr(const KoltCommonObjects::InternalTable* table, const char* fallback) {
  const auto& name = table->getName();
  return name.empty() ? std::string(fallback) : std::string(name.data(), name.size());
}

// Refuses a horizon (the parameter `name`) whose outputs cannot be written:
// the time stamp of the last forecast must fit the 32-bit time column,
// and the rows (about a dozen doubles each in the models and result columns)
// must fit half the memory available. Raises the parameter-invalid error
// before anything is sized where the horizon is the larger part, else (the
// observed rows take the memory) the memory error naming both.
inline void checkForecastHorizon(std::int64_t lastForecastStamp, std::uint64_t observedRows, std::int32_t horizon,
                                 const char* name) {
  constexpr long double kBytesPerRow = 16 * sizeof(double);
  const std::uint64_t available = getGlobalKIBAllocator().memory_available();
  const long double machine = static_cast<long double>(available);
  const long double rows = static_cast<long double>(observedRows) + static_cast<long double>(horizon);
  const char* reason = nullptr;
  if (lastForecastStamp > std::numeric_limits<std::int32_t>::max())
    reason = "The time stamps of the forecast must stay within the 32-bit time index.";
  else if (rows * kBytesPerRow > machine / 2 && static_cast<std::uint64_t>(horizon) >= observedRows)
    reason = "The forecast needs more memory than the machine has.";
  else if (rows * kBytesPerRow > machine / 2)
    kibRaiseMemoryNeed(
        available, 2 * rows * kBytesPerRow,
        "the fitted values of " + std::to_string(observedRows) + " rows and " + name + " " + std::to_string(horizon));
  if (reason != nullptr) KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", horizon, "PARA", name, "APPEND", reason);
}

// The series of a (time stamp, value) table after the checks the forecast
// drivers share: neither the data nor the parameter table is empty
// (ERR_KIB_COMM_TABLE_EMPTY), the leading rows without a value are dropped
// (on a copy: the caller's table stays as it is), no NULL is left
// (ERR_KIB_COMM_NULL_VALUES_IN_TABLE), the two columns have one length
// (ERR_KIB_TIMESERIES_AHEAD_INPUTTABSIZE) and every value is a finite number
// (ERR_KIB_INVALID_VALUE naming the row of the caller's table): a NaN or an
// infinity would turn every smoothed value after it, and the measures, into
// NaN.
qtk::smartptr_handle<KoltCommonObjects::InternalTable> checkedSeries(KoltCommonObjects::InternalTable* data,
                                                                     const KoltCommonObjects::InternalTable* params);

}  // namespace ZFN_KIB
