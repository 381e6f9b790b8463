// JSON tree-model scorer, column selection and the parallel row ranges.
#include "Classification/DecisionTree/Model/DcScoringWtTreeModel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include <json/json.h>

#include <KoltCommonObjects/InternalTable.h>
#include <ZFN/ZFNException.h>
#include <qtk/containers.h>

#include "Classification/DecisionTree/DataContainer/FieldTypes.h"
#include "Classification/DecisionTree/DataContainer/Transformation.h"
#include "Classification/DecisionTree/Model/DecisionTreeNode.h"
#include "Classification/DecisionTree/Model/DecisionTreePredicate.h"
#include "Classification/DecisionTree/Model/TransFromJsonVisitor.h"
#include "Utilities/Kits/ModelTextWriter.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "Utilities/Kits/JsonRead.h"

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace ZFN_KIB {

namespace {

// Rows in one claimed range. It also sizes the node buffer in walkRows() and caps a job's value
// columns in forRanges(), so a larger value costs stack and scratch memory per job.
constexpr std::size_t kRange = 5000;

std::string textOf(const Json::Value* v) { return (v != nullptr && v->isString()) ? v->asString() : std::string(); }

[[noreturn]] void failJson(const char* msg) {
  KIB_TRACE(TRACE_KIB_DECISIONTREE, 1) << msg;
  KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", msg);
}

// For a document that parsed but can't be scored. Like failJson() it doesn't return, so code after
// a failed check may rely on the checked value.
[[noreturn]] void invalidModel(const char* why) {
  KIB_TRACE(TRACE_KIB_DECISIONTREE, 1) << "Invalid tree model: " << why;
  KIB_RAISE(ERR_KIB_CLASSIFY_INVALID_MODEL);
}

// Every classification node must list at least as many classes as the model
// has labels; every predicate must name an existing field.
void checkTree(const BasicDcTreeNode* node, std::size_t labels, std::size_t fields, bool classification) {
  // An explicit stack instead of recursion, so a deep tree doesn't use up the call stack. The
  // class check is what lets walkRows() ask a distribution for entries 0 to labels - 1.
  std::vector<const BasicDcTreeNode*> stack{node};
  while (!stack.empty()) {
    const BasicDcTreeNode* n = stack.back();
    stack.pop_back();
    if (classification && n->scoreDistribution != nullptr && n->scoreDistribution->size() < labels)
      invalidModel("a node lists fewer classes than the model has labels");
    if (n->predicate != nullptr && n->predicate->getFieldID() >= static_cast<std::int32_t>(fields))
      invalidModel("a predicate names a field the model does not have");
    for (const BasicDcTreeNode* c : n->children)
      if (c != nullptr) stack.push_back(c);
  }
}

}  // namespace

// Gives 0 below 5000 rows, which dcScoreInRanges() takes as the sign to stay in the calling
// thread. Otherwise 12000 rows with 8 threads give min(2, 8) = 2 jobs, and a thread count below 1
// counts as 1.
std::size_t dcScoringJobCount(std::size_t n, int threads) {
  if (n < kRange) return 0;
  return std::max<std::size_t>(1,
                               std::min<std::size_t>(n / kRange, threads < 1 ? 1 : static_cast<std::size_t>(threads)));
}

void dcScoreInRanges(std::size_t n, int threads, const std::function<void(std::size_t, std::size_t, std::size_t)>& fn) {
  const std::size_t jobs = dcScoringJobCount(n, threads);
  if (jobs == 0) {
    fn(0, n, 0);
    return;
  }
  // Jobs claim ranges from one shared counter, so a fast job takes more of them. With 12000 rows
  // the claims start at 0, 5000 and 10000, the last is cut to end at 12000, and a claim of 15000
  // ends a job. The job number lets fn pick a buffer of its own, as forRanges() does.
  std::atomic<std::size_t> next{0};
  runRanges(jobs, jobs, RangeJobTexts{"KIB_Parallel_Scoring_Job", {}, "KIB_ParallelScoringJob"},
            [&](std::uint64_t, std::uint64_t, std::uint64_t job) {
              for (;;) {
                const std::size_t p = next.fetch_add(kRange);
                if (p >= n) break;
                fn(p, std::min(n, p + kRange), static_cast<std::size_t>(job));
              }
            });
}

void dcScoreInRanges(std::size_t n, int threads, const std::function<void(std::size_t, std::size_t)>& fn) {
  dcScoreInRanges(n, threads, [&](std::size_t first, std::size_t end, std::size_t) { fn(first, end); });
}

// Looks up each field by name first. If one is not found it falls back to position, which needs a
// table of exactly fields + 1 columns. With 3 fields and a 4-column table where one name differs,
// the first attempt yields 3 columns instead of 4, and the second takes columns 1 to 3 in order.
// Column 0 is carried along but not matched to a field.
long DcScoringFieldsSelector::execute(const std::vector<DcScoringField>& fields, const InternalTable* scoringTable) {
  m_columns.clear();
  m_table.adopt(InternalTable::create("NewScoringInputTable"));
  if (!m_table) {
    KIB_TRACE(TRACE_KIB_DECISIONTREE, 1) << "Tulm internal error: cannot create new scorig table.";
    KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "Tulm internal error: cannot create new scorig table.");
  }
  InternalTable* input = m_table.get();
  input->addColumn(scoringTable->getColumn(0));
  for (const auto& f : fields) {
    ColumnBase* c = scoringTable->findColumn(f.name);
    if (c != nullptr)
      input->addColumn(c);
    else
      KIB_TRACE(TRACE_KIB_DECISIONTREE, 2) << "cannot find field \"" << f.name << "\" from scoring table.";
  }
  if (input->getColumnCount() != fields.size() + 1) {
    if (scoringTable->getColumnCount() != fields.size() + 1) {
      KIB_TRACE(TRACE_KIB_DECISIONTREE, 1) << "cannot find some fields from scoring table.";
      KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "cannot find some fields from scoring table.");
    }
    // the columns by position, from a copy of the scoring table (its
    // columns shared: scoring only reads them)
    m_table.adopt(InternalTable::create(scoringTable->getName(), scoringTable->getColumns()));
    if (!m_table) KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "Null new scoring data table.");
    input = m_table.get();
  }
  // The types are checked after either way of selection; for columns taken by position this can
  // reveal a wrong order. An integer column is accepted for a double field but not the reverse,
  // and a data type outside the three cases raises the error too.
  for (std::size_t k = 0; k < fields.size(); ++k) {
    const ColumnBase* col = input->getColumn(k + 1);
    const int t = col->getValueType();
    bool ok = false;
    switch (fields[k].dataType) {
      case FieldTypes::STRING:
        ok = t == KoltTypes::TYPE_STRING;
        break;
      case FieldTypes::INTEGER:
        ok = t == KoltTypes::TYPE_INT;
        break;
      case FieldTypes::DOUBLE:
        ok = t == KoltTypes::TYPE_INT || KoltTypes::isDoubleCode(t);
        break;
      default:
        ok = false;
    }
    if (!ok) {
      const std::string colName(col->getName().data(), col->getName().size());
      KIB_RAISE(ERR_KIB_PREPROCESS_MATCH_TRAIN_COL_TYPE, "PRED_COL", colName, "TRAIN_COL", fields[k].name);
    }
    m_columns.push_back(col);
  }
  return 0;
}

