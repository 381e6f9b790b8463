// Decision-tree predicates, nodes, rule texts and the JSON / PMML forms of
// nodes and predicates.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>

#include <json/json.h>

#include "Classification/DecisionTree/Model/DcFieldsInformation.h"
#include "Classification/DecisionTree/Model/DecisionTreeNode.h"
#include "Classification/DecisionTree/Model/DecisionTreePredicate.h"
#include "Utilities/Kits/ModelTextWriter.h"
#include "Utilities/PMML/PmmlTreeModel.h"

namespace dt_model_test {

using namespace ZFN_KIB;

namespace {

// Stands for a missing column value. The predicates below answer -1 to it, except the true
// predicate, which still answers 1.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A parse failure is recorded with EXPECT, since ASSERT cannot be used in a function that returns
// a value. The test then goes on with whatever is in v, so the message prints the text to show
// which input failed.
Json::Value parse(const std::string& text) {
  Json::Value v;
  EXPECT_TRUE(ModelTextWriter::parseJson(text, v)) << text;
  return v;
}

// Takes ownership of p and frees it after writing, so callers can pass the result of
// pmmlWritePredicateInfo directly. A null pointer gives an empty string, which makes the
// comparison fail instead of crashing the test.
std::string xml(PmmlPredicate* p) {
  std::unique_ptr<PmmlPredicate> owned(p);
  std::ostringstream os;
  if (owned) owned->toXML(os);
  return os.str();
}

// COLOR (id 0): categorical red, blue, green; AGE (id 1): discretized with
// boundaries 10, 20, 30 and null code 4; W (id 2): continuous, no bins.
DcFieldsInformation sampleInfo() {
  DcFieldsInformation info;
  const std::vector<std::string> colors{"red", "blue", "green"};
  const std::vector<std::string> cuts{"10", "20", "30"};
  // The codes 0 to 2 index the value list, and the null code 3 comes right after them.
  info.addField(0, "COLOR", false, &colors, {true, 3});
  // Three boundaries make four bins: code 0 is below 10, code 1 is 10 to below 20, code 2 is 20 to
  // below 30 and code 3 is 30 and up. That is why the null code is 4.
  info.addField(1, "AGE", true, &cuts, {true, 4});
  info.addField(2, "W", true, nullptr, {false, 2});
  return info;
}

// The caller owns the returned compound. Each accepted member passes to the compound, and since
// all are built on the same field, none should be refused.
DecisionTreeORCompoundPredicate* orOf(std::int32_t field, std::vector<std::int32_t> codes) {
  auto* p = new DecisionTreeORCompoundPredicate;
  for (auto c : codes) EXPECT_TRUE(p->appendPredicate(new DecisionTreeEqualSimplePredicate(field, c)));
  return p;
}

}  // namespace

// The answers have three states: 1 for a match, 0 for no match and -1 for undecided. An int
// argument is taken as a field code and a double as a column value, so the literal's type picks
// the overload being tested.
TEST(DTPredicate, SimpleTests) {
  DecisionTreeEqualSimplePredicate eq(0, 3);
  EXPECT_EQ(eq.test(3), 1);
  EXPECT_EQ(eq.test(4), 0);
  // A negative code counts as missing, so the answer is undecided and not a plain mismatch.
  EXPECT_EQ(eq.test(-1), -1);
  EXPECT_EQ(eq.test(3.0), 1);
  EXPECT_EQ(eq.test(kNaN), -1);
  DecisionTreeLessThanSimplePredicate lt(0, 2.5);
  EXPECT_EQ(lt.test(2.5), 0);
  EXPECT_EQ(lt.test(2.4999), 1);
  EXPECT_EQ(lt.test(kNaN), -1);
  // The int literal selects the code overload. A threshold cannot be judged against a code, so the
  // answer is -1 even though 2 is numerically below 2.5.
  EXPECT_EQ(lt.test(2), -1);
  DecisionTreeGreaterOrEqualSimplePredicate ge(0, 2.5);
  EXPECT_EQ(ge.test(2.5), 1);
  EXPECT_EQ(ge.test(2.0), 0);
  DecisionTreeTruePredicate t;
  EXPECT_EQ(t.test(kNaN), 1);
  // The true predicate reads no field, and -1 marks that.
  EXPECT_EQ(t.getFieldID(), -1);
}

TEST(DTPredicate, OrAndSurrogate) {
  // The codes are given out of order on purpose: the check on codes() below expects them sorted as
  // 1, 4.
  std::unique_ptr<DecisionTreeORCompoundPredicate> o(orOf(1, {4, 1}));
  EXPECT_EQ(o->test(4.0), 1);
  EXPECT_EQ(o->test(2.0), 0);
  EXPECT_EQ(o->test(5.0), 0);
  EXPECT_EQ(o->test(4), 1);
  EXPECT_EQ(o->test(-2), -1);
  EXPECT_EQ(std::vector<std::int32_t>(o->codes().begin(), o->codes().end()), (std::vector<std::int32_t>{1, 4}));
  // another field is refused and stays with the caller
  auto* other = new DecisionTreeEqualSimplePredicate(2, 0);
  EXPECT_FALSE(o->appendPredicate(other));
  delete other;
  EXPECT_EQ(o->members().size(), 2u);
  // With no members there is nothing to decide, so the answer must be -1 even when no columns are
  // supplied.
  DecisionTreeORCompoundPredicate empty;
  std::vector<const double*> cols;
  EXPECT_EQ(empty.test(0, cols), -1);

  // surrogate: primary undecided, first substitute says 0
  const double a[] = {kNaN};
  const double b[] = {7.0};
  std::vector<const double*> c2{a, b};
  // Trace for row 0: the primary sees NaN and gives -1, then 7.0 < 5.0 gives 0 and settles the
  // result. The third member would give 1 (7.0 < 9.0), so a result of 0 shows that the first
  // decided member wins, in append order.
  DecisionTreeSurrogateCompoundPredicate s;
  s.appendPredicate(new DecisionTreeLessThanSimplePredicate(0, 1.0));
  s.appendPredicate(new DecisionTreeLessThanSimplePredicate(1, 5.0));
  s.appendPredicate(new DecisionTreeLessThanSimplePredicate(1, 9.0));
  EXPECT_EQ(s.test(0, c2), 0);
  // The compound reports the field of its primary member, not that of a substitute.
  EXPECT_EQ(s.getFieldID(), 0);
  // a field outside the columns cannot decide
  DecisionTreeLessThanSimplePredicate far(9, 1.0);
  EXPECT_EQ(far.test(0, c2), -1);

  std::unique_ptr<DecisionTreePredicateBase> copy(s.clone());
  auto* sc = dynamic_cast<DecisionTreeSurrogateCompoundPredicate*>(copy.get());
  ASSERT_NE(sc, nullptr);
  ASSERT_EQ(sc->members().size(), 3u);
  // The clone must hold its own members. Sharing pointers would let the destruction of one
  // compound invalidate the other.
  EXPECT_NE(sc->members()[0], s.members()[0]);
  std::unique_ptr<DecisionTreePredicateBase> ocopy(o->clone());
  EXPECT_EQ(ocopy->test(1), 1);
  EXPECT_EQ(ocopy->getFieldID(), 1);
}

// A predicate made in a node holds it: its copy (members too) is made there,
// and deleting both gives every byte back.
TEST(DTPredicate, CopiesStayInTheNodeThePredicateIsMadeIn) {
  int options = 0;
  // Declared before the predicates so that it is destroyed after them, because their memory comes
  // from it.
  const qtk::refcounted_handle<qtk::allocator> node =
      qtk::allocator::global_allocator().create_child("DTPredicateTestAllocator", options);
  using P = DecisionTreePredicateBase;
  std::unique_ptr<DecisionTreeSurrogateCompoundPredicate> s(P::makeIn<DecisionTreeSurrogateCompoundPredicate>(*node));
  s->appendPredicate(P::makeIn<DecisionTreeLessThanSimplePredicate>(*node, 0, 1.0));
  std::unique_ptr<DecisionTreeORCompoundPredicate> o(P::makeIn<DecisionTreeORCompoundPredicate>(*node));
  o->appendPredicate(P::makeIn<DecisionTreeEqualSimplePredicate>(*node, 1, 2));
  // The release hands the OR compound over to the surrogate, so the unique_ptr must no longer
  // delete it.
  s->appendPredicate(o.release());
  // Baseline taken once the whole tree is built: the surrogate, the less-than, the OR and its
  // equality member.
  const std::uint64_t held = node->bytes_in_use();
  ASSERT_GT(held, 0u);
  std::unique_ptr<DecisionTreePredicateBase> copy(s->clone());
  EXPECT_EQ(&copy->allocator(), node.get());
  // The cast to const void* yields the start of the complete object, which stays right even if the
  // base part sits at an offset inside it.
  EXPECT_EQ(qtk::allocator::owner_of(dynamic_cast<const void*>(copy.get())), node.get());
  auto* sc = dynamic_cast<DecisionTreeSurrogateCompoundPredicate*>(copy.get());
  ASSERT_NE(sc, nullptr);
  ASSERT_EQ(sc->members().size(), 2u);
  for (const DecisionTreePredicateBase* m : sc->members()) EXPECT_EQ(&m->allocator(), node.get());
  // The member list's own storage must come from the node too, not just the predicates it points
  // to.
  EXPECT_EQ(&sc->members().get_allocator().get_allocator(), node.get());
  auto* oc = dynamic_cast<const DecisionTreeORCompoundPredicate*>(sc->members()[1]);
  ASSERT_NE(oc, nullptr);
  EXPECT_EQ(&oc->codes().get_allocator().get_allocator(), node.get());
  EXPECT_EQ(&oc->members().get_allocator().get_allocator(), node.get());
  // The copy needs at least as much as the original. An exact match is not required, since
  // container capacities may differ between the two.
  EXPECT_GE(node->bytes_in_use(), 2 * held);
  copy.reset();
  s.reset();
  EXPECT_EQ(node->bytes_in_use(), 0u);
  // a predicate made otherwise copies into the host's default allocator
  DecisionTreeTruePredicate t;
  std::unique_ptr<DecisionTreePredicateBase> tc(t.clone());
  EXPECT_EQ(&tc->allocator(), &qtk::allocator::adaptor_allocator());
}

TEST(DTPredicate, RuleTexts) {
  const auto info = sampleInfo();
  // Each case owns its predicate, so the raw pointers returned by orOf are freed together with the
  // vector.
  struct Case {
    std::unique_ptr<DecisionTreePredicateBase> p;
    std::string expected;
  };
  std::vector<Case> cases;
  cases.push_back({std::make_unique<DecisionTreeEqualSimplePredicate>(0, 0), "(COLOR=red)"});
  cases.push_back({std::make_unique<DecisionTreeEqualSimplePredicate>(0, 3), "(COLOR=$Unknown$)"});
  cases.push_back({std::unique_ptr<DecisionTreePredicateBase>(orOf(0, {0, 1})), "((COLOR=red)||(COLOR=blue))"});
  cases.push_back({std::make_unique<DecisionTreeLessThanSimplePredicate>(1, 2.5), "(AGE<2.5)"});
  // Rule texts shorten thresholds to six significant digits, unlike the PMML form, which writes
  // 1234567.890 for the same number.
  cases.push_back({std::make_unique<DecisionTreeGreaterOrEqualSimplePredicate>(2, 1234567.89), "(W>=1.23457e+06)"});
  // Bin 2 lies between the second and third boundaries, so its text needs both bounds. The first
  // and last bins below need only one.
  cases.push_back({std::make_unique<DecisionTreeEqualSimplePredicate>(1, 2), "(20=<AGE<30)"});
  cases.push_back({std::make_unique<DecisionTreeEqualSimplePredicate>(1, 0), "(AGE<10)"});
  cases.push_back({std::make_unique<DecisionTreeEqualSimplePredicate>(1, 3), "(AGE>=30)"});
  cases.push_back({std::make_unique<DecisionTreeEqualSimplePredicate>(1, 4), "(AGE=$Unknown$)"});
  // Adjacent bins merge: 1 (10 to 20) and 2 (20 to 30) become one range from 10 to 30. The null
  // code cannot join a range, so it stays a separate term and comes first.
  cases.push_back({std::unique_ptr<DecisionTreePredicateBase>(orOf(1, {1, 2, 4})), "((AGE=$Unknown)||(10=<AGE<30))"});
  // Bins 0 and 1 touch at 10, so that inner boundary drops out and only the upper bound 20
  // remains.
  cases.push_back({std::unique_ptr<DecisionTreePredicateBase>(orOf(1, {0, 1})), "(AGE<20)"});
  cases.push_back({std::unique_ptr<DecisionTreePredicateBase>(orOf(1, {2, 3})), "(AGE>=20)"});
  for (auto& c : cases) {
    std::string text;
    c.p->genPredicate(text, info);
    EXPECT_EQ(text, c.expected);
  }
  // The text starts non-empty to show that a true predicate neither clears it nor adds to it.
  std::string unchanged = "keep";
  DecisionTreeTruePredicate().genPredicate(unchanged, info);
  EXPECT_EQ(unchanged, "keep");
}

TEST(DTPredicate, PmmlElements) {
  const auto info = sampleInfo();
  // short names of naming version 1
  EXPECT_EQ(xml(DecisionTreeLessThanSimplePredicate(1, 2.5).pmmlWritePredicateInfo(info)),
            "<sp x=\"AGE\" op=\"lt\" v=\"2.50\" />\n");
  // thresholds keep every digit, so PMML and JSON models split alike
  EXPECT_EQ(xml(DecisionTreeLessThanSimplePredicate(2, 1234567.89).pmmlWritePredicateInfo(info)),
            "<sp x=\"W\" op=\"lt\" v=\"1234567.890\" />\n");
  // the same text as the JSON model's number
  EXPECT_EQ(xml(DecisionTreeLessThanSimplePredicate(2, 0.1 + 0.2).pmmlWritePredicateInfo(info)),
            "<sp x=\"W\" op=\"lt\" v=\"" + ModelTextWriter::formatDouble(0.1 + 0.2) + "\" />\n");
  EXPECT_EQ(xml(DecisionTreeEqualSimplePredicate(0, 1).pmmlWritePredicateInfo(info)),
            "<sp x=\"COLOR\" op=\"eq\" v=\"blue\" />\n");
  // The null code turns into a missing-value test, which carries no v attribute.
  EXPECT_EQ(xml(DecisionTreeEqualSimplePredicate(0, 3).pmmlWritePredicateInfo(info)),
            "<sp x=\"COLOR\" op=\"mis\" />\n");
  // A middle bin takes two comparisons joined by "and": at least 10 and below 20.
  const std::string bin1 = xml(DecisionTreeEqualSimplePredicate(1, 1).pmmlWritePredicateInfo(info));
  EXPECT_NE(bin1.find("bop=\"and\""), std::string::npos);
  EXPECT_NE(bin1.find("op=\"ge\" v=\"10\""), std::string::npos);
  EXPECT_NE(bin1.find("op=\"lt\" v=\"20\""), std::string::npos);
  // Bin 3 has only a lower bound and code 4 is the null code, so the element needs one comparison
  // and one missing test joined by "or".
  std::unique_ptr<DecisionTreeORCompoundPredicate> o(orOf(1, {3, 4}));
  const std::string orNull = xml(o->pmmlWritePredicateInfo(info));
  EXPECT_NE(orNull.find("bop=\"or\""), std::string::npos);
  EXPECT_NE(orNull.find("op=\"mis\""), std::string::npos);
  EXPECT_NE(orNull.find("op=\"ge\" v=\"30\""), std::string::npos);
  // bins between two boundaries: the and inside an or; one-sided bins: the bound alone
  std::unique_ptr<DecisionTreeORCompoundPredicate> middle(orOf(1, {1, 2}));
  const std::string between = xml(middle->pmmlWritePredicateInfo(info));
  // rfind with position 0 works as a starts-with check: the outermost element must be the "or",
  // even though bins 1 and 2 merge into a single range.
  EXPECT_EQ(between.rfind("<cp bop=\"or\"", 0), 0u) << between;
  EXPECT_NE(between.find("bop=\"and\""), std::string::npos);
  EXPECT_NE(between.find("op=\"ge\" v=\"10\""), std::string::npos);
  EXPECT_NE(between.find("op=\"lt\" v=\"30\""), std::string::npos);
  // Neither code 1 nor code 2 is the null code, so no missing test may appear.
  EXPECT_EQ(between.find("op=\"mis\""), std::string::npos);
  std::unique_ptr<DecisionTreeORCompoundPredicate> low(orOf(1, {0, 1}));
  EXPECT_EQ(xml(low->pmmlWritePredicateInfo(info)), "<sp x=\"AGE\" op=\"lt\" v=\"20\" />\n");
  EXPECT_EQ(xml(DecisionTreeTruePredicate().pmmlWritePredicateInfo(info)), "<tp/>\n");
}

TEST(DTPredicate, JsonRoundTripAndRejects) {
  std::unique_ptr<DecisionTreeORCompoundPredicate> o(orOf(2, {5, 1}));
  DecisionTreeSurrogateCompoundPredicate s;
  s.appendPredicate(new DecisionTreeLessThanSimplePredicate(0, 0.30000000000000004));
  // A clone is appended because the surrogate takes its member over while o still owns the
  // original.
  s.appendPredicate(o->clone());
  Json::Value j;
  s.jsonSerializePredInfo(j);
  // The JSON goes through text and back, so number formatting is tested along with the structure.
  std::unique_ptr<DecisionTreePredicateBase> back(
      DecisionTreePredicateBase::createFromJson(parse(ModelTextWriter::writeJson(j))));
  ASSERT_NE(back, nullptr);
  auto* sb = dynamic_cast<DecisionTreeSurrogateCompoundPredicate*>(back.get());
  ASSERT_NE(sb, nullptr);
  // The expected value takes the same trip through formatDouble, so the check holds the reader to
  // the written text and not to the original literal.
  EXPECT_EQ(dynamic_cast<DecisionTreeLessThanSimplePredicate*>(sb->members()[0])->m_threshold,
            std::stod(ModelTextWriter::formatDouble(0.30000000000000004)));
  EXPECT_EQ(sb->members()[1]->test(5), 1);

  // All of these are valid JSON, so the refusal must come from createFromJson. In order: an OR
  // with one member, members on different fields, an OR field that differs from its members'
  // field, a surrogate with one member, an unknown boolean operator, a missing value, a
  // non-numeric value, an unknown comparison, an unknown predicate type, and two roots that are
  // not objects.
  const char* bad[] = {
      R"({"PredicateType":"CompoundPredicate","DecisionTreeJsonBooleanOperator":"OR","FieldPredID":1,)"
      R"("Predicates":[{"PredicateType":"SimplePredicate","Operator":"EQUAL","FieldPredID":1,"FieldValue":2}]})",
      R"({"PredicateType":"CompoundPredicate","DecisionTreeJsonBooleanOperator":"OR","FieldPredID":1,"Predicates":[)"
      R"({"PredicateType":"SimplePredicate","Operator":"EQUAL","FieldPredID":1,"FieldValue":2},)"
      R"({"PredicateType":"SimplePredicate","Operator":"EQUAL","FieldPredID":2,"FieldValue":2}]})",
      R"({"PredicateType":"CompoundPredicate","DecisionTreeJsonBooleanOperator":"OR","FieldPredID":3,"Predicates":[)"
      R"({"PredicateType":"SimplePredicate","Operator":"EQUAL","FieldPredID":1,"FieldValue":2},)"
      R"({"PredicateType":"SimplePredicate","Operator":"EQUAL","FieldPredID":1,"FieldValue":3}]})",
      R"({"PredicateType":"CompoundPredicate","DecisionTreeJsonBooleanOperator":"SURROGATE","Predicates":[{"PredicateType":"TruePredicate"}]})",
      R"({"PredicateType":"CompoundPredicate","DecisionTreeJsonBooleanOperator":"XOR","Predicates":[]})",
      R"({"PredicateType":"SimplePredicate","Operator":"EQUAL","FieldPredID":1})",
      R"({"PredicateType":"SimplePredicate","Operator":"EQUAL","FieldPredID":1,"FieldValue":"x"})",
      R"({"PredicateType":"SimplePredicate","Operator":"LIKE","FieldPredID":1,"FieldValue":1})",
      R"({"PredicateType":"Other"})",
      R"([1,2])",
      R"("TruePredicate")",
  };
  for (const char* text : bad) EXPECT_EQ(DecisionTreePredicateBase::createFromJson(parse(text)), nullptr) << text;
}

TEST(DTNode, JsonFormsAndChildren) {
  BasicDcTreeNode root;
  root.score = "B";
  root.recordCount = 5;
  root.setPredicate(new DecisionTreeTruePredicate);
  auto* sd = new DecisionTreeScoreDistribution;
  sd->allocMemory(3);
  sd->probabilities = {0.2, 0.4, 0.4};
  sd->recordCounts = {1, 2, 2};
  // Classes 1 and 2 tie at 0.4, and the lower index wins, so the predicted class is 1.
  sd->updatePredictedClass();
  EXPECT_EQ(sd->predictedClass, 1);
  root.setScoreDistribution(sd);
  // The confidence is the predicted class's probability, here 0.4.
  EXPECT_DOUBLE_EQ(root.confidence(), 0.4);
  // a set children flag without children writes no "Child" and reads back as a leaf
  Json::Value j;
  root.jsonSerializeTreeNode(j, 3);
  EXPECT_FALSE(j.isMember("Child"));
  BasicDcTreeNode back;
  ASSERT_TRUE(back.jsonDeserializeTreeNode(parse(ModelTextWriter::writeJson(j))));
  EXPECT_FALSE(back.hasChildren);
  EXPECT_EQ(back.scoreDistribution->predictedClass, 1);

  // The slots must exist before setChild can fill them. With two slots, index 5 is refused with
  // null and kid stays with the caller, which is why the next call can place the same pointer at
  // index 1.
  root.setNumOfChild(2);
  auto* kid = new BasicDcTreeNode;
  EXPECT_EQ(root.setChild(5, kid), nullptr);
  EXPECT_EQ(root.setChild(1, kid), kid);
  // Each child gets a predicate, because a node without one cannot be read back.
  kid->setPredicate(new DecisionTreeEqualSimplePredicate(0, 1));
  kid->score = "C";
  root.setChild(0, new BasicDcTreeNode);
  root.child(0)->setPredicate(new DecisionTreeEqualSimplePredicate(0, 0));
  Json::Value j2;
  root.jsonSerializeTreeNode(j2, 3);
  ASSERT_TRUE(j2["Child"].isArray());
  EXPECT_EQ(j2["Child"].size(), 2u);

  // a distribution of one or three arrays, a child without predicate: unreadable
  const char* bad[] = {
      R"({"Score":"A","RecordCount":1,"ScoreDistribution":[[1]],"TreeNodePredicate":{"PredicateType":"TruePredicate"}})",
      R"({"Score":"A","RecordCount":1,"ScoreDistribution":[[1],[1.0],[2]],"TreeNodePredicate":{"PredicateType":"TruePredicate"}})",
      R"({"Score":"A","RecordCount":1,"TreeNodePredicate":{"PredicateType":"TruePredicate"},"Child":[{"Score":"B"}]})",
      R"({"Score":"A","RecordCount":-1,"TreeNodePredicate":{"PredicateType":"TruePredicate"}})",
      R"({"Score":"A","RecordCount":1,"ScoreDistribution":[[1,2],[1.0]],"TreeNodePredicate":{"PredicateType":"TruePredicate"}})",
      R"({"Score":"A","RecordCount":1,"TreeNodePredicate":{"PredicateType":"TruePredicate"},"Child":7})",
      R"([])",
  };
  // Besides the cases named above, the list holds a negative record count, count and probability
  // arrays of different lengths, a "Child" that is not an array, and a root that is not an object.
  // A fresh node per text keeps a half-finished read from affecting the next one.
  for (const char* text : bad) {
    BasicDcTreeNode n;
    EXPECT_FALSE(n.jsonDeserializeTreeNode(parse(text))) << text;
  }
  // regression node: value from the score text
  BasicDcTreeNode reg;
  ASSERT_TRUE(reg.jsonDeserializeTreeNode(
      parse(R"({"Score":"2.75","RecordCount":4,"TreeNodePredicate":{"PredicateType":"TruePredicate"}})")));
  EXPECT_DOUBLE_EQ(reg.value, 2.75);
  // Without a "ScoreDistribution" entry the pointer stays null, so readers of such a node must
  // check it first.
  EXPECT_EQ(reg.scoreDistribution, nullptr);
}

TEST(DTNode, PmmlNodeIdsInWalkOrder) {
  const auto info = sampleInfo();
  BasicDcTreeNode root;
  root.setPredicate(new DecisionTreeTruePredicate);
  root.setNumOfChild(3);
  for (std::size_t i = 0; i < 3; ++i) {
    auto* c = new BasicDcTreeNode;
    c->setPredicate(new DecisionTreeEqualSimplePredicate(0, static_cast<std::int32_t>(i)));
    root.setChild(i, c);
  }
  // Only the first child gets a child of its own, which makes the numbering order visible: depth
  // first gives the grandchild id 3, while level by level would give 3 to the second child.
  root.child(0)->setNumOfChild(1);
  root.child(0)->setChild(0, new BasicDcTreeNode);
  root.child(0)->child(0)->setPredicate(new DecisionTreeLessThanSimplePredicate(2, 1.5));
  TreeModel model(1, nullptr, "Decision Tree", "classification", "CART", nullptr);
  PmmlTreeNode* top = root.pmmlWriteToTreeModel(model, info, {});
  EXPECT_EQ(top->m_id, 1);
  // Must be an ASSERT, because the checks below index into the children.
  ASSERT_EQ(top->m_children.size(), 3u);
  EXPECT_EQ(top->m_children[0]->m_id, 2);
  EXPECT_EQ(top->m_children[0]->m_children[0]->m_id, 3);
  EXPECT_EQ(top->m_children[1]->m_id, 4);
  EXPECT_EQ(top->m_children[2]->m_id, 5);
  // The counter holds the last id given out: one root, three children and one grandchild make 5.
  EXPECT_EQ(model.m_nodeIdCounter, 5);
}

TEST(DTFieldsInformation, Lookups) {
  const auto info = sampleInfo();
  EXPECT_EQ(info.getFieldName(7), "$Unknown$");
  EXPECT_EQ(info.getFieldValue(0, -1), "$Unknown$");
  // Code 3 is COLOR's null code and lies just past its three values, so it reads as unknown, as a
  // negative code does.
  EXPECT_EQ(info.getFieldValue(0, 3), "$Unknown$");
  EXPECT_EQ(info.getFieldValue(0, 2), "green");
  // An unknown field id gives "no null code" with -1 instead of an error. Likewise, isContinuous
  // below answers false for it.
  EXPECT_EQ(info.getNullIndicator(7), (std::pair<bool, std::int32_t>(false, -1)));
  EXPECT_TRUE(info.isContinuous(2));
  EXPECT_FALSE(info.isContinuous(7));
  // W was added without a value list, and the lookup reports that as null, so callers must check
  // before using the result.
  EXPECT_EQ(info.getFieldValues(2), nullptr);
}

}  // namespace dt_model_test
