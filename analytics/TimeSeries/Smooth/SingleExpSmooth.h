// Single exponential smoothing, with a fixed or an adaptive response rate:
// S[1] = x[0], S[i] = alpha x[i-1] + (1 - alpha) S[i-1]; a flat forecast
// with variance sigma^2 (1 + (h - 1) alpha^2).
#pragma once

#include "TimeSeries/Smooth/ExpSmooth.h"

namespace ZFN_KIB {

class SingleExpSmooth : public ExpSmooth {
public:
  using ExpSmooth::ExpSmooth;
  bool init(qtk::allocator& allocator) override;
  void getInitValue(std::vector<double>& out) const override { out.push_back(S[1]); }
  void setInitValue(const std::vector<double>& values) override { S[1] = values.at(1); }
  void calculate() override;
  void forecast() override;
  void getPredict(SmoothVector& observed, SmoothVector& fitted) const override;

  double delta = 0.2;
  bool adaptive = false;
  SmoothVector S{x.get_allocator()};

protected:
  const SmoothVector& fitted() const override { return S; }
};

}  // namespace ZFN_KIB
