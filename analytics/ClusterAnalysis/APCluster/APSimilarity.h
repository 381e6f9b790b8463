// The similarities of affinity propagation: the negated distance of two rows
// of attributes for DISTANCE_METHOD 1 Manhattan, 2 Euclidean, 3 Minkowski
// (integer power), 4 Chebyshev, 5 standardised Euclidean (each difference
// divided by its attribute's sample standard deviation; a constant attribute
// has scale 1), 6 cosine (0 for a row of squared norm below 1e-7). The
// distance object similarity_Calculation<DistanceType> carries the power and
// the scales; the formulas are those of Distance<DistanceType>.
#pragma once

#include <cstdint>
#include <span>
#include <type_traits>

#include <qtk/containers.h>

#include "Utilities/Distance/Distance.h"

namespace qtk {
class allocator;
}

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

// DISTANCE_METHOD of affinity propagation.
enum class APDistance : std::int32_t {
  MANHATTAN = 1,
  EUCLIDEAN = 2,
  MINKOWSKI = 3,
  CHEBYSHEV = 4,
  STANDARDISED_EUCLIDEAN = 5,
  COSINE = 6,
};

class similarity_Calculation_base {
public:
  virtual ~similarity_Calculation_base() = default;
  std::int32_t p = 0;  // Minkowski power
  // The containers of the run's objects are in the host's default allocator.
  qtk::vector<double> deviations;  // standardised Euclidean scales, one per attribute
  void setp(std::int32_t power) { p = power; }
  void setvar(std::span<const double> values) { deviations.insert(deviations.end(), values.begin(), values.end()); }
};

template <APDistance D>
class similarity_Calculation : public similarity_Calculation_base {
public:
  // -distance(x, y) over dim attributes.
  double similarity(const double* x, const double* y, unsigned dim) const {
    if constexpr (D == APDistance::MANHATTAN) return -Distance<MANHATTAN>::distance(x, y, dim);
    if constexpr (D == APDistance::EUCLIDEAN) return -Distance<EUCLIDEAN>::distance(x, y, dim);
    if constexpr (D == APDistance::MINKOWSKI) return -Distance<MINKOWSKI>::distance(x, y, dim, static_cast<double>(p));
    if constexpr (D == APDistance::CHEBYSHEV) return -Distance<CHEBYSHEV>::distance(x, y, dim);
    if constexpr (D == APDistance::STANDARDISED_EUCLIDEAN)
      return -DISTANCE_IMPL::StandardisedEuclideanDistance::distance(x, y, deviations.data(), dim);
    if constexpr (D == APDistance::COSINE) return -Distance<COSINE>::distance(x, y, dim);
  }
};

// Runs f(similarity_Calculation<D>) for the distance object of `type`, whose
// power and scales are copied from `base`.
template <class F>
void apWithDistance(APDistance type, const similarity_Calculation_base& base, F&& f) {
  const auto run = [&](auto tag) {
    similarity_Calculation<decltype(tag)::value> s;
    s.p = base.p;
    s.deviations = base.deviations;
    f(static_cast<const similarity_Calculation<decltype(tag)::value>&>(s));
  };
  switch (type) {
    case APDistance::MANHATTAN:
      return run(std::integral_constant<APDistance, APDistance::MANHATTAN>{});
    case APDistance::EUCLIDEAN:
      return run(std::integral_constant<APDistance, APDistance::EUCLIDEAN>{});
    case APDistance::MINKOWSKI:
      return run(std::integral_constant<APDistance, APDistance::MINKOWSKI>{});
    case APDistance::CHEBYSHEV:
      return run(std::integral_constant<APDistance, APDistance::CHEBYSHEV>{});
    case APDistance::STANDARDISED_EUCLIDEAN:
      return run(std::integral_constant<APDistance, APDistance::STANDARDISED_EUCLIDEAN>{});
    case APDistance::COSINE:
      return run(std::integral_constant<APDistance, APDistance::COSINE>{});
  }
}

// The attribute columns 1 .. dim of a table as an N x dim row-major matrix;
// its read jobs are made in `jobs` (the run's allocator).
qtk::vector<double> apReadAttributes(const KoltCommonObjects::InternalTable* table, std::uint64_t N, unsigned dim,
                                     std::uint32_t threads, qtk::allocator* jobs = nullptr);

}  // namespace ZFN_KIB
