/*
 * Computes the estimates and log-likelihood of an uncensored sample for each supported
 * distribution. Exponential, normal, Poisson, uniform and triangular fits finish in getStartPos().
 * Gamma and Weibull only choose a starting point there and search from it in optimize(). Checks in
 * checkInputData() must come first: the uniform and triangular fits take their minimum and maximum
 * from it, and the shape and scale fits rely on it for positive values.
 */
#include "Statistics/DistributionFitting/MLE.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Utilities/StatisticKernels/BasicStatFuncParallel.h"
#include "Utilities/StatisticKernels/DistributionCommon.h"
#include "Statistics/DistributionFitting/DistrFitAdaptedModels.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

namespace {

const double* mleBegin(const DistrFitValues& v) { return v.data(); }
const double* mleEnd(const DistrFitValues& v) { return v.data() + v.size(); }

// Sample buffer of the plain likelihoods: n, then the values (beside the
// sample).
DistrFitValues mleSampleBuffer(const DistrFitValues& sample) {
  DistrFitValues buffer(sample.get_allocator());
  buffer.reserve(sample.size() + 1);
  buffer.push_back(static_cast<double>(sample.size()));
  buffer.insert(buffer.end(), sample.begin(), sample.end());
  return buffer;
}

// The negated comparison refuses NaN as well as 0 and negative values.
void mleRequirePositive(const DistrFitValues& sample) {
  for (const double x : sample)
    if (!(x > 0)) KIB_RAISE(ERR_KIB_DISTRIBUTION_INVALID_INPUTDATA);
}

// A NaN or infinite value has no likelihood: refused as the fits that take
// the sample's mean refuse it (its mean overflows).
void mleRequireFinite(const DistrFitValues& sample) {
  for (const double x : sample)
    if (!std::isfinite(x)) STAT::raiseSumOverflow("statParallelMean");
}

// Needs a non-empty sample. Finiteness is tested first because a NaN would break the ordering
// minmax_element relies on. The spread test keeps callers from dividing by a range near 0.
void mleMinMax(const DistrFitValues& sample, double& lo, double& hi) {
  mleRequireFinite(sample);
  const auto [a, b] = std::minmax_element(sample.begin(), sample.end());
  lo = *a;
  hi = *b;
  if (std::fabs(hi - lo) < 1e-8) KIB_RAISE(ERR_KIB_DISTRIBUTION_INVALID_UNIFORMVALUE);
}

}  // namespace

void MLEExponential::getStartPos() {
  mleRequireFinite(m_sample);
  double sum = 0.0;
  for (const double x : m_sample) {
    if (x < 0) KIB_RAISE(ERR_KIB_DISTRIBUTION_INVALID_EXPONENTIALVALUE);
    sum += x;
  }
  // Guards the division below; the limit is absolute, so a sample of tiny positive values summing
  // to less than 1e-15 is refused too.
  if (sum < 1e-15) KIB_RAISE(ERR_KIB_DISTRIBUTION_ALLZERO_EXPONENTIALVALUE);
  const double n = static_cast<double>(m_sample.size());
  const double rate = n / sum;
  m_result["RATE"] = rate;
  // The log-likelihood n ln(rate) - rate * sum simplifies because rate * sum = n. For the sample
  // 1, 3: rate = 2 / 4 = 0.5 and the result is 2 ln 0.5 - 2 = -3.386.
  m_statistics[LOGLIKELIHOOD] = n * std::log(rate) - n;
}

void MLENormal::getStartPos() {
  double mean = 0.0, squares = 0.0;
  STAT::statParallelMean(mleBegin(m_sample), mleEnd(m_sample), m_sample.get_allocator().get_allocator(), 1, mean);
  STAT::statParallelSquaredSum(mleBegin(m_sample), mleEnd(m_sample), m_sample.get_allocator().get_allocator(), 1, mean,
                               squares);
  const double n = static_cast<double>(m_sample.size());
  // Divides by n, the maximum-likelihood form, not by n - 1.
  const double sd = std::sqrt(squares / n);
  m_result["MEAN"] = mean;
  m_result["SD"] = sd;
  // A spread of 0 would put ln 0 into the likelihood; the negated test stops a NaN as well.
  if (!(sd > 0)) {
    KIB_TRACE(TRACE_KIB_DISTRIBUTIONFIT, 1)
        << "The variance is invalid to calculate the loglikehood (variance equals to zero).";
    std::string text;
    convert(sd, text);
    KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", text, "PARA", "variance", "APPEND",
              "The variance is invalid to calculate the loglikehood(The variance equal to zero).");
  }
  // 1.8378770664062283 stands for ln(2 pi) as the fit has always written it
  m_statistics[LOGLIKELIHOOD] = -(n / 2.0) * (std::log(sd * sd) + 1.8378770664062283 + 1.0);
}

