// Driver of CORRELATIONFUNCTION (and CORRELATIONFUNCTION_ANY). DATA "I[Id]+":
// ID, series x and optionally series y; each series ends at its first NULL
// (rows in ascending ID order). One series: autocovariances, autocorrelations
// and (CALCULATE_PACF 1) partial autocorrelations of lags 0 .. L. Two series:
// cross-covariances and cross-correlations of lags -L .. L, both series cut to
// the shorter one. RESULT "I[Id][Id][Id]": lag, covariance, correlation, PACF.
// Parameters: USE_FFT (-1 by cost, 0 brute force, 1 transform), MAX_LAG
// (default floor(sqrt(rows)), lowered to N - 1), CALCULATE_PACF, THREAD_RATIO.
#pragma once

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class KIBSampleCorrelationDriverPop {
public:
  KIBSampleCorrelationDriverPop(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* params,
                                KoltCommonObjects::InternalTable* result)
      : m_data(data), m_params(params), m_result(result) {}
  // Fills RESULT or raises; RESULT is written only after every check.
  void execute();

private:
  KoltCommonObjects::InternalTable* m_data;
  KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_result;
};

}  // namespace ZFN_KIB
