// The natural cubic spline through the points (number of change points, total
// loss) of the adaptive PELT search, and its corner: the knot other than the
// first at which the spline's slope is smallest.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <utility>

#include <qtk/allocator.h>
#include <qtk/containers.h>

namespace ZFN_KIB::cpd {

class CubicSpline {
public:
  using Point = std::pair<std::uint64_t, double>;
  // Sorts a copy of the points by x (equal x keep their order) and keeps
  // the first point of every x; the knots and coefficients are held by the
  // allocator.
  explicit CubicSpline(std::span<const Point> points, qtk::allocator& allocator = qtk::allocator::adaptor_allocator());
  CubicSpline(std::initializer_list<Point> points, qtk::allocator& allocator = qtk::allocator::adaptor_allocator())
      : CubicSpline(std::span<const Point>(points.begin(), points.size()), allocator) {}

  // S(x); left of the first knot the first piece, at or right of the last
  // knot the straight continuation with the slope at the last knot.
  double operator()(double x) const;
  // Index of the piece that serves x.
  std::int64_t bisection(std::int64_t first, std::int64_t last, double x) const;
  // The x of the knot (other than the first) with the smallest central
  // slope; of equal slopes the smaller x. 0 without knots, x(0) with one.
  std::uint64_t findCorner() const;

  std::size_t knotCount() const { return m_x.size(); }

private:
  void interpolation();

  qtk::allocator& m_allocator;
  qtk::vector<std::uint64_t> m_x;
  qtk::vector<double> m_y;
  qtk::vector<double> m_h, m_s1, m_s2, m_s3;
};

}  // namespace ZFN_KIB::cpd
