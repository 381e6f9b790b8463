// Names and numbers of the automatic forecast (parameters, statistics rows,
// model names, working-table columns) and the optimisers' default bounds.
#pragma once

namespace ZFN_KIB {

inline constexpr const char* FORECAST_MODEL = "FORECAST_MODEL_NAME";
inline constexpr const char* FORECAST_AUTOMATIC = "FORECAST_AUTOMATIC";
inline constexpr const char* MODEL_SELECTION = "MODELSELECTION";
inline constexpr const char* PERIODS_AUTOMATIC = "GETPERIODS_AUTOMATIC";
inline constexpr const char* MAX_ITERATION = "MAX_ITERATION";
inline constexpr const char* BETA_MIN = "BETA_MIN";
inline constexpr const char* BETA_MAX = "BETA_MAX";
inline constexpr const char* FORECAST_DAMPED = "DAMPED";
inline constexpr const char* COLUMN_KEYS = "Name";
inline constexpr const char* COLUMN_INTS = "intArgs";
inline constexpr const char* COLUMN_DOUBLES = "doubleArgs";
inline constexpr const char* COLUMN_STRINGS = "strArgs";
inline constexpr const char* AUTO_FALSE = "false";
inline constexpr const char* AUTO_TRUE = "true";
inline constexpr const char* OPTIMIZER_RANDOM_SEED = "OPTIMIZER_RANDOM_SEED";
inline constexpr const char* OPTIMIZER_TIME_BUDGET = "OPTIMIZER_TIME_BUDGET";
inline constexpr const char* FORECAST_SESM = "SESM";
inline constexpr const char* FORECAST_DESM = "DESM";
inline constexpr const char* FORECAST_TESM = "TESM";
inline constexpr const char* ACCURACY_MEASURE = "ACCURACY_MEASURE";
inline constexpr const char* FORECAST_MSE = "MSE";
inline constexpr const char* FORECAST_MAPE = "MAPE";
inline constexpr const char* FORECAST_NUMBER_EVALUATIONS = "NUMBER_OF_ITERATIONS";
inline constexpr const char* FORECAST_KIB_ALPHA = "ALPHA";
inline constexpr const char* FORECAST_KIB_BETA = "BETA";
inline constexpr const char* FORECAST_KIB_GAMMA = "GAMMA";
inline constexpr const char* FORECAST_KIB_PHI = "PHI";
inline constexpr const char* FORECAST_KIB_CYCLE = "CYCLE";
inline constexpr const char* FORECAST_KIB_SEASONAL = "SEASONAL";
inline constexpr const char* FORECAST_KIB_FORECAST_NUM = "FORECAST_NUM";

inline constexpr double OPTIMIZER_MIN = 1e-10;
inline constexpr double OPTIMIZER_MAX = 0.9999999999;
inline constexpr double OPTIMIZER_DEFAULT_PARAMETER_VALUE = 0.5;

}  // namespace ZFN_KIB