// ---- JSON scorer ----

void dcSizeScoringPairs(DcScoringPairs& pairs, std::size_t count) {
  // The need is computed in long double, so a huge count can't wrap around, and it is asked for
  // before assign() allocates. assign() also clears results left from an earlier call.
  kibRequireMemory(pairs.get_allocator().get_allocator(), static_cast<long double>(count) * sizeof(DcScoringPair),
                   "the " + std::to_string(count) + " scoring results");
  pairs.assign(count, {});
}

DcScoringWtTreeModel::DcScoringWtTreeModel(int threads, int verbose, qtk::allocator& allocator)
    : DcTreeScorer(threads, verbose, allocator),
      m_flatNodes(allocator),
      m_flatChildren(allocator),
      m_walk(allocator),
      m_usedFields(allocator) {}
DcScoringWtTreeModel::~DcScoringWtTreeModel() = default;

void DcScoringWtTreeModel::deserialize(std::string_view text) {
  KIB_TRACE(TRACE_KIB_DECISIONTREE, 3) << "DcScoringWtTreeModel: Begin scoring()";
  Json::Value doc;
  if (!ModelTextWriter::parseJson(text, doc) || !doc.isObject())
    failJson("JSON: can not parse the source string of model!");
  readDocument(doc);
}

void DcScoringWtTreeModel::deserialize(const Json::Value& doc) {
  KIB_TRACE(TRACE_KIB_DECISIONTREE, 3) << "DcScoringWtTreeModel: Begin scoring()";
  readDocument(doc);
}

