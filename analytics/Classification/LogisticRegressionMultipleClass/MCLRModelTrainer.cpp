/*
 * Fits one model for a given lambda and alpha and returns it with its coefficients, objective and
 * iteration count. Control takes one of three routes, by class count and method, and each leaves a
 * P x K column-major coefficient array in the model. The steps after that are common to all
 * routes: copy the coefficients, undo the standardization in place, then test the result for
 * finite values. That order matters, since each step works on what the one before it left.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Classification/LogisticRegressionMultipleClass/MCLRModelTrainer.h"

#include <algorithm>
#include <cmath>

#include "Classification/LogisticRegressionMultipleClass/MCLREnet.h"
#include "Classification/LogisticRegressionMultipleClass/MCLRObjectiveFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"
#include "Utilities/Optimization/Solver.h"

namespace ZFN_KIB {
namespace mclr {

std::unique_ptr<MCLRModel> MCLRModelTrainer::operator()(const MCLRTrainData& data,
                                                        const KoltCommonObjects::InternalTable* params,
                                                        const Args& args, std::size_t threads, bool finalFit) const {
  KIB_TRACE(TRACE_KIB_LOGISTICREGRESSION, 3) << "model training start.......";
  KibParameters<double> dp(params);
  dp.registerParameter("ENET_LAMBDA", 0.0, new btChecker<double>(0.0, true));
  dp.registerParameter("ENET_ALPHA", 1.0, new rangeChecker<double>(0.0, 1.0, true, true));
  const double lambda = dp["ENET_LAMBDA"], alpha = dp["ENET_ALPHA"];
  MCLRArgs& a = *args.args;
  if (finalFit) {
    a.enetLambda = lambda;
    a.enetAlpha = alpha;
  }
  const auto nThreads = static_cast<std::uint32_t>(std::max<std::size_t>(1, threads));
  auto model = std::make_unique<MCLRModel>();
  const std::uint32_t P = data.P, K = data.K;
  model->P = P;
  model->K = K;
  model->Pd = data.Pd;
  model->Pc = data.Pc;
  model->levels = data.levels;
  model->coder = data.coder;
  if (K < 2) {
    model->W.assign(static_cast<std::size_t>(P) * K, 0.0);
  } else if (a.method == METHOD_CYCLE_COORDINATE_DESCENT) {
    // The thread count of this fit goes into a copy, so the caller's settings stay unchanged.
    MCLRArgs local = a;
    local.threads = static_cast<std::int32_t>(nThreads);
    MCLREnet::coordinate_descent(data.X, data.y, local, lambda, alpha, model->W, model->iterations, model->objective,
                                 m_allocator);
  } else {
    // Only K - 1 columns are free: P 4 and K 3 give 8 unknowns, padded to 12 below.
    const std::size_t dim = static_cast<std::size_t>(P) * (K - 1);
    std::vector<double> theta(dim, 0.0);
    // With no iterations or a zero threshold the solver is skipped and the coefficients stay zero.
    if (a.maxIteration > 0 && a.exitThreshold > 0) {
      // Only lambda enters this objective, as a ridge term; alpha has no effect on this route.
      MCLRObjectiveFunction objective(data.X, data.y, K, lambda, nThreads, m_allocator);
      OptimParam param;
      // Capped at the largest int, so that the cast cannot turn a huge limit negative.
      param.maxIterations = static_cast<int>(std::min<std::uint32_t>(a.maxIteration, 0x7fffffff));
      param.historySize = a.historyLength;
      param.tolerance1 = a.exitThreshold;
      param.tolerance2 = 1e-5;
      param.sufficientDecrease = 1e-4;
      param.curvature = 0.9;
      param.stepFactor = 0.5;
      param.growFactor = 5.0;
      param.initialStep = 1.0;
      Solver<MCLRObjectiveFunction> solver;
      if (!solver.init(objective, theta, m_allocator, param, LBFGS, 2, 1))
        KIB_RAISE(ERR_KIB_COMM_NOT_CONVERGENCE, "APPEND", "Optimization initialisation fails");
      int iterations = 0;
      model->status = solver.solve(iterations);
      model->iterations = iterations;
      theta.assign(solver.result().point.begin(), solver.result().point.end());
      model->objective = solver.getObj();
    }
    model->W = theta;
    // Columns are stored one after another, so growing the array appends the reference class's
    // zeros as the last column.
    model->W.resize(static_cast<std::size_t>(P) * K, 0.0);
  }
  // Must be copied before the loop below rescales W in place.
  model->Wstd = model->W;
  if (a.standardize && K >= 1) {
    for (std::uint32_t k = 0; k < K; ++k) {
      double* w = model->W.data() + static_cast<std::size_t>(k) * P;
      double shift = 0;
      for (std::uint32_t j = 1; j < P && j < data.scales.size(); ++j) {
        // The negated test also catches NaN; such a column keeps its coefficient and adds nothing
        // to the shift.
        if (!(data.scales[j] > 0)) continue;
        w[j] /= data.scales[j];
        // Uses the coefficient already divided by the scale. Coefficient 6, scale 2, mean 5 and
        // intercept 1 give slope 3, shift 15 and intercept -14, since 1 + 6 (x - 5) / 2 = 3x - 14.
        shift += data.means[j] * w[j];
      }
      if (P > 0) w[0] -= shift;
    }
  }
  // Tested after the rescaling, because dividing by a tiny scale can itself overflow.
  bool finite = std::isfinite(model->objective);
  for (const double v : model->W) finite = finite && std::isfinite(v);
  if (!finite && finalFit) {
    KIB_TRACE(TRACE_KIB_LOGISTICREGRESSION, 1) << "the fit gave non-finite coefficients or objective";
    KIB_RAISE(ERR_KIB_COMM_NOT_CONVERGENCE, "APPEND", "the fit gave non-finite coefficients or objective");
  }
  KIB_TRACE(TRACE_KIB_LOGISTICREGRESSION, 3) << "the final number of iteration is " << model->iterations;
  KIB_TRACE(TRACE_KIB_LOGISTICREGRESSION, 3) << "model training finished.......";
  return model;
}

}  // namespace mclr
}  // namespace ZFN_KIB
