// Driver of ARIMAFORECAST (MODEL "SS", PARAMETERS "SIdS", RESULT "Id+"):
// "FORECAST_METHOD" 0 formula, 1 innovations (default), 2 convolution;
// "FORECAST_LENGTH" (default "ForecastLength", 1) steps. RESULT: step id,
// forecast, then by column count the standard error and/or the 80 % and 95 %
// bounds (2 or 4+ columns: forecast only; 3: + standard error; 6: + bounds;
// 7: + standard error and bounds). The forecast with future regressor values
// (ARIMAXFORECAST) is KIBARIMAXForecastDriverPop, which uses this driver's
// table check, argument and model reading and result writer.
#pragma once

#include <cstddef>

#include "TimeSeries/ARIMA/ARIMAForecast.h"
#include "TimeSeries/ARIMA/ARIMAModel.h"

namespace KoltCommonObjects {
class InternalTable;
}
namespace qtk {
class allocator;
}

namespace ZFN_KIB {

class KIBARIMAForecastDriverPop {
public:
  KIBARIMAForecastDriverPop(KoltCommonObjects::InternalTable* model, KoltCommonObjects::InternalTable* params,
                            KoltCommonObjects::InternalTable* result)
      : m_model(model), m_params(params), m_result(result) {}
  void execute();

  struct Arguments {
    int method = 1;
    std::size_t length = 1;  // FORECAST_LENGTH
  };
  // The model, parameter and result tables against their patterns.
  void checkTableType() const;
  Arguments getArguments() const;
  // The model, its table read in `allocator`.
  ARIMAFittedModel getModel(qtk::allocator& allocator) const;
  // Refuses a model that lacks the last values or residuals the method
  // needs.
  static void checkForecastInputs(const ARIMAFittedModel& model, int method);
  // The result table: h rows, columns by the table's column count.
  void writeResult(const ARIMAForecastResult& f, std::size_t h, qtk::allocator& alloc) const;

private:
  KoltCommonObjects::InternalTable* m_model;
  KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_result;
};

}  // namespace ZFN_KIB
