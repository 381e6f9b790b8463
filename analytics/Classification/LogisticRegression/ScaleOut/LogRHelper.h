// Shared pieces of the distributed logistic regression: the exchange tables'
// columns and the JSON texts that coordinator and workers exchange (written by
// ModelTextWriter::writeCompactJson, read by the character reader).
#pragma once

#include <string>
#include <span>
#include <vector>

#include <json/json.h>

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {
namespace LogR {

struct Helper {
  // One column per character: "I" integer "IntCol_<i>", "S" text
  // "StrCol_<i>", "D" double "DblCol_<i>"; others add nothing.
  static void createTable(const std::string& types, KoltCommonObjects::InternalTable* table);
  // Raises ERR_KIB_KWIPO_LOGR "parse model failed" for a text that is no JSON.
  static void parseJsonModel(const std::string& text, Json::Value& value);
  // [[v0, v1, ...]]
  static Json::Value vectorValue(std::span<const double> v);
  // Element 0 of a [[...]] member as doubles; raises "parse model failed"
  // when the member is missing or not numbers.
  static std::vector<double> readVector(const Json::Value& root, const char* member);
};

}  // namespace LogR
}  // namespace ZFN_KIB
