// Settings records of the second boosted-tree engine (HGBT_ANY and its
// predictors): what the drivers read from the parameter table and hand to the
// learner, the grower, the pruner and the parameter search.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <qtk/containers.h>

namespace ZFN_KIB {
namespace gbt {

// Row ids (or feature positions), in the allocator of the call.
using RowList = qtk::vector<std::uint32_t>;
// Per-row values (labels, margins, predictions), in the allocator of the call.
using Values = qtk::vector<double>;

// GAMMA and NODE_WEIGHT_CONSTRAINT count as set only above this.
inline constexpr double kSetEps = 2.220446049250313e-14;

enum class GBTTask : std::uint8_t { Binary = 1, MultiClass = 2, Regression = 3 };

enum class SplitMethod : std::uint8_t { Exact = 0, Sketch = 1, Sampling = 2 };

// Options the parameter search does not vary.
struct GBTTrainArgs {
  bool calculateImportance = true;
  SplitMethod splitMethod = SplitMethod::Exact;
  std::int32_t seed = 0;
  std::uint32_t foldNum = 0;
  double sketchEps = 0.1;
  // the evaluation metric first, then the reference metrics
  std::vector<std::string> metrics;
};

// The parameters the search can vary.
struct GBTCVArgs {
  std::uint32_t iterNum = 10;
  std::uint32_t nodeSize = 1;
  std::uint32_t maxDepth = 6;
  double eta = 0.3;
  double gamma = 0.0;
  double alpha = 0.0;
  double lambda = 1.0;
  double nodeWeightConstraint = 0.0;
  double minChildHessian = 1.0;
  double rowSampleRate = 1.0;
  double colSampleRateByTree = 1.0;
  double colSampleRateBySplit = 1.0;
  double baseScore = 0.0;

  // Soft threshold of a gradient sum by ALPHA.
  double l1regularise(double g) const {
    if (g > alpha) return g - alpha;
    if (g < -alpha) return g + alpha;
    return 0.0;
  }
  // -T(G) / (H + LAMBDA), clamped to +-NODE_WEIGHT_CONSTRAINT when that is set.
  double calcWeight(double G, double H) const {
    double w = -l1regularise(G) / (H + lambda);
    if (nodeWeightConstraint > kSetEps) {
      if (w > nodeWeightConstraint) w = nodeWeightConstraint;
      if (w < -nodeWeightConstraint) w = -nodeWeightConstraint;
    }
    return w;
  }
  // The score of a node with sums G and H (0 below MIN_CHILD_HESSIAN).
  double calcGain(double G, double H) const {
    if (H < minChildHessian) return 0.0;
    if (nodeWeightConstraint > kSetEps) {
      const double w = calcWeight(G, H);
      return -2.0 * (G * w + 0.5 * (H + lambda) * w * w + alpha * (w < 0 ? -w : w));
    }
    const double t = l1regularise(G);
    return t * t / (H + lambda);
  }
};

// Prediction options.
struct GBTPredictArgs {
  bool verbose = false;
  bool margin = false;
  std::uint32_t missingReplacement = 1;
  double baseScore = 0.5;
};

// Shared by training, prediction, the kept model and the learner.
struct GBTCtrlArgs {
  std::uint32_t threads = 1;
  std::uint32_t nclass = 1;
  std::string objective;
  GBTTrainArgs* train = nullptr;
  GBTCVArgs* cv = nullptr;
  GBTPredictArgs* predict = nullptr;
};

}  // namespace gbt
}  // namespace ZFN_KIB
