// Model texts of a trained decision tree: the JSON tree model "VERSION1.3"
// and the PMML tree model (short names), and their rows in model tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class BasicDcTreeNode;
class DcFieldsInformation;
class TransformationBase;

// One field of the model in container order, the target last. With a
// transformation, the dictionary entry names the column it was read from
// (the transformation's own definition).
struct DtModelField {
  std::int32_t id = 0;
  std::string name;
  std::int32_t kind = 0;                               // 0 categorical, 1 ordinal, 2 continuous
  std::int32_t dataType = 0;                           // 0 string, 1 integer, 3 double
  const TransformationBase* transformation = nullptr;  // not owned
  // The column the field was read from (filled by dtFillSource).
  std::string sourceName;
  std::int32_t sourceKind = 0;
  std::int32_t sourceDataType = 0;
};

namespace DT {

// Fills the source name, kind and data type of each field: the
// transformation's own definition when there is one, else the field's.
void fillSource(std::vector<DtModelField>& fields);

// Algorithm name of a split-criterion code: "C4.5", "CHAID", "CART" or "UnKnown".
const char* algorithmName(std::int32_t code);

// The JSON tree model text (compact, members in name order, one line feed at
// the end). numClasses 0 for a regression tree.
std::string writeTreeJson(const std::vector<DtModelField>& fields, const BasicDcTreeNode& root,
                          std::int32_t algorithmCode, std::size_t numClasses, const DcFieldsInformation& info);

// The PMML 4.0 tree model text: header with application version "1.1" and
// the tree's depth, data dictionary, empty transformation dictionary and the
// TreeModel with one node per tree node (ids from 1, root first). shrink
// writes the score distributions without confidences. Fields carry their
// source (fillSource); a field without one is written under its own name.
std::string writeTreePmml(const std::vector<DtModelField>& fields, const BasicDcTreeNode& root,
                          std::int32_t algorithmCode, const std::vector<std::string>& classNames, std::int32_t maxDepth,
                          std::int32_t nodeCount, bool shrink, const DcFieldsInformation& info);

// JSON model rows: row index from 0 and pieces of 5000 characters (split)
// or one row with the whole text; a 3-column table gets its third column
// sized to the rows written.
void writeJsonModelRows(KoltCommonObjects::InternalTable* table, const std::string& text, bool split);
// PMML model rows (the PMML kit's storage) with the same third-column rule.
void writePmmlModelRows(KoltCommonObjects::InternalTable* table, const std::string& text, bool split);

}  // namespace DT
}  // namespace ZFN_KIB
