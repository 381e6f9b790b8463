// PMML tree-model text of a trained decision tree.
#include "Classification/DecisionTree/Model/DecisionTreeJsonModel.h"

#include <KoltCommonObjects/InternalTable.h>

#include "Classification/DecisionTree/Model/DcFieldsInformation.h"
#include "Classification/DecisionTree/Model/DecisionTreeNode.h"
#include "Utilities/PMML/Pmml.h"
#include "Utilities/PMML/PmmlTreeModel.h"

namespace ZFN_KIB {
namespace DT {

// Assembles the PMML document of a tree from parts that live on the stack and stores model text in
// table rows. The dictionary is filled from the fields first, the node elements are then built by
// the root's recursive walk, and the document only points to these parts, so the text has to be
// produced before the function returns.
std::string writeTreePmml(const std::vector<DtModelField>& fields, const BasicDcTreeNode& root,
                          std::int32_t algorithmCode, const std::vector<std::string>& classNames, std::int32_t maxDepth,
                          std::int32_t nodeCount, bool shrink, const DcFieldsInformation& info) {
  const int version = 1;
  PmmlHeader header(version, maxDepth);
  PmmlDataDictionary dict(version);
  for (const auto& f : fields) {
    // An empty source name means fillSource found or was given no source, so the field describes
    // itself.
    if (f.sourceName.empty())
      dict.addField(f.name, f.kind, f.dataType, std::vector<PmmlValue>{});
    else
      dict.addField(f.sourceName, f.sourceKind, f.sourceDataType, std::vector<PmmlValue>{});
  }
  PmmlTransformation transformation(version);
  TreeModel model(version, nullptr, "Decision Tree", "classification", algorithmName(algorithmCode), &dict);
  model.m_nodeCount = nodeCount;
  root.pmmlWriteToTreeModel(model, info, classNames, version);
  PmmlDoc doc(version, &header, &dict, &transformation, &model);
  return shrink ? doc.text_s() : doc.text();
}

void writePmmlModelRows(KoltCommonObjects::InternalTable* table, const std::string& text, bool split) {
  writeToITab(table, text, split ? 1 : 0);
  // The third column takes its length from the first, so this has to follow the write.
  if (table->getColumnCount() == 3) table->getColumn(2)->resize(table->getColumn(0)->size64());
}

}  // namespace DT
}  // namespace ZFN_KIB