// The order matters: the fields give the transformations their positions, the labels and the field
// count feed checkTree(), and flatten() needs the stored root and the fields. m_reader and m_root
// are replaced only after the checks have passed.
void DcScoringWtTreeModel::readDocument(const Json::Value& doc) {
  if (!doc.isObject()) failJson("JSON: can not parse the source string of model!");
  if (textOf(jsonMember(doc, "CurrentVersion")) != "VERSION1.3")
    failJson("JSON: the version of json tree model is not support!");

  KIB_TRACE(TRACE_KIB_DECISIONTREE, 3) << "DcScoringWtTreeModel: Begin dezKIBDataContainerFromJson()";
  m_fields.clear();
  const Json::Value* dict = jsonMember(doc, "DataDictionary");
  if (dict == nullptr || !dict->isArray() || dict->empty()) invalidModel("no data dictionary");
  // The last dictionary entry is left out, so 5 entries give 4 input fields and a single entry
  // gives none. Positions in m_fields, not the IDs read here, later index the columns and are what
  // predicates refer to.
  for (Json::ArrayIndex i = 0; i + 1 < dict->size(); ++i) {
    const Json::Value& e = (*dict)[i];
    DcScoringField f;
    const Json::Value* id = jsonMember(e, "ID");
    if (id == nullptr || !id->isIntegral() || !id->isInt()) invalidModel("a data dictionary entry without ID");
    f.id = id->asInt();
    f.name = textOf(jsonMember(e, "Name"));
    const std::string op = textOf(jsonMember(e, "OpType"));
    // A missing or unknown text doesn't fail here. It gives kind 3, whose transformation is
    // checked further down, or data type 17, which the column selection refuses.
    f.kind = op == "Categorical" ? 0 : op == "Ordinal" ? 1 : op == "Continuous" ? 2 : 3;
    const std::string dt = textOf(jsonMember(e, "DataType"));
    f.dataType = dt == "String" ? 0 : dt == "Integer" ? 1 : dt == "Double" ? 3 : 17;
    m_fields.push_back(std::move(f));
  }
  KIB_TRACE(TRACE_KIB_DECISIONTREE, 3) << "DcScoringWtTreeModel: End dezKIBDataContainerFromJson()";

  const Json::Value* trans = jsonMember(doc, "Transformation");
  if (trans != nullptr && !trans->isArray()) invalidModel("Transformation is not an array");
  m_classification = textOf(jsonMember(doc, "Function")) == "Classification";
  if (m_classification) {
    if (trans == nullptr || trans->empty()) invalidModel("a classification model without the target's value mapping");
    const Json::Value& last = (*trans)[trans->size() - 1];
    const Json::Value* origin = jsonMember(last, "OriginValues");
    const Json::Value* derived = jsonMember(last, "DerivedValues");
    if (origin == nullptr || derived == nullptr || !origin->isArray() || !derived->isArray() ||
        origin->size() != derived->size())
      invalidModel("the target's value mapping is unreadable");
    // The derived codes place the labels: origin values "no", "yes" with codes 1, 0 give labels[0]
    // = "yes" and labels[1] = "no". Both arrays are equally long and `seen` refuses a repeated
    // code, so every slot is filled exactly once.
    std::vector<std::string> labels(origin->size());
    std::vector<bool> seen(origin->size(), false);
    for (Json::ArrayIndex j = 0; j < origin->size(); ++j) {
      const Json::Value& d = (*derived)[j];
      if (!d.isIntegral() || !d.isInt() || d.asInt() < 0 || static_cast<std::size_t>(d.asInt()) >= labels.size() ||
          seen[static_cast<std::size_t>(d.asInt())])
        invalidModel("a class code outside the class list");
      const Json::Value& o = (*origin)[j];
      std::string label;
      if (o.isString())
        label = o.asString();
      else if (o.isInt())
        label = std::to_string(o.asInt());
      else if (o.isIntegral())
        label = o.isUInt64() ? std::to_string(o.asUInt64()) : std::to_string(o.asInt64());
      else
        invalidModel("a class value that is neither text nor integer");
      labels[static_cast<std::size_t>(d.asInt())] = std::move(label);
      seen[static_cast<std::size_t>(d.asInt())] = true;
    }
    m_classLabels = std::move(labels);
  }

  KIB_TRACE(TRACE_KIB_DECISIONTREE, 3) << "DcScoringWtTreeModel: Begin readData2KIBDataContainer()";
  auto reader = std::make_unique<TransFromJsonVisitor>(m_fields.size());
  if (trans != nullptr) {
    for (Json::ArrayIndex t = 0; t < trans->size(); ++t) {
      const Json::Value& e = (*trans)[t];
      const Json::Value* id = jsonMember(e, "ID");
      if (id == nullptr || !id->isInt()) invalidModel("a transformation without ID");
      std::size_t pos = m_fields.size();
      for (std::size_t k = 0; k < m_fields.size(); ++k)
        if (m_fields[k].id == id->asInt()) {
          pos = k;
          break;
        }
      // A transformation whose ID is not an input field's is skipped, as happens to one for the
      // dictionary's last entry. The class labels were already taken from the array's last element
      // above.
      if (pos == m_fields.size()) continue;
      const std::string type = textOf(jsonMember(e, "TransformationType"));
      std::unique_ptr<TransformationBase> tr;
      if (type == "Discretize") {
        tr = std::make_unique<DiscretizationInfo>();
        if (!tr->jsonDeserialize(e)) failJson("JSON: can not deserialize DiscretizationInfo!");
      } else if (type == "MapValues") {
        const std::string origin = textOf(jsonMember(e, "OriginDataType"));
        if (origin == "String")
          tr = std::make_unique<ValueMapping<std::string>>(allocator());
        else if (origin == "Integer")
          tr = std::make_unique<ValueMapping<int>>(allocator());
        else
          KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "JSON: not support this origin data type: " + origin);
        if (!tr->jsonDeserialize(e)) failJson("JSON: can not deserialize ValueMapping !");
      } else {
        KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "JSON: not support this transformation: " + type);
      }
      reader->setTransformation(pos, std::move(tr));
      const Json::Value* missing = jsonMember(e, "MapMissingTo");
      // Without MapMissingTo the pair stays (false, -1). A code above the int32 maximum is
      // refused, since the cast below could not keep its value.
      std::pair<bool, std::int32_t> indicator(false, -1);
      if (missing != nullptr) {
        if (!missing->isUInt() || missing->asUInt() > static_cast<unsigned>(std::numeric_limits<std::int32_t>::max()))
          invalidModel("MapMissingTo is not a code");
        indicator = {true, static_cast<std::int32_t>(missing->asUInt())};
      }
      reader->setNullIndicator(pos, indicator);
    }
  }
  // Categorical, ordinal and continuous fields have their transformations
  // checked against the scored columns (checkTransformations); a field of
  // another kind needs one its reader can apply: a text field its mapping.
  for (std::size_t k = 0; k < m_fields.size(); ++k) {
    if (m_fields[k].kind >= 0 && m_fields[k].kind <= 2) continue;
    const TransformationBase* tr = reader->getTransformation(k);
    if (m_fields[k].dataType == 0 && dynamic_cast<const ValueMapping<std::string>*>(tr) == nullptr)
      invalidModel("a text field without its value mapping");
    if (m_fields[k].dataType == 1 && tr != nullptr && dynamic_cast<const ValueMapping<int>*>(tr) == nullptr &&
        dynamic_cast<const DiscretizationInfo*>(tr) == nullptr)
      invalidModel("an integer field with a text mapping");
  }
  KIB_TRACE(TRACE_KIB_DECISIONTREE, 3) << "DcScoringWtTreeModel: End readData2KIBDataContainer()";

  const Json::Value* tree = jsonMember(doc, "TreeModel");
  KIB_TRACE(TRACE_KIB_DECISIONTREE, 3) << "DcScGeneralTreeModel: Begin jsonDeserializeTreeModel()";
  std::unique_ptr<BasicDcTreeNode> root(new (allocator()) BasicDcTreeNode(allocator()));
  root->depth = 0;
  if (tree == nullptr || !root->jsonDeserializeTreeNode(*tree))
    failJson("JSON: can not parse tree model from json object!");
  KIB_TRACE(TRACE_KIB_DECISIONTREE, 3) << "DcScGeneralTreeModel: End jsonDeserializeTreeModel()";
  checkTree(root.get(), m_classLabels.size(), m_fields.size(), m_classification);
  m_reader = std::move(reader);
  m_root = std::move(root);
  flatten();
}

