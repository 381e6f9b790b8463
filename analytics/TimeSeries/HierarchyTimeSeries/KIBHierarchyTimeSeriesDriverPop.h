// Driver of HTS_ANY: reconciles the base forecasts of a hierarchy of series
// so that every aggregate equals the sum of its parts, y~ = S G y^ (S the
// summing matrix). METHOD 0 optimal combination (WEIGHTS 0 identity, 1 sample
// covariance of the residuals, 2 root mean squared residuals), 1 bottom-up,
// 2 top-down by average historical proportions.
// Tables: ORIGINAL "SIDD" (name, time stamp, value, residual: history for
// top-down, residuals for WEIGHTS 1 and 2), PREDICT "SID" (base forecasts of
// every series), STRUCT "ISI" (see HierarchyStructure.h), ARGS; RESULT (name,
// time stamp, reconciled value) in structure order; STATISTIC stays empty.
#pragma once

#include <cstdint>

namespace qtk {
class allocator;
}
namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

enum class HtsMethod : std::int32_t { OptimalCombination = 0, BottomUp = 1, TopDown = 2 };
enum class HtsWeights : std::int32_t { Identity = 0, Covariance = 1, Diagonal = 2 };

class KIBHierarchyTimeSeriesDriverPop {
public:
  KIBHierarchyTimeSeriesDriverPop(qtk::allocator& allocator, KoltCommonObjects::InternalTable* original,
                                  KoltCommonObjects::InternalTable* predict,
                                  KoltCommonObjects::InternalTable* structure, KoltCommonObjects::InternalTable* args,
                                  KoltCommonObjects::InternalTable* result, KoltCommonObjects::InternalTable* statistic)
      : m_allocator(allocator),
        m_original(original),
        m_predict(predict),
        m_structure(structure),
        m_args(args),
        m_result(result),
        m_statistic(statistic) {}
  // Fills RESULT or raises; nothing is written on failure.
  void execute();

private:
  qtk::allocator& m_allocator;
  KoltCommonObjects::InternalTable* m_original;
  KoltCommonObjects::InternalTable* m_predict;
  KoltCommonObjects::InternalTable* m_structure;
  KoltCommonObjects::InternalTable* m_args;
  KoltCommonObjects::InternalTable* m_result;
  KoltCommonObjects::InternalTable* m_statistic;
};

}  // namespace ZFN_KIB
