// Driver of AUTOARIMA (DATA "I[Id]+", PARAMETERS "SIdS", MODEL "SS") and
// AUTOARIMA__OVERLOAD_2_2 (also FITTED "Idd"): the seasonal period detected
// unless given (SEASONAL_PERIOD < 0), the differencing orders by
// Canova-Hansen and KPSS tests unless given (D, SEASONAL_D < 0), then the
// ARMA orders by a stepwise (SEARCH_STRATEGY 1) or exhaustive search by AICc
// (INFORMATION_CRITERION 0), AIC (1) or BIC (2); the best model is written as
// the model table ARIMAFORECAST reads.
#pragma once

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class KIBAutoARIMADriverPop {
public:
  KIBAutoARIMADriverPop(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* params,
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
