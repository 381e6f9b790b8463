/*
 * Fits one logistic-regression model for one pair of elastic-net parameters. The call operator
 * reads the pair, copies the level names and counts from the training data into a new model, and
 * hands the design to the solver that the method selects. Solvers leave coefficients in the scale
 * of the design they were given, so a last step, unscale, derives both the standardized set and
 * the set that fits raw table values.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Classification/LogisticRegression/LogRModelTrainer.h"

#include <cmath>

#include <KoltCommonObjects/InternalTable.h>

#include "Classification/LogisticRegression/KIBLREnetRegularizer.h"
#include "Classification/LogisticRegression/LogRObjective.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"
#include "Utilities/Optimization/Solver.h"

namespace ZFN_KIB {
namespace LOGR {

namespace {

// The optimizer-framework methods: 0, 7, and 1, 3, 5, 8.
void trainWithOptimizer(const LogRTrainData& data, const LogROptions& o, double lambda, double alpha,
                        std::uint32_t threads, qtk::allocator& allocator, LogRModel& model) {
  const int method = o.method;
  OptimParam param;
  param.mode = 2;
  param.maxIterations = o.maxIteration;
  param.historySize = method == METHOD_NEWTON ? 6 : static_cast<int>(o.lbfgsM);
  // The epsilon option lands in a different slot by method: tolerance3 for Newton, tolerance1 for
  // the others, with fixed values in the slot left over. exitThreshold goes to tolerance2 in both
  // cases.
  param.tolerance1 = method == METHOD_NEWTON ? 1e-5 : o.epsilon;
  param.tolerance2 = o.exitThreshold;
  param.tolerance3 = method == METHOD_NEWTON ? o.epsilon : 1e-6;
  param.sufficientDecrease = 1e-4;
  param.curvature = 0.9;
  param.stepFactor = 0.5;
  param.growFactor = 5.0;
  param.initialStep = 1.0;
  // The solver itself gets an L1 weight just for OWLQN: lambda 0.1 with alpha 0.5 gives 0.05.
  // l1Begin is then 1, the index of the first coefficient after the intercept.
  param.l1Weight = method == METHOD_OWLQN ? alpha * lambda : 0.0;
  param.l1Divisor = 1;
  param.l1Begin = method == METHOD_OWLQN ? 1 : 0;
  param.l1TailSkip = 0;

  ObjectFunction objective(data.features, data.labelVector(), threads, allocator, lambda, alpha);
  int solverMethod = LBFGS, lineSearch = 2, convergence = 1;
  if (method == METHOD_NEWTON) {
    solverMethod = NEWTON;
    lineSearch = 1;
    convergence = 2;
  } else if (method == METHOD_OWLQN) {
    solverMethod = OWLQN_METHOD;
  }
  Solver<ObjectFunction> solver;
  // The search starts from zeros, one per design column, so coefficientCount must be set before
  // this function is called.
  std::vector<double> start(model.coefficientCount, 0.0);
  if (!solver.init(objective, start, allocator, param, solverMethod, lineSearch, convergence)) {
    model.solverStatus = SOLVER_INIT_FAILED;
    KIB_TRACE(TRACE_KIB_LOGISTICREGRESSION, 1) << "Optimization initialisation fails";
    KIB_RAISE(ERR_KIB_COMM_NOT_CONVERGENCE, "APPEND", "Optimization initialisation fails");
  }
  int iterations = 0;
  // The status is stored and not judged here: whatever solve returns, the point it reached becomes
  // the coefficients. A failed init, in contrast, raises and no model is returned.
  model.solverStatus = solver.solve(iterations);
  model.iterationCount = static_cast<std::uint64_t>(iterations);
  model.coefficients.assign(solver.result().point.begin(), solver.result().point.end());
  model.objectiveValue = solver.getObj();
}

// Dense feature k is screened out when its sample deviation is below 1e-10.
qtk::vector<std::uint64_t> screenFeatures(const dense_sparse_matrix::DSMatrix& X, qtk::allocator& allocator) {
  const std::uint32_t d = X.denseCols(), P = X.cols();
  const double n = static_cast<double>(X.rows());
  // One mark per column after the intercept, hence the shift to c - 1 below. Indicator columns
  // keep their initial 1, since the loop ends at the dense block. A constant column such as 2, 2,
  // 2 has deviation 0 and gets 0; with a single row this holds for each continuous column.
  qtk::vector<std::uint64_t> keep(P > 0 ? P - 1 : 0, 1, qtk::stl_allocator<std::uint64_t>(allocator));
  for (std::uint32_t c = 1; c < d; ++c) {
    const auto col = X.colDense.col(c);
    const double mean = col.mean();
    const double sd = n > 1 ? std::sqrt((col.array() - mean).square().sum() / (n - 1)) : 0.0;
    keep[c - 1] = sd >= 1e-10 ? 1 : 0;
  }
  return keep;
}

// The level texts of every categorical column, in the model's allocator.
void copyNames(const std::vector<std::vector<std::string>>& from, LogRModel::Names& to) {
  const qtk::stl_allocator<char> texts(to.get_allocator());
  to.clear();
  to.reserve(from.size());
  for (const auto& column : from) {
    auto& names = to.emplace_back(qtk::stl_allocator<qtk::string>(texts));
    names.reserve(column.size());
    for (const auto& name : column) names.emplace_back(std::string_view(name), texts);
  }
}

// A standardized value is (x - mean) / scale, so its coefficient is divided by the scale and the
// constant part, collected in S, is taken off the intercept. With coefficient 2, scale 4, mean 10
// and intercept 1 the result is 0.5 and 1 - 5 = -4.
void unscale(const LogRTrainData& data, const LogROptions& o, LogRModel& model) {
  const std::size_t P = model.coefficientCount;
  model.unscaledCoefficients.assign(P, 0.0);
  model.standardizedCoefficients.assign(P, 0.0);
  const bool standardized = o.standardize == 1 && data.scales.size() >= P;
  double S = 0;
  if (o.method == METHOD_COORDINATE_DESCENT && o.precompute == 0) {
    for (std::size_t j = 0; j + 1 < P; ++j) {
      // Positions are 1-based, and 0 means that the feature has no coefficient and stays at zero.
      // With activePositions 0, 2, 1 the second feature takes coefficients[1] and the third
      // coefficients[0].
      const std::uint64_t pos = model.activePositions.size() > j ? model.activePositions[j] : 0;
      if (pos == 0) continue;
      const double c = model.coefficients[pos - 1];
      double v = c;
      // A scale of 0 marks a column that was not scaled; dividing by it must be avoided, and its
      // mean must not enter S.
      if (standardized && data.scales[j + 1] > 0) {
        v = c / data.scales[j + 1];
        S += v * data.means[j + 1];
      }
      model.unscaledCoefficients[j + 1] = v;
      model.standardizedCoefficients[j + 1] = c;
    }
    model.unscaledCoefficients[0] = model.intercept - S;
    model.standardizedCoefficients[0] = model.intercept;
    return;
  }
  for (std::size_t i = 0; i < P; ++i) {
    const double c = model.coefficients[i];
    model.standardizedCoefficients[i] = c;
    if (standardized && data.scales[i] > 0) {
      model.unscaledCoefficients[i] = c / data.scales[i];
      S += model.unscaledCoefficients[i] * data.means[i];
    } else {
      model.unscaledCoefficients[i] = c;
    }
  }
  // The intercept is written again after the loop because S is complete only now.
  if (standardized && P > 0) model.unscaledCoefficients[0] = model.coefficients[0] - S;
}

}  // namespace

LogRModelPtr LogRModelTrainer::operator()(const LogRTrainData* data, const KoltCommonObjects::InternalTable* parameters,
                                          const Args* args, std::uint64_t threads64) const {
  double lambda = 0.0, alpha = 1.0;
  {
    KibParameters<double> dp(parameters);
    dp.registerParameter("ENET_LAMBDA", 0.0, new btChecker<double>(0.0, true));
    dp.registerParameter("ENET_ALPHA", 1.0, new rangeChecker<double>(0.0, 1.0, true, true));
    lambda = dp["ENET_LAMBDA"];
    alpha = dp["ENET_ALPHA"];
  }
  const LogROptions& o = *args->options;
  const auto threads = static_cast<std::uint32_t>(threads64 == 0 ? 1 : threads64);
  // The model and its name lists live in m_allocator, which therefore has to outlast the returned
  // pointer.
  LogRModelPtr model = qtk::make_smart<LogRModel>(m_allocator, m_allocator);
  model->enetAlpha = alpha;
  model->enetLambda = lambda;
  copyNames(data->categoryNames, model->categoryNames);
  copyNames(data->categoryLevels, model->categoryLevels);
  model->denseColumnCount = data->denseColumnCount;
  model->categoricalColumnCount = data->categoricalColumnCount;
  KIB_TRACE(TRACE_KIB_LOGISTICREGRESSION, 3) << "model training start.......";
  const auto& X = data->features;
  const std::uint64_t P = X.cols();
  const std::uint64_t n = X.rows();
  // The counts are set before the dispatch: the optimizer path sizes its starting point by
  // coefficientCount, and unscale sizes both result vectors by it.
  model->coefficientCount = P;
  model->featureCount = P > 0 ? P - 1 : 0;
  model->coefficients.assign(P, 0.0);

  switch (o.method) {
    case METHOD_COORDINATE_DESCENT:
      if (o.precompute == 1) {
        ENetRegularizer::coordinateDesc_PreCompute(alpha, n, P - 1, X, data->labelVector(), lambda, o.exitThreshold,
                                                   static_cast<std::uint64_t>(o.maxIteration), model->coefficients,
                                                   model->iterationCount, threads, m_allocator);
      } else if (o.precompute == 0) {
        // This variant returns a compact coefficient list with positions and a separate intercept,
        // whereas the precomputing one fills the full-length vector. unscale tells the two layouts
        // apart by the same precompute option.
        ENetRegularizer::ActiveSetResult r(m_allocator);
        ENetRegularizer::coordinateDesc(alpha, n, P - 1, X, data->labelVector(), 1.0 / static_cast<double>(n),
                                        screenFeatures(X, m_allocator), lambda, o.exitThreshold,
                                        static_cast<std::uint64_t>(o.maxIteration), r, threads, m_allocator);
        model->coefficients = std::move(r.coefficients);
        model->activeFeatures = std::move(r.activeFeatures);
        model->activePositions = std::move(r.activePositions);
        model->intercept = r.intercept;
        model->iterationCount = r.iterations;
      }
      break;
    case METHOD_PROXIMAL_GRADIENT:
      // This solver relies on the -1/+1 labels that loadTrainData produces for this method.
      ENetRegularizer::lrPGDSolver(X, data->labelVector(), lambda, alpha, static_cast<std::uint64_t>(o.maxIteration),
                                   static_cast<std::int32_t>(threads), model->iterationCount, model->coefficients,
                                   o.exitThreshold, m_allocator);
      break;
    case METHOD_SGD:
      // No penalty arguments are passed; the model handed over already holds enetLambda and
      // enetAlpha.
      trainStochasticGradient(*data, o, *model);
      break;
    default:
      trainWithOptimizer(*data, o, lambda, alpha, threads, m_allocator, *model);
      break;
  }
  KIB_TRACE(TRACE_KIB_LOGISTICREGRESSION, 3) << "the final number of iteration is " << model->iterationCount;
  KIB_TRACE(TRACE_KIB_LOGISTICREGRESSION, 3) << "model training finished.......";
  // Has to follow the solver, as it reads the coefficients, positions and intercept just stored.
  unscale(*data, o, *model);
  return model;
}

}  // namespace LOGR
}  // namespace ZFN_KIB