void MLEPoisson::getStartPos() {
  double logFactorials = 0.0, sum = 0.0;
  for (const double x : m_sample) {
    // Infinity equals its own floor, so it needs the separate isfinite test; NaN already fails x
    // >= 0.
    if (!(x >= 0) || x != std::floor(x) || !std::isfinite(x)) KIB_RAISE(ERR_KIB_DISTRIBUTION_INVALID_POISSONVALUE);
    logFactorials += DistrFitLikelihood::lnGamma(x + 1.0);  // ln(x!)
    sum += x;
  }
  const double n = static_cast<double>(m_sample.size());
  const double theta = sum / n;
  m_result["THETA"] = theta;
  // 0 ln 0 = 0: a sample of zeros has likelihood 1
  const double thetaLogTheta = theta > 0 ? theta * std::log(theta) : 0.0;
  // For 1, 3: theta = 2, so 2 ln 2 * 2 - 4 - ln(1! * 3!) = -3.019.
  m_statistics[LOGLIKELIHOOD] = thetaLogTheta * n - n * theta - logFactorials;
}

void MLEUniform::checkInputData() { mleMinMax(m_sample, m_min, m_max); }

// Reads the bounds stored by checkInputData(); without that call both are 0 and the logarithm's
// argument divides by 0.
void MLEUniform::getStartPos() {
  m_result["MIN"] = m_min;
  m_result["MAX"] = m_max;
  m_statistics[LOGLIKELIHOOD] = static_cast<double>(m_sample.size()) * std::log(1.0 / (m_max - m_min));
}

void MLETriangular::checkInputData() { mleMinMax(m_sample, m_min, m_max); }

double MLETriangular::getMode() const {
  if (m_modeMethod == 0) {
    double mean = 0.0;
    // Scaled to [0, 1], a triangular law with mode c has mean (1 + c) / 3, hence c = 3 * mean - 1.
    // Skewed samples can push that outside the range, so it is clamped: 0, 0, 0, 4 has scaled mean
    // 0.25, which gives -1 and becomes 0.
    for (const double x : m_sample) mean += (x - m_min) / (m_max - m_min);
    mean /= static_cast<double>(m_sample.size());
    return std::clamp((3.0 * mean - 1.0) * (m_max - m_min) + m_min, m_min, m_max);
  }
  DistrFitValues sorted(m_sample);
  std::sort(sorted.begin(), sorted.end());
  double mode = sorted.front();
  std::size_t best = 0;
  // Each pass measures one run of values within 1e-8 of the run's first value, so close values do
  // not chain into ever longer runs. The strict comparison keeps the smallest value on a tie: 1,
  // 2, 2, 5, 5 gives 2, and all-distinct values give the minimum.
  for (std::size_t i = 0; i < sorted.size();) {
    std::size_t j = i + 1;
    while (j < sorted.size() && std::fabs(sorted[j] - sorted[i]) < 1e-8) ++j;
    if (j - i > best) {
      best = j - i;
      mode = sorted[i];
    }
    i = j;
  }
  return mode;
}