// Lays the tree out in two arrays: m_flatNodes by slot, with the root in slot 0, and
// m_flatChildren, where the children of one node lie side by side. Slots are given on pushing.
// Under a root with two inner children these take 1 and 2; the stack hands back 2 first, so its
// two children take 3 and 4 and those of slot 1 take 5 and 6. A child's slot is thus above its
// parent's, which is why the walks come to an end.
void DcScoringWtTreeModel::flatten() {
  m_flatNodes.clear();
  m_flatChildren.clear();
  // Depth first with an explicit stack (deep trees): slot of the node, node.
  qtk::vector<std::pair<std::uint32_t, const BasicDcTreeNode*>> stack(allocator());
  stack.emplace_back(0u, m_root.get());
  m_flatNodes.emplace_back();
  while (!stack.empty()) {
    const auto [slot, node] = stack.back();
    stack.pop_back();
    m_flatNodes[slot].node = node;
    if (!node->isInner()) continue;
    m_flatNodes[slot].first = static_cast<std::uint32_t>(m_flatChildren.size());
    for (const BasicDcTreeNode* c : node->children) {
      // A child without a predicate can't be chosen by a walk, so neither it nor its subtree gets
      // a slot.
      if (c == nullptr || c->predicate == nullptr) continue;
      FlatChild fc;
      fc.predicate = c->predicate;
      // Threshold tests and the constant-true test are copied into the child, so a walk can decide
      // them without calling test() on the predicate.
      if (const auto* below = dynamic_cast<const DecisionTreeLessThanSimplePredicate*>(c->predicate)) {
        fc.kind = FlatChild::Below;
        fc.field = below->m_field;
        fc.threshold = below->m_threshold;
      } else if (const auto* above = dynamic_cast<const DecisionTreeGreaterOrEqualSimplePredicate*>(c->predicate)) {
        fc.kind = FlatChild::AtOrAbove;
        fc.field = above->m_field;
        fc.threshold = above->m_threshold;
      } else if (dynamic_cast<const DecisionTreeTruePredicate*>(c->predicate) != nullptr) {
        fc.kind = FlatChild::Always;
      }
      fc.next = static_cast<std::uint32_t>(m_flatNodes.size());
      m_flatNodes.emplace_back();
      m_flatChildren.push_back(fc);
      stack.emplace_back(fc.next, c);
    }
    // Taken only now, because the emplace_back() calls in the loop may move m_flatNodes and would
    // leave an earlier reference dangling.
    FlatNode& fn = m_flatNodes[slot];
    fn.count = static_cast<std::uint32_t>(m_flatChildren.size()) - fn.first;
    if (fn.count == 2) {
      const FlatChild& a = m_flatChildren[fn.first];
      const FlatChild& b = m_flatChildren[fn.first + 1];
      // A split is the pair "x < t" and "x >= t" on one field, in this order, so a present value
      // matches exactly one side. The equality test rules out NaN as t, and the adjacent slots let
      // walkRange() compute the right child as left + 1.
      if (a.kind == FlatChild::Below && b.kind == FlatChild::AtOrAbove && a.field == b.field && a.field >= 0 &&
          a.threshold == b.threshold && b.next == a.next + 1) {
        fn.split = true;
        fn.field = a.field;
        fn.threshold = a.threshold;
        fn.left = a.next;
        fn.right = b.next;
      }
    }
  }
  // The walk's arrays and the fields the tree reads.
  m_usedFields.assign(m_fields.size(), false);
  bool anyField = false;
  for (const FlatChild& c : m_flatChildren) {
    // A predicate of another kind gets the whole column list in test(), so the fields it reads
    // aren't known here and all columns have to be loaded.
    if (c.kind == FlatChild::Other) anyField = true;
    if ((c.kind == FlatChild::Below || c.kind == FlatChild::AtOrAbove) && c.field >= 0 &&
        static_cast<std::size_t>(c.field) < m_fields.size())
      m_usedFields[static_cast<std::size_t>(c.field)] = true;
  }
  if (anyField) m_usedFields.assign(m_fields.size(), true);
  m_walk.clear();
  const auto firstSplit =
      std::find_if(m_flatNodes.begin(), m_flatNodes.end(), [](const FlatNode& n) { return n.split; });
  if (firstSplit == m_flatNodes.end()) return;  // no split: every row walks alone
  m_walk.resize(m_flatNodes.size());
  for (std::size_t i = 0; i < m_flatNodes.size(); ++i) {
    const FlatNode& n = m_flatNodes[i];
    // A node that isn't a split steps to itself. It borrows the first split's field because that
    // column is among the used ones, so walkRange() can load a value for the node without testing
    // its kind.
    WalkNode& w = m_walk[i];
    if (n.split) {
      w = {n.threshold, static_cast<std::uint32_t>(n.field), n.left};
    } else {
      // x >= NaN never holds: the row stays on this node.
      w = {std::numeric_limits<double>::quiet_NaN(), static_cast<std::uint32_t>(firstSplit->field),
           static_cast<std::uint32_t>(i)};
    }
  }
}

