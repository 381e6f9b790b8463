// Driver of SEASONALITYTEST (and SEASONALITYTEST_ANY, MASSIVE_SEASONALITYTEST
// per group): finds the seasonal period and model of an evenly sampled series
// with a Decomposer and writes the verdict and the decomposed series.
// DATA "I[Id]": time stamp (unique, evenly spaced, any order), value.
// STATISTICS "[IS]S": an integer key gets one row (period x time step,
// verdict); a string key the rows "type", "period", "acf".
// DECOMPOSED_SERIES "I[Id]+" with 2 columns (stamp, random) or 4 (stamp,
// seasonal, trend, random). Parameters: ALPHA, DECOMPOSE_TYPE, MIN_LAG,
// MAX_LAG, THREAD_RATIO (readCheckTable), ENFORCE_MULTIPLICATIVE,
// SERIES_COMPLETION.
#pragma once

#include <cstdint>

#include <qtk/containers.h>

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class KIBSeasonalityTestDriverPop {
public:
  KIBSeasonalityTestDriverPop(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* params,
                              KoltCommonObjects::InternalTable* stats, KoltCommonObjects::InternalTable* decomposed)
      : m_data(data), m_params(params), m_stats(stats), m_decomposed(decomposed) {}
  // Fills both outputs or raises; nothing is written before the
  // decomposition ran.
  void execute();

  // What readCheckTable reads and checks.
  struct Input {
    explicit Input(qtk::allocator& allocator) : periods(allocator), values(allocator) {}
    qtk::vector<std::int32_t> periods;  // ascending
    qtk::vector<double> values;         // in period order
    double alpha = 0.2;
    std::int32_t decomposeType = 0;
    std::int32_t step = 1;  // common difference of the periods
    std::uint32_t minLag = 1;
    std::uint32_t maxLag = 1;
    std::uint32_t threads = 1;
  };
  // Checks the four tables, reads the series sorted by time stamp, derives
  // the time step and reads the parameters; raises on invalid input.
  Input readCheckTable(qtk::allocator& allocator) const;

private:
  KoltCommonObjects::InternalTable* m_data;
  KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_stats;
  KoltCommonObjects::InternalTable* m_decomposed;
};

}  // namespace ZFN_KIB
