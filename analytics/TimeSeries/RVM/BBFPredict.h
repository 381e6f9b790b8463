// The calendar features of the relevance-vector-machine forecaster: 20 values
// per time stamp t (seconds since the epoch, UTC):
//   positions 0 .. 5   the cosine and sine of harmonics 0, 1, 2 of period 7
//   positions 6 .. 17  the cosine and sine of harmonics 0 .. 5 of period 12
//   position 18        the constant 1
//   position 19        the day number: t / 86400 truncated toward zero
// Harmonic j of period P at phase u is the pair cos(w j u), sin(w j u) with
// w = 6.2831852 / P. Both blocks are taken at phase 0, so they are the pairs
// (1, 0) whatever the time stamp; training and prediction use the same
// features, so a stored model keeps its layout.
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
};

}  // namespace ZFN_KIB
