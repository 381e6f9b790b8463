// The forest's tree reader against the PMML parser it stands in for: every
// tree of trained forests (classification over double, integer, integer-coded
// and text fields with nulls; regression) is taken by the reader and ends
// every row at the node the parsed tree's compiled form ends it at, with the
// parsed node's score text; forests score the same to the bit with the
// reader and with the parser (all rows at once and in blocks, one and several
// jobs, nulls filled per class, per-class rows); texts the reader does not
// take (other layouts, unusual numbers, malformed texts) are left to the
// parser, whose errors stay those of the call.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Classification/RandomForests/Scoring/RFScoring.h"
#include "Classification/RandomForests/Scoring/RFTreeReader.h"
#include "Classification/DecisionTree/Model/DcScoringWtTreeModel.h"
#include "EntryTestSupport.h"
#include "ServiceTestTables.h"
#include "Utilities/PMML/PdTree/PdTreeModel.h"
#include "frame/KIBObj.h"
#include "services/kibDefines.h"

namespace rf_tree_reader_test {

using namespace kibtest;
using ZFN_KIB::getGlobalKIBAllocator;
using ZFN_KIB::PdTreeModel;
using ZFN_KIB::rf::RFFlatRows;
using ZFN_KIB::rf::RFFlatTree;
using ZFN_KIB::rf::RFNodeScores;
using ZFN_KIB::rf::RFParsedForest;
using ZFN_KIB::rf::RFTreeReadFields;

namespace {

// A compiled tree's constants bound to the texts of `rows`.
qtk::vector<double> bound(const RFFlatTree& flat, const RFFlatRows& rows) {
  qtk::vector<double> constants;
  flat.bind(rows, constants);
  return constants;
}

// The tree reader with lists of its own.
bool readTree(std::string_view text, const RFTreeReadFields& fields, RFFlatTree& flat, RFNodeScores& scores) {
  ZFN_KIB::rf::RFTreeReadLists lists(getGlobalKIBAllocator());
  return ZFN_KIB::rf::rfReadTree(text, fields, lists, flat, scores);
}

const double kNan = std::numeric_limits<double>::quiet_NaN();
const char* const kColours[] = {"red", "green", "blue", "grey"};

// ID, X double, K integer, C integer category, S text category (nulls here
// and there), Y: a class of three (text labels) or a number.
TableHandle data(int n, bool classes, bool withTarget) {
  Col id{"ID", 73, {}}, x{"X", 100, {}}, k{"K", 73, {}}, c{"C", 73, {}}, s{"S", 83, {}};
  Col y{"Y", classes ? 83 : 100, {}};
  for (int i = 0; i < n; ++i) {
    const double xv = ((i * 37) % 101) / 10.0;
    const int kv = (i * 11) % 23, cv = i % 5;
    const std::string sv = kColours[(i * 7) % 4];
    id.cells.push_back(i);
    x.cells.push_back(i % 13 == 0 ? Cell() : Cell(xv));
    k.cells.push_back(i % 19 == 0 ? Cell() : Cell(kv));
    c.cells.push_back(i % 11 == 0 ? Cell() : Cell(cv));
    s.cells.push_back(i % 9 == 0 ? Cell() : Cell(sv));
    const bool a = (xv > 5.0) != (sv == "red"), b = cv == 2 && kv > 10;
    if (classes)
      y.cells.push_back(std::string(a ? (b ? "alpha" : "beta") : "gamma"));
    else
      y.cells.push_back(xv * 0.37 + (sv == "red" ? 2.0 : 0.0) + cv * 0.11 + (i % 7) / 3.0);
  }
  std::vector<Col> cols = {id, x, k, c, s};
  if (withTarget) cols.push_back(y);
  return makeTable("DATA", cols);
}

// A trained forest's model table.
TableHandle train(bool classes) {
  auto d = data(180, classes, true);
  std::vector<ParamRow> rows = {{"HAS_ID", 1, {}, {}},
                                {"SEED", 5, {}, {}},
                                {"TREES_NUM", 10, {}, {}},
                                {"TRY_NUM", 2, {}, {}},
                                {"SPLIT_THRESHOLD", {}, 0.0, {}},
                                {"CATEGORICAL_VARIABLE", {}, {}, "C"}};
  if (classes) rows.push_back({"CATEGORICAL_VARIABLE", {}, {}, "Y"});
  auto p = makeParams(rows);
  TableHandle model = makeTable("MODEL", {{"ROW_INDEX", 73, {}}, {"TREE_INDEX", 73, {}}, {"MODEL_CONTENT", 83, {}}});
  // importance, out-of-bag errors and confusion matrix (not looked at)
  TableHandle other[] = {
      makeTable("IMP", {{"VARIABLE_NAME", 83, {}}, {"IMPORTANCE", 100, {}}}),
      makeTable("OUT_OF_BAG", {{"TREE_INDEX", 73, {}}, {"ERROR", 100, {}}}),
      makeTable("CONFUSION", {{"ACTUAL_CLASS", 83, {}}, {"PREDICTED_CLASS", 83, {}}, {"COUNT", 73, {}}})};
  CKIB kib;
  EXPECT_EQ(nonFatal([&] { kib.RANDOMFOREST_ANY(d, p, model, other[0], other[1], other[2]); }), "<none>");
  return model;
}

RFTreeReadFields fieldsOf(const RFParsedForest& forest) {
  RFTreeReadFields fields{getGlobalKIBAllocator()};
  for (const auto& p : forest.predictors) {
    fields.names.push_back(p.name);
    fields.types.push_back(p.dataType);
  }
  fields.classification = forest.classification();
  return fields;
}

// The parser's way: the text parsed and compiled.
struct Parsed {
  PdTreeModel tree{1, getGlobalKIBAllocator()};
  RFFlatTree flat{getGlobalKIBAllocator()};
  bool compiled = false;
};

void parse(std::string_view text, const RFTreeReadFields& fields, Parsed& out) {
  const auto [digit, hint] = ZFN_KIB::DT::getPmmlInfo(text);
  ASSERT_EQ(digit, 1);
  out.tree.parsePmml(text, ZFN_KIB::rf::rfDepthAllowance(hint));
  std::vector<unsigned> positions;
  for (const auto& v : out.tree.m_variables.variables) {
    unsigned j = 0;
    while (fields.names[j] != v.name) ++j;
    positions.push_back(j);
  }
  out.compiled = out.flat.build(out.tree, positions, fields.types);
}

// Rows over the predictors X, K, C, S: every combination of a few values,
// missing ones and unseen categories included; `flat` points into `cells`.
struct OwnedRows {
  std::vector<double> cells;
  RFFlatRows flat{getGlobalKIBAllocator()};
};
OwnedRows rows() {
  OwnedRows owned;
  RFFlatRows& r = owned.flat;
  r.fields = 4;
  r.textCodes.assign(4, {});
  const std::vector<double> xs = {kNan, -1.0, 0.0, 1.05, 2.5, 4.95, 5.0, 7.3, 10.1, 20.0};
  const std::vector<double> ks = {kNan, -3.0, 0.0, 4.0, 10.0, 11.0, 17.0, 22.0};
  const std::vector<double> cs = {kNan, 0.0, 1.0, 2.0, 3.0, 4.0, 9.0};
  std::vector<double> ss;
  for (const char* s : {"red", "green", "blue", "grey", "purple"})
    ss.push_back(r.textCodes[3].emplace(s, static_cast<double>(r.textCodes[3].size())).first->second);
  ss.push_back(kNan);
  for (double x : xs)
    for (double k : ks)
      for (double c : cs)
        for (double s : ss) owned.cells.insert(owned.cells.end(), {x, k, c, s});
  r.rows = owned.cells.size() / r.fields;
  r.values = owned.cells.data();
  return owned;
}

// The reader takes the text, and its tree ends every row where the parsed
// tree's does, with the parsed node's score text.
void expectSameAsParsed(std::string_view text, const RFTreeReadFields& fields, const std::string& what) {
  Parsed parsed;
  parse(text, fields, parsed);
  ASSERT_TRUE(parsed.compiled) << what;
  RFFlatTree flat{getGlobalKIBAllocator()};
  RFNodeScores scores{getGlobalKIBAllocator()};
  ASSERT_TRUE(readTree(text, fields, flat, scores)) << what;
  ASSERT_EQ(scores.size(), parsed.tree.m_nodes.size()) << what;
  std::string mine, theirs;
  for (std::size_t i = 0; i < scores.size(); ++i) {
    scores.text(static_cast<std::int32_t>(i), mine);
    parsed.tree.m_nodes[i]->getScore(theirs);
    EXPECT_EQ(mine, theirs) << what << " node " << i;
  }
  EXPECT_EQ(flat.splitsOnly(), parsed.flat.splitsOnly()) << what;
  const OwnedRows owned = rows();
  const RFFlatRows& r = owned.flat;
  const qtk::vector<double> a = bound(flat, r), b = bound(parsed.flat, r);
  std::vector<std::int32_t> mineLeaves(r.rows), theirLeaves(r.rows);
  flat.leaves(r.values, r.fields, r.rows, a.data(), mineLeaves.data());
  parsed.flat.leaves(r.values, r.fields, r.rows, b.data(), theirLeaves.data());
  EXPECT_EQ(mineLeaves, theirLeaves) << what;
}

// A model table of one row per text: the texts of `docs`, `treeSuffix`
// appended to each tree text.
template <class Texts>
TableHandle modelOf(const Texts& docs, const std::string& treeSuffix = "") {
  Col id{"ROW_INDEX", 73, {}}, tree{"TREE_INDEX", 73, {}}, text{"MODEL_CONTENT", 83, {}};
  for (std::size_t i = 0; i < docs.size(); ++i) {
    id.cells.push_back(static_cast<int>(i));
    tree.cells.push_back(static_cast<int>(i) - 1);
    const std::string doc(docs[i].data(), docs[i].size());
    text.cells.push_back(i == 0 ? doc : doc + treeSuffix);
  }
  return makeTable("MODEL", {id, tree, text});
}

struct Scored {
  std::string message;
  std::vector<std::string> ids, scores;
  std::vector<double> confidences;
};

Scored scoreWith(TableHandle& model, bool classes, std::vector<ParamRow> params) {
  auto d = data(60, classes, false);
  // nulls in two fields of one row, one in another
  d->getColumn(1)->setNull(4);
  d->getColumn(4)->setNull(4);
  d->getColumn(3)->setNull(8);
  auto p = makeParams(params);
  auto res = result3();
  CKIB kib;
  Scored out;
  out.message = nonFatal([&] { kib.RANDOMFORESTSCORING(d, p, model, res); });
  for (std::uint64_t r = 0; r < res->size64(); ++r) {
    out.ids.push_back(textAt(res.get(), 0, r));
    out.scores.push_back(textAt(res.get(), 1, r));
    out.confidences.push_back(doubleAt(res, 2, r));
  }
  return out;
}

const char* kPmmlStart =
    "<PMML version=\"4.0\" xmlns=\"http://www.dmg.org/PMML-4_0\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" >\n<Header copyright=\"Qzv\" >\n";

// A hand-written tree over X (double) and S (text) with the nodes given.
std::string tree(const std::string& nodes, const std::string& target = "cat\" dataType=\"string",
                 const std::string& func = "classification", int hint = 2) {
  return std::string(kPmmlStart) + "<Application name=\"KIB\" version=\"1.1\" h=\"" + std::to_string(hint) +
         "\" />\n</Header>\n<DataDictionary nfields=\"3\" >\n"
         "<DataField name=\"X\" optype=\"cont\" dataType=\"double\" />\n"
         "<DataField name=\"S\" optype=\"cat\" dataType=\"string\" />\n<DataField name=\"Y\" optype=\"" +
         target + "\" />\n</DataDictionary>\n<TreeModel model=\"Decision Tree\" func=\"" + func +
         "\" alg=\"CART\" nodes=\"3\" >\n<MiningSchema>\n<MiningField name=\"X\" />\n<MiningField name=\"S\" />\n"
         "<MiningField name=\"Y\" usageType=\"predicted\" />\n</MiningSchema>\n" +
         nodes + "</TreeModel>\n</PMML>";
}

std::string split(const std::string& left, const std::string& right, const std::string& threshold = "2.5") {
  return "<Node id=\"1\" sc=\"" + left + "\" n=\"3\" >\n<tp/>\n<sd v=\"" + left +
         "\" n=\"2\" />\n"
         "<Node id=\"2\" sc=\"" +
         left + "\" n=\"2\" >\n<sp x=\"X\" op=\"lt\" v=\"" + threshold +
         "\" />\n</Node>\n"
         "<Node id=\"3\" sc=\"" +
         right + "\" n=\"1\" >\n<sp x=\"X\" op=\"ge\" v=\"" + threshold + "\" />\n</Node>\n</Node>\n";
}

RFTreeReadFields handFields(bool classification) {
  RFTreeReadFields f{getGlobalKIBAllocator()};
  f.names = {"X", "S"};
  f.types = {3, 0};
  f.classification = classification;
  return f;
}

}  // namespace

TEST(RFTreeReader, TrainedTreesReadAsTheParserReadsThem) {
  for (bool classes : {true, false}) {
    const TableHandle model = train(classes);
    const auto docs = ZFN_KIB::rf::readModelTexts(model.get(), getGlobalKIBAllocator());
    const RFParsedForest forest = ZFN_KIB::rf::parseForest(docs, 2, getGlobalKIBAllocator(), false);
    ASSERT_EQ(forest.predictors.size(), 4u);
    ASSERT_EQ(forest.classification(), classes);
    const RFTreeReadFields fields = fieldsOf(forest);
    bool categories = false;
    for (std::size_t t = 1; t < docs.size(); ++t) {
      expectSameAsParsed(docs[t], fields, (classes ? "classes, tree " : "values, tree ") + std::to_string(t));
      categories = categories || docs[t].find("op=\"in\"") != std::string::npos ||
                   docs[t].find("x=\"S\" op=\"eq\"") != std::string::npos;
    }
    EXPECT_TRUE(categories);  // the trees split on categories too
  }
}

TEST(RFTreeReader, ForestsScoreAlikeReadAndParsed) {
  for (bool classes : {true, false}) {
    const TableHandle model = train(classes);
    const auto docs = ZFN_KIB::rf::readModelTexts(model.get(), getGlobalKIBAllocator());
    // a comment after the document: the parser passes over it, the reader
    // leaves such a text to the parser
    auto read = modelOf(docs), parsed = modelOf(docs, "<!-- -->");
    const RFParsedForest forest = ZFN_KIB::rf::parseForest(docs, 1, getGlobalKIBAllocator(), false);
    const RFTreeReadFields fields = fieldsOf(forest);
    RFFlatTree flat{getGlobalKIBAllocator()};
    RFNodeScores scores{getGlobalKIBAllocator()};
    ASSERT_TRUE(readTree(docs[1], fields, flat, scores));
    ASSERT_FALSE(readTree(docs[1] + "<!-- -->", fields, flat, scores));
    for (int block : {0, 7})
      for (double ratio : {0.0, 0.5})  // one job, several jobs
        for (int mode : {1, 2})
          for (int verbose : {0, 1}) {
            const std::vector<ParamRow> params = {{"BLOCK_SIZE", block, {}, {}},
                                                  {"THREAD_RATIO", {}, ratio, {}},
                                                  {"MISSING_REPLACEMENT", mode, {}, {}},
                                                  {"VERBOSE", verbose, {}, {}}};
            const Scored a = scoreWith(read, classes, params), b = scoreWith(parsed, classes, params);
            const std::string what = std::to_string(classes) + " " + std::to_string(block) + " " +
                                     std::to_string(ratio) + " " + std::to_string(mode) + " " + std::to_string(verbose);
            ASSERT_EQ(a.message, "<none>") << what;
            EXPECT_EQ(a.message, b.message) << what;
            EXPECT_EQ(a.ids, b.ids) << what;
            EXPECT_EQ(a.scores, b.scores) << what;
            ASSERT_EQ(a.confidences.size(), b.confidences.size()) << what;
            for (std::size_t r = 0; r < a.confidences.size(); ++r)  // to the bit
              EXPECT_EQ(std::memcmp(&a.confidences[r], &b.confidences[r], sizeof(double)), 0) << what << " " << r;
          }
  }
}

TEST(RFTreeReader, OtherLayoutsReadAlikeOrAreLeftToTheParser) {
  const RFTreeReadFields cls = handFields(true), reg = handFields(false);
  // taken: blanks and line ends of any kind between the tags and attributes,
  // a set of texts, numbers with signs and exponents, integer labels written
  // with a sign or leading zeros, regression values of many digits
  expectSameAsParsed(tree(split("A", "B")), cls, "plain");
  std::string spaced = tree(split("A", "B"));
  for (std::size_t at = spaced.find('\n'); at != std::string::npos; at = spaced.find('\n', at + 3))
    spaced.replace(at, 1, " \r\n\t");
  expectSameAsParsed(spaced, cls, "blanks");
  expectSameAsParsed(tree(split("A", "B", "-2.5e+01")), cls, "exponent");
  expectSameAsParsed(tree(split("+1", "007"), "cat\" dataType=\"integer"), cls, "integer labels");
  expectSameAsParsed(tree(split("0.123456789012345", "-7e-3"), "cont\" dataType=\"double", "regression"), reg,
                     "regression values");
  const std::string sets =
      "<Node id=\"1\" sc=\"A\" n=\"3\" >\n<tp/>\n<Node id=\"2\" sc=\"B\" n=\"2\" >\n"
      "<sp x=\"S\" op=\"in\" v=\"{red .~. blue .~. }\" />\n</Node>\n<Node id=\"3\" sc=\"C\" n=\"1\" >\n"
      "<sp x=\"S\" op=\"eq\" v=\"grey\" />\n</Node>\n<Node id=\"4\" sc=\"D\" n=\"1\" >\n<tp/>\n</Node>\n</Node>\n";
  expectSameAsParsed(tree(sets), cls, "categories");

  // left to the parser (which reads them or fails as before)
  const std::vector<std::pair<std::string, std::string>> declined = {
      {"a comment", tree("<!-- x -->\n" + split("A", "B"))},
      {"a reference", tree(split("A", "B&amp;C"))},
      {"a compound",
       tree("<Node id=\"1\" sc=\"A\" n=\"1\" >\n<tp/>\n<Node id=\"2\" sc=\"B\" n=\"1\" >\n<cp bop=\"or\" >\n"
            "<sp x=\"X\" op=\"lt\" v=\"1\" />\n</cp>\n</Node>\n</Node>\n")},
      {"a missing-value test",
       tree("<Node id=\"1\" sc=\"A\" n=\"1\" >\n<tp/>\n<Node id=\"2\" sc=\"B\" n=\"1\" >\n<sp x=\"X\" op=\"mis\" />\n"
            "</Node>\n</Node>\n")},
      {"an order of texts", tree("<Node id=\"1\" sc=\"A\" n=\"1\" >\n<tp/>\n<Node id=\"2\" sc=\"B\" n=\"1\" >\n"
                                 "<sp x=\"S\" op=\"lt\" v=\"m\" />\n</Node>\n</Node>\n")},
      {"infinity", tree(split("A", "B", "inf"))},
      {"a number with text after it", tree(split("A", "B", "2.5x"))},
      {"a huge exponent", tree(split("A", "B", "1e400"))},
      {"an empty threshold", tree(split("A", "B", ""))},
      {"a label that is no integer", tree(split("1", "x"), "cat\" dataType=\"integer")},
      {"a regression tree in a classifier", tree(split("1", "2"), "cont\" dataType=\"double", "regression")},
      {"an unknown field", tree(split("A", "B")).replace(tree(split("A", "B")).find("x=\"X\""), 5, "x=\"Z\"")},
      {"a truncated text", tree(split("A", "B")).substr(0, 700)},
      {"a node without test", tree("<Node id=\"1\" sc=\"A\" n=\"1\" >\n<tp/>\n<Node id=\"2\" sc=\"B\" n=\"1\" >\n"
                                   "</Node>\n</Node>\n")},
      {"a repeated attribute",
       tree(split("A", "B")).replace(tree(split("A", "B")).find("n=\"2\" >"), 6, "n=\"2\" n=\"2\"")},
      {"full names",
       tree(split("A", "B")).replace(tree(split("A", "B")).find("version=\"1.1\""), 13, "version=\"1.0\"")},
  };
  RFFlatTree flat{getGlobalKIBAllocator()};
  RFNodeScores scores{getGlobalKIBAllocator()};
  for (const auto& [what, text] : declined) {
    EXPECT_FALSE(readTree(text, cls, flat, scores)) << what;
    EXPECT_TRUE(flat.empty()) << what;
    EXPECT_EQ(scores.size(), 0u) << what;
  }
  // deeper than the hint allows: the parser fails on it, the reader too
  std::string deep = "<Node id=\"9\" sc=\"A\" n=\"1\" >\n<sp x=\"X\" op=\"lt\" v=\"1\" />\n</Node>\n";
  for (int d = 0; d < 9; ++d)
    deep = "<Node id=\"" + std::to_string(d) + "\" sc=\"A\" n=\"1\" >\n<sp x=\"X\" op=\"lt\" v=\"1\" />\n" + deep +
           "</Node>\n";
  const std::string tooDeep = tree("<Node id=\"1\" sc=\"A\" n=\"1\" >\n<tp/>\n" + deep + "</Node>\n",
                                   "cat\" dataType=\"string", "classification", 0);
  EXPECT_FALSE(readTree(tooDeep, cls, flat, scores));
  PdTreeModel model(1, getGlobalKIBAllocator());
  EXPECT_ANY_THROW(model.parsePmml(tooDeep, 0));
}

TEST(RFTreeReader, MalformedTreesFailAsTheParserFails) {
  const std::string header =
      std::string(kPmmlStart) +
      "<Application name=\"KIB\" version=\"1.1\" />\n</Header>\n<DataDictionary nfields=\"3\" >\n"
      "<DataField name=\"X\" optype=\"cont\" dataType=\"double\" />\n"
      "<DataField name=\"S\" optype=\"cat\" dataType=\"string\" />\n"
      "<DataField name=\"Y\" optype=\"cat\" dataType=\"integer\" >\n<Value v=\"2\" />\n"
      "<Value v=\"A\" />\n<Value v=\"B\" />\n</DataField>\n</DataDictionary>\n</PMML>";
  const std::string good = tree(split("A", "B"));
  // (text, what the call's error says)
  const std::vector<std::pair<std::string, std::string>> cases = {
      {good.substr(0, 700), "PMML: parse string internal error."},
      {tree(split("A", "B", "abc")), "PMML: parse string other errors."},
      {tree("<Node id=\"1\" sc=\"A\" n=\"1\" >\n<tp/>\n<Node id=\"2\" sc=\"B\" n=\"1\" >\n</Node>\n</Node>\n"),
       "PMML: parse string fails."},
      {tree(split("A", "B")).replace(good.find("op=\"lt\""), 7, "op=\"le\""), "PMML: parse string fails."},
      {tree(split("A", "C")), "KIB error"},  // a score that is not a class label
  };
  auto d = makeTable("DATA", {{"ID", 73, {7, 8}}, {"X", 100, {1.5, 3.5}}, {"S", 83, {"red", "blue"}}});
  for (const auto& [text, expected] : cases) {
    RFFlatTree flat{getGlobalKIBAllocator()};
    RFNodeScores scores{getGlobalKIBAllocator()};
    const bool taken = readTree(text, handFields(true), flat, scores);
    EXPECT_EQ(taken, expected == "KIB error") << expected;  // only the well-formed tree is read
    for (int block : {0, 1}) {
      auto model = modelOf(std::vector<std::string>{header, text});
      auto p = makeParams({{"BLOCK_SIZE", block, {}, {}}});
      auto res = result3();
      CKIB kib;
      const std::string msg = nonFatal([&] { kib.RANDOMFORESTSCORING(d, p, model, res); });
      EXPECT_NE(msg.find(expected), std::string::npos) << msg << " / " << expected << " BLOCK_SIZE " << block;
    }
  }
}

}  // namespace rf_tree_reader_test
