// Records and metrics of the neighbour search: the record of one point, the
// one order along a dimension that build and box tests share, and per metric
// the distance, the spread of a node along a dimension and the distance
// bounds of boxes (nearest and farthest) with their constant-time update from
// a node to a child.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Utilities/Distance/Distance.h"
#include "Utilities/KDTree/KDTreeSearch.h"

namespace ZFN_KIB {
namespace KDT {

template <class Code>
struct Record {
  const double* continuous;
  const Code* categorical;
  std::uint64_t index;
};

// True when a lies before b along dimension d (continuous values first,
// then the codes in the code type's own order).
template <class Code>
inline bool less(const Record<Code>& a, const Record<Code>& b, std::uint64_t d, std::uint64_t nc) {
  if (d < nc) return a.continuous[d] < b.continuous[d];
  return a.categorical[d - nc] < b.categorical[d - nc];
}

// 0: the nearest gap (a lower bound of the distance to a box), 1: the
// farthest gap (an upper bound).
enum class GapType { Nearest = 0, Farthest = 1 };

template <class Code, DistanceType M>
class Measure {
public:
  using RecordT = Record<Code>;

  // A bound on the distance between a query and a box: the continuous and
  // categorical parts and their total. Metric 7 keeps only squared sums
  // (total = continuous part), compared with squared distances.
  struct BoundDist {
    double continuous = 0.0;
    double categorical = 0.0;
    double total = 0.0;
  };

  explicit Measure(const MeasureArgs& a)
      : numContinuous(a.numContinuous),
        numCategorical(M == DistanceType::ContinuousEuclidean ? 0 : a.numCategorical),
        categoryWeight(M == DistanceType::ContinuousEuclidean ? 0.0 : a.categoryWeight),
        power(M == DistanceType::Minkowski ? a.power : 1.0),
        scales(a.scales) {}

  // Dimensions the tree splits on.
  std::uint64_t dimension() const { return numContinuous + numCategorical; }

  bool less(const RecordT& a, const RecordT& b, std::uint64_t d) const { return KDT::less(a, b, d, numContinuous); }

  double distance(const RecordT& q, const RecordT& r) const {
    const unsigned nc = static_cast<unsigned>(numContinuous);
    double a = 0.0;
    if constexpr (M == DistanceType::Manhattan)
      a = Distance<1>::distance(q.continuous, r.continuous, nc);
    else if constexpr (M == DistanceType::Euclidean || M == DistanceType::ContinuousEuclidean)
      a = Distance<2>::distance(q.continuous, r.continuous, nc);
    else if constexpr (M == DistanceType::Minkowski)
      a = Distance<3>::distance(q.continuous, r.continuous, nc, power);
    else if constexpr (M == DistanceType::Chebyshev)
      a = Distance<4>::distance(q.continuous, r.continuous, nc);
    else if constexpr (M == DistanceType::StandardisedEuclidean)
      a = DISTANCE_IMPL::StandardisedEuclideanDistance::distance(q.continuous, r.continuous, scales, nc);
    else if constexpr (M == DistanceType::Cosine)
      a = 1.0 - DISTANCE_IMPL::CosineDistance::distance(q.continuous, r.continuous, nc);
    if constexpr (M == DistanceType::ContinuousEuclidean) {
      return a;
    } else {
      if (numCategorical == 0) return a;
      std::uint64_t m = 0;
      for (std::uint64_t j = 0; j < numCategorical; ++j) m += q.categorical[j] != r.categorical[j] ? 1 : 0;
      const double md = static_cast<double>(m);
      double B = 2.0 * md;
      if constexpr (M == DistanceType::Chebyshev)
        B = m > 0 ? 1.0 : 0.0;
      else if constexpr (M == DistanceType::Cosine)
        B = md / static_cast<double>(numCategorical);
      return a + categoryWeight * rootOf(B);
    }
  }

  // How widely a node's records spread along d, given its smallest and
  // largest record there.
  double spread(const RecordT& min, const RecordT& max, std::uint64_t d) const {
    if (d < numContinuous) {
      const double s = max.continuous[d] - min.continuous[d];
      if constexpr (M == DistanceType::StandardisedEuclidean) return s / scales[d];
      return s;
    }
    const std::uint64_t j = d - numContinuous;
    if (min.categorical[j] == max.categorical[j]) return 0.0;
    return M == DistanceType::Chebyshev ? categoryWeight : 2.0 * categoryWeight;
  }

