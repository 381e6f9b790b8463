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
// regression kinds (the drivers' algorithm names)
inline constexpr const char* LRREGRESSION = "LinearRegression";
inline constexpr const char* LNREGRESSION = "LogarithmicRegression";
inline constexpr const char* EXPREGRESSION = "ExponentialRegression";
inline constexpr const char* GEOREGRESSION = "GeometricRegression";
inline constexpr const char* POLYREGRESSION = "PolynomialRegression";
// parameter names
inline constexpr const char* HASID = "HAS_ID";
inline constexpr const char* THREADRATIO = "THREAD_RATIO";
inline constexpr const char* THREADNUMBER = "THREAD_NUMBER";
inline constexpr const char* VARIABLENUMBER = "VARIABLE_NUM";
inline constexpr const char* POLYNOMIALNUMBER = "POLYNOMIAL_NUM";
inline constexpr const char* ADJUSTEDR2 = "ADJUSTED_R2";
inline constexpr const char* PMMLEXPORT = "PMML_EXPORT";
inline constexpr const char* SELECTEDFEATURE = "SELECTED_FEATURES";
inline constexpr const char* DEPENDENTVAR = "DEPENDENT_VARIABLE";
inline constexpr const char* VARSELECTION = "VARIABLE_SELECTION";
inline constexpr const char* STATINF = "STAT_INF";
inline constexpr const char* ALPHAENTER = "ALPHA_TO_ENTER";
inline constexpr const char* ALPHAREMOVE = "ALPHA_TO_REMOVE";
inline constexpr const char* ENETLAMBDA = "ENET_LAMBDA";
inline constexpr const char* ENETALPHA = "ENET_ALPHA";
inline constexpr const char* ENETTHRESH = "THRESHOLD";
inline constexpr const char* ENETMAXITER = "MAX_ITERATION";
inline constexpr const char* PHO = "PHO";
inline constexpr const char* DWTEST = "DW_TEST";
inline constexpr const char* RESETTEST = "RESET_TEST";
inline constexpr const char* BPTEST = "BP_TEST";
inline constexpr const char* KSTEST = "KS_TEST";
inline constexpr const char* NOINTERCEPT = "NO_INTERCEPT";
inline constexpr const char* IGNORECONSTCOL = "IGNORE_CONST_COL";
// statistic names ("MSE", "RMSE", "MAE", "MAPE" and "F_PVALUE" also name
// the parameter switches of the same statistics)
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
