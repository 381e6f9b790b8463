/*
 * Builds and reads what the coordinator and the workers pass to each other: tables whose columns
 * follow a type string, and vectors wrapped in a one-element outer array. vectorValue writes that
 * shape and readVector takes it apart, so the two must change together.
 */
#include "Classification/LogisticRegression/ScaleOut/LogRHelper.h"

#include <memory>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltTypes/KoltTypes.h>

#include "services/kibDefines.h"

namespace ZFN_KIB {
namespace LogR {

void Helper::createTable(const std::string& types, KoltCommonObjects::InternalTable* table) {
  for (std::size_t i = 0; i < types.size(); ++i) {
    const char c = types[i];
    int code = 0;
    const char* prefix = nullptr;
    if (c == 'I') {
      code = KoltTypes::TYPE_INT;
      prefix = "IntCol_";
    } else if (c == 'S') {
      code = KoltTypes::TYPE_STRING;
      prefix = "StrCol_";
    } else if (c == 'D') {
      code = KoltTypes::TYPE_DOUBLE;
      prefix = "DblCol_";
    } else {
      // A skipped character still uses up its index: "SXD" gives StrCol_0 and DblCol_2.
      continue;
    }
    table->addColumnNoAddRef(KoltCommonObjects::ColumnBase::create(std::string(prefix) + std::to_string(i),
                                                                   KoltTypes::TypeDefinition(code, 0)));
  }
}

void Helper::parseJsonModel(const std::string& text, Json::Value& value) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  // Valid JSON that is an array or a bare number is refused too, because callers look members up
  // by name.
  if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors) || !value.isObject())
    KIB_RAISE(ERR_KIB_KWIPO_LOGR, "MSG", "parse model failed");
}

Json::Value Helper::vectorValue(std::span<const double> v) {
  Json::Value inner(Json::arrayValue);
  for (const double x : v) inner.append(x);
  Json::Value outer(Json::arrayValue);
  outer.append(inner);
  return outer;
}

std::vector<double> Helper::readVector(const Json::Value& root, const char* member) {
  // A missing member reads as null through the const operator and so fails the array test; an
  // empty inner array gives an empty vector.
  const Json::Value& outer = root[member];
  if (!outer.isArray() || outer.size() < 1 || !outer[0].isArray())
    KIB_RAISE(ERR_KIB_KWIPO_LOGR, "MSG", "parse model failed");
  std::vector<double> v;
  for (const auto& x : outer[0]) {
    if (!x.isNumeric()) KIB_RAISE(ERR_KIB_KWIPO_LOGR, "MSG", "parse model failed");
    v.push_back(x.asDouble());
  }
  return v;
}

}  // namespace LogR
}  // namespace ZFN_KIB
