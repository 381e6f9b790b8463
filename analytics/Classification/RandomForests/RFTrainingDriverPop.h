// Training driver of the random-forest entries (RANDOMFORESTTRAIN,
// RANDOMFOREST_ANY): cleans and checks the tables, reads the parameters,
// loads and null-fills the training fields, grows the trees on bootstrap
// samples in host jobs, and writes the model table, the variable importance,
// the out-of-bag error per forest size and the confusion matrix. The
// caller's data table is never changed: the driver works on a copy.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Classification/RandomForests/DecisionTree/RFTree.h"

namespace qtk {
class allocator;
}
namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

// The node of the host's global allocator that one training run works in.
inline constexpr const char* kRfTrainingAllocatorName = "KIB_RandomForest_Allocator";

class RFTrainingDriverPop {
public:
  RFTrainingDriverPop(qtk::allocator& allocator, KoltCommonObjects::InternalTable* data,
                      KoltCommonObjects::InternalTable* params, KoltCommonObjects::InternalTable* model,
                      KoltCommonObjects::InternalTable* importance, KoltCommonObjects::InternalTable* oob,
                      KoltCommonObjects::InternalTable* confusion);
  ~RFTrainingDriverPop();

  void execute();

  // Stratified draw counts per class code (empty map when no STRATA rows).
  static std::map<std::uint32_t, std::uint32_t> trackStrata(const KoltCommonObjects::InternalTable* params,
                                                            const rf::RFField& target, std::uint32_t sampleSize,
                                                            bool& hasStrata);
  // Class priors per class code (empty map when no PRIORS rows).
  static std::map<std::uint32_t, double> trackPriors(const KoltCommonObjects::InternalTable* params,
                                                     const rf::RFField& target);

private:
  struct Run;
  // Steps of execute(), in order.
  // ID removal, the dependent moved last, the weight column taken out.
  qtk::vector<double> prepareData(KoltCommonObjects::InternalTable* data);
  void tableTypeChecker(const KoltCommonObjects::InternalTable* data) const;
  void getArguments(Run& run) const;
  void dupToDataContainer(KoltCommonObjects::InternalTable* data, qtk::vector<double>& weights, Run& run) const;
  void initCrTreeArgs(Run& run) const;
  void createTrees(Run& run) const;
  void saveVarImp(const Run& run) const;
  void calcOOB(const Run& run) const;
  void savePmmlModel(const Run& run) const;

  qtk::allocator& m_allocator;
  KoltCommonObjects::InternalTable* m_data;
  KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_model;
  KoltCommonObjects::InternalTable* m_importance;
  KoltCommonObjects::InternalTable* m_oob;
  KoltCommonObjects::InternalTable* m_confusion;
};

}  // namespace ZFN_KIB
