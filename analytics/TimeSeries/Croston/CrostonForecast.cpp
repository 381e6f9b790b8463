/*
 * Smooths the demand size Z and the demand spacing P of an intermittent series, then extends them
 * into the future. fit passes over the series twice: first for the starting values, then to smooth
 * and record one fitted value per period. It leaves Z, P, L and the count of trailing empty
 * periods in the members, which forecast reads without changing, so fit has to run first. A
 * repeated fit sets all of them anew.
 */
#include "TimeSeries/Croston/CrostonForecast.h"

#include <cmath>
#include <limits>

namespace ZFN_KIB {

namespace {
constexpr double kCrostonEps = std::numeric_limits<double>::epsilon();
}

// An infinite P passes both tests, and Z / P is then 0, the right rate for a series without
// demand.
double CrostonForecast::spread() const { return std::fabs(m_P) >= kCrostonEps && !std::isnan(m_P) ? m_Z / m_P : m_L; }

void CrostonForecast::fit(std::span<const double> demand) {
  const std::size_t n = demand.size();
  // starts: the mean demand and the mean spacing of the demands
  std::size_t count = 0, first = 0, last = 0;
  double sum = 0.0;
  for (std::size_t k = 0; k < n; ++k) {
    if (!(std::fabs(demand[k]) > kCrostonEps)) continue;
    if (count == 0) first = k;
    last = k;
    ++count;
    sum += demand[k];
  }
  m_Z = count > 0 ? sum / static_cast<double>(count) : 0.0;
  // Demands at positions 1, 3 and 7 give (7 - 1) / (3 - 1) = 3; at least two demands are needed
  // for a divisor above 0.
  if (count >= 2)
    m_P = static_cast<double>(last - first) / static_cast<double>(count - 1);
  else if (count == 1)
    m_P = static_cast<double>(first + 1);  // the periods up to the only demand
  else
    m_P = std::numeric_limits<double>::infinity();  // no demand: Z stays 0
  m_L = 0.0;

  m_fitted.assign(n, 0.0);
  std::uint32_t since = 0;
  m_trailing = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const double u = demand[k];
    ++since;
    if (std::fabs(u) >= kCrostonEps) {
      m_Z += m_alpha * (u - m_Z);
      // since counts the current period too, so adjacent demands give an interval of 1 and a first
      // demand at k gives k + 1.
      m_P += m_alpha * (static_cast<double>(since) - m_P);
      if (m_method == CrostonMethod::Constant && k > 0) m_L += m_alpha * (u - m_L);
      m_fitted[k] = m_method == CrostonMethod::Constant ? spread() : m_Z;
      since = 0;
      m_trailing = 0;
    } else {
      ++m_trailing;
      m_fitted[k] = m_method == CrostonMethod::Constant ? spread() : 0.0;
    }
  }
  // A last gap already longer than P pulls P up: P = 2, four empty periods and alpha 0.1 give 2.2.
  // The fitted values are already stored, so only the forecast changes.
  if (m_smoothLastGap && m_trailing > 0 && static_cast<double>(m_trailing) > m_P)
    m_P += m_alpha * (static_cast<double>(m_trailing) - m_P);
}

std::vector<double> CrostonForecast::forecast(std::uint32_t horizon) const {
  std::vector<double> out;
  out.reserve(horizon);
  if (m_method == CrostonMethod::Constant) {
    out.assign(horizon, spread());
    return out;
  }
  // the rhythm of the demands, continued from the last observed demand
  std::int64_t ceilP = 0, floorP = 0, current = 0, skip = 0;
  double q = 0.0, carry = 0.0;
  // Infinity has no integer value to convert to, so the rhythm is set up for a finite P alone.
  if (std::isfinite(m_P)) {
    ceilP = static_cast<std::int64_t>(std::ceil(m_P));
    floorP = static_cast<std::int64_t>(std::floor(m_P));
    q = m_P - static_cast<double>(floorP);
    current = q >= 0.5 ? ceilP : floorP;
    carry = q;
    // Step 0 stands for the last demand, and the periods observed since are run through but not
    // output. With P = 4 and one trailing empty period skip is 2, so the forecast is 0, 0, Z. Once
    // the next demand is due or overdue, skip is 0 and the forecast opens with Z.
    skip = static_cast<std::int64_t>(m_trailing) + 1 < ceilP ? m_trailing + 1 : 0;
  }
  std::int64_t position = -1;
  for (std::int64_t s = 0; s < static_cast<std::int64_t>(horizon) + skip; ++s) {
    double v = 0.0;
    if (std::fabs(m_P) < kCrostonEps || std::isnan(m_P)) {
      v = m_L;
    } else if (std::fabs(m_P - 1.0) < kCrostonEps) {
      v = m_Z / m_P;
    } else if (std::isinf(m_P)) {
      v = 0.0;
    } else {
      ++position;
      if (s == 0) {
        position = 0;
        v = m_Z;
      } else if (position == current) {
        // carry collects the fraction of P that whole steps leave over. P = 2.5 starts with a gap
        // of 3, then carry drops to 0 and the next gap is 2, which puts demands at steps 0, 3, 5,
        // 8 and 10.
        carry = carry < 0.5 ? carry + q : carry + q - 1.0;
        current = carry >= 0.5 ? ceilP : floorP;
        position = 0;
        v = m_Z;
      }
    }
    if (s >= skip) out.push_back(v);
  }
  return out;
}

}  // namespace ZFN_KIB
