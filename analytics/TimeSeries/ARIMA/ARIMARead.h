// Reading an ARIMA training call's tables: the dependent column placed (on a
// copy: the caller's table keeps its layout), the column types checked
// (data "I[Id]+", parameters "SIdS", model "SS", fitted "Idd"), leading rows
// without a response skipped, the rows read in time order (NULLs, values that
// are not finite numbers and repeated time stamps refused), regressors kept unless excluded or constant.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <qtk/containers.h>

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {
template <class T>
class KibParameters;
struct ARIMACtrlArgs;
}  // namespace ZFN_KIB

namespace ZFN_KIB::kib_arima {

// The series vectors live in the call's allocator.
struct TrainingData {
  explicit TrainingData(qtk::allocator& allocator) : y(allocator), X(allocator), stamps(allocator) {}
  std::uint64_t rows = 0;               // rows of the data table as passed in
  qtk::vector<double> y;                // response in time order
  qtk::vector<double> X;                // kept regressors, y.size() values each
  std::vector<std::string> regressors;  // their names
  std::vector<std::string> excluded;    // names of the columns EXCLUDED_FEATURE names, in column order
  qtk::vector<std::int32_t> stamps;     // time stamps in order
};

// Checks the tables and the row count (0 rows: ERR_KIB_COMM_TABLE_EMPTY, 1 row:
// ERR_KIB_ARIMA_INSUFFICIENT_DATA); returns the row count.
std::uint64_t checkTableType(KoltCommonObjects::InternalTable* data, const KoltCommonObjects::InternalTable* params,
                             const KoltCommonObjects::InternalTable* model,
                             const KoltCommonObjects::InternalTable* fitted);

// The response, the regressors, the stamps and the row order are taken from
// `allocator` (asked for first: ERR_KIB_MEMORY_ERROR when they do not fit).
TrainingData getTrainingData(KoltCommonObjects::InternalTable* data, const KoltCommonObjects::InternalTable* params,
                             qtk::allocator& allocator);

// The estimation parameters (METHOD, STATIONARY, SOLVER, FINITE_DIFFERENCE,
// TRANSFORM_PARAMETERS, FORECAST_METHOD, the preliminary estimators,
// DISPLACEMENT, MAX_ITERATION and the thresholds), registered with their
// ranges and read into the control record (threadNumber left at 1).
ARIMACtrlArgs getArguments(KibParameters<int>& ip, KibParameters<double>& dp);

// Fitted values y - r and residuals r from row `skip` on (rows before it get none).
void writeFitted(const TrainingData& data, std::span<const double> residuals, std::size_t skip,
                 KoltCommonObjects::InternalTable* fitted);

}  // namespace ZFN_KIB::kib_arima
