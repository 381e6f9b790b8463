// The coordinator's boosting loop of a distributed run (DISTRIBUTED_GBDT):
// per iteration one tree per class, grown level by level from the workers'
// quantile summaries and histograms (candidates sent in batches of
// DIM_BATCH_SIZE), pruned by GAMMA, its leaf weights sent back to the
// workers; at the end the confusion table, the model in the JSON layout that
// HGBTPREDICT_ANY reads, and the variable importance.
//
// The coordinator holds no data row. Gains, split choices, weights and
// pruning are computed here; the workers only add up and apply.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include <qtk/random.h>

#include "KWIPO/gbdt/GBDTHostProxy.h"

namespace KoltCommonObjects {
class InternalTable;
}
namespace Json {
class Value;
}

namespace ZFN_KIB {
namespace kwipo {
namespace gbdt {

struct HostSettings {
  double baseScore = 0.5;
  double eta = 0.3;
  std::int64_t iterations = 10;
  std::int64_t maxDepth = 6;
  std::int64_t nodeSize = 1;
  std::int64_t seed = 0;
  double rowSampleRate = 1.0;
  double colSampleRateByTree = 1.0;
  double colSampleRateBySplit = 1.0;
  double alpha = 0;
  double lambda = 1.0;
  double leafReg = 0;
  double nodeWeightConstraint = 0;  // a parameter of 0 is kept as the largest double
  double minChildHessian = 1.0;
  double gamma = 0;
  double sketchEps = 0.1;
  std::int64_t dimBatchSize = 100;
  bool calculateImportance = true;
  bool calculateConfusion = true;
};

class Host {
public:
  struct NodeData {
    std::int32_t left = -1, right = -1;        // children (both or none)
    std::int32_t oldLeft = -1, oldRight = -1;  // children before pruning
    std::uint64_t splitColumn = 0;
    double threshold = 0;
    std::uint64_t chosenCategory = 0;
    std::vector<std::uint64_t> otherCategories;  // ascending
    std::uint64_t rowCount = 0;
    double weight = 0;  // ETA included
    double objective = 0;
    bool done = false;
  };
  struct Tree {
    std::vector<NodeData> nodes;
    std::int32_t root = 0;
    std::int32_t CreateNode() {
      nodes.emplace_back();
      return static_cast<std::int32_t>(nodes.size() - 1);
    }
  };
  struct SplitDim {
    std::uint64_t cls = 0, leaf = 0, dim = 0;
  };
  struct DimBin {
    std::uint64_t dim = 0;
    std::vector<BinElem> bins;
  };

  Host(const HostSettings& settings, const std::vector<DimInfo>& dims, HostProxy& proxy);
  // The boosting loop and, for a classification run, the confusion counts.
  void Execute();
  // The outputs (written after the run ended, so a failed run writes none).
  void WriteOutputs(KoltCommonObjects::InternalTable* model, KoltCommonObjects::InternalTable* importance,
                    KoltCommonObjects::InternalTable* confusion) const;

  // The unscaled weight of a node with these sums (ALPHA, LAMBDA and the
  // weight constraint applied).
  double CalWeight(double G, double H) const;
  double Objective(double G, double H, double w) const;

  const std::vector<Tree>& trees() const { return m_trees; }

private:
  void TackleBatch(const std::vector<SplitDim>& batch, std::deque<DimBin>& queue);
  void SplitLeaf(std::uint64_t& cls, std::uint64_t& leaf, std::deque<DimBin>& queue);
  std::uint64_t Prune(Tree& tree, std::int32_t node);
  void ResetWeight(Tree& tree, std::int32_t node, double weight);
  void Compact(Tree& tree);
  std::uint32_t draw();
  void partialShuffle(std::vector<std::uint64_t>& list, std::uint64_t count, std::uint64_t range);
  void SaveModel(KoltCommonObjects::InternalTable* model) const;
  std::uint64_t ConvertTreeToJson(const Tree& tree, std::int32_t node, std::int32_t parent, std::uint64_t id,
                                  std::uint64_t next, Json::Value& nodes, std::uint64_t& height,
                                  std::uint64_t& count) const;
  void WriteImportance(KoltCommonObjects::InternalTable* importance) const;
  void WriteConfusion(KoltCommonObjects::InternalTable* confusion) const;

  const HostSettings& m_settings;
  const std::vector<DimInfo>& m_dims;
  HostProxy& m_proxy;
  std::uint64_t m_K = 1;
  int m_task = 0;  // 0 regression, 1 binary, 2 multi-class
  std::uint64_t m_F = 0, m_T = 0, m_S = 0;
  std::vector<Tree> m_trees;
  std::vector<std::vector<std::int32_t>> m_leaves;     // per class, of the running iteration
  std::vector<std::vector<std::uint64_t>> m_features;  // per class, a permutation of 0..F-1
  std::uint64_t m_N = 0;
  std::uint64_t m_iterationBase = 0;  // first tree of the running iteration
  double m_maxWeight = 0;
  qtk::rng_mt m_rng;
  std::uint64_t m_confusionClasses = 0;
  std::vector<std::uint32_t> m_confusion;
};

}  // namespace gbdt
}  // namespace kwipo
}  // namespace ZFN_KIB
