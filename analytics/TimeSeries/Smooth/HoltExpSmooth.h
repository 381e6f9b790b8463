// Holt's linear (double) smoothing and its additively damped variant:
// F[i] = L[i-1] + phi T[i-1], L[i] = alpha x[i] + (1 - alpha) F[i],
// T[i] = beta (L[i] - L[i-1]) + (1 - beta) phi T[i-1] (phi = 1 for Holt);
// starts L[0] = x[0], T[0] = x[1] - x[0]. Forecast variance sigma^2 c(h),
// c(1) = 1, c(h+1) = c(h) + alpha^2 (1 + beta Phi(h))^2 with Phi(h) = h
// (Holt) or phi + ... + phi^h (damped).
#pragma once

#include "TimeSeries/Smooth/ExpSmooth.h"

namespace ZFN_KIB {

// Phi(h) = h for h = 0 .. H, in the allocator of `like`.
SmoothVector linearTrendMultipliers(std::uint32_t H, const SmoothVector& like);
// Phi(h) = phi + phi^2 + ... + phi^h for h = 0 .. H, each power by std::pow,
// summed in order of the power.
SmoothVector dampedTrendMultipliers(double phi, std::uint32_t H, const SmoothVector& like);

class HoltExpSmooth : public ExpSmooth {
public:
  using ExpSmooth::ExpSmooth;
  bool init(qtk::allocator& allocator) override;
  void getInitValue(std::vector<double>& out) const override;
  void setInitValue(const std::vector<double>& values) override;
  void calculate() override;
  void forecast() override;
  void getPredict(SmoothVector& observed, SmoothVector& fitted) const override;

  SmoothVector L{x.get_allocator()}, T{x.get_allocator()}, F{x.get_allocator()};

protected:
  const SmoothVector& fitted() const override { return F; }
  // The damping of the trend (1: none) and Phi(h).
  virtual double damping() const { return 1.0; }
  // Phi(0) .. Phi(H): h, or phi + phi^2 + ... + phi^h for the damped trend.
  virtual SmoothVector trendMultipliers(std::uint32_t H) const { return linearTrendMultipliers(H, x); }
  virtual const char* allocatorName() const { return "KIBHoltExpSmoothingAlloc"; }
  // Index of the level in the vector of setInitValue.
  virtual std::size_t initOffset() const { return 2; }
};

class AddtiveDampedTrend : public HoltExpSmooth {
public:
  using HoltExpSmooth::HoltExpSmooth;
  void setPhi(const double& phi) override { this->phi = phi; }
  double phi = 0.1;

protected:
  double damping() const override { return phi; }
  SmoothVector trendMultipliers(std::uint32_t H) const override { return dampedTrendMultipliers(phi, H, x); }
  const char* allocatorName() const override { return "KIBAdditiveDampedTrendAlloc"; }
  std::size_t initOffset() const override { return 3; }
};

}  // namespace ZFN_KIB
