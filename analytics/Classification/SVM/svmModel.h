// An SVM of the current interface kept in memory (algorithm id 1 of the kept
// models), read once from the JSON model table that SVM training writes
// (ROW_INDEX, CONTENT pieces joined in index order) and then only read by
// the predictors. Model tables are user data: a member of the wrong kind, a
// negative or oversized count, short lists or a support vector of the wrong
// length is refused with ERR_KIB_FUNCTION_ERROR before anything is scored.
//
// Include Utilities/EigenCommon/EigenCommon.h first.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Classification/SVM/svmPredict.h"
#include "StateEnabledFunctions/ModelState.h"

namespace ZFN_KIB {
class ModelTextCells;
namespace SVM {

inline constexpr int kSvmAlgorithm = 1;

class SVMModel final : public PredictionModel {
public:
  explicit SVMModel(qtk::allocator& allocator) : PredictionModel(allocator, kSvmAlgorithm) {}
  void process(const KIBTableList& modelTables, KoltCommonObjects::InternalTable* paramTable) override;
  // Reads a whole model text (the joined pieces); a number the scores are
  // computed from that is not finite is refused naming its cell.
  void parse(const ModelTextCells& cells);

  std::int32_t is_prob = 0;
  std::int32_t categorical_attr_number = 0;
  std::int32_t continuous_attr_number = 0;
  std::int32_t scale_info = 0;
  std::int32_t svm_type = 0;
  std::int32_t converted_attributes_number = 0;
  double category_weight = -1.0;
  std::vector<std::int32_t> positions;
  std::vector<std::map<std::string, std::uint32_t>> category_maps;
  std::vector<std::uint32_t> category_counts;
  std::vector<double> minimums, maximums, means, deviations;
  std::vector<std::string> continuous_feature, category_feature;
  SVMPredict scorer;
  std::string impute_model_text;
};

}  // namespace SVM
}  // namespace ZFN_KIB
