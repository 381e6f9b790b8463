// Distances between two equally long numeric rows, chosen at compile time by
// the distance-type code: 1 Manhattan, 2 Euclidean, 3 Minkowski (power p),
// 4 Chebyshev, 6 cosine distance, 7 Pearson correlation distance, 8 squared
// Euclidean, 9 Jaccard, 10 Gower (numeric parts scaled by column ranges plus
// a weight per differing category); cosine (a similarity: callers use 1 -
// value) and Jaccard over non-zero patterns; the standardised Euclidean
// distance, each difference divided by its column's scale. Rows may be read
// through any iterator, e.g. StridedIterator over a column-major matrix.
// Stateless; safe to call from many jobs at once.
#pragma once

#include <cmath>
#include <cstddef>
#include <iterator>

namespace ZFN_KIB {

enum DistanceType : int {
  MANHATTAN = 1,
  EUCLIDEAN = 2,
  MINKOWSKI = 3,
  CHEBYSHEV = 4,
  COSINE = 6,
  PEARSON_CORRELATION = 7,
  SQUARED_EUCLIDEAN = 8,
  JACCARD = 9,
  GOWER = 10
};

// Iterator over every stride-th element from p (a row of a column-major
// matrix: stride = the row count).
template <class T>
struct StridedIterator {
  const T* p;
  std::size_t stride;
  const T& operator*() const { return *p; }
  StridedIterator& operator++() {
    p += stride;
    return *this;
  }
};

template <class T>
struct distance_type_traits {
  using type = double;
};

namespace DISTANCE_IMPL {

struct SquaredEuclideanDistance {
  template <class A, class B>
  static double distance(A a, B b, unsigned n, double = 0.0) {
    double s = 0.0;
    for (unsigned i = 0; i < n; ++i, ++a, ++b) {
      const double d = static_cast<double>(*a) - static_cast<double>(*b);
      s += d * d;
    }
    return s;
  }
};

struct EuclideanDistance {
  template <class A, class B>
  static double distance(A a, B b, unsigned n, double = 0.0) {
    return std::sqrt(SquaredEuclideanDistance::distance(a, b, n));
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

// Pearson correlation distance 1 - r, r from the raw sums (U = n Sxx - Sx^2,
// V = n Syy - Sy^2); 0 when n = 0 or |U| or |V| is below 1e-7.
template <>
struct Distance<7> {
  template <class A, class B>
  static double distance(A a, B b, unsigned n, double = 0.0) {
    double sx = 0.0, sy = 0.0, sxx = 0.0, syy = 0.0, sxy = 0.0;
    for (unsigned i = 0; i < n; ++i, ++a, ++b) {
      const double x = static_cast<double>(*a), y = static_cast<double>(*b);
      sx += x;
      sy += y;
      sxx += x * x;
      syy += y * y;
      sxy += x * y;
    }
    const double m = static_cast<double>(n);
    const double u = m * sxx - sx * sx, v = m * syy - sy * sy;
    if (n == 0 || std::fabs(u) < 1e-7 || std::fabs(v) < 1e-7) return 0.0;
    return 1.0 - (m * sxy - sx * sy) / (std::sqrt(v) * std::sqrt(u));
  }
};

// Squared Euclidean distance (no square root).
template <>
struct Distance<8> : DISTANCE_IMPL::SquaredEuclideanDistance {};

template <>
struct Distance<9> : DISTANCE_IMPL::JaccardDistance {};

// Gower distance of mixed rows: the sum of |x_k - y_k| / range_k over the p
// numeric positions whose range is not 0, plus `weight` for each of the q
// categorical positions whose codes differ (parts not divided by a count).
template <>
struct Distance<10> {
  template <class A, class B, class CA, class CB>
  static double distance(A a, B b, const double* ranges, unsigned p, CA ca, CB cb, unsigned q, double weight) {
    double s = 0.0;
    for (unsigned k = 0; k < p; ++k, ++a, ++b)
      if (ranges[k] != 0.0) s += std::fabs(static_cast<double>(*a) - static_cast<double>(*b)) / ranges[k];
    for (unsigned k = 0; k < q; ++k, ++ca, ++cb)
      if (*ca != *cb) s += weight;
    return s;
  }
};

}  // namespace ZFN_KIB
