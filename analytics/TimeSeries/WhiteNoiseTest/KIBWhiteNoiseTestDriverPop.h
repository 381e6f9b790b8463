// Driver of WHITENOISETEST (and WHITENOISETEST_ANY): the Ljung-Box test of a
// series (DATA "[IS][Id]": ID, value; taken in ascending ID order) over its
// sample autocorrelations of lags 1 .. LAG,
//   Q = n (n + 2) sum_k r_k^2 / (n - k),
// against the PROBABILITY quantile of the chi-squared law with LAG degrees of
// freedom. STATISTICS "S[Id]": an integer value column gets ("WHITENOISE",
// 1 | 0); a double one ("WN", 1 | 0), ("Q", Q), ("chi^2", quantile); 1 means
// white noise (Q below the quantile). Parameters: LAG (default n/2 for even
// n, (n - 3)/2 for odd n; 0 < LAG <= that), PROBABILITY (0.9, in (0, 1)),
// THREAD_RATIO.
#pragma once

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class KIBWhiteNoiseTestDriverPop {
public:
  KIBWhiteNoiseTestDriverPop(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* params,
                             KoltCommonObjects::InternalTable* stats)
      : m_data(data), m_params(params), m_stats(stats) {}
  // Fills STATISTICS or raises; nothing is written before the result.
  void execute();

private:
  KoltCommonObjects::InternalTable* m_data;
  KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_stats;
};

}  // namespace ZFN_KIB