  // A record's value along dimension d: a continuous value, or a code as a
  // double (which keeps the code type's order and equality exactly).
  double value(const RecordT& r, std::uint64_t d) const {
    return d < numContinuous ? r.continuous[d] : static_cast<double>(r.categorical[d - numContinuous]);
  }

  // The term of dimension d of the root bound of a query whose value along d
  // is v against the box [lo, hi].
  template <GapType G>
  void addRootTerm(BoundDist& b, double v, std::uint64_t d, double lo, double hi) const {
    if (d < numContinuous) {
      const double g = gap<G>(v, lo, hi);
      if constexpr (M == DistanceType::Chebyshev)
        b.continuous = std::max(b.continuous, g);
      else
        b.continuous += term(g, d);
    } else if (mismatch<G>(v, lo, hi)) {
      if constexpr (M == DistanceType::Chebyshev)
        b.categorical = 1.0;
      else
        b.categorical += 2.0;
    }
  }

  // Moves a bound from a box [oldLo, oldHi] along d to the narrower box
  // [newLo, newHi] (the other dimensions are the same); v is the query's
  // value along d.
  template <GapType G>
  void update(BoundDist& b, double v, std::uint64_t d, double oldLo, double oldHi, double newLo, double newHi) const {
    if (d < numContinuous) {
      const double gOld = gap<G>(v, oldLo, oldHi);
      const double gNew = gap<G>(v, newLo, newHi);
      if constexpr (M == DistanceType::Chebyshev)
        b.continuous = std::max(b.continuous, gNew);
      else if constexpr (M == DistanceType::ContinuousEuclidean || M == DistanceType::Euclidean)
        b.continuous += (gNew - gOld) * (gNew + gOld);
      else
        b.continuous += term(gNew, d) - term(gOld, d);
      // differences of rounded terms may dip below zero
      b.continuous = std::max(b.continuous, 0.0);
    } else {
      const bool before = mismatch<G>(v, oldLo, oldHi);
      const bool after = mismatch<G>(v, newLo, newHi);
      if constexpr (M == DistanceType::Chebyshev) {
        if (after) b.categorical = 1.0;
      } else {
        b.categorical += (after ? 2.0 : 0.0) - (before ? 2.0 : 0.0);
      }
    }
    finish(b);
  }

  // Total of a bound from its parts.
  void finish(BoundDist& b) const {
    if constexpr (M == DistanceType::ContinuousEuclidean)
      b.total = b.continuous;
    else
      b.total = rootOf(b.continuous) + categoryWeight * rootOf(b.categorical);
  }

  // A distance (or radius) in the units bounds are compared in.
  double boundKey(double distance) const {
    if constexpr (M == DistanceType::ContinuousEuclidean) return distance * distance;
    return distance;
  }

  std::uint64_t numContinuous;
  std::uint64_t numCategorical;
  double categoryWeight;
  double power;
  const double* scales;

private:
  template <GapType G>
  static double gap(double v, double lo, double hi) {
    if constexpr (G == GapType::Nearest) {
      if (lo > v) return lo - v;
      if (v > hi) return v - hi;
      return 0.0;
    } else {
      if (lo > v) return hi - v;
      if (v > hi) return v - lo;
      return std::max(hi - v, v - lo);
    }
  }

  // A code v against the codes [lo, hi] of a box, all as doubles.
  template <GapType G>
  static bool mismatch(double v, double lo, double hi) {
    if constexpr (G == GapType::Nearest) return v < lo || hi < v;
    return !(lo == v && hi == v);
  }

  // f(g) of a continuous gap in the summed metrics.
  double term(double g, std::uint64_t d) const {
    if constexpr (M == DistanceType::Manhattan)
      return std::fabs(g);
    else if constexpr (M == DistanceType::Minkowski)
      return std::pow(std::fabs(g), power);
    else if constexpr (M == DistanceType::StandardisedEuclidean) {
      const double s = g / scales[d];
      return s * s;
    } else {
      (void)d;
      return g * g;
    }
  }

  // The root each part of a sum is taken through: sqrt for metrics 2 and
  // 5, the 1/p power for 3, none otherwise.
  double rootOf(double a) const {
    if constexpr (M == DistanceType::Euclidean || M == DistanceType::StandardisedEuclidean)
      return std::sqrt(a);
    else if constexpr (M == DistanceType::Minkowski)
      return std::pow(a, 1.0 / power);
    return a;
  }
};

}  // namespace KDT
}  // namespace ZFN_KIB
