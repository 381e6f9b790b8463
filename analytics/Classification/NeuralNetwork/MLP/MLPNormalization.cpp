/*
 * Works out, for a column of input values, the two points that fix a straight line from raw to
 * normalized values. The points are returned rather than applied, so normalizeValue can later map
 * other values with the same line. The factory turns the NORMALIZATION code into the matching
 * rule.
 */
#include "Classification/NeuralNetwork/MLP/MLPNormalization.h"

#include <cmath>
#include <limits>

#include "Classification/NeuralNetwork/NNFunction.h"
#include "Utilities/StatisticKernels/BasicStatFuncParallel.h"

namespace ZFN_KIB {
namespace NN {

bool NoneNormalization::normalize(const double*, std::uint64_t, std::uint64_t, NormArg& low, NormArg& high) const {
  low = {0, 0};
  high = {1, 1};
  return true;
}

bool StudentTNormalization::normalize(const double* values, std::uint64_t count, std::uint64_t stride, NormArg& low,
                                      NormArg& high) const {
  if (count == 0 || stride == 0) return false;
  // The end lies just behind the last value read, not a full stride further: count 3 and stride 4
  // read offsets 0, 4 and 8, and the end is offset 9.
  const double* last = values + (count - 1) * stride + 1;
  double mean = 0;
  if (!STAT::statParallelMean(values, last, static_cast<std::uint32_t>(stride), mean)) return false;
  double variance = 0;
  if (!STAT::statParallelVarianceWithSampleMean(values, last, static_cast<std::uint32_t>(stride), mean, variance))
    return false;
  const double sd = std::sqrt(variance);
  const double d = sd > 1 ? sd : 1.0;  // NaN gives 1
  // The line (v - mean) / d is taken at v = 0 and v = 1. With mean 10 and sd 4 the norms are -2.5
  // and -2.25, so 14 maps to 1.
  low = {0, -mean / d};
  high = {1, (1 - mean) / d};
  return true;
}

void ScalingNormalization::pointsOf(double minimum, double maximum, double lower, double upper, NormArg& low,
                                    NormArg& high) {
  // Data no wider than the target is only shifted centre to centre, never stretched: 0.2..0.6 onto
  // [0, 1] becomes 0.3..0.7. A constant column also lands here, which keeps normalizeValue from
  // dividing by zero.
  if (upper - lower >= maximum - minimum) {
    const double shift = (minimum + maximum) * 0.5 - (lower + upper) * 0.5;
    low = {0, -shift};
    high = {1, 1 - shift};
  } else {
    low = {minimum, lower};
    high = {maximum, upper};
  }
}

bool ScalingNormalization::normalize(const double* values, std::uint64_t count, std::uint64_t stride, NormArg& low,
                                     NormArg& high) const {
  double mn = std::numeric_limits<double>::infinity(), mx = -std::numeric_limits<double>::infinity();
  for (std::uint64_t i = 0; i < count; ++i) {
    const double v = values[i * stride];
    if (std::isnan(v)) continue;
    mn = std::min(mn, v);
    mx = std::max(mx, v);
  }
  pointsOf(mn, mx, m_lower, m_upper, low, high);
  return true;
}

std::unique_ptr<NormalizationBase> createNormalization(std::int32_t kind) {
  switch (kind) {
    case 0:
      return std::make_unique<NoneNormalization>();
    case 1:
      return std::make_unique<StudentTNormalization>();
    case 2:
      return std::make_unique<ScalingNormalization>(0.0, 1.0);
    default:
      throwInternalError("normalization is invalid");
  }
}

}  // namespace NN
}  // namespace ZFN_KIB
