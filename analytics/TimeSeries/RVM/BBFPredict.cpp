/*
 * Turns a time stamp into a fixed row of model inputs: two blocks of cosine and sine pairs, a
 * constant and a day number. featextract_timestamp lets featextract_fourier fill a scratch block
 * per period and appends it; the order is binding because stored weights are matched to inputs by
 * position.
 */
#include "TimeSeries/RVM/BBFPredict.h"

#include <cmath>

namespace ZFN_KIB {

namespace rvm_features_impl {

// the angular constant of the features (a stored model's features use it)
constexpr double kFeatureTwoPi = 6.2831852;
// the phase at which both calendar blocks are taken
constexpr std::int64_t kFeaturePhase = 0;

}  // namespace rvm_features_impl

int BBFPredict::featextract_fourier(std::vector<double>& out, std::int32_t period, std::int64_t phase) {
  // Integer division drops the half: period 7 gives 3 harmonics and 6 values, period 12 gives 6
  // and 12.
  const std::int32_t harmonics = period / 2;
  out.resize(2 * static_cast<std::size_t>(harmonics < 0 ? 0 : harmonics));
  const double w = rvm_features_impl::kFeatureTwoPi / period;
  for (std::int32_t j = 0; j < harmonics; ++j) {
    const double a = w * static_cast<double>(j) * static_cast<double>(phase);
    out[2 * static_cast<std::size_t>(j)] = std::cos(a);
    out[2 * static_cast<std::size_t>(j) + 1] = std::sin(a);
  }
  return 0;
}

int BBFPredict::featextract_timestamp(std::vector<double>& features, const std::int64_t* t) {
  features.clear();
  std::vector<double> block;
  featextract_fourier(block, 7, rvm_features_impl::kFeaturePhase);
  features.insert(features.end(), block.begin(), block.end());
  featextract_fourier(block, 12, rvm_features_impl::kFeaturePhase);
  features.insert(features.end(), block.begin(), block.end());
  features.push_back(1.0);
  // 90000 seconds give day 1 and -1 second gives day 0; the quotient must fit 32 bits.
  features.push_back(static_cast<double>(static_cast<std::int32_t>(static_cast<double>(*t) / 24 / 3600)));
  return 0;
}

}  // namespace ZFN_KIB
