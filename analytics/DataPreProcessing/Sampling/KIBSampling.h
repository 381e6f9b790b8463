// Sampling (SAMPLING, SAMPLING_ANY): copies a subset of DATA's rows, whole,
// into RESULT (same layout) by one of nine methods (SAMPLING_METHOD 0 first
// n, 1 middle n, 2 last n, 3 every INTERVAL-th, 4 / 5 simple random with /
// without replacement, 6 systematic, 7 / 8 stratified by the COLUMN_CHOOSE
// columns with / without replacement). n is SAMPLING_SIZE, or PERCENTAGE of
// the rows rounded half up; RANDOM_SEED 0 seeds from the clock.
#pragma once

#include <cstdint>
#include <vector>

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class KIBSampling {
public:
  KIBSampling(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* params,
              KoltCommonObjects::InternalTable* result)
      : m_data(data), m_params(params), m_result(result) {}

  void execute();

  // The COLUMN_CHOOSE values (NULLs skipped), distinct and ascending; each
  // must name a data column (1 .. columns).
  static std::vector<std::int32_t> chosenColumns(const KoltCommonObjects::InternalTable* params, std::size_t columns);

private:
  KoltCommonObjects::InternalTable* m_data;
  KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_result;
};

}  // namespace ZFN_KIB
