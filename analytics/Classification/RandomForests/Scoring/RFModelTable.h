// The forest model table: (ID, TREE_INDEX, MODEL_CONTENT) rows holding a
// header document (TREE_INDEX -1: data fields, null-fill values, class
// labels) and one compact PMML tree document per tree, each cut into pieces
// of at most 5000 bytes that never split a UTF-8 character.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <qtk/containers.h>
#include <qtk/string.h>

#include "Classification/RandomForests/DecisionTree/RFTree.h"

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {
namespace rf {

constexpr unsigned kRfPieceBytes = 5000;
constexpr int kRfHeaderTreeIndex = -1;

// The header document of a forest trained on `data`.
std::string forestHeaderText(const RFData& data);
// The document of one tree, written into `out` (in out's allocator).
void treeText(const RFData& data, const RFTree& tree, qtk::string& out);
// Appends the header and the tree documents to the model table, numbering
// the rows from 0.
void writeForestTable(KoltCommonObjects::InternalTable* model, std::string_view header,
                      const qtk::vector<qtk::string>& trees);

}  // namespace rf
}  // namespace ZFN_KIB
