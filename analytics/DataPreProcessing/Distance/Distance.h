// Distances between two equally long numeric rows, chosen at compile time by
// the distance-type code: 1 Manhattan, 2 Euclidean, 3 Minkowski (power p),
// 4 Chebyshev, 6 cosine distance, 9 Jaccard; cosine (a similarity: callers use 1 - value) and Jaccard over
// non-zero patterns; the standardised Euclidean distance, each difference
// divided by its column's scale. Stateless; safe to call from many jobs at
// once.
#pragma once

#include <cmath>
#include <cstddef>
#include <iterator>

namespace ZFN_KIB {

enum DistanceType : int { MANHATTAN = 1, EUCLIDEAN = 2, MINKOWSKI = 3, CHEBYSHEV = 4, COSINE = 6, JACCARD = 9 };

template <class T>
struct distance_type_traits {
  using type = double;
};

namespace DISTANCE_IMPL {

struct EuclideanDistance {
  template <class A, class B>
  static double distance(A a, B b, unsigned n, double = 0.0) {
    double s = 0.0;
    for (unsigned i = 0; i < n; ++i, ++a, ++b) {
      const double d = static_cast<double>(*a) - static_cast<double>(*b);
      s += d * d;
    }
    return std::sqrt(s);
  }
};

struct CosineDistance {
  template <class A, class B>
  static double distance(A a, B b, unsigned n, double = 0.0) {
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (unsigned i = 0; i < n; ++i, ++a, ++b) {
      const double x = static_cast<double>(*a), y = static_cast<double>(*b);
      ab += x * y;
      aa += x * x;
      bb += y * y;
    }
    if (aa < 1e-7 || bb < 1e-7) return 1.0;
    return ab / (std::sqrt(aa) * std::sqrt(bb));
  }
};

struct JaccardDistance {
  template <class A, class B>
  static double distance(A a, B b, unsigned n, double = 0.0) {
    constexpr double eps = 1e-7;
    double mismatch = 0.0, shared = 0.0;
    for (unsigned i = 0; i < n; ++i, ++a, ++b) {
      const double x = std::fabs(static_cast<double>(*a)), y = std::fabs(static_cast<double>(*b));
      if ((x < eps && y > eps) || (x > eps && y < eps))
        mismatch += 1.0;
      else if (x > eps && y > eps)
        shared += 1.0;
    }
    return mismatch + shared == 0.0 ? 0.0 : mismatch / (mismatch + shared);
  }
};

// sqrt(sum ((a_i - b_i) / s_i)^2) with one positive scale s_i per position.
struct StandardisedEuclideanDistance {
  template <class A, class B>
  static double distance(A a, B b, const double* scales, unsigned n) {
    double s = 0.0;
    for (unsigned i = 0; i < n; ++i, ++a, ++b) {
      const double d = (static_cast<double>(*a) - static_cast<double>(*b)) / scales[i];
      s += d * d;
    }
    return std::sqrt(s);
  }
};

}  // namespace DISTANCE_IMPL

template <int D>
struct Distance;

template <>
struct Distance<1> {
  template <class A, class B>
  static double distance(A a, B b, unsigned n, double = 0.0) {
    double s = 0.0;
    for (unsigned i = 0; i < n; ++i, ++a, ++b) s += std::fabs(static_cast<double>(*a) - static_cast<double>(*b));
    return s;
  }
};

template <>
struct Distance<2> : DISTANCE_IMPL::EuclideanDistance {};

template <>
struct Distance<3> {
  template <class A, class B>
  static double distance(A a, B b, unsigned n, double p) {
    double s = 0.0;
    for (unsigned i = 0; i < n; ++i, ++a, ++b)
      s += std::pow(std::fabs(static_cast<double>(*a) - static_cast<double>(*b)), p);
    return std::pow(s, 1.0 / p);
  }
};

template <>
struct Distance<4> {
  template <class A, class B>
  static double distance(A a, B b, unsigned n, double = 0.0) {
    double m = 0.0;
    for (unsigned i = 0; i < n; ++i, ++a, ++b)
      m = std::fmax(m, std::fabs(static_cast<double>(*a) - static_cast<double>(*b)));
    return m;
  }
};

// Cosine distance: 1 - cosine similarity, 0 when either row has a squared
// norm below 1e-7.
template <>
struct Distance<6> {
  template <class A, class B>
  static double distance(A a, B b, unsigned n, double = 0.0) {
    return 1.0 - DISTANCE_IMPL::CosineDistance::distance(a, b, n);
  }
};

template <>
struct Distance<9> : DISTANCE_IMPL::JaccardDistance {};

}  // namespace ZFN_KIB
