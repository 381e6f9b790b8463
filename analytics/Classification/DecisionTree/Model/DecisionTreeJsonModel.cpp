#include "Classification/DecisionTree/Model/DecisionTreeJsonModel.h"

#include <utility>

#include <json/json.h>

#include <KoltCommonObjects/InternalTable.h>

#include "Classification/DecisionTree/DataContainer/Transformation.h"
#include "Classification/DecisionTree/DcTreeAlgorithm.h"
#include "Classification/DecisionTree/Model/DcFieldsInformation.h"
#include "Classification/DecisionTree/Model/DecisionTreeNode.h"
#include "Utilities/Kits/ModelTextWriter.h"
#include "services/kibCancel.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {
namespace DT {

namespace {

const char* opTypeText(std::int32_t kind) {
  switch (kind) {
    case 0:
      return "Categorical";
    case 1:
      return "Ordinal";
    case 2:
      return "Continuous";
    default:
      return "UnknowOpType";
  }
}

const char* dataTypeText(std::int32_t type) {
  switch (type) {
    case 0:
      return "String";
    case 1:
      return "Integer";
    case 3:
      return "Double";
    default:
      return "UnknowDataType";
  }
}

// Name, kind and data type of the column a field was read from.
void sourceOf(const DtModelField& f, std::string& name, std::int32_t& kind, std::int32_t& dataType) {
  name = f.name;
  kind = f.kind;
  dataType = f.dataType;
  if (f.transformation != nullptr && f.transformation->definition() != nullptr) {
    const FieldDefinition* d = f.transformation->definition();
    name = d->name;
    kind = d->opType;
    dataType = d->dataType;
  }
}

void sizeThirdColumn(KoltCommonObjects::InternalTable* table) {
  if (table->getColumnCount() == 3) table->getColumn(2)->resize(table->getColumn(0)->size64());
}

}  // namespace

void fillSource(std::vector<DtModelField>& fields) {
  for (auto& f : fields) sourceOf(f, f.sourceName, f.sourceKind, f.sourceDataType);
}

const char* algorithmName(std::int32_t code) {
  const auto algorithm = algorithmOfSplitCriterion(code);
  return algorithm ? algorithmName(*algorithm) : "UnKnown";
}

std::string writeTreeJson(const std::vector<DtModelField>& fields, const BasicDcTreeNode& root,
                          std::int32_t algorithmCode, std::size_t numClasses, const DcFieldsInformation& info) {
  Json::Value doc(Json::objectValue);
  doc["CurrentVersion"] = "VERSION1.3";
  Json::Value dict(Json::arrayValue);
  Json::Value trans(Json::arrayValue);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    std::string name;
    std::int32_t kind = 0, dataType = 0;
    sourceOf(fields[i], name, kind, dataType);
    Json::Value e(Json::objectValue);
    e["ID"] = static_cast<Json::UInt>(i);
    e["Name"] = name;
    e["OpType"] = opTypeText(kind);
    e["DataType"] = dataTypeText(dataType);
    dict.append(std::move(e));
    if (fields[i].transformation != nullptr) {
      Json::Value t(Json::objectValue);
      t["ID"] = static_cast<Json::UInt>(i);
      const auto indicator = info.getNullIndicator(fields[i].id);
      fields[i].transformation->jsonSerialize(indicator.first, static_cast<std::uint32_t>(indicator.second), t);
      trans.append(std::move(t));
    }
  }
  doc["DataDictionary"] = std::move(dict);
  doc["Function"] = (!fields.empty() && fields.back().kind == 2) ? "Regression" : "Classification";
  if (!trans.empty()) doc["Transformation"] = std::move(trans);
  Json::Value tree;
  root.jsonSerializeTreeNode(tree, numClasses);
  tree["AlgorithmName"] = algorithmName(algorithmCode);
  doc["TreeModel"] = std::move(tree);
  return ModelTextWriter::writeJson(doc, true);
}

void writeJsonModelRows(KoltCommonObjects::InternalTable* table, const std::string& text, bool split) {
  auto* idx = table->getColumn(0);
  auto* txt = table->getColumn(1);
  const std::size_t piece = 5000;
  const std::size_t rows = split ? (text.size() + piece - 1) / piece : 1;
  const std::uint64_t base = idx->size64();
  for (std::size_t r = 0; r < rows; ++r) {
    if (r % 4096 == 4095) kibPollCancel();  // a large model: thousands of rows
    idx->set(base + r, static_cast<std::int32_t>(r));
    txt->set(base + r, split ? std::string_view(text).substr(r * piece, piece) : std::string_view(text));
  }
  sizeThirdColumn(table);
}

}  // namespace DT
}  // namespace ZFN_KIB
