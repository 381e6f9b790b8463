// Maximum-likelihood estimators of a plain sample (n >= 2 values):
//   EXPONENTIAL RATE = n / sum (values >= 0, not all 0)
//   NORMAL      MEAN, SD = sqrt(sum of squared deviations / n)
//   POISSON     THETA = mean (non-negative whole numbers)
//   UNIFORM     MIN, MAX of the sample (not all within 1e-8)
//   TRIANGULAR  MIN, MAX of the sample; MODE by moments (GETMODE_METHOD 0) or
//               as the most frequent value (1)
//   GAMMA       SHAPE, SCALE by Nelder-Mead from the moments (values > 0)
//   WEIBULL     SHAPE, SCALE by Nelder-Mead from the log moments (values > 0)
// Each writes LOGLIKELIHOOD, the log-likelihood at the estimate.
#pragma once

#include "Statistics/DistributionFitting/MLEBase.h"

namespace ZFN_KIB {

class MLEExponential final : public MLEBase {
public:
  using MLEBase::MLEBase;
  void getStartPos() override;
};

class MLENormal final : public MLEBase {
public:
  using MLEBase::MLEBase;
  void getStartPos() override;
};

class MLEPoisson final : public MLEBase {
public:
  using MLEBase::MLEBase;
  void getStartPos() override;
};

class MLEUniform final : public MLEBase {
public:
  using MLEBase::MLEBase;
  void checkInputData() override;
  void getStartPos() override;

private:
  double m_min = 0, m_max = 0;
};

class MLETriangular final : public MLEBase {
public:
  MLETriangular(const DistrFitValues& sample, DistrFitMap& result, DistrFitMap& statistics,
                const DistrFitMap* startValues, int modeMethod)
      : MLEBase(sample, result, statistics, startValues), m_modeMethod(modeMethod) {}
  void checkInputData() override;
  void getStartPos() override;
  // The mode of the sample by the mode method (after checkInputData).
  double getMode() const;

private:
  double m_min = 0, m_mode = 0, m_max = 0;
  int m_modeMethod;
};

// GAMMA and WEIBULL: SHAPE and SCALE by a Nelder-Mead search of the negative
// log-likelihood from the user's start values or the sample's moments (each
// law its own); the sample must be above 0.
class MLEShapeScale : public MLEBase {
public:
  MLEShapeScale(const DistrFitValues& sample, DistrFitMap& result, DistrFitMap& statistics,
                const DistrFitMap* startValues, std::uint64_t budgetMicroseconds)
      : MLEBase(sample, result, statistics, startValues), m_budget(budgetMicroseconds) {}
  void checkInputData() override;
  void getStartPos() override;
  void optimize() override;

protected:
  // The start of a search without the user's start values.
  virtual void startFromSample() = 0;
  virtual std::shared_ptr<ForecastModel> objective(const DistrFitValues& buffer) const = 0;
  virtual double negLogLik(const double* parameters, const DistrFitValues& buffer) const = 0;

private:
  std::uint64_t m_budget;
};

class MLEGamma final : public MLEShapeScale {
public:
  using MLEShapeScale::MLEShapeScale;

private:
  void startFromSample() override;
  std::shared_ptr<ForecastModel> objective(const DistrFitValues& buffer) const override;
  double negLogLik(const double* parameters, const DistrFitValues& buffer) const override;
};

class MLEWeibull final : public MLEShapeScale {
public:
  using MLEShapeScale::MLEShapeScale;

private:
  void startFromSample() override;
  std::shared_ptr<ForecastModel> objective(const DistrFitValues& buffer) const override;
  double negLogLik(const double* parameters, const DistrFitValues& buffer) const override;
};

}  // namespace ZFN_KIB
