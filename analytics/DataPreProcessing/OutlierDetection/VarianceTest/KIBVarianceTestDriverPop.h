// Variance test (VARIANCETEST, VARIANCETEST_ANY, VARIANCETESTNOEXCEPTION,
// MASSIVE_VARIANCETEST): a value is flagged 1 when it lies more than
// SIGMA_NUM sample standard deviations from the mean. Mean and variance come
// from the parallel statistic kernels; one value has a standard deviation
// that is not a number (0 / 0) and flags nothing. The statistics go to a
// one-row "dd" table or to two named rows ("mean", "standard deviation").
#pragma once

#include "services/kibDefines.h"

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

// "KIBVarianceTestAllocator": made once when the library is loaded and
// released when it is unloaded; every call of the test (and every group of
// its per-group form) takes its working memory from it.
extern KIBSubAllocator varianceTestAllocator;

class KIBVarianceTestDriverPop {
public:
  // statistics and statisticNames may be null (not produced).
  KIBVarianceTestDriverPop(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* params,
                           KoltCommonObjects::InternalTable* statistics, KoltCommonObjects::InternalTable* result,
                           KoltCommonObjects::InternalTable* statisticNames = nullptr)
      : m_data(data), m_params(params), m_statistics(statistics), m_result(result), m_statisticNames(statisticNames) {}

  void execute();

private:
  KoltCommonObjects::InternalTable* m_data;
  KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_statistics;
  KoltCommonObjects::InternalTable* m_result;
  KoltCommonObjects::InternalTable* m_statisticNames;
};

}  // namespace ZFN_KIB
