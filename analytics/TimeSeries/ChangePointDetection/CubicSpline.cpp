/*
 * Fits a natural cubic spline through (count, loss) points and finds the knot where the curve
 * falls most steeply. The constructor sorts the points, drops repeated counts and solves for the
 * coefficients at once; evaluation then locates the piece by bisection. findCorner() samples the
 * finished curve on both sides of each knot after the first.
 */
#include "TimeSeries/ChangePointDetection/CubicSpline.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ZFN_KIB::cpd {

CubicSpline::CubicSpline(std::span<const Point> points, qtk::allocator& allocator)
    : m_allocator(allocator),
      m_x(allocator),
      m_y(allocator),
      m_h(allocator),
      m_s1(allocator),
      m_s2(allocator),
      m_s3(allocator) {
  qtk::vector<Point> sorted(points.begin(), points.end(), allocator);
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [x, y] : sorted) {
    // Knots must rise strictly, since a zero gap would be divided by later. The stable sort makes
    // the earliest point of a count the one that stays.
    if (!m_x.empty() && m_x.back() == x) continue;
    m_x.push_back(x);
    m_y.push_back(y);
  }
  interpolation();
}

void CubicSpline::interpolation() {
  const std::size_t m = m_x.size();
  if (m < 2) return;
  m_h.assign(m - 1, 0.0);
  qtk::vector<double> delta(m - 1, 0.0, m_allocator);
  for (std::size_t i = 0; i + 1 < m; ++i) {
    m_h[i] = static_cast<double>(m_x[i + 1] - m_x[i]);
    delta[i] = m_y[i + 1] - m_y[i];
  }
  qtk::vector<double> l(m, 1.0, m_allocator), mu(m, 0.0, m_allocator), z(m, 0.0, m_allocator),
      alpha(m - 1, 0.0, m_allocator);
  // Forward elimination of the tridiagonal system for the quadratic coefficients. The end entries
  // keep z = 0 and mu = 0, which makes the curvature 0 at both ends.
  for (std::size_t i = 1; i + 1 < m; ++i) {
    alpha[i] = 3.0 * (delta[i] / m_h[i] - delta[i - 1] / m_h[i - 1]);
    l[i] = 2.0 * static_cast<double>(m_x[i + 1] - m_x[i - 1]) - m_h[i - 1] * mu[i - 1];
    mu[i] = m_h[i] / l[i];
    z[i] = (alpha[i] - m_h[i - 1] * z[i - 1]) / l[i];
  }
  m_s1.assign(m - 1, 0.0);
  m_s2.assign(m, 0.0);
  m_s3.assign(m - 1, 0.0);
  // Runs backwards because each piece needs the quadratic coefficient of the knot to its right.
  // Two knots give a straight line.
  for (std::size_t j = m - 1; j-- > 0;) {
    m_s2[j] = z[j] - mu[j] * m_s2[j + 1];
    m_s1[j] = delta[j] / m_h[j] - (2.0 * m_s2[j] + m_s2[j + 1]) * m_h[j] / 3.0;
    m_s3[j] = (m_s2[j + 1] - m_s2[j]) / (3.0 * m_h[j]);
  }
}

std::int64_t CubicSpline::bisection(std::int64_t first, std::int64_t last, double x) const {
  const std::int64_t pieces = static_cast<std::int64_t>(m_x.size()) - 1;
  for (;;) {
    if (x >= static_cast<double>(m_x.back())) return pieces - 1;
    if (x < static_cast<double>(m_x.front())) return 0;
    // Piece first is the answer once the range holds one index. For knots 1, 3, 6 and x = 4 the
    // range goes (0, 3), (1, 3), (1, 2) and piece 1 is returned.
    if (first >= last - 1) return first;
    const std::int64_t mid = first + (last - first) / 2;
    if (static_cast<double>(m_x[static_cast<std::size_t>(first)]) <= x &&
        x < static_cast<double>(m_x[static_cast<std::size_t>(mid)]))
      last = mid;
    else
      first = mid;
  }
}

double CubicSpline::operator()(double x) const {
  const std::size_t m = m_x.size();
  if (m == 1) return m_y[0];
  const std::size_t i = static_cast<std::size_t>(bisection(0, static_cast<std::int64_t>(m), x));
  const double xi = static_cast<double>(m_x[i]);
  if (x >= static_cast<double>(m_x.back())) {
    // the slope at the last knot, continued as a straight line
    const double h = m_h[i];
    const double slope = m_s1[i] + 2.0 * m_s2[i] * h + 3.0 * m_s3[i] * h * h;
    return m_y.back() + slope * (x - static_cast<double>(m_x.back()));
  }
  // Negative left of the first knot, where the first cubic is simply continued.
  const double u = x - xi;
  return m_y[i] + m_s1[i] * u + m_s2[i] * u * u + m_s3[i] * std::pow(u, 3.0);
}

std::uint64_t CubicSpline::findCorner() const {
  const std::size_t m = m_x.size();
  if (m == 0) return 0;
  if (m == 1) return m_x[0];
  double best = std::numeric_limits<double>::max();
  std::uint64_t corner = 0;
  for (std::size_t i = 1; i < m; ++i) {
    double e = m_h[i - 1] / 1000.0;
    if (e < 1e-20) e = 0.001;
    const double xi = static_cast<double>(m_x[i]);
    const double slope = ((*this)(xi + e) - (*this)(xi - e)) / (2.0 * e);
    // Ties keep the smaller count and a NaN slope is never chosen. The points (0, 100), (1, 40),
    // (2, 35) have slopes of about -32.5 at 1 and 8.75 at 2, so the corner is 1.
    if (best > slope) {
      best = slope;
      corner = m_x[i];
    }
  }
  return corner;
}

}  // namespace ZFN_KIB::cpd
