#include "Utilities/Kits/ModelEvaluationUtility.h"

#include <json/json.h>

#include "Utilities/Kits/ModelTextWriter.h"

namespace ZFN_KIB {
namespace ModelEvaluationUtility {

void confusionMatrix2JSON(const std::vector<std::uint64_t>& matrix, const std::vector<std::string>& labels,
                          std::string& text) {
  Json::Value categories(Json::arrayValue);
  for (const std::string& l : labels) categories.append(l);
  Json::Value counts(Json::arrayValue);
  for (std::uint64_t c : matrix) counts.append(Json::UInt64(c));
  Json::Value body(Json::objectValue);
  body["ActualCategories"] = categories;
  body["PredictedCategories"] = categories;
  body["Count"] = counts;
  Json::Value root(Json::objectValue);
  root["ConfusionMatrix"] = body;
  text = ModelTextWriter::writeJson(root);
}

}  // namespace ModelEvaluationUtility
}  // namespace ZFN_KIB
