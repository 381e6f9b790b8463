// Value lists (AttributeEntry) that the predicate-tree reader gathers from a
// tree model's simple predicates, and a coder filled from them.
#include <gtest/gtest.h>

#include "Utilities/ColumnEncoding/Attri2Int.h"
#include "Utilities/PMML/PdTree/PdTreeModel.h"
#include "services/kibDefines.h"

namespace pmml_tree_value_list_test {

using namespace ZFN_KIB;

namespace {

std::vector<std::string> texts(const AttributeEntry<qtk::string>& e) {
  return std::vector<std::string>(e.values.begin(), e.values.end());
}

std::vector<double> numbers(const AttributeEntry<double>& e) { return {e.values.begin(), e.values.end()}; }

const char* kHead =
    "<PMML version=\"4.0\"><Header/><DataDictionary>"
    "<DataField name=\"X\" optype=\"continuous\" dataType=\"double\"/>"
    "<DataField name=\"N\" optype=\"continuous\" dataType=\"integer\"/>"
    "<DataField name=\"G\" optype=\"categorical\" dataType=\"string\"/>"
    "<DataField name=\"L\" optype=\"categorical\" dataType=\"integer\"/>"
    "<DataField name=\"Y\" optype=\"categorical\" dataType=\"string\"/></DataDictionary>"
    "<TreeModel><MiningSchema><MiningField name=\"X\"/><MiningField name=\"N\"/>"
    "<MiningField name=\"G\"/><MiningField name=\"L\"/>"
    "<MiningField name=\"Y\" usageType=\"predicted\"/></MiningSchema>";

std::string node(const std::string& predicate, const std::string& children = {}) {
  return "<Node id=\"n\" score=\"a\" recordCount=\"1\">" + predicate + children + "</Node>";
}
std::string sp(const char* field, const char* op, const char* value) {
  return std::string("<SimplePredicate field=\"") + field + "\" operator=\"" + op + "\" value=\"" + value + "\"/>";
}

}  // namespace

TEST(PmmlTreeValueList, GatheredFromSimplePredicates) {
  // Thresholds of X in document order 2.5, 1, 2.5, 4, 3: each kept only
  // when greater than the last one kept -> 2.5, 4. G's values in the order
  // met, repeats included, set members one by one; isMissing adds nothing.
  std::string tree = kHead;
  tree += "<Node id=\"r\" score=\"a\" recordCount=\"9\"><True/>";
  tree += node(sp("X", "lessThan", "2.5"),
               node(sp("G", "equal", "u")) + node(sp("G", "equal", "w")) + node(sp("X", "lessThan", "1")));
  tree +=
      node(sp("X", "greaterOrEqual", "2.5"),
           node("<CompoundPredicate booleanOperator=\"and\">" + sp("G", "equal", "u") + sp("X", "lessThan", "4") +
                "</CompoundPredicate>") +
               node(sp("G", "in", "{v .~. u}")) + node(sp("G", "isMissing", "")) +
               node(sp("X", "greaterOrEqual", "3")) + node(sp("N", "lessThan", "7")) + node(sp("L", "equal", "12")));
  tree += "</Node></TreeModel></PMML>";
  PdTreeModel model(0, getGlobalKIBAllocator());
  model.parsePmml(tree, -1);
  ASSERT_NE(model.m_root, nullptr);

  AttributeEntry<double> x;
  ASSERT_TRUE(getAttributeEntry(model, "X", x));
  EXPECT_EQ(numbers(x), (std::vector<double>{2.5, 4}));
  AttributeEntry<double> n;
  ASSERT_TRUE(getAttributeEntry(model, "N", n));  // an integer field with continuous optype has thresholds
  EXPECT_EQ(numbers(n), (std::vector<double>{7}));

  AttributeEntry<qtk::string> g;
  ASSERT_TRUE(getAttributeEntry(model, "G", g));
  EXPECT_EQ(texts(g), (std::vector<std::string>{"u", "w", "u", "v", "u"}));
  AttributeEntry<qtk::string> l;
  ASSERT_TRUE(getAttributeEntry(model, "L", l));
  EXPECT_EQ(texts(l), (std::vector<std::string>{"12"}));

  // The other kind, and a field no predicate tests: false, entry unchanged.
  AttributeEntry<qtk::string> wrongKind;
  wrongKind.values.push_back(qtk::string(std::string_view("keep")));
  EXPECT_FALSE(getAttributeEntry(model, "X", wrongKind));
  EXPECT_EQ(texts(wrongKind), (std::vector<std::string>{"keep"}));
  AttributeEntry<double> none;
  EXPECT_FALSE(getAttributeEntry(model, "G", none));
  EXPECT_FALSE(getAttributeEntry(model, "Y", none));
  EXPECT_TRUE(none.values.empty());

  // The lists fill the column coders: G's codes by first position (u 0,
  // w 1, v 3), X's cut points.
  DisAttri2Int<qtk::string> coder(0, "G", DISCRETE_STRING, getGlobalKIBAllocator());
  EXPECT_TRUE(coder.deserialize(g));
  EXPECT_EQ(coder.getNumDistinct(), 3u);
  EXPECT_EQ(coder.valueToCode().at(qtk::string(std::string_view("v"))), 3u);
  ContWithRange cuts(0, "X", CONT_DOUBLE_RANGE, getGlobalKIBAllocator());
  EXPECT_TRUE(cuts.deserialize(x));
  EXPECT_EQ(cuts.regions().cuts().size(), 2u);

  // A failed parse leaves no lists behind.
  EXPECT_THROW(model.parsePmml(std::string(kHead) + "<Node id=\"r\" score=\"a\" recordCount=\"1\">", -1),
               qtk::exception);
  AttributeEntry<qtk::string> after;
  EXPECT_FALSE(getAttributeEntry(model, "G", after));
}

}  // namespace pmml_tree_value_list_test
