// Texts of model evaluation results shared by the learners: the names of
// the evaluation measures they write and the JSON text of a confusion matrix.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ZFN_KIB {
namespace ModelEvaluationUtility {

inline constexpr std::string_view ACCURACY = "ACCURACY";
inline constexpr std::string_view F1_SCORE = "F1_SCORE";
inline constexpr std::string_view CONFUSIONMATRIX = "CONFUSIONMATRIX";
inline constexpr std::string_view AUC = "AUC";

// A k x k confusion matrix (row-major: actual class a, predicted class p at
// a * k + p) with its k class labels as the JSON text
// {"ConfusionMatrix":{"ActualCategories":[...],"Count":[...],"PredictedCategories":[...]}}
// and one line feed, where "Count" holds the counts row by row (actual
// classes in label order). A label ends at its first zero byte.
void confusionMatrix2JSON(const std::vector<std::uint64_t>& matrix, const std::vector<std::string>& labels,
                          std::string& text);
// The same from matrix rows (row = actual class).
void confusionMatrix2JSON(const std::vector<std::vector<std::uint32_t>>& matrix, const std::vector<std::string>& labels,
                          std::string& text);

}  // namespace ModelEvaluationUtility
}  // namespace ZFN_KIB