std::uint32_t DcScoringWtTreeModel::walkRow(const std::vector<const double*>& cols, std::size_t row,
                                            std::uint32_t at) const {
  // The first child whose predicate holds (a threshold on a missing value,
  // NaN, or on a field without values holds for neither side), until a node
  // has none.
  const FlatNode* nodes = m_flatNodes.data();
  const FlatChild* children = m_flatChildren.data();
  const std::size_t fields = cols.size();
  for (;;) {
    const FlatNode& fn = nodes[at];
    // Without a column for the field, control falls through to the child loop, where neither side
    // holds and the row stays on this node.
    if (fn.split && static_cast<std::size_t>(fn.field) < fields && cols[static_cast<std::size_t>(fn.field)]) {
      const double x = cols[static_cast<std::size_t>(fn.field)][row];
      if (x < fn.threshold)
        at = fn.left;
      else if (x >= fn.threshold)
        at = fn.right;
      else
        return at;  // missing: neither side holds
      continue;
    }
    bool moved = false;
    for (std::uint32_t c = fn.first; c < fn.first + fn.count; ++c) {
      const FlatChild& k = children[c];
      bool holds;
      if (k.kind == FlatChild::Below || k.kind == FlatChild::AtOrAbove) {
        const double* col = k.field >= 0 && static_cast<std::size_t>(k.field) < cols.size()
                                ? cols[static_cast<std::size_t>(k.field)]
                                : nullptr;
        holds = col != nullptr && (k.kind == FlatChild::Below ? col[row] < k.threshold : col[row] >= k.threshold);
      } else {
        holds = k.kind == FlatChild::Always || k.predicate->test(static_cast<unsigned>(row), cols) == 1;
      }
      if (holds) {
        at = k.next;
        moved = true;
        break;
      }
    }
    if (!moved) return at;
  }
}

