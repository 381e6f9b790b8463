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
#include "services/kibLateRelease.h"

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

namespace {
// A model text from this size on comes from a document of millions of
// values, which the library's releasing thread frees.
constexpr std::size_t kTextOfALargeDocument = std::size_t{16} << 20;
}  // namespace

std::string writeTreeJson(const std::vector<DtModelField>& fields, const BasicDcTreeNode& root,
                          std::int32_t algorithmCode, std::size_t numClasses, const DcFieldsInformation& info) {
  // Built in place in one document, so that a cancel while it is built or
  // written leaves all of it to be freed after the call has reported (freed
  // here, the values of a split of millions of categories took seconds).
  auto doc = std::make_unique<Json::Value>(Json::objectValue);
  std::string text;
  try {
    (*doc)["CurrentVersion"] = "VERSION1.3";
    Json::Value& dict = (*doc)["DataDictionary"] = Json::Value(Json::arrayValue);
    Json::Value* trans = nullptr;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      std::string name;
      std::int32_t kind = 0, dataType = 0;
      sourceOf(fields[i], name, kind, dataType);
      Json::Value& e = dict.append(Json::Value(Json::objectValue));
      e["ID"] = static_cast<Json::UInt>(i);
      e["Name"] = name;
      e["OpType"] = opTypeText(kind);
      e["DataType"] = dataTypeText(dataType);
      if (fields[i].transformation != nullptr) {
        if (trans == nullptr) trans = &((*doc)["Transformation"] = Json::Value(Json::arrayValue));
        Json::Value& t = trans->append(Json::Value(Json::objectValue));
        t["ID"] = static_cast<Json::UInt>(i);
        const auto indicator = info.getNullIndicator(fields[i].id);
        fields[i].transformation->jsonSerialize(indicator.first, static_cast<std::uint32_t>(indicator.second), t);
      }
    }
    (*doc)["Function"] = (!fields.empty() && fields.back().kind == 2) ? "Regression" : "Classification";
    Json::Value& tree = (*doc)["TreeModel"];
    root.jsonSerializeTreeNode(tree, numClasses);
    tree["AlgorithmName"] = algorithmName(algorithmCode);
    text = ModelTextWriter::writeJson(*doc, true);
  } catch (...) {
    kibReleaseLater(std::move(doc));
    throw;
  }
  if (text.size() >= kTextOfALargeDocument) kibReleaseLater(std::move(doc));
  return text;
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
