// The logistic-regression model and its trainer: METHOD 0 Newton with an
// Armijo line search, 7 OWL-QN (the L1 part by orthant projection), 1, 3, 5
// and 8 L-BFGS with a Wolfe line search (all on ObjectFunction), 2
// coordinate descent (PRECOMPUTE 0 active sets, 1 Gram matrix), 4
// stochastic gradient, 6 proximal gradient. Coefficients come back on the
// solver's scale and on the scale of the unstandardised features.
//
// Include Utilities/EigenCommon/EigenCommon.h first (this header needs Eigen).
#pragma once

#include <cstdint>

#include <qtk/allocator.h>
#include <qtk/containers.h>
#include <qtk/string.h>

#include "Classification/LogisticRegression/LogRData.h"
#include "Classification/LogisticRegression/LogROptions.h"

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {
namespace LOGR {

// Solver outcome codes of LogRModel::solverStatus.
enum LogRSolverStatus : std::int64_t {
  SOLVER_CONVERGED = 0,
  SOLVER_LINE_SEARCH_FAILED = 1,
  SOLVER_WOLFE_FAILED = 2,
  SOLVER_ITERATION_LIMIT = 3,
  SOLVER_DIRECTION_FAILED = 5,
  SOLVER_INIT_FAILED = -1,
};

// A fitted model: it and every vector and text of it are taken from the
// allocator it is made over (the trainer's).
struct LogRModel {
  using Names = qtk::vector<qtk::vector<qtk::string>>;
  explicit LogRModel(qtk::allocator& a)
      : allocator(&a),
        coefficients(qtk::stl_allocator<double>(a)),
        categoryNames(qtk::stl_allocator<Names::value_type>(a)),
        categoryLevels(qtk::stl_allocator<Names::value_type>(a)),
        unscaledCoefficients(qtk::stl_allocator<double>(a)),
        standardizedCoefficients(qtk::stl_allocator<double>(a)),
        activeFeatures(qtk::stl_allocator<std::uint64_t>(a)),
        activePositions(qtk::stl_allocator<std::uint64_t>(a)) {}
  qtk::allocator* allocator;
  qtk::vector<double> coefficients;
  Names categoryNames;
  Names categoryLevels;
  std::int32_t denseColumnCount = 0;
  std::int32_t categoricalColumnCount = 0;
  qtk::vector<double> unscaledCoefficients;
  qtk::vector<double> standardizedCoefficients;
  qtk::vector<std::uint64_t> activeFeatures;
  qtk::vector<std::uint64_t> activePositions;
  std::uint64_t iterationCount = 0;
  std::int64_t solverStatus = SOLVER_CONVERGED;
  double objectiveValue = 0;
  double intercept = 0;
  std::uint64_t featureCount = 0;
  std::uint64_t coefficientCount = 0;
  // The penalty the fit used (ENET_ALPHA, ENET_LAMBDA of its parameter table).
  double enetAlpha = 1.0;
  double enetLambda = 0.0;
};

// The model in its allocator, released there with its last holder.
using LogRModelPtr = qtk::smart_ptr<LogRModel>;

class LogRModelTrainer {
public:
  struct Args {
    const LogROptions* options = nullptr;
    const KoltCommonObjects::InternalTable* parameters = nullptr;
    qtk::allocator* allocator = nullptr;  // where the search's fold models are fitted (the driver's)
  };

  explicit LogRModelTrainer(qtk::allocator& allocator) : m_allocator(allocator) {}

  // ENET_ALPHA and ENET_LAMBDA are read from `parameters` (the call's, or a
  // search candidate's); the options record is only read.
  LogRModelPtr operator()(const LogRTrainData* data, const KoltCommonObjects::InternalTable* parameters,
                          const Args* args, std::uint64_t threads) const;

private:
  qtk::allocator& m_allocator;
};

// METHOD 4: fills coefficients and iterationCount.
void trainStochasticGradient(const LogRTrainData& data, const LogROptions& options, LogRModel& model);

}  // namespace LOGR
}  // namespace ZFN_KIB