// Writes the end slot of row first + i to nodes[i]. Rows are counted as in cols, which may hold
// just one range of the input.
void DcScoringWtTreeModel::walkRange(const std::vector<const double*>& cols, std::size_t first, std::size_t end,
                                     std::uint32_t* nodes) const {
  // The block walk reads its columns unchecked, so it is chosen only when each used column is
  // present. Otherwise the rows go one by one through walkRow(), which tests for a null column.
  bool together = !m_walk.empty() && cols.size() >= m_usedFields.size();
  for (std::size_t k = 0; together && k < m_usedFields.size(); ++k)
    if (m_usedFields[k] && cols[k] == nullptr) together = false;
  if (!together) {
    for (std::size_t r = first; r < end; ++r) nodes[r - first] = walkRow(cols, r);
    return;
  }
  // Sixteen rows step at once, without branches: their node and value loads
  // overlap instead of each row waiting on its own chain of loads.
  constexpr std::size_t kBlock = 16;
  const WalkNode* walk = m_walk.data();
  const double* const* values = cols.data();
  for (std::size_t row = first; row < end; row += kBlock) {
    const std::size_t m = std::min(kBlock, end - row);
    // Zero is the root's slot, so the rows start there. The last block may be short: 40 rows give
    // blocks of 16, 16 and 8.
    std::uint32_t at[kBlock] = {};
    for (bool moved = true; moved;) {
      std::uint32_t changed = 0;
      for (std::size_t j = 0; j < m; ++j) {
        const WalkNode& w = walk[at[j]];
        const double x = values[w.field][row + j];
        // x == x is false only for NaN, so a missing value keeps its slot. With threshold 2.5 and
        // left 3, a value of 2.0 goes to 3 and 2.5 goes to 4. On a node that isn't a split the sum
        // is the node's own slot.
        const std::uint32_t next = x == x ? w.left + static_cast<std::uint32_t>(x >= w.threshold) : at[j];
        changed |= next ^ at[j];
        at[j] = next;
      }
      // The block goes on until a pass moves no row. Rows that arrived early are stepped again but
      // stay put, so the longest path sets the number of passes.
      moved = changed != 0;
    }
    for (std::size_t j = 0; j < m; ++j) {
      const FlatNode& fn = m_flatNodes[at[j]];
      // A row may come to rest on a node whose children aren't a split pair; walkRow() goes on
      // from there, through later splits too. Rows on a leaf, or on a split with a missing value,
      // are done.
      nodes[row - first + j] = !fn.split && fn.count > 0 ? walkRow(cols, row + j, at[j]) : at[j];
    }
  }
}

