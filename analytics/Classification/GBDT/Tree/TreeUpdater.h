// The tree updaters of the booster: the grower (exact greedy split search,
// level by level, with learned directions for missing values) and the pruner
// (collapses splits whose loss change stays below MIN_SPLIT_LOSS). TreeArgs
// holds the regularised gain and leaf-weight rule they share.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Classification/GBDT/GBDTCtrlArgs.h"
#include "Classification/GBDT/Obj/Objective.h"

namespace ZFN_KIB {
namespace gbdt {

class DMatrix;
class RegressionTree;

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
  double calcGain(double G, double H) const;
  double calcWeight(double G, double H) const;
};

class TreeUpdater {
public:
  virtual ~TreeUpdater() = default;
  void init(const GBDTCtrlArgs& args);
  virtual void update(const std::vector<Gradients>& gpair, DMatrix& matrix,
                      std::vector<std::unique_ptr<RegressionTree>>& trees) = 0;
  // Adds value to the importance slot of the input column of matrix column
  // columnId (nothing when importance is not collected).
  void addImportance(std::int32_t columnId, double value) const;

protected:
  std::vector<double>* m_importance = nullptr;
  const std::vector<std::uint64_t>* m_featureIndex = nullptr;
  TreeArgs m_args;
};

class Grower : public TreeUpdater {
public:
  void update(const std::vector<Gradients>& gpair, DMatrix& matrix,
              std::vector<std::unique_ptr<RegressionTree>>& trees) override;
};

class Pruner : public TreeUpdater {
public:
  void update(const std::vector<Gradients>& gpair, DMatrix& matrix,
              std::vector<std::unique_ptr<RegressionTree>>& trees) override;
};

}  // namespace gbdt
}  // namespace ZFN_KIB
