// Holt-Winters (triple) smoothing with an additive or multiplicative season
// of length c, and its variant with an additively damped trend. Starting
// state: initial method 0 from the first two cycles (fitting steps c..n-1),
// method 1 from a classical decomposition of the whole cycles and a line
// through its trend (fitting steps 0..n-1); LEVEL_START, TREND_START and
// SEASON_START override it. Forecast variances: additive
// sigma^2 (1 + sum_{j<h} psi(j)^2), multiplicative
// sigma^2 sum_{j<h} (psi(j) p / P[(h-1-j) mod c])^2, with
// psi(j) = alpha (1 + beta Phi(j)) + (1 - alpha) gamma [j mod c = 0].
#pragma once

#include "TimeSeries/Smooth/ExpSmooth.h"

namespace ZFN_KIB {

class TripleExpSmooth : public ExpSmooth {
public:
  using ExpSmooth::ExpSmooth;
  void setCycle(const std::uint32_t& c) override { cycle = c; }
  bool init(qtk::allocator& allocator) override;
  void getInitValue(std::vector<double>& out) const override;
  void setInitValue(const std::vector<double>& values) override;
  void calculate() override;
  void forecast() override;
  void getPredict(SmoothVector& observed, SmoothVector& fitted) const override;
  double getMSE() const override { return mse; }
  double getMAPE() const override;

  std::uint32_t cycle = 2;
  bool initialMethod = false;  // false: method 0, true: method 1
  bool additive = false;       // SEASONAL non-zero
  double L0 = 0.0, T0 = 0.0;
  SmoothVector L{x.get_allocator()}, T{x.get_allocator()}, S{x.get_allocator()}, F{x.get_allocator()};
  double mse = 0.0;

protected:
  const SmoothVector& fitted() const override { return F; }
  std::size_t firstOutput() const override { return initialMethod ? 0 : cycle; }
  virtual double damping() const { return 1.0; }
  // Phi(0) .. Phi(H) as for the Holt models.
  virtual SmoothVector trendMultipliers(std::uint32_t H) const;
  virtual std::size_t initOffset() const { return 3; }
  // Level used by the multiplicative season update when |L[i]| < 1e-10.
  virtual bool dampedFallback() const { return false; }
  // Weight of the step's own error in the multiplicative forecast variance.
  virtual double ownErrorWeight() const { return alpha + (1.0 - alpha) * gamma; }

private:
  void initFromCycles();
  void initFromDecomposition();
};

class AdditiveDampedSeasonal : public TripleExpSmooth {
public:
  using TripleExpSmooth::TripleExpSmooth;
  void setPhi(const double& phi) override { this->phi = phi; }
  double phi = 0.1;

protected:
  double damping() const override { return phi; }
  SmoothVector trendMultipliers(std::uint32_t H) const override;
  std::size_t initOffset() const override { return 4; }
  bool dampedFallback() const override { return true; }
  double ownErrorWeight() const override { return 1.0 + (1.0 - alpha) * gamma; }
};

}  // namespace ZFN_KIB
