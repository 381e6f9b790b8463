/*
 * Turns a trained forest into PMML texts and stores them in the model table. The header text and
 * the tree texts share one dictionary builder, and a tree text adds nodes built by recursion from
 * the root. The table writer then cuts the finished texts into rows, header first and trees in
 * vector order. readModelTexts() and parseForest() take these rows back in, so dictionary order,
 * value lists and row numbering here have to agree with what they check.
 */
#include "Classification/RandomForests/Scoring/RFModelTable.h"

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/string.h>

#include "Utilities/PMML/Pmml.h"
#include "Utilities/PMML/PmmlTreeModel.h"
#include "services/kibCommonFunction.h"

namespace ZFN_KIB {
namespace rf {

namespace {

constexpr int kRfPmmlVersion = 1;  // compact element names
constexpr const char* kRfCategoryDelimiter = " .~. ";

int rfOptype(const RFField& f) { return static_cast<int>(f.kind); }
int rfDataType(const RFField& f) { return static_cast<int>(f.dataType); }

void rfDictionary(const RFData& data, PmmlDataDictionary& dict, bool withValues) {
  for (const RFField& f : data.features) {
    std::vector<PmmlValue> values;
    if (withValues)
      for (double fill : f.fills) {
        if (!f.categorical()) {
          values.emplace_back(kRfPmmlVersion, numberText(fill));
          continue;
        }
        // A categorical fill is a category code held as a double: 2.0 writes the third category's
        // label. A code past the list writes nothing.
        const auto code = static_cast<std::size_t>(fill);
        if (code < f.categories.size()) values.emplace_back(kRfPmmlVersion, f.categories[code].std_string());
      }
    dict.addField(f.name, rfOptype(f), rfDataType(f), values);
  }
  const RFField& t = data.target;
  std::vector<PmmlValue> values;
  if (withValues) {
    if (data.classification()) {
      // The count goes before the labels, so three classes give four values; parseForest() checks
      // this and reads the labels from place 1 on.
      values.emplace_back(kRfPmmlVersion, std::to_string(t.categories.size()));
      for (const qtk::string& label : t.categories) values.emplace_back(kRfPmmlVersion, label.std_string());
    } else {
      values.emplace_back(kRfPmmlVersion, "1");
      values.emplace_back(kRfPmmlVersion, "NULL");
    }
  }
  // the header declares the coded target (class codes: integer), a tree its
  // labels' own type; a regression target is held as double
  const int targetType = !data.classification() ? static_cast<int>(RFDataType::Double)
                         : withValues           ? static_cast<int>(RFDataType::Integer)
                                                : rfDataType(t);
  // The target has to come last, since parseForest() takes the final field as the target and those
  // before it as predictors.
  dict.addField(t.name, rfOptype(t), targetType, values);
}

PmmlPredicate* rfPmmlPredicate(const RFData& data, const RFPredicate& p) {
  // Answered before p.field is used as an index, because this predicate tests no field.
  if (p.op == RFPredicate::Op::True) return new TruePredicate(kRfPmmlVersion);
  const RFField& f = data.features[static_cast<std::size_t>(p.field)];
  switch (p.op) {
    case RFPredicate::Op::LessThan:
      return new SimplePredicate(kRfPmmlVersion, f.name, numberText(p.threshold), SimplePredicate::LESS_THAN);
    case RFPredicate::Op::GreaterOrEqual:
      return new SimplePredicate(kRfPmmlVersion, f.name, numberText(p.threshold), SimplePredicate::GREATER_OR_EQUAL);
    case RFPredicate::Op::Equal:
      return new SimplePredicate(kRfPmmlVersion, f.name,
                                 f.categories[static_cast<std::size_t>(p.codes.front())].std_string(),
                                 SimplePredicate::EQUAL);
    default: {
      // Codes of red and blue give "{red .~. blue}".
      std::string set = "{";
      for (std::size_t i = 0; i < p.codes.size(); ++i) {
        if (i > 0) set += kRfCategoryDelimiter;
        set += f.categories[static_cast<std::size_t>(p.codes[i])];
      }
      set += "}";
      return new SimplePredicate(kRfPmmlVersion, f.name, set, SimplePredicate::IN);
    }
  }
}

PmmlTreeNode* rfPmmlNode(const RFData& data, const RFNode& n, TreeModel& model) {
  PmmlTreeNode* node = model.newNode(n.count, n.score.std_string());
  node->setPredicate(rfPmmlPredicate(data, n.predicate));
  // Place k of classCounts belongs to category k of the target, so the counts may not outnumber
  // the categories.
  for (std::size_t k = 0; k < n.classCounts.size(); ++k)
    node->m_scoreDistributions.emplace_back(kRfPmmlVersion, data.target.categories[k].std_string(),
                                            static_cast<int>(n.classCounts[k]), 0.0);
  if (n.split())
    for (const auto& c : n.children) node->m_children.push_back(rfPmmlNode(data, *c, model));
  return node;
}

}  // namespace

std::string forestHeaderText(const RFData& data) {
  PmmlHeader header(kRfPmmlVersion, -1);
  PmmlDataDictionary dict(kRfPmmlVersion);
  rfDictionary(data, dict, true);
  PmmlDoc doc(kRfPmmlVersion, &header, &dict, nullptr, nullptr);
  return doc.text_s();
}

void treeText(const RFData& data, const RFTree& tree, qtk::string& out) {
  PmmlHeader header(kRfPmmlVersion, tree.deepest);
  PmmlDataDictionary dict(kRfPmmlVersion);
  // Fill values and the class list stay in the header document; a tree repeats just names and
  // types.
  rfDictionary(data, dict, false);
  TreeModel model(kRfPmmlVersion, nullptr, "Decision Tree", data.classification() ? "classification" : "regression",
                  "CART", &dict);
  model.m_nodeCount = tree.nodeCount;
  rfPmmlNode(data, *tree.root, model);
  PmmlDoc doc(kRfPmmlVersion, &header, &dict, nullptr, &model);
  qtk::basic_stringstream<char> text;  // the host's default allocator
  doc.toXML_s(text);
  out.assign(text.rdbuf()->view());
}

void writeForestTable(KoltCommonObjects::InternalTable* model, std::string_view header,
                      const qtk::vector<qtk::string>& trees) {
  // Counting starts at the table's present size, so an empty table gets IDs from 0. Both counters
  // run on across documents: readModelTexts() sorts by ID and refuses a repeated one.
  std::uint64_t row = model->size64();
  std::int32_t id = static_cast<std::int32_t>(row);
  auto write = [&](std::string_view text, std::int32_t treeIndex) {
    qtk::basic_string<char> piece;
    unsigned offset = 0;
    while (offset < text.size()) {
      // An ASCII text of 12000 bytes becomes pieces of 5000, 5000 and 2000. A return of 0 would
      // leave offset where it is, hence the break; an empty text writes no row.
      const unsigned taken = splitStringBlock(text, piece, offset, kRfPieceBytes);
      if (taken == 0) break;
      offset += taken;
      model->getColumn(0)->set(row, id++);
      model->getColumn(1)->set(row, treeIndex);
      model->getColumn(2)->set(row, std::string_view(piece.data(), piece.size()));
      ++row;
    }
  };
  // The reader expects the header's index at the lowest ID, then 0, 1, 2 and so on.
  write(header, kRfHeaderTreeIndex);
  for (std::size_t t = 0; t < trees.size(); ++t) write(trees[t], static_cast<std::int32_t>(t));
}

}  // namespace rf
}  // namespace ZFN_KIB
