// Data partition (PARTITION, PARTITION_ANY; also run by the regression model
// comparison): the rows of DATA are split at random, or stratified by one
// integer or text column, into training (1), testing (2) and validation (3)
// sets, and the result lists each assigned row's ID with its set number,
// training rows first. Fractions come from TRAINING_PERCENT, TESTING_PERCENT
// and VALIDATION_PERCENT (or the _SIZE rows); their sum may not exceed 1 and
// each must lie in [0, 1].
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class KIBPartitionDriverPop {
public:
  KIBPartitionDriverPop(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* params,
                        KoltCommonObjects::InternalTable* result)
      : m_data(data), m_params(params), m_result(result) {}

  void execute();

  // The fraction of a set: the percent row's value (a parameter error outside
  // [0, 1]), else the size row's value / n (a parameter error outside
  // 0 .. n), else the default. The first row of each name counts; a NULL
  // value counts as no row.
  double getPercent(std::string_view percentName, std::string_view sizeName, double defaultFraction) const;

private:
  KoltCommonObjects::InternalTable* m_data;
  KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_result;
  std::uint32_t m_rows = 0;
};

}  // namespace ZFN_KIB
