// The training settings of one factorized regression model, read from the
// call's parameter table (name, integer, double, string); the model keeps a
// copy and the parameter search builds one per candidate.
#pragma once

#include <cstdint>

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

struct FRMModelParameter {
  FRMModelParameter() = default;
  // Reads and checks every setting; raises the parameter reader's errors.
  explicit FRMModelParameter(const KoltCommonObjects::InternalTable* parameters);

  std::int32_t method = 0;  // 0 SGD, 1 momentum, 2 Nesterov, 3 AdaGrad
  std::int32_t factorNumber = 8;
  double initialization = 0.01;
  double learningRate = 0;  // 0: chosen by pre-tuning
  double linearRegularization = 1e-10;
  double regularization = 1e-8;
  std::int32_t maxIteration = 50;
  double sgdExitThreshold = 1e-5;
  std::int32_t sgdExitInterval = 5;
  double momentum = 0.9;
  double epsilon = 1.0;
  std::int32_t threadNumber = 1;
  std::int32_t stepsizeDecreaseInterval = 2;
  std::int32_t pretuneMaxIteration = 10;  // read and kept, used by no step
  std::int32_t pretuneMaxTrial = 10;
  std::uint64_t pretuneMinSample = 10000;
  double pretuneSampleProportion = 0.125;
  double pretuneStepsizeInit = 12.5;
  std::int32_t seed = 0;  // 0: seeded from the clock

  // THREAD_RATIO r in (0, 1]: ceil(cores * r); any other ratio: 1; without
  // THREAD_RATIO: THREAD_NUMBER (>= 1, default 1).
  static std::uint32_t readThreadNumber(const KoltCommonObjects::InternalTable* parameters);
};

}  // namespace ZFN_KIB