// valueOffset is the input row held at index 0 of the columns. predict() passes the range's first
// row, as its columns cover one range, while scoreColumns() passes 0 for full columns. With offset
// 5000, row 5003 reads index 3 but still writes the result of row 5003.
void DcScoringWtTreeModel::walkRows(const std::vector<const double*>& cols, std::size_t first, std::size_t end,
                                    std::size_t L, DcScoringPairs& pairs, std::size_t valueOffset) const {
  std::uint32_t ends[kRange];
  for (std::size_t r = first; r < end; ++r) {
    const std::size_t k = (r - first) % kRange;
    if (k == 0) walkRange(cols, r - valueOffset, std::min(end, r + kRange) - valueOffset, ends);
    const BasicDcTreeNode* node = m_flatNodes[ends[k]].node;
    // L is 0 in the short form and 1 for a single class; both write one label and confidence at
    // pairs[r]. From two classes on, row r owns slots r * L to r * L + L - 1: with 3 classes row 4
    // writes 12 to 14. Jobs with separate rows therefore don't write to the same slot.
    if (L <= 1) {
      pairs[r] = {node->score, node->confidence()};
    } else {
      for (std::size_t j = 0; j < L; ++j)
        pairs[r * L + j] = {m_classLabels[j], node->scoreDistribution ? node->scoreDistribution->probability(j) : 0.0};
    }
  }
}

// Scores columns the caller has prepared, without the selection, checks and loading that predict()
// does. cols is indexed by field position, covers all n rows, and marks a missing value by NaN and
// a field without values by null.
void DcScoringWtTreeModel::scoreColumns(const std::vector<const double*>& cols, std::size_t n, DcScoringPairs& pairs,
                                        int verbose, int threads) const {
  KIB_TRACE(TRACE_KIB_DECISIONTREE, 3) << "DcScGeneralTreeModel: Begin scoring()";
  const std::size_t L = (verbose == 1 && m_classification) ? m_classLabels.size() : 0;
  dcSizeScoringPairs(pairs, L == 0 ? n : n * L);
  dcScoreInRanges(n, threads, [&](std::size_t first, std::size_t end) { walkRows(cols, first, end, L, pairs, 0); });
  KIB_TRACE(TRACE_KIB_DECISIONTREE, 3) << "DcScGeneralTreeModel: End scoring()";
}

void DcScoringWtTreeModel::checkTransformations(const std::vector<const ColumnBase*>& columns, int threads) const {
  // Every field is visited once with its column: in the calling thread
  // below two threads, otherwise by min(threads, fields) jobs of
  // "KIB_KIBDataContainer_Accept" claiming fields from one counter.
  const std::size_t fields = m_fields.size();
  if (threads < 2 || fields == 0) {
    for (std::size_t k = 0; k < fields; ++k) checkTransformation(columns, k);
    return;
  }
  runClaimedItems(fields, std::min<std::size_t>(fields, static_cast<std::size_t>(threads)),
                  RangeJobTexts{"KIB_KIBDataContainer_Accept", {}, "KIB_KIBDataContainer_Accept"},
                  [&](std::uint64_t k, std::uint64_t) { checkTransformation(columns, static_cast<std::size_t>(k)); });
}

// May run for several fields at the same time, and only reads the model. The column serves just to
// name the field in an error. Kinds other than 0 to 2 pass, as readDocument() has already checked
// them.
void DcScoringWtTreeModel::checkTransformation(const std::vector<const ColumnBase*>& columns, std::size_t k) const {
  const TransformationBase* tr = m_reader->getTransformation(k);
  const DcScoringField& f = m_fields[k];
  if (f.kind == 0 || f.kind == 1) {
    // Categorical and ordinal fields are scored by their codes only.
    if (tr == nullptr) {
      const std::string msg = "column: " + std::string(columns[k]->getName()) + " has no transformation!";
      KIB_TRACE(TRACE_KIB_DECISIONTREE, 1) << msg;
      KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", msg);
    }
    // Only text and integer fields have a mapping to match, so a categorical or ordinal field of
    // another data type leaves `mapping` false and is refused whatever its transformation is.
    const bool mapping = f.dataType == 0   ? dynamic_cast<const ValueMapping<std::string>*>(tr) != nullptr
                         : f.dataType == 1 ? dynamic_cast<const ValueMapping<int>*>(tr) != nullptr
                                           : false;
    if (!mapping) KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "Null value mapping");
  } else if (f.kind == 2 && tr != nullptr) {
    // A continuous field is coded only by its intervals.
    const DiscretizationInfo* pDis = dynamic_cast<const DiscretizationInfo*>(tr);
    ZFN_ASSERT(0 != pDis);
  }
}

