// The learner of the boosted trees: model-wide parameters (class count,
// feature count, base score on the margin scale, booster and objective
// names), the booster and the objective; trains iteration by iteration,
// predicts, and saves itself to or loads itself from the model table.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Classification/GBDT/Booster/BoostTree.h"
#include "Classification/GBDT/GBDTCtrlArgs.h"
#include "Classification/GBDT/Metric/Metric.h"
#include "Classification/GBDT/Obj/Objective.h"

namespace ZFN_KIB {
namespace gbdt {

class DMatrix;
class ItabIO;

class LearnerImpl {
public:
  // The booster's trees and walks, the predictions of the training rows,
  // their gradients and the evaluation's predictions come from allocator
  // (the adaptor allocator by default).
  explicit LearnerImpl(DMatrix* matrix, qtk::allocator& allocator = qtk::allocator::adaptor_allocator())
      : m_allocator(&allocator),
        m_preds(qtk::stl_allocator<double>(allocator)),
        m_treeSums(qtk::stl_allocator<double>(allocator)),
        m_gpair(qtk::stl_allocator<Gradients>(allocator)),
        m_matrix(matrix) {}

  void configure(GBDTCtrlArgs& args);
  // Creates booster and objective (once) and converts the base score to
  // the margin scale.
  void initModel();
  void singleUpdate(DMatrix& train);
  // Outputs (probabilities or values), or margins when outputMargin; with
  // predLeaf the leaf node id of every row and tree instead (the booster's
  // leafPredict: rows x trees, outputMargin ignored).
  void predict(const DMatrix& data, Doubles& out, bool outputMargin, std::uint32_t ntreeLimit,
               bool predLeaf = false) const;
  void predictLink(const DMatrix& data, Doubles& out, std::uint32_t ntreeLimit) const;

  // (metric name, value) per metric of the control record, in list order.
  void evalModel(const DMatrix& data, std::vector<std::pair<std::string, double>>& out) const;

  void save(ItabIO& io) const;
  // Raises ERR_KIB_CLASSIFY_GBDT_LOAD_MODEL_FAIL for a model it cannot use.
  void load(const ItabIO& io, GBDTCtrlArgs& args);

  const BoostTree& booster() const { return *m_booster; }
  double baseScore() const { return m_baseScore; }

private:
  // Adds the base margins of data's rows, or the base score, to out.
  void addBase(const DMatrix& data, std::span<double> out) const;

  qtk::allocator* m_allocator;
  GBDTCtrlArgs* m_args = nullptr;
  std::unique_ptr<BoostTree> m_booster;
  std::unique_ptr<Obj> m_obj;
  std::vector<std::unique_ptr<Metric>> m_metrics;
  std::uint32_t m_numClass = 0;
  std::uint32_t m_numFeature = 0;
  double m_baseScore = 0.5;
  std::string m_boosterName = "gbtree";
  std::string m_objName = "reg:linear";
  Doubles m_preds;
  // Tree sums of the rows of m_sumsOf over its first m_summedTrees trees.
  Doubles m_treeSums;
  const DMatrix* m_sumsOf = nullptr;
  std::uint32_t m_summedTrees = 0;
  GradientList m_gpair;
  DMatrix* m_matrix;
};

}  // namespace gbdt
}  // namespace ZFN_KIB
