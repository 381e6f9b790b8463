/*
 * Scores a model on held-out rows by predicting them all in one call and then summing the error
 * row by row. The k-th prediction is paired with the k-th rating, so predict and compare must list
 * the same rows in the same order.
 */
#include "RecommenderSystem/ALS/ALSModelEvaluator.h"

#include <cmath>

namespace ZFN_KIB {

template <class RType>
double ALSModelEvaluator<RType>::operator()(const ALSModel<RType>& model,
                                            const typename ALSDataLoader<RType>::PredictData& predict,
                                            const typename ALSDataLoader<RType>::CompareData& compare,
                                            std::size_t threads) const {
  const std::size_t n = predict.users.size();
  const qtk::vector<double> predicted = model.predict(predict.users.data(), predict.items.data(), static_cast<int>(n),
                                                      static_cast<int>(threads), predict.allocator);
  const ALSModelParameter& p = model.getParameter();
  double sum = 0.0;
  for (std::size_t k = 0; k < n; ++k) {
    const double r = static_cast<double>(compare[k]);
    const double x = predicted[k];
    if (!p.implicitTrain) {
      sum += (r - x) * (r - x);
    } else {
      // Example: with alpha 2, a rating of 3 predicted as 0.5 has target 1 and weight 7, so it
      // adds 7 x 0.25 = 1.75.
      const double pref = r > 0 ? 1.0 : 0.0;
      sum += (1.0 + p.alpha * std::abs(r)) * (pref - x) * (pref - x);
    }
  }
  return std::sqrt(sum / static_cast<double>(n));
}

template class ALSModelEvaluator<std::int32_t>;
template class ALSModelEvaluator<double>;

}  // namespace ZFN_KIB