void MLETriangular::getStartPos() {
  // Start values are only validated here; the estimates below come from the sample alone. at()
  // throws if a name is missing, so the map must hold all three.
  if (m_startValues != nullptr) {
    const double lo = m_startValues->at("MIN"), mode = m_startValues->at("MODE"), hi = m_startValues->at("MAX");
    if (lo > mode || mode > hi || (std::fabs(lo - mode) < 1e-8 && std::fabs(hi - mode) < 1e-8))
      KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", "value", "PARA", "MIN, MODE and MAX", "APPEND",
                "Please check whether MIN > MODE or MAX < MODE or MIN = MODE = MAX");
  }
  m_mode = getMode();
  m_result["MIN"] = m_min;
  m_result["MAX"] = m_max;
  m_result["MODE"] = m_mode;
  double terms = 0.0;
  for (const double x : m_sample) {
    // Values within 1e-8 of their bound are skipped, as their density tends to 0 and its logarithm
    // to minus infinity. A value equal to the mode adds ln 1 = 0 and needs no branch.
    if (x < m_mode && x - m_min > 1e-8)
      terms += std::log((x - m_min) / (m_mode - m_min));
    else if (x > m_mode && m_max - x > 1e-8)
      terms += std::log((m_max - x) / (m_max - m_mode));
  }
  const double n = static_cast<double>(m_sample.size());
  m_statistics[LOGLIKELIHOOD] = (n - 2.0) * std::log(2.0 / (m_max - m_min)) + terms;
}

void MLEShapeScale::checkInputData() { mleRequirePositive(m_sample); }

// User values bypass the sample moments entirely, so a sample without variance can still be
// searched when they are given.
void MLEShapeScale::getStartPos() {
  if (m_startValues != nullptr)
    DistrFitSteps::takeUserStart(*m_startValues, m_workingStart);
  else
    startFromSample();
}

void MLEShapeScale::optimize() {
  const DistrFitValues buffer = mleSampleBuffer(m_sample);
  // The lower limit is the smallest positive normal double, which keeps both parameters above 0.
  const std::vector<double> best =
      DistrFitSteps::searchShapeScale(objective(buffer), m_workingStart, std::numeric_limits<double>::min(), m_budget,
                                      buffer.get_allocator().get_allocator());
  m_result["SHAPE"] = best[0];
  m_result["SCALE"] = best[1];
  // The search minimises the negative log-likelihood, so the sign is turned back for the
  // statistic.
  m_statistics[LOGLIKELIHOOD] = -negLogLik(best.data(), buffer);
}

void MLEGamma::startFromSample() {
  double m = 0.0, v = 0.0;
  STAT::statParallelMean(mleBegin(m_sample), mleEnd(m_sample), m_sample.get_allocator().get_allocator(), 1, m);
  STAT::statParallelVarianceWithSampleMean(mleBegin(m_sample), mleEnd(m_sample),
                                           m_sample.get_allocator().get_allocator(), 1, m, v);
  if (!(v > 0)) DistrFitSteps::raiseZeroVariance(v);
  // Solves mean = SHAPE * SCALE and variance = SHAPE * SCALE^2. A mean of 6 and variance of 12
  // give SHAPE 3 and SCALE 2.
  m_workingStart["SHAPE"] = m * m / v;
  m_workingStart["SCALE"] = v / m;
}

std::shared_ptr<ForecastModel> MLEGamma::objective(const DistrFitValues& buffer) const {
  return std::allocate_shared<GammaFitAdaptedModel>(buffer.get_allocator(), buffer);
}

double MLEGamma::negLogLik(const double* parameters, const DistrFitValues& buffer) const {
  return DistrFitLikelihood::gammaNegLogLik(parameters, buffer);
}

void MLEWeibull::startFromSample() {
  DistrFitValues logs(m_sample.size(), 0.0, m_sample.get_allocator());
  // The logarithms are finite only for values above 0, which checkInputData() has ensured.
  std::transform(m_sample.begin(), m_sample.end(), logs.begin(), [](double x) { return std::log(x); });
  DistrFitSteps::weibullLogMomentStart(logs, m_workingStart);
}

std::shared_ptr<ForecastModel> MLEWeibull::objective(const DistrFitValues& buffer) const {
  return std::allocate_shared<WeibullFitAdaptedModel>(buffer.get_allocator(), buffer);
}

double MLEWeibull::negLogLik(const double* parameters, const DistrFitValues& buffer) const {
  return DistrFitLikelihood::weibullNegLogLik(parameters, buffer);
}

}  // namespace ZFN_KIB
