// Names and numbers of the automatic forecast (parameters, statistics rows,
// model names, working-table columns) and the optimisers' default bounds;
// the names other code shares are in Utilities/Kits/Constants.h.
#pragma once

#include "Utilities/Kits/Constants.h"

namespace ZFN_KIB {

inline constexpr const char* AUTO_FALSE = "false";
inline constexpr const char* AUTO_TRUE = "true";
inline constexpr const char* FORECAST_KIB_FORECAST_NUM = "FORECAST_NUM";

inline constexpr double OPTIMIZER_MIN = 1e-10;
inline constexpr double OPTIMIZER_MAX = 0.9999999999;
inline constexpr double OPTIMIZER_DEFAULT_PARAMETER_VALUE = 0.5;

}  // namespace ZFN_KIB
