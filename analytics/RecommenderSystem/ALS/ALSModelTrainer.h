// One task of the ALS parameter search: an ALS model trained on a fold's
// training ratings with the candidate's parameters (every ALS parameter as
// the task's parameter table names it, the record's defaults for the
// others) and the job's inner thread count, in the allocator the fold's data
// were loaded in.
#pragma once

#include <cstddef>
#include <memory>

#include "RecommenderSystem/ALS/ALSDataLoader.h"

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

template <class RType>
class ALSModelTrainer {
public:
  std::unique_ptr<ALSModel<RType>> operator()(const typename ALSDataLoader<RType>::TrainData& data,
                                              const KoltCommonObjects::InternalTable* params,
                                              std::size_t threads) const;
};

extern template class ALSModelTrainer<std::int32_t>;
extern template class ALSModelTrainer<double>;

}  // namespace ZFN_KIB
