// Assignment of the rows of DATA to the components of a Gaussian mixture
// stored as a three-column model table (CLUSTERASSIGNMENT_ANY): for every
// row and component the posterior probability, n x K rows grouped by
// component (ID, CLUSTER_ID, probability). Threads: THREAD_RATIO alone.
#pragma once

#include <cstdint>

namespace qtk {
class allocator;
}
namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class KIBGMMPredictDriverPop {
public:
  KIBGMMPredictDriverPop(qtk::allocator& allocator, const KoltCommonObjects::InternalTable* data,
                         const KoltCommonObjects::InternalTable* model, const KoltCommonObjects::InternalTable* params,
                         KoltCommonObjects::InternalTable* result);
  void execute();

  // ceil(workers * THREAD_RATIO) for 0 < THREAD_RATIO <= 1, else 1.
  static std::int32_t getNumThreads(const KoltCommonObjects::InternalTable* params);

private:
  qtk::allocator& m_allocator;
  const KoltCommonObjects::InternalTable* m_data;
  const KoltCommonObjects::InternalTable* m_model;
  const KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_result;
};

}  // namespace ZFN_KIB
