// The library-wide named texts, each defined once: the reserved literals of
// model and coefficient tables (intercepts, delimiters, the NULL marker),
// the name sets of the boosted-tree engines, the forecast and smoothing
// parameter names and the keys of the distribution functions. Stored models
// hold these texts, so they never change; every reader compares them
// exactly (same length, same bytes, case-sensitive).
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace ZFN_KIB {

// A fixed set of names; membership is exact.
template <std::size_t N>
struct NameSet {
  std::array<std::string_view, N> names;
  bool count(std::string_view name) const {
    for (std::string_view n : names)
      if (n == name) return true;
    return false;
  }
};
template <class... T>
constexpr NameSet<sizeof...(T)> makeNameSet(T... names) {
  return NameSet<sizeof...(T)>{{std::string_view(names)...}};
}

// ---- reserved literals of model and coefficient tables ----------------------

namespace LOGR {
// Logistic regression (and the regression family): the intercept's key, and
// the delimiter of a categorical key (column, delimiter, category value).
inline constexpr const char* INTERCEPT = "__KIB_INTERCEPT__";
inline constexpr const char* DELIMIT = "__KIB_DELIMIT__";
}  // namespace LOGR

namespace mclr {
// Multi-class logistic regression, training: key = variable key, delimiter,
// class label; a variable key holding the dummy intercept is stored as the
// true intercept.
inline constexpr const char* LABEL_DELIMIT = "__KIB_LABEL_DELIMIT__";
inline constexpr const char* DUMMY_INTERCEPT = LOGR::INTERCEPT;
inline constexpr const char* TRUE_INTERCEPT = "__KIB_TRUE_INTERCEPT__";
}  // namespace mclr

// Multi-class logistic regression, prediction: a key splits at the first
// label delimiter; the true and the dummy intercept both denote the
// intercept; a categorical variable key is column, key delimiter, value.
inline constexpr const char* LABEL_DELIMIT = mclr::LABEL_DELIMIT;
inline constexpr const char* TRUE_INTERCEPT = mclr::TRUE_INTERCEPT;
inline constexpr const char* DUMMY_INTERCEPT = mclr::DUMMY_INTERCEPT;
inline constexpr const char* KEY_DELIMIT = "__KIB_KEY_DELIMIT__";

namespace impl_kib {
// Generalized linear models: the intercept's key, and the joint of composite
// keys (dot, bar, colon, bar, dot).
inline constexpr std::string_view INTCP = "__KIB_INTCP__";
inline constexpr std::string_view DELIMIT = ".|:|.";
}  // namespace impl_kib

namespace gbdt {
// First boosted-tree engine: the NULL marker of its key/value blocks, the
// joint of column and category value, the marker before a type word.
inline constexpr const char* KIBNULLSTR = "__KIB_NULL_VALUE__";
inline constexpr const char* KIBDELIMITER = "__KIB_DELIMITER__";
inline constexpr const char* KIBTYPEDELIMITER = "__KIB_TYPE__";
// Range parameters of its cross-validation and the admitted metrics.
inline constexpr auto CVRANGEPARAMS =
    makeNameSet("RANGE_ITER_NUM", "RANGE_MAX_TREE_DEPTH", "RANGE_LEARNING_RATE", "RANGE_LAMBDA", "RANGE_ALPHA",
                "RANGE_MIN_SPLIT_LOSS", "RANGE_MIN_LEAF_SAMPLE_WEIGHT", "RANGE_MAX_W_IN_SPLIT", "RANGE_ROW_SAMPLE_RATE",
                "RANGE_COL_SAMPLE_RATE_SPLIT", "RANGE_COL_SAMPLE_RATE_TREE", "RANGE_SCALE_POS_W", "RANGE_BASE_SCORE");
inline constexpr auto METRIC_CL = makeNameSet("RMSE", "MAE", "NLL", "ERROR_RATE", "AUC");
inline constexpr auto METRIC_RG = makeNameSet("RMSE", "MAE");
}  // namespace gbdt

namespace gbt {
// Second boosted-tree engine.
inline constexpr auto CVRANGEPARAMS =
    makeNameSet("RANGE_ITER_NUM", "RANGE_NODE_SIZE", "RANGE_MAX_DEPTH", "RANGE_ETA", "RANGE_LAMBDA", "RANGE_ALPHA",
                "RANGE_GAMMA", "RANGE_MIN_CHILD_HESSIAN", "RANGE_NODE_WEIGHT_CONSTRAINT", "RANGE_ROW_SAMPLE_RATE",
                "RANGE_COL_SAMPLE_RATE_BYSPLIT", "RANGE_COL_SAMPLE_RATE_BYTREE", "RANGE_BASE_SCORE");
inline constexpr auto METRIC_CL = makeNameSet("RMSE", "MAE", "NLL", "ERROR_RATE", "AUC");
inline constexpr auto METRIC_RG = makeNameSet("RMSE", "MAE");
}  // namespace gbt

// ---- distribution keys ----------------------------------------------------------

inline constexpr const char* DISTRIBUTION_NAME = "DISTRIBUTIONNAME";
inline constexpr const char* OPTIMAL_METHOD = "OPTIMAL_METHOD";
inline constexpr const char* GETMODE_METHOD = "GETMODE_METHOD";
inline constexpr const char* LOGLIKELIHOOD = "LOGLIKELIHOOD";

// ---- forecast and smoothing parameter names --------------------------------------

inline constexpr const char* FORECAST_MODEL = "FORECAST_MODEL_NAME";
inline constexpr const char* FORECAST_SESM = "SESM";
inline constexpr const char* FORECAST_DESM = "DESM";
inline constexpr const char* FORECAST_TESM = "TESM";
inline constexpr const char* FORECAST_AUTOMATIC = "FORECAST_AUTOMATIC";
inline constexpr const char* MODEL_SELECTION = "MODELSELECTION";
inline constexpr const char* PERIODS_AUTOMATIC = "GETPERIODS_AUTOMATIC";
// Also the iteration limit of partition clustering.
inline constexpr const char* MAX_ITERATION = "MAX_ITERATION";
inline constexpr const char* OPTIMIZER_RANDOM_SEED = "OPTIMIZER_RANDOM_SEED";
inline constexpr const char* OPTIMIZER_TIME_BUDGET = "OPTIMIZER_TIME_BUDGET";
inline constexpr const char* FORECAST_NUMBER_EVALUATIONS = "NUMBER_OF_ITERATIONS";
inline constexpr const char* ACCURACY_MEASURE = "ACCURACY_MEASURE";
inline constexpr const char* FORECAST_MSE = "MSE";
inline constexpr const char* FORECAST_MAPE = "MAPE";
inline constexpr const char* FORECAST_KIB_ALPHA = "ALPHA";
inline constexpr const char* FORECAST_KIB_BETA = "BETA";
inline constexpr const char* FORECAST_KIB_GAMMA = "GAMMA";
inline constexpr const char* FORECAST_KIB_PHI = "PHI";
inline constexpr const char* FORECAST_KIB_CYCLE = "CYCLE";
inline constexpr const char* FORECAST_KIB_SEASONAL = "SEASONAL";
inline constexpr const char* FORECAST_DAMPED = "DAMPED";
inline constexpr const char* BETA_MIN = "BETA_MIN";
inline constexpr const char* BETA_MAX = "BETA_MAX";
// Columns of the parameter table that model selection builds per candidate.
inline constexpr const char* COLUMN_KEYS = "Name";
inline constexpr const char* COLUMN_INTS = "intArgs";
inline constexpr const char* COLUMN_DOUBLES = "doubleArgs";
inline constexpr const char* COLUMN_STRINGS = "strArgs";
// Start values of level, trend and season.
inline constexpr const char* LEVEL_START = "LEVEL_START";
inline constexpr const char* TREND_START = "TREND_START";
inline constexpr const char* SEASON_START = "SEASON_START";

}  // namespace ZFN_KIB
