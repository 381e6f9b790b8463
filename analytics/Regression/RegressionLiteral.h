// Names shared by the regression family: parameter and statistic names, the
// reserved coefficient names of the model tables, and the test that tells a
// name-keyed coefficient table from an index-keyed one.
#pragma once

#include "Utilities/Kits/Constants.h"

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

namespace RegressionLiteral {
inline constexpr const char* INTERCEPT = LOGR::INTERCEPT;
inline constexpr const char* DELIMIT = LOGR::DELIMIT;
inline constexpr const char* TEMPIDCOLNAME = "__KIB__TEMP_ID_COL";
inline constexpr const char* LRREGRESSION = "LinearRegression";
inline constexpr const char* R2 = "R2";
inline constexpr const char* F = "F";
inline constexpr const char* AIC = "AIC";
inline constexpr const char* BIC = "BIC";
inline constexpr const char* ADJUSTED_R2 = "Adjusted R2";
inline constexpr const char* MSE = "MSE";
inline constexpr const char* RMSE = "RMSE";
inline constexpr const char* MAE = "MAE";
inline constexpr const char* MAPE = "MAPE";
inline constexpr const char* FPVALUE = "F_PVALUE";
}  // namespace RegressionLiteral

namespace RegressionHelper {
// True when the first column of the coefficient table is a text column (the
// coefficients are keyed by name), false for an index-keyed table.
bool isCoeIdentifiedByKey(const KoltCommonObjects::InternalTable* table);
}  // namespace RegressionHelper

}  // namespace ZFN_KIB
