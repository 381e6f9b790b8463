// Texts of model evaluation results shared by the learners.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ZFN_KIB {
namespace ModelEvaluationUtility {

// A k x k confusion matrix (row-major: actual class a, predicted class p at
// a * k + p) with its k class labels as the JSON text
// {"ConfusionMatrix":{"ActualCategories":[...],"Count":[...],"PredictedCategories":[...]}}
// where "Count" holds the counts row by row (actual classes in label order).
void confusionMatrix2JSON(const std::vector<std::uint64_t>& matrix, const std::vector<std::string>& labels,
                          std::string& text);

}  // namespace ModelEvaluationUtility
}  // namespace ZFN_KIB
