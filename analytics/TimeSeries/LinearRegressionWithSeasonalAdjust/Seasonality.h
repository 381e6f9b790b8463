// Season length of a series from the autocorrelation of its residuals about
// the least-squares line: the lag from 2 to floor(n/2) - 1 with the largest
// autocorrelation above the threshold (ties: the smaller lag); 1 when no lag
// clears it or n is 4 or 5. The autocorrelations use the first floor(n/2)
// centred residuals only.
//
//   Seasonality s(x, y);
//   std::int32_t p = s.detectSeasonality(0.2);   // raises for n < 4
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <qtk/allocator.h>

namespace ZFN_KIB {

class Seasonality {
public:
  using Values = std::vector<double, qtk::stl_allocator<double>>;

  // Copies of the points, and the autocorrelations, in `allocator`.
  Seasonality(qtk::allocator& allocator, std::span<const double> x, std::span<const double> y)
      : m_allocator(allocator),
        m_x(x.begin(), x.end(), allocator),
        m_y(y.begin(), y.end(), allocator),
        m_acf(allocator) {}
  virtual ~Seasonality() = default;

  std::int32_t detectSeasonality(double threshold);
  const Values& autocorrelation() const { return m_acf; }

private:
  qtk::allocator& m_allocator;
  Values m_x, m_y, m_acf;
};

}  // namespace ZFN_KIB
