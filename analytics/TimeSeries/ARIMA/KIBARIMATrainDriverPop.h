// Driver of ARIMATRAIN (DATA "I[Id]+": time stamp, response, regressors;
// PARAMETERS "SIdS"; MODEL "SS") and ARIMATRAIN__OVERLOAD_2_2 (also FITTED
// "Idd": time stamp, fitted value, residual). Orders "P", "D", "Q",
// "SEASONAL_P", "SEASONAL_D", "SEASONAL_Q", "SEASONAL_PERIOD"; "METHOD" 0 CSS,
// 1 exact likelihood, 2 both; "INCLUDE_MEAN" (read when d + D <= 1);
// "DEPENDENT_VARIABLE", "EXCLUDED_FEATURE" and the optimizer parameters. Leading
// rows without a response are skipped (the caller's table is not changed).
#pragma once

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class KIBARIMATrainDriverPop {
public:
  KIBARIMATrainDriverPop(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* params,
                         KoltCommonObjects::InternalTable* model, KoltCommonObjects::InternalTable* fitted = nullptr)
      : m_data(data), m_params(params), m_model(model), m_fitted(fitted) {}
  void execute();

private:
  KoltCommonObjects::InternalTable* m_data;
  KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_model;
  KoltCommonObjects::InternalTable* m_fitted;
};

}  // namespace ZFN_KIB
