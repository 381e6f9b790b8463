// Names and numbers of the automatic forecast (parameters, statistics rows,
// model names, working-table columns) and the optimisers' default bounds;
// the names other code shares are in Utilities/Kits/Constants.h.
#pragma once

#include "Utilities/Kits/Constants.h"

namespace ZFN_KIB {

inline constexpr const char* AUTO_FALSE = "false";
inline constexpr const char* AUTO_TRUE = "true";
inline constexpr const char* FORECAST_KIB_FORECAST_NUM = "FORECAST_NUM";
inline constexpr const char* OPTIMIZATION_METHOD = "OPTIMIZATION_METHOD";
inline constexpr const char* FORECAST_HORIZON = "forecast_horizon";
// Columns of a forecast's output rows.
inline constexpr const char* COLUMN_NAME_TIMESTAMP = "timestamp";
inline constexpr const char* COLUMN_NAME_VALUE = "value";
inline constexpr const char* COLUMN_NAME_STDDEV = "stddev";
// The job count of the process when no THREAD_RATIO row is given.
inline constexpr const char* THREADS = "THREAD_NUMBER";
// Initial level, trend and season of a smoothing model.
inline constexpr const char* L_INITIAL = "l0";
inline constexpr const char* B_INITIAL = "b0";
inline constexpr const char* SEASONAL_INITIAL = "s";
// The data column of the series and the time index of its first value.
inline constexpr const char* FORECAST_KIB_RAW_DATA_COL = "RAW_DATA_COL";
inline constexpr const char* FORECAST_KIB_STARTTIME = "STARTTIME";

inline constexpr double OPTIMIZER_MIN = 1e-10;
inline constexpr double OPTIMIZER_MAX = 0.9999999999;
inline constexpr double OPTIMIZER_DEFAULT_PARAMETER_VALUE = 0.5;

}  // namespace ZFN_KIB
