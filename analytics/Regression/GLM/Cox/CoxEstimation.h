// The fit object of one Cox proportional-hazards estimation: fits the
// coefficients by Newton-Raphson and computes the counts, covariate means,
// log partial likelihoods, AIC, z and p values, coefficient intervals, the
// likelihood-ratio, Wald and score tests, R^2, the concordance index and the
// baseline hazard and survival at the covariate means. Its vectors, the
// solver and every working array of the fit come from the call's allocator.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include <qtk/containers.h>

#include "Regression/GLM/Cox/CoxNewtonRaphson.h"

namespace ZFN_KIB {

// What the Cox reader hands to the estimation.
struct CoxFitArgs {
  cox::CoxTie tieMethod = cox::COX_TIE_EFRON;
  const qtk::vector<double>* times = nullptr;  // one per group
  const cox::CoxGroups* groups = nullptr;
  // The amounts subtracted from each covariate in the groups (for numerical
  // range); the means add them back. None: nothing was subtracted.
  const qtk::vector<double>* centers = nullptr;
  bool hasStatus = true;
  bool outputStatistics = true;
  bool calculateHazard = true;
  bool outputFitted = false;
  std::uint64_t numRows = 0;
  std::uint64_t numCovariates = 0;
  std::uint64_t maxIteration = 100;
  double tolerance = 1e-8;
  double significanceLevel = -1.0;
};

class CoxEstimation {
public:
  CoxEstimation(const CoxFitArgs& args, qtk::allocator& alloc)
      : args(args),
        alloc(alloc),
        means(alloc),
        zValues(alloc),
        pValues(alloc),
        bounds(alloc),
        hazard(alloc),
        survival(alloc),
        stored(alloc) {}

  void estimate();
  // Raises ERR_KIB_BOOST when a distribution function fails.
  void summary();

  // Centred linear predictor per observation, grouped like the data.
  cox::CoxGroups linearPredict() const;
  // Concordant, tied and comparable pairs of the linear-predictor groups:
  // every observation of an event group against every observation of a
  // later group; concordant when its predictor is larger by more than
  // 1e-8, tied within 1e-8. O(n log n) over a counting tree of the
  // predictors of the later groups.
  static void countComparablePairs(const cox::CoxGroups& lp, std::uint64_t& concordant, std::uint64_t& tied,
                                   std::uint64_t& comparable);

  const CoxFitArgs& args;
  qtk::allocator& alloc;
  std::optional<cox::NewtonRaphson> solver;  // made by estimate()
  qtk::vector<double> means, zValues, pValues, bounds, hazard, survival;
  std::string method;
  std::uint64_t n = 0, nevent = 0, ntime = 0, p = 0, iter = 0;
  bool converged = false;
  double concordance = 0.0;
  std::array<double, 2> loglik{}, aic{}, rsquare{};
  std::array<double, 3> testStatistics{}, testPValues{};

private:
  void baseHazard(const cox::CoxGroups& risk);

  qtk::vector<double> stored;  // means of the stored (centred) covariates
};

}  // namespace ZFN_KIB
