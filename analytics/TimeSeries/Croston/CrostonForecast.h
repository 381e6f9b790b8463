// Croston's method for intermittent demand: the demand size Z and the
// interval P between demands are smoothed separately (constant alpha) over a
// series in time order; the fitted value of a period is Z (sporadic method 0,
// 0 in periods without demand) or Z / P (constant method 1; the level L when
// P is not usable). The sporadic forecast repeats Z at the smoothed interval,
// alternating between floor(P) and ceil(P) so that the spacing averages P.
//
//   CrostonForecast c(alpha, CrostonMethod::Sporadic, smoothLastGap, allocator);
//   c.fit(demands);                 // c.fitted(): one value per period
//   std::vector<double> f = c.forecast(12);
//
// Starts: Z the mean demand, P the mean spacing of the demands; with a single
// demand P is the number of periods up to it, so the start is always finite.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <qtk/allocator.h>

namespace ZFN_KIB {

enum class CrostonMethod : std::int32_t { Sporadic = 0, Constant = 1 };

class CrostonForecast {
public:
  using Values = std::vector<double, qtk::stl_allocator<double>>;

  // The fitted values live in `allocator`.
  CrostonForecast(double alpha, CrostonMethod method, bool smoothLastGap, qtk::allocator& allocator)
      : m_alpha(alpha),
        m_method(method),
        m_smoothLastGap(smoothLastGap),
        m_fitted(qtk::stl_allocator<double>(allocator)) {}

  // Smooths the series; the fitted values are the smoothed values after each
  // period (not one-step-ahead forecasts).
  void fit(std::span<const double> demand);
  std::vector<double> forecast(std::uint32_t horizon) const;

  const Values& fitted() const { return m_fitted; }
  double size() const { return m_Z; }
  double interval() const { return m_P; }
  double level() const { return m_L; }

private:
  // Z / P when P is a usable divisor, else the level.
  double spread() const;

  double m_alpha;
  CrostonMethod m_method;
  bool m_smoothLastGap;
  double m_Z = 0.0, m_P = 0.0, m_L = 0.0;
  std::uint32_t m_trailing = 0;  // periods without demand after the last demand
  Values m_fitted;
};

}  // namespace ZFN_KIB
