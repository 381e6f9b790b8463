// Driver of TRENDTEST (and TRENDTEST_ANY, MASSIVE_TRENDTEST per group).
// DATA "I[Id]": period (unique, any order), value. METHOD 1 Mann-Kendall
// (series of more than 3 values), 2 difference-sign; ALPHA in (0, 0.5).
// STATISTICS "I" (the trend) or "Sd" ("TREND", "S", "P-VALUE");
// DETRENDED_SERIES "I[Id]": the first differences when a trend was found,
// else the series itself, in period order.
#pragma once

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

// METHOD: the test to run.
enum class TrendMethod : int { MannKendall = 1, DifferenceSign = 2 };

class KIBTrendTestDriverPop {
public:
  KIBTrendTestDriverPop(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* params,
                        KoltCommonObjects::InternalTable* stats, KoltCommonObjects::InternalTable* detrended)
      : m_data(data), m_params(params), m_stats(stats), m_detrended(detrended) {}
  // Fills both outputs or raises; nothing is written before the test ran.
  void execute();

private:
  KoltCommonObjects::InternalTable* m_data;
  KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_stats;
  KoltCommonObjects::InternalTable* m_detrended;
};

}  // namespace ZFN_KIB
