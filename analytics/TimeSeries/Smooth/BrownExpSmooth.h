// Brown's linear (double) exponential smoothing, fixed or adaptive rate:
// S1 and S2 the single- and double-smoothed series, level A = 2 S1 - S2,
// trend B = (S1 - S2) alpha / (1 - alpha), F[i] = A[i-1] + B[i-1]. No
// prediction intervals; its MAPE is 0.
#pragma once

#include "TimeSeries/Smooth/ExpSmooth.h"

namespace ZFN_KIB {

class BrownExpSmooth : public ExpSmooth {
public:
  using ExpSmooth::ExpSmooth;
  bool init(qtk::allocator& allocator) override;
  void getInitValue(std::vector<double>& out) const override;
  void setInitValue(const std::vector<double>& values) override;
  void calculate() override;
  void forecast() override;
  void getPredict(SmoothVector& observed, SmoothVector& fitted) const override;
  void saveOutputData(ForecastTimes&, ForecastValues&) const override {}
  void saveIntervals(ForecastValues&, ForecastValues&, ForecastValues&, ForecastValues&) const override {}
  double getMAPE() const override { return 0.0; }

  double delta = 0.2;
  bool adaptive = false;
  SmoothVector S1{x.get_allocator()}, S2{x.get_allocator()}, A{x.get_allocator()}, B{x.get_allocator()},
      F{x.get_allocator()};

protected:
  const SmoothVector& fitted() const override { return F; }
  bool hasIntervals() const override { return false; }

private:
  void step(std::size_t i);
};

}  // namespace ZFN_KIB
