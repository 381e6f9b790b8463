// The tree updaters of the booster: the grower (exact greedy split search,
// level by level, with learned directions for missing values) and the pruner
// (collapses splits whose loss change stays below MIN_SPLIT_LOSS). TreeArgs
// holds the regularised gain and leaf-weight rule they share.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "Classification/GBDT/GBDTCtrlArgs.h"
#include "Classification/GBDT/Obj/Objective.h"
#include "Classification/GBDT/Tree/RegressionTree.h"

namespace ZFN_KIB {
namespace gbdt {

class DMatrix;

struct TreeArgs {
  std::uint8_t defaultSplitDir = 0;  // 0 learn, 1 missing left, 2 missing right
  std::int32_t seed = 0;
  std::int32_t numThreads = 1;
  std::int32_t maxTreeDepth = 6;
  double learningRate = 0.3;
  double minSplitLoss = 0;
  double minChildWeight = 1;
  double alpha = 0;
  double lambda = 1;
  double maxDeltaStep = 0;
  double rowSampleRate = 1;
  double colSampleRateTree = 1;
  double colSampleRateSplit = 1;
  double denseThreshold = 1.0;

  void init(const GBDTCtrlArgs& args);
  // Gain of a node with gradient sum G and hessian sum H (0 below the
  // minimum child hessian); the search evaluates it for every candidate.
  [[gnu::always_inline]] double calcGain(double G, double H) const {
    if (H < minChildWeight) return 0.0;
    if (std::fabs(maxDeltaStep) < 1e-10) {
      const double t = thresholdL1(G);
      return t * t / (H + lambda);
    }
    const double w = calcWeight(G, H);
    return -2.0 * (0.5 * (H + lambda) * w * w + G * w + alpha * std::fabs(w));
  }
  // Optimal weight, clamped to MAX_W_IN_SPLIT when that is set.
  double calcWeight(double G, double H) const {
    double w = -thresholdL1(G) / (H + lambda);
    if (std::fabs(maxDeltaStep) >= 1e-10) w = std::clamp(w, -std::fabs(maxDeltaStep), std::fabs(maxDeltaStep));
    return w;
  }
  // G shrunk towards 0 by alpha (0 inside [-alpha, alpha]).
  [[gnu::always_inline]] double thresholdL1(double g) const {
    if (g >= alpha) return g - alpha;
    if (g <= -alpha) return g + alpha;
    return 0.0;
  }
};

// An updater's working state comes from the allocator it is made over.
class TreeUpdater {
public:
  explicit TreeUpdater(qtk::allocator& allocator) : m_allocator(&allocator) {}
  virtual ~TreeUpdater() = default;
  void init(const GBDTCtrlArgs& args);
  virtual void update(const GradientList& gpair, DMatrix& matrix, TreeList& trees) = 0;
  // Adds value to the importance slot of the input column of matrix column
  // columnId (nothing when importance is not collected).
  void addImportance(std::int32_t columnId, double value) const;

protected:
  qtk::allocator* m_allocator;
  Doubles* m_importance = nullptr;
  const Indices* m_featureIndex = nullptr;
  TreeArgs m_args;
};

class Grower : public TreeUpdater {
public:
  using TreeUpdater::TreeUpdater;
  void update(const GradientList& gpair, DMatrix& matrix, TreeList& trees) override;
};

class Pruner : public TreeUpdater {
public:
  using TreeUpdater::TreeUpdater;
  void update(const GradientList& gpair, DMatrix& matrix, TreeList& trees) override;
};

}  // namespace gbdt
}  // namespace ZFN_KIB
