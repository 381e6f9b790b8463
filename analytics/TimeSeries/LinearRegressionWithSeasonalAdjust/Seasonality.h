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
#include <vector>

namespace ZFN_KIB {

class Seasonality {
public:
  Seasonality(std::vector<double> x, std::vector<double> y) : m_x(std::move(x)), m_y(std::move(y)) {}
  virtual ~Seasonality() = default;

  std::int32_t detectSeasonality(double threshold);
  const std::vector<double>& autocorrelation() const { return m_acf; }

private:
  std::vector<double> m_x, m_y, m_acf;
};

}  // namespace ZFN_KIB
