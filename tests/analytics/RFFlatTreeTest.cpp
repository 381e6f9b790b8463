// Compiled forest trees end where the parsed trees' walk ends: on every tree
// of a forest trained on double, integer, integer-coded and text fields
// with nulls, for rows with missing values, NaN, infinities and unseen
// categories; on a hand-written tree with every test the compiler covers;
// on a tree of splits only, whose rows walk side by side; and trees with
// other predicates are left to the walk. Rows are scored one by one and
// all at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Classification/RandomForests/Scoring/RFScoring.h"
#include "EntryTestSupport.h"
#include "ServiceTestTables.h"
#include "Utilities/PMML/PdTree/PdTreeModel.h"
#include "frame/KIBObj.h"
#include "services/kibDefines.h"

namespace rf_flat_tree_test {

using namespace kibtest;
using ZFN_KIB::getGlobalKIBAllocator;
using ZFN_KIB::PdTreeModel;
using ZFN_KIB::TreeNodeBase;
using ZFN_KIB::rf::RFFlatRows;
using ZFN_KIB::rf::RFFlatTree;

namespace {

// A compiled tree's constants bound to the texts of `rows`.
qtk::vector<double> bound(const RFFlatTree& flat, const RFFlatRows& rows) {
  qtk::vector<double> constants;
  flat.bind(rows, constants);
  return constants;
}

const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

struct Predictor {
  std::string name;
  int dataType;  // 0 text, 1 integer, 3 double
};

// Rows of cells (one per predictor) in both forms: the compiled trees' rows
// and, per row, typed values the parsed tree's walk reads.
struct Rows {
  std::vector<Predictor> predictors;
  std::vector<std::vector<Cell>> cells;
  RFFlatRows flat{getGlobalKIBAllocator()};
  std::vector<double> flatValues;  // the cells flat.values points to
  std::vector<std::vector<double>> numbers;
  std::vector<std::vector<int>> integers;
  std::vector<std::vector<std::string>> texts;

  void finish() {
    const std::size_t p = predictors.size(), n = cells.size();
    flat.fields = p;
    flat.rows = n;
    flatValues.assign(n * p, kNan);
    flat.values = flatValues.data();
    flat.textCodes.assign(p, {});
    numbers.assign(n, std::vector<double>(p));
    integers.assign(n, std::vector<int>(p));
    texts.assign(n, std::vector<std::string>(p));
    for (std::size_t r = 0; r < n; ++r)
      for (std::size_t j = 0; j < p; ++j) {
        const Cell& c = cells[r][j];
        if (c.kind == Cell::Null) continue;
        double& v = flatValues[r * p + j];
        if (predictors[j].dataType == 0) {
          texts[r][j] = c.s;
          v = flat.textCodes[j].emplace(c.s, static_cast<double>(flat.textCodes[j].size())).first->second;
        } else if (predictors[j].dataType == 1) {
          integers[r][j] = c.i;
          v = c.i;
        } else {
          numbers[r][j] = c.d;
          v = c.d;
        }
      }
  }

