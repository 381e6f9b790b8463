// Parameter record of the alternating-least-squares factor model. A plain
// record copied by value; the default state (all defaults, one thread) is the
// one a model loaded for prediction uses. Other areas (the missing-value ALS
// imputation) fill it field by field.
#pragma once

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

struct ALSModelParameter {
  enum LinearSystemSolver : int { CHOLESKY_SOLVER = 0, CONJUGATE_GRADIENT_SOLVER = 1 };

  int factorNumber = 8;
  double regularization = 0.01;
  int threadNumber = 1;
  int parallelBlockSize = 1;
  int seed = 0;
  int maxIteration = 20;
  double exitThreshold = 0.0;
  int exitInterval = 5;
  bool implicitTrain = false;
  double alpha = 1.0;
  bool quietTrace = false;  // set only by cross-validation jobs: no per-cost trace line
  LinearSystemSolver linearSystemSolver = CHOLESKY_SOLVER;
  int cgMaxIteration = 3;
  double cgExitThreshold = 1e-8;

  ALSModelParameter() = default;
  // Reads FACTOR_NUMBER, REGULARIZATION, THREAD_RATIO, PARALLEL_BLOCK_SIZE,
  // SEED, MAX_ITERATION, EXIT_THRESHOLD, EXIT_INTERVAL, IMPLICIT_TRAIN,
  // ALPHA, LINEAR_SYSTEM_SOLVER, CG_MAX_ITERATION and CG_EXIT_THRESHOLD with
  // their defaults and range checks.
  explicit ALSModelParameter(const KoltCommonObjects::InternalTable* parameterTable);
};

// Thread count of the ALS functions: ceil(cores x THREAD_RATIO) for a ratio
// in (0, 1], else 1.
int alsThreadNumber(double threadRatio);

}  // namespace ZFN_KIB
