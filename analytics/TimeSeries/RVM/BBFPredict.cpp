#include "TimeSeries/RVM/BBFPredict.h"

#include <cmath>

namespace ZFN_KIB {

namespace rvm_features_impl {

constexpr double kTwoPi = 6.283185307179586476925286766559;
constexpr std::int64_t kSecondsPerDay = 86400;

// Whole days since the epoch, rounded toward minus infinity.
std::int64_t floorDays(std::int64_t t) {
  std::int64_t d = t / kSecondsPerDay;
  if (t % kSecondsPerDay < 0) --d;
  return d;
}

}  // namespace rvm_features_impl

std::int64_t BBFPredict::weekdayPhase(std::int64_t t) {
  const std::int64_t r = rvm_features_impl::floorDays(t) % 7;
  return r < 0 ? r + 7 : r;
}

std::int64_t BBFPredict::monthPhase(std::int64_t t) {
  // civil month of a day count (proleptic Gregorian calendar)
  const std::int64_t z = rvm_features_impl::floorDays(t) + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;  // 1 .. 12
  return month - 1;
}

int BBFPredict::featextract_fourier(std::vector<double>& out, std::int32_t period, std::int64_t phase) {
  const std::int32_t harmonics = period / 2;
  out.resize(2 * static_cast<std::size_t>(harmonics < 0 ? 0 : harmonics));
  for (std::int32_t j = 0; j < harmonics; ++j) {
    const double w = rvm_features_impl::kTwoPi * static_cast<double>(j) * static_cast<double>(phase) / period;
    out[2 * static_cast<std::size_t>(j)] = std::cos(w);
    out[2 * static_cast<std::size_t>(j) + 1] = std::sin(w);
  }
  return 0;
}

int BBFPredict::featextract_timestamp(std::vector<double>& features, const std::int64_t* t) {
  features.clear();
  std::vector<double> block;
  featextract_fourier(block, 7, weekdayPhase(*t));
  features.insert(features.end(), block.begin(), block.end());
  featextract_fourier(block, 12, monthPhase(*t));
  features.insert(features.end(), block.begin(), block.end());
  features.push_back(1.0);
  features.push_back(static_cast<double>(static_cast<std::int32_t>(static_cast<double>(*t) / 24 / 3600)));
  return 0;
}

}  // namespace ZFN_KIB
