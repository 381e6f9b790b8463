// Distances of the partition clustering engines between a row (continuous
// values, then one-hot indicators) and a centre (d + W doubles, continuous
// part first): each part is reduced with the distance of its code and the
// one-hot part enters weighted by the category weight. DISTANCE_LEVEL maps
// to a code once (clusterDistanceCode) and withClusterDistance calls a
// functor with the code as a compile-time constant.
#pragma once

#include <cstdint>
#include <type_traits>

#include "Utilities/Distance/Distance.h"

namespace ZFN_KIB {

// DISTANCE_LEVEL -> distance code: 1, 2, 3, 4 as they are, 5 Jaccard,
// 6 cosine, anything else Euclidean.
inline int clusterDistanceCode(int level) {
  switch (level) {
    case 1:
    case 2:
    case 3:
    case 4:
      return level;
    case 5:
      return JACCARD;
    case 6:
      return COSINE;
    default:
      return EUCLIDEAN;
  }
}

template <int Code>
struct DistanceMeasurer {
  std::uint64_t d = 0;
  std::uint64_t W = 0;
  double weight = 0.707;
  double power = 3.0;

  // Two vectors in centre layout.
  double operator()(const double* x, const double* y) const {
    double r = d ? Distance<Code>::distance(x, y, static_cast<unsigned>(d), power) : 0.0;
    if (W) r += weight * Distance<Code>::distance(x + d, y + d, static_cast<unsigned>(W), power);
    return r;
  }
  // A row (continuous values, one-hot values) against a centre.
  double operator()(const double* xc, const std::uint32_t* xo, const double* y) const {
    double r = d ? Distance<Code>::distance(xc, y, static_cast<unsigned>(d), power) : 0.0;
    if (W) r += weight * Distance<Code>::distance(xo, y + d, static_cast<unsigned>(W), power);
    return r;
  }
  // Two rows given by their continuous and one-hot values.
  double operator()(const double* ac, const std::uint32_t* ao, const double* bc, const std::uint32_t* bo) const {
    double r = d ? Distance<Code>::distance(ac, bc, static_cast<unsigned>(d), power) : 0.0;
    if (W) r += weight * Distance<Code>::distance(ao, bo, static_cast<unsigned>(W), power);
    return r;
  }
};

// f(DistanceMeasurer<code>{...}) for the code of a DISTANCE_LEVEL.
template <class F>
decltype(auto) withClusterDistance(int level, std::uint64_t d, std::uint64_t W, double weight, double power, F&& f) {
  switch (clusterDistanceCode(level)) {
    case MANHATTAN:
      return f(DistanceMeasurer<MANHATTAN>{d, W, weight, power});
    case MINKOWSKI:
      return f(DistanceMeasurer<MINKOWSKI>{d, W, weight, power});
    case CHEBYSHEV:
      return f(DistanceMeasurer<CHEBYSHEV>{d, W, weight, power});
    case JACCARD:
      return f(DistanceMeasurer<JACCARD>{d, W, weight, power});
    case COSINE:
      return f(DistanceMeasurer<COSINE>{d, W, weight, power});
    default:
      return f(DistanceMeasurer<EUCLIDEAN>{d, W, weight, power});
  }
}

}  // namespace ZFN_KIB