  // The walk's value vector of row r for the tree's variables.
  std::vector<const void*> walkValues(const PdTreeModel& tree, std::size_t r) const {
    std::vector<const void*> values;
    for (const auto& v : tree.m_variables.variables) {
      std::size_t j = 0;
      while (predictors[j].name != v.name) ++j;
      const void* p = nullptr;
      if (cells[r][j].kind != Cell::Null)
        p = predictors[j].dataType == 0   ? static_cast<const void*>(&texts[r][j])
            : predictors[j].dataType == 1 ? static_cast<const void*>(&integers[r][j])
                                          : static_cast<const void*>(&numbers[r][j]);
      values.push_back(p);
    }
    return values;
  }
};

std::vector<unsigned> positionsOf(const PdTreeModel& tree, const std::vector<Predictor>& predictors) {
  std::vector<unsigned> out;
  for (const auto& v : tree.m_variables.variables) {
    unsigned j = 0;
    while (predictors[j].name != v.name) ++j;
    out.push_back(j);
  }
  return out;
}

std::vector<std::int32_t> typesOf(const std::vector<Predictor>& predictors) {
  std::vector<std::int32_t> out;
  for (const Predictor& p : predictors) out.push_back(p.dataType);
  return out;
}

// Every row ends at the same node of `tree` both ways, scored alone and
// with all rows at once.
void expectSameLeaves(const PdTreeModel& tree, const RFFlatTree& flat, const Rows& rows, const std::string& what) {
  ASSERT_FALSE(flat.empty()) << what;
  const qtk::vector<double> constants = bound(flat, rows.flat);
  std::vector<std::int32_t> all(rows.cells.size(), -1);
  flat.leaves(rows.flat.values, rows.flat.fields, all.size(), constants.data(), all.data());
  for (std::size_t r = 0; r < rows.cells.size(); ++r) {
    const TreeNodeBase* walked = tree.walk(rows.walkValues(tree, r));
    const std::int32_t leaf = flat.leaf(rows.flat.row(r), constants.data());
    ASSERT_GE(leaf, 0);
    ASSERT_LT(static_cast<std::size_t>(leaf), tree.m_nodes.size());
    EXPECT_EQ(tree.m_nodes[static_cast<std::size_t>(leaf)], walked) << what << " row " << r;
    EXPECT_EQ(all[r], leaf) << what << " row " << r << " among all rows";
  }
}

const char* const kColours[] = {"red", "green", "blue", "grey"};

// ID, X double, K integer, C integer category, S text category (nulls here and there), Y class.
std::vector<std::vector<Cell>> trainingCells(int n) {
  std::vector<std::vector<Cell>> rows;
  for (int i = 0; i < n; ++i) {
    const double x = ((i * 37) % 101) / 10.0;
    const int k = (i * 11) % 23, c = i % 5;
    const std::string s = kColours[(i * 7) % 4];
    const int y = ((x > 5.0) != (s == "red")) != (c == 2 && k > 10) ? 1 : 0;
    rows.push_back({i, i % 13 == 0 ? Cell() : Cell(x), i % 19 == 0 ? Cell() : Cell(k), i % 11 == 0 ? Cell() : Cell(c),
                    i % 9 == 0 ? Cell() : Cell(s), y});
  }
  return rows;
}

std::string pmmlTree(const std::string& fields, const std::string& nodes) {
  return "<PMML version=\"4.0\" >\n<Header copyright=\"Qzv\" >\n<Application name=\"KIB\" version=\"1.1\" h=\"0\" />\n"
         "</Header>\n<DataDictionary nfields=\"5\" >\n" +
         fields + "<DataField name=\"Y\" optype=\"cat\" dataType=\"string\" />\n</DataDictionary>\n" +
         "<TreeModel model=\"Decision Tree\" func=\"classification\" alg=\"CART\" nodes=\"9\" >\n<MiningSchema>\n" +
         "<MiningField name=\"X\" />\n<MiningField name=\"K\" />\n<MiningField name=\"C\" />\n"
         "<MiningField name=\"S\" />\n<MiningField name=\"Y\" usageType=\"predicted\" />\n</MiningSchema>\n" +
         nodes + "</TreeModel>\n</PMML>";
}

const char* kFields =
    "<DataField name=\"X\" optype=\"cont\" dataType=\"double\" />\n"
    "<DataField name=\"K\" optype=\"cont\" dataType=\"integer\" />\n"
    "<DataField name=\"C\" optype=\"cat\" dataType=\"integer\" />\n"
    "<DataField name=\"S\" optype=\"cat\" dataType=\"string\" />\n";

std::string node(int id, const std::string& predicate, const std::string& children = "") {
  return "<Node id=\"" + std::to_string(id) + "\" sc=\"L" + std::to_string(id) + "\" n=\"1\" >\n" + predicate + "\n" +
         children + "</Node>\n";
}

}  // namespace

TEST(RFFlatTree, TrainedForestTreesEndWhereTheWalkEnds) {
  Col id{"ID", 73, {}}, x{"X", 100, {}}, k{"K", 73, {}}, c{"C", 73, {}}, s{"S", 83, {}}, y{"Y", 73, {}};
  for (const auto& row : trainingCells(150)) {
    id.cells.push_back(row[0]);
    x.cells.push_back(row[1]);
    k.cells.push_back(row[2]);
    c.cells.push_back(row[3]);
    s.cells.push_back(row[4]);
    y.cells.push_back(row[5]);
  }
  auto data = makeTable("DATA", {id, x, k, c, s, y});
  auto model = makeTable("MODEL", {{"ROW_INDEX", 73, {}}, {"TREE_INDEX", 73, {}}, {"MODEL_CONTENT", 83, {}}});
  auto imp = makeTable("IMP", {{"VARIABLE_NAME", 83, {}}, {"IMPORTANCE", 100, {}}});
  auto oob = makeTable("OUT_OF_BAG", {{"TREE_INDEX", 73, {}}, {"ERROR", 100, {}}});
  auto conf = makeTable("CONFUSION", {{"ACTUAL_CLASS", 83, {}}, {"PREDICTED_CLASS", 83, {}}, {"COUNT", 73, {}}});
  auto params = makeParams({{"HAS_ID", 1, {}, {}},
                            {"SEED", 3, {}, {}},
                            {"TREES_NUM", 12, {}, {}},
                            {"TRY_NUM", 2, {}, {}},
                            {"SPLIT_THRESHOLD", {}, 0.0, {}},
                            {"CATEGORICAL_VARIABLE", {}, {}, "C"},
                            {"CATEGORICAL_VARIABLE", {}, {}, "Y"}});
  CKIB kib;
  ASSERT_EQ(nonFatal([&] { kib.RANDOMFOREST_ANY(data, params, model, imp, oob, conf); }), "<none>");

  const auto docs = ZFN_KIB::rf::readModelTexts(model.get(), getGlobalKIBAllocator());
  const auto forest = ZFN_KIB::rf::parseForest(docs, 2, getGlobalKIBAllocator());
  Rows rows;
  for (const auto& p : forest.predictors) {
    Predictor q;
    q.name = p.name;
    q.dataType = p.dataType;
    rows.predictors.push_back(q);
  }
  ASSERT_EQ(rows.predictors.size(), 4u);
  ASSERT_EQ(rows.predictors[2].dataType, 1);  // C: integer codes
  ASSERT_EQ(rows.predictors[3].dataType, 0);  // S: texts
  for (const auto& row : trainingCells(150)) rows.cells.push_back({row[1], row[2], row[3], row[4]});
  // missing values everywhere, odd numbers, unseen categories
  const std::vector<std::vector<Cell>> odd = {
      {Cell(), Cell(), Cell(), Cell()}, {kNan, 3, 2, "red"},          {kInf, -5, 9, "purple"}, {-kInf, 100, -1, ""},
      {5.0, Cell(), 2, "green"},        {Cell(), 12, Cell(), "blue"}, {-0.0, 0, 0, Cell()},    {10.1, 22, 4, "grey"},
      {kNan, Cell(), 3, "purple"},
  };
  rows.cells.insert(rows.cells.end(), odd.begin(), odd.end());
  rows.finish();
  ASSERT_EQ(forest.treeCount(), 12u);
  ASSERT_EQ(forest.flatTrees.size(), 12u);
  // the forest's trees as the parser reads them (the forest itself reads them
  // without the parser's node objects)
  std::vector<std::unique_ptr<PdTreeModel>> parsed;
  for (std::size_t t = 0; t < 12; ++t) {
    parsed.push_back(std::make_unique<PdTreeModel>(1, getGlobalKIBAllocator()));
    parsed.back()->parsePmml(docs[t + 1], -1);
  }
  // the trees split on the integer codes and on the texts too
  for (const char* name : {"C", "S"})
    EXPECT_TRUE(std::any_of(parsed.begin(), parsed.end(), [&](const auto& t) {
      return t->m_variables.indexByName.count(name) > 0;
    })) << name;
  for (std::size_t t = 0; t < parsed.size(); ++t)
    expectSameLeaves(*parsed[t], forest.flatTrees[t], rows, "tree " + std::to_string(t));
}

TEST(RFFlatTree, EveryCoveredTestAndTheTreesLeftToTheWalk) {
  const std::vector<Predictor> predictors = {{"X", 3}, {"K", 1}, {"C", 1}, {"S", 0}};
  // three children tried in order (text equal, integer set, integer against
  // a fraction), a set of texts, an integer equal, splits of an integer and
  // of a double, and "X < 2" beside "X >= 3" (no split: between them the
  // walk stops)
  const std::string nodes = node(
      1, "<tp/>",
      node(2, "<sp x=\"S\" op=\"eq\" v=\"red\" />",
           node(3, "<sp x=\"C\" op=\"in\" v=\"{1 .~. 3 .~. 5}\" />") + node(4, "<sp x=\"K\" op=\"lt\" v=\"2.5\" />") +
               node(5, "<sp x=\"K\" op=\"ge\" v=\"2.5\" />")) +
          node(6, "<sp x=\"S\" op=\"in\" v=\"{green .~. white}\" />",
               node(7, "<sp x=\"C\" op=\"eq\" v=\"2\" />",
                    node(11, "<sp x=\"K\" op=\"lt\" v=\"2.5\" />") + node(12, "<sp x=\"K\" op=\"ge\" v=\"2.5\" />")) +
                   node(8, "<tp/>",
                        node(14, "<sp x=\"X\" op=\"lt\" v=\"2.5\" />") +
                            node(15, "<sp x=\"X\" op=\"ge\" v=\"2.5\" />"))) +
          node(13, "<tp/>",
               node(9, "<sp x=\"X\" op=\"lt\" v=\"2\" />") + node(10, "<sp x=\"X\" op=\"ge\" v=\"3\" />")));
  PdTreeModel tree(1, getGlobalKIBAllocator());
  tree.parsePmml(pmmlTree(kFields, nodes), -1);
  RFFlatTree flat{getGlobalKIBAllocator()};
  ASSERT_TRUE(flat.build(tree, positionsOf(tree, predictors), typesOf(predictors)));
  Rows rows;
  rows.predictors = predictors;
  const std::vector<Cell> xs = {Cell(), kNan, 1.0, 2.0, 2.5, 3.0, 7.0};
  const std::vector<Cell> ks = {Cell(), 1, 2, 3};
  const std::vector<Cell> cs = {Cell(), 1, 2, 4};
  const std::vector<Cell> ss = {Cell(), "red", "green", "white", "black"};
  for (const Cell& xv : xs)
    for (const Cell& kv : ks)
      for (const Cell& cv : cs)
        for (const Cell& sv : ss) rows.cells.push_back({xv, kv, cv, sv});
  rows.finish();
  expectSameLeaves(tree, flat, rows, "hand-written tree");

  EXPECT_FALSE(flat.splitsOnly());

  // a compound, a missing-value test and an order of texts stay with the walk
  const std::vector<std::string> walked = {
      node(1, "<tp/>",
           node(2, "<cp bop=\"or\" >\n<sp x=\"X\" op=\"lt\" v=\"1\" />\n<sp x=\"K\" op=\"ge\" v=\"3\" />\n</cp>")),
      node(1, "<tp/>", node(2, "<sp x=\"X\" op=\"mis\" />")),
      node(1, "<tp/>", node(2, "<sp x=\"S\" op=\"lt\" v=\"m\" />")),
  };
  for (const std::string& n : walked) {
    PdTreeModel other(1, getGlobalKIBAllocator());
    other.parsePmml(pmmlTree(kFields, n), -1);
    EXPECT_FALSE(flat.build(other, positionsOf(other, predictors), typesOf(predictors))) << n;
    EXPECT_TRUE(flat.empty());
  }
}

TEST(RFFlatTree, TreesOfSplitsWalkRowsSideBySide) {
  const std::vector<Predictor> predictors = {{"X", 3}, {"K", 1}, {"C", 1}, {"S", 0}};
  // leaves at depths 1 to 4; the integer K split at a fraction
  const std::string nodes = node(1, "<tp/>",
                                 node(2, "<sp x=\"X\" op=\"lt\" v=\"2.5\" />",
                                      node(3, "<sp x=\"K\" op=\"lt\" v=\"1.5\" />") +
                                          node(4, "<sp x=\"K\" op=\"ge\" v=\"1.5\" />",
                                               node(5, "<sp x=\"X\" op=\"lt\" v=\"-1\" />") +
                                                   node(6, "<sp x=\"X\" op=\"ge\" v=\"-1\" />",
                                                        node(8, "<sp x=\"K\" op=\"lt\" v=\"3\" />") +
                                                            node(9, "<sp x=\"K\" op=\"ge\" v=\"3\" />")))) +
                                     node(7, "<sp x=\"X\" op=\"ge\" v=\"2.5\" />"));
  PdTreeModel tree(1, getGlobalKIBAllocator());
  tree.parsePmml(pmmlTree(kFields, nodes), -1);
  RFFlatTree flat{getGlobalKIBAllocator()};
  ASSERT_TRUE(flat.build(tree, positionsOf(tree, predictors), typesOf(predictors)));
  EXPECT_TRUE(flat.splitsOnly());
  Rows rows;
  rows.predictors = predictors;
  // 9 x 5 = 45 rows: two full groups of rows and a part
  const std::vector<Cell> xs = {Cell(), kNan, -kInf, -1.0, 0.0, 2.4, 2.5, 9.0, kInf};
  const std::vector<Cell> ks = {Cell(), 1, 2, 3, 4};
  for (const Cell& xv : xs)
    for (const Cell& kv : ks) rows.cells.push_back({xv, kv, Cell(), Cell()});
  rows.finish();
  expectSameLeaves(tree, flat, rows, "tree of splits");
  // a tree that is only its root
  PdTreeModel root(1, getGlobalKIBAllocator());
  root.parsePmml(pmmlTree(kFields, node(1, "<tp/>")), -1);
  ASSERT_TRUE(flat.build(root, positionsOf(root, predictors), typesOf(predictors)));
  EXPECT_TRUE(flat.splitsOnly());
  expectSameLeaves(root, flat, rows, "root only");
}

}  // namespace rf_flat_tree_test