// The shared frame of predict() and predictNodes(). prepare() runs once, after the column
// selection and the transformation checks, so a failure there leaves the pairs of predict()
// untouched. body() then runs per range, possibly in several threads at once, with columns whose
// index 0 is row `first`. The selector has to live until the end, because it holds the table the
// columns were selected into.
template <class P, class F>
void DcScoringWtTreeModel::forRanges(const InternalTable* data, int threads, P&& prepare, F&& body) const {
  if (!m_root || !m_reader) invalidModel("no tree");
  DcScoringFieldsSelector selector;
  selector.execute(m_fields, data);
  const auto& columns = selector.columns();
  checkTransformations(columns, threads);
  // the fields are selected and fit their transformations: the tree scores
  KIB_TRACE(TRACE_KIB_DECISIONTREE, 3) << "DcScGeneralTreeModel: Begin scoring()";
  prepare();
  const std::size_t n = data->size64();
  // Each job loads the range of rows it claimed into value columns of its
  // own (one range long, reused for every range it takes) and walks them;
  // rows never depend on one another, so any split gives the same result.
  const std::size_t fields = m_fields.size();
  const std::size_t span = std::min(n, kRange);
  // The columns the tree reads, asked for once for the call.
  const std::size_t jobs = std::max<std::size_t>(1, dcScoringJobCount(n, threads));
  std::size_t used = 0;
  for (std::size_t k = 0; k < fields; ++k) used += m_usedFields[k] ? 1 : 0;
  // Each job gets a block of `used` columns with `span` values each. With 12000 rows, 4 threads
  // and 3 used fields there are 2 jobs, so 2 * 3 * 5000 = 30000 cells, and job 1 starts at cell
  // 15000. The count comes from the same function that dcScoreInRanges() uses, which keeps the job
  // number inside the scratch array.
  const std::size_t cells = jobs * used * span;
  kibRequireMemory(allocator(), static_cast<long double>(cells) * sizeof(double),
                   "the value columns of " + std::to_string(jobs) + " scoring jobs");
  qtk::vector<double> scratch(cells, 0.0, qtk::stl_allocator<double>(allocator()));
  dcScoreInRanges(n, threads, [&](std::size_t first, std::size_t end, std::size_t job) {
    // Unused fields keep a null pointer here, which walkRange() accepts because it tests just the
    // used ones.
    std::vector<const double*> cols(fields);
    double* out = scratch.data() + job * used * span;
    for (std::size_t k = 0; k < fields; ++k) {
      if (!m_usedFields[k]) continue;  // never read by the tree
      m_reader->load(k, columns[k], first, end, out);
      cols[k] = out;
      out += span;
    }
    body(cols, first, end);
  });
}

int DcScoringWtTreeModel::predict(const InternalTable* data, DcScoringPairs& pairs, int verbose, int threads) const {
  if (!m_root || !m_reader) invalidModel("no tree");
  const std::size_t n = data->size64();
  // With verbose 1, 100 rows and 3 classes give 300 pairs. For a model that isn't a
  // classification, L is 0 and 100 rows give 100 pairs whatever verbose is.
  const std::size_t L = (verbose == 1 && m_classification) ? m_classLabels.size() : 0;
  // the results are sized once the columns are selected
  forRanges(
      data, threads, [&] { dcSizeScoringPairs(pairs, L == 0 ? n : n * L); },
      [&](const std::vector<const double*>& cols, std::size_t first, std::size_t end) {
        walkRows(cols, first, end, L, pairs, first);
      });
  KIB_TRACE(TRACE_KIB_DECISIONTREE, 3) << "DcScGeneralTreeModel: End scoring()";
  KIB_TRACE(TRACE_KIB_DECISIONTREE, 3) << "DcScoringWtTreeModel: End scoring()";
  return 1;
}

void DcScoringWtTreeModel::predictNodes(const InternalTable* data, std::vector<std::uint32_t>& nodes,
                                        int threads) const {
  nodes.resize(data->size64());
  predictNodes(data, nodes.data(), threads);
}

// Gives for each row the slot in m_flatNodes where its walk ends, 0 being the root. nodes needs
// room for one entry per input row, and each range fills its own part.
void DcScoringWtTreeModel::predictNodes(const InternalTable* data, std::uint32_t* nodes, int threads) const {
  forRanges(
      data, threads, [] {},
      [&](const std::vector<const double*>& cols, std::size_t first, std::size_t end) {
        // The columns start at the range's first row, so the walk counts from 0 while the output
        // pointer moves to `first`. For rows 5000 to 9999, walk rows 0 to 4999 land in nodes[5000]
        // to nodes[9999].
        walkRange(cols, 0, end - first, nodes + first);
      });
  KIB_TRACE(TRACE_KIB_DECISIONTREE, 3) << "DcScGeneralTreeModel: End scoring()";
  KIB_TRACE(TRACE_KIB_DECISIONTREE, 3) << "DcScoringWtTreeModel: End scoring()";
}

}  // namespace ZFN_KIB
