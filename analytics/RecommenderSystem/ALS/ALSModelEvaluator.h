// The score of one task of the ALS parameter search: the root mean squared
// error of the model's predictions of a fold's evaluation rows, sqrt(s / n)
// with s the sum of squared errors, or for implicit feedback the sum of
// (t - p)^2 weighted by 1 + ALPHA |r| with target t = 1 for a rating above 0
// and 0 otherwise (divided by the row count all the same). A prediction for
// an index outside the model is NaN and makes the score NaN.
#pragma once

#include <cstddef>

#include "RecommenderSystem/ALS/ALSDataLoader.h"

namespace ZFN_KIB {

template <class RType>
class ALSModelEvaluator {
public:
  double operator()(const ALSModel<RType>& model, const typename ALSDataLoader<RType>::PredictData& predict,
                    const typename ALSDataLoader<RType>::CompareData& compare, std::size_t threads) const;
};

extern template class ALSModelEvaluator<std::int32_t>;
extern template class ALSModelEvaluator<double>;

}  // namespace ZFN_KIB
