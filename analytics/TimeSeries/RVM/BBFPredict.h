// The calendar features of the relevance-vector-machine forecaster: 20 values
// per time stamp t (seconds since the epoch, UTC):
//   positions 0 .. 5   the cosine and sine of harmonics 0, 1, 2 of the weekly
//                      cycle at the weekday phase u = (days since the epoch) mod 7
//   positions 6 .. 17  the cosine and sine of harmonics 0 .. 5 of the yearly
//                      cycle at the month phase u = month - 1 (0 = January)
//   position 18        the constant 1
//   position 19        the day number: t / 86400 truncated toward zero
// Harmonic j of period P at phase u is the pair cos(2 pi j u / P),
// sin(2 pi j u / P). Training and prediction use the same features, so a
// stored model keeps its layout.
#pragma once

#include <cstdint>
#include <vector>

namespace ZFN_KIB {

struct BBFPredict {
  static constexpr std::size_t kFeatureCount = 20;

  // Replaces features with the 20 values of time stamp t; returns 0.
  static int featextract_timestamp(std::vector<double>& features, const std::int64_t* t);
  // Resizes out to 2 * (P / 2) values: the pairs of harmonics 0 .. P/2 - 1
  // of period P at phase u; returns 0.
  static int featextract_fourier(std::vector<double>& out, std::int32_t period, std::int64_t phase);

  // The phases of t: days since the epoch modulo 7, and the month (0 .. 11).
  static std::int64_t weekdayPhase(std::int64_t t);
  static std::int64_t monthPhase(std::int64_t t);
};

}  // namespace ZFN_KIB
