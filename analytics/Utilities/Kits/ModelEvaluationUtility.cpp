/*
 * Builds the JSON tree of a confusion matrix and hands it to the shared writer; the form that
 * takes nested rows first flattens them and then follows the same path.
 */
#include "Utilities/Kits/ModelEvaluationUtility.h"

#include <cstring>

#include <json/json.h>

#include "Utilities/Kits/ModelTextWriter.h"

namespace ZFN_KIB {
namespace ModelEvaluationUtility {

void confusionMatrix2JSON(const std::vector<std::uint64_t>& matrix, const std::vector<std::string>& labels,
                          std::string& text) {
  Json::Value categories(Json::arrayValue);
  for (const std::string& l : labels) categories.append(std::string(l.c_str(), std::strlen(l.c_str())));
  Json::Value counts(Json::arrayValue);
  for (std::uint64_t c : matrix) counts.append(Json::UInt64(c));
  Json::Value body(Json::objectValue);
  // One label array serves both axes, since row a and column a of the matrix stand for the same
  // class.
  body["ActualCategories"] = categories;
  body["PredictedCategories"] = categories;
  body["Count"] = counts;
  Json::Value root(Json::objectValue);
  root["ConfusionMatrix"] = body;
  text = ModelTextWriter::writeJson(root);
}

void confusionMatrix2JSON(const std::vector<std::vector<std::uint32_t>>& matrix, const std::vector<std::string>& labels,
                          std::string& text) {
  std::vector<std::uint64_t> flat;
  // Joins the rows end to end, widening each count to 64 bits: {5, 1} and {2, 7} become 5, 1, 2,
  // 7, so actual class 1 predicted as 0 lies at 1 * 2 + 0 = 2.
  for (const auto& row : matrix) flat.insert(flat.end(), row.begin(), row.end());
  confusionMatrix2JSON(flat, labels, text);
}

}  // namespace ModelEvaluationUtility
}  // namespace ZFN_KIB
