/*
 * Trains one model for a search task from the task's parameter table, overriding the thread count
 * and turning on the quiet trace flag. The check for non-finite values runs after training and
 * before the caller gets the model.
 */
#include "RecommenderSystem/ALS/ALSModelTrainer.h"

#include <algorithm>

namespace ZFN_KIB {

template <class RType>
std::unique_ptr<ALSModel<RType>> ALSModelTrainer<RType>::operator()(
    const typename ALSDataLoader<RType>::TrainData& data, const KoltCommonObjects::InternalTable* params,
    std::size_t threads) const {
  ALSModelParameter p(params);
  // A thread count of 0 becomes 1.
  p.threadNumber = static_cast<int>(std::max<std::size_t>(1, threads));
  p.quietTrace = true;
  auto model = std::make_unique<ALSModel<RType>>(data.rowMajor, data.colMajor, p, data.allocator);
  model->train();
  model->refuseNonFiniteModel();
  return model;
}

template class ALSModelTrainer<std::int32_t>;
template class ALSModelTrainer<double>;

}  // namespace ZFN_KIB
