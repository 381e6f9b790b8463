// Older JSON tree models ("VERSION1.2"): tree reading, the two null-handling
// strategies and the coded, parallel scoring of a data table.
#include "Classification/DecisionTree/Model/PredictWithModel.h"

#include <algorithm>
#include <limits>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>

#include "Utilities/ColumnEncoding/ColsInfoHandle.h"
#include "Utilities/ColumnEncoding/ConvVisitor.h"
#include "Utilities/ColumnEncoding/SimpleVectorMem.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "services/kibDefines.h"
#include "Utilities/Kits/JsonRead.h"

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace ZFN_KIB {

namespace {

// A table of up to 5000 rows is scored by a single job whatever the thread count.
constexpr std::size_t kMinChunk = 5000;

// The reason goes only to the trace; the raised error carries no text. Callers index or
// dereference right after a failed check would have ended here, so this must not return.
[[noreturn]] void dtPredictInvalidModel(const char* why) {
  KIB_TRACE(TRACE_KIB_DECISIONTREE, 1) << "Invalid tree model: " << why;
  KIB_RAISE(ERR_KIB_CLASSIFY_INVALID_MODEL);
}

[[noreturn]] void preProcessError() {
  KIB_TRACE(TRACE_KIB_DECISIONTREE, 1) << "DecisionTree: error when desierialize preProcess information";
  KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "DecisionTree: error when desierialize preProcess information");
}

// A null pointer counts as a failed read, so the result of jsonMember can be passed straight in.
// Negative, fractional and over-32-bit numbers are refused, and `out` keeps its value on failure.
bool readUInt(const Json::Value* v, std::uint32_t& out) {
  if (v == nullptr || !v->isUInt()) return false;
  out = v->asUInt();
  return true;
}

// Entry i describes coder i, which a node names as splitAttribute i + 1. The entries borrow
// pointers and copy no codes, so the coders must outlive them.
std::vector<OldScoringColumn> columnsOf(const Attri2IntRep& coders) {
  std::vector<OldScoringColumn> cols(coders.size());
  for (std::size_t i = 0; i < coders.size(); ++i) {
    _Attri2IntBase* c = coders[i];
    // Unranged continuous coders keep no codes: an empty column here, which
    // a node splitting on it cannot use.
    if (c->getAttributeType() == CONT_DOUBLE_NORANGE || c->getAttributeType() == CONT_INT_NORANGE) continue;
    // Without a handle the size stays 0, and leafOf raises for the first row that needs a code
    // from this column.
    SimpleVectorMemHandle<unsigned> mem = c->getMem(unsigned{});
    if (mem) {
      cols[i].codes = mem->data();
      cols[i].size = mem->size();
    }
    // An empty set is stored as null, which spares leafOf a lookup per row and node.
    const NullIndexSet* nulls = c->getNullIndexSet();
    cols[i].nulls = (nulls != nullptr && !nulls->empty()) ? nulls : nullptr;
  }
  return cols;
}

}  // namespace

void outMessage(const char* text) { KIB_TRACE(TRACE_KIB_DECISIONTREE, 3) << text; }

// ---- TreeNode ----

void TreeNode::Drop::operator()(TreeNode* node) const { kibDeleteIn(*allocator, node); }

// The allocator is passed twice: once to place the node, once for the node's child list. Drop
// keeps it as well, so the block returns to where it came from.
TreeNode::Ptr TreeNode::make(qtk::allocator& allocator) {
  return Ptr(kibNewIn<TreeNode>(allocator, allocator), Drop{&allocator});
}

// Deserialize gets the allocator back from `children` when it makes child nodes, so a whole tree
// shares the root's allocator.
TreeNode::TreeNode(qtk::allocator& allocator) : children(qtk::stl_allocator<Ptr>(allocator)) {}

TreeNode::~TreeNode() {
  // Deep trees are taken apart without recursion.
  std::vector<Ptr> pending;
  for (auto& c : children)
    if (c) pending.push_back(std::move(c));
  // Each node hands its children to `pending` before it is destroyed at the end of the pass. Its
  // own destructor then finds only empty slots, and the call depth stays constant however deep the
  // tree is.
  while (!pending.empty()) {
    Ptr n = std::move(pending.back());
    pending.pop_back();
    for (auto& c : n->children)
      if (c) pending.push_back(std::move(c));
  }
}

// Fills this node, then calls itself for each listed child. Malformed structure returns false,
// while bad indexes raise. Either way the node may be left partly filled, so the caller should
// discard it.
bool TreeNode::Deserialize(const Json::Value& node, const std::vector<std::uint32_t>* childLimit) {
  std::uint32_t type = 0;
  // The range is checked before narrowing: 65536 cut to 16 bits would be 0 and turn an inner node
  // into a leaf.
  if (!readUInt(jsonMember(node, "NodeType"), type) || type > std::numeric_limits<std::uint16_t>::max()) return false;
  nodeType = static_cast<std::uint16_t>(type);
  if (nodeType != 0) {
    std::uint32_t attribute = 0, childNum = 0;
    const Json::Value* list = jsonMember(node, "child");
    if (!readUInt(jsonMember(node, "AttributeTest"), attribute) || !readUInt(jsonMember(node, "ChildNum"), childNum) ||
        list == nullptr || !list->isArray())
      return false;
    // Slots beyond the attribute's codes are never reached by a row: the
    // node keeps only the reachable ones (so a huge slot count takes no
    // memory), and the children named for the others are read all the same,
    // so that a malformed one still makes the tree unreadable.
    std::uint32_t reachable = childNum;
    if (childLimit != nullptr) {
      // Attributes count from 1, so 0 has to be refused before `attribute - 1` is used as an
      // index.
      if (attribute < 1 || attribute > childLimit->size())
        dtPredictInvalidModel("a node splits on an attribute the model does not code");
      // With "ChildNum" 10 and an attribute of 4 codes, 4 slots are kept: a child at index 7 is
      // read and dropped, and one at index 10 raises.
      reachable = std::min(childNum, (*childLimit)[attribute - 1]);
    }
    splitAttribute = attribute;
    children.clear();
    children.resize(reachable);
    // The list is flat: [0, A, 2, B] fills slots 0 and 2 and leaves slot 1 null. An even length
    // guarantees that element i + 1 exists in the loop.
    if (list->size() % 2 != 0) return false;
    for (Json::ArrayIndex i = 0; i < list->size(); i += 2) {
      std::uint32_t index = 0;
      if (!readUInt(&(*list)[i], index)) return false;
      if (index >= childNum) dtPredictInvalidModel("a child index is not below the node's child count");
      Ptr child = make(children.get_allocator().get_allocator());
      // The raw pointer is taken before ownership may move into the slot. A child beyond the
      // reachable slots stays owned by `child` until the pass ends, so `c` is valid in both cases.
      // A repeated index replaces the earlier child.
      TreeNode* c = child.get();
      if (index < reachable) children[index] = std::move(child);
      if (!c->Deserialize((*list)[i + 1], childLimit)) return false;
    }
    return true;
  }
  const Json::Value* label = jsonMember(node, "ClassLabel");
  // Numbers and booleans are accepted as labels and stored as text, so a label 3 becomes "3".
  if (label == nullptr || !(label->isString() || label->isNumeric() || label->isBool())) return false;
  classLabel = label->asString();
  const Json::Value* conf = jsonMember(node, "Confidence");
  if (conf == nullptr || !conf->isNumeric()) return false;
  confidence = conf->asDouble();
  return true;
}

// ---- strategies ----

ScoringWithTreeModelBase::~ScoringWithTreeModelBase() = default;

// Walks one row from the root to its leaf and never returns null: every dead end raises. It only
// reads the tree and the columns, so several jobs can walk at once.
const TreeNode* ScoringWithTreeModelBase::leafOf(unsigned row, const std::vector<OldScoringColumn>& columns) const {
  const bool toFirst = nullsToFirstChild();
  const TreeNode* node = m_root;
  while (node != nullptr && !node->isLeaf()) {
    const std::size_t a = node->splitAttribute;
    // Deserialize checks the attribute only when it is given `childLimit`, so the walk checks it
    // again before indexing.
    if (a < 1 || a > columns.size()) dtPredictInvalidModel("a node splits on an attribute the model does not code");
    const OldScoringColumn& col = columns[a - 1];
    std::size_t index;
    // The null test comes before the code is read, so a null row needs no valid code here. Under
    // ScoringNoNulls the null set is ignored and the row's stored code decides.
    if (toFirst && col.nulls != nullptr && static_cast<const NullIndexSet*>(col.nulls)->count(row) != 0) {
      index = 0;
    } else {
      if (row >= col.size) dtPredictInvalidModel("a node splits on an attribute without codes");
      index = col.codes[row];
    }
    // Covers both a code past the last slot and a slot that no child filled. With 3 slots and only
    // 0 and 2 filled, codes 1 and 3 both raise.
    if (index >= node->children.size() || !node->children[index])
      dtPredictInvalidModel("a row's code leads to no child");
    node = node->children[index].get();
  }
  // Only a null root gets here, since the loop never steps into an empty slot.
  if (node == nullptr) dtPredictInvalidModel("no tree");
  return node;
}

std::pair<std::string, double> ScoringWithTreeModelBase::scoring(unsigned row, const Attri2IntRep& coders) const {
  std::pair<std::string, double> out;
  scoring(row, coders, out);
  return out;
}

// The column views are rebuilt on every call; for many rows the range forms build them once.
void ScoringWithTreeModelBase::scoring(unsigned row, const Attri2IntRep& coders,
                                       std::pair<std::string, double>& out) const {
  const TreeNode* leaf = leafOf(row, columnsOf(coders));
  out = {leaf->classLabel, leaf->confidence};
}

void ScoringWithTreeModelBase::scoring(unsigned first, unsigned last, const Attri2IntRep& coders,
                                       std::vector<std::pair<std::string, double>>& out) const {
  // The comparison guards the unsigned subtraction, which would wrap if `last` were below `first`.
  // Such a range gives an empty result.
  out.assign(last > first ? last - first : 0, {});
  if (last > first) scoreInto(first, last, coders, out.data());
}

// Output is indexed from the start of the range, not by row number: with `first` 5000, row 5002
// goes to out[2]. Calls on disjoint ranges can therefore fill separate parts of one array.
void ScoringWithTreeModelBase::scoreInto(unsigned first, unsigned last, const Attri2IntRep& coders,
                                         std::pair<std::string, double>* out) const {
  const std::vector<OldScoringColumn> columns = columnsOf(coders);
  for (unsigned r = first; r < last; ++r) {
    const TreeNode* leaf = leafOf(r, columns);
    out[r - first] = {leaf->classLabel, leaf->confidence};
  }
}

// ---- PredictWithModel ----

PredictWithModel::PredictWithModel(qtk::allocator& allocator) : m_alloc(&allocator) {}

PredictWithModel::~PredictWithModel() {
  m_root.reset();
  // Both coder sets are still null if readModel was never called or raised before making them.
  if (m_target != nullptr) destroyAttri2IntRep(m_target, *m_alloc);
  if (m_coders != nullptr) destroyAttri2IntRep(m_coders, *m_alloc);
}

std::size_t PredictWithModel::columnCount() const noexcept { return (m_coders != nullptr ? m_coders->size() : 0) + 1; }

// The coders are read before the tree because their code counts limit its child slots. The new
// tree replaces m_root only at the very end, so a failed read leaves the earlier root in place.
void PredictWithModel::readModel(const Json::Value& doc) {
  outMessage("deserialize the preProcess information");
  const Json::Value* version = jsonMember(doc, "CurrentVersion");
  const Json::Value* info = jsonMember(doc, "preProcessInformation");
  // An empty array is refused because the last element must supply the target's coder, which is
  // read unconditionally after the loop.
  if (version == nullptr || !version->isString() || version->asString() != "VERSION1.2" || info == nullptr ||
      !info->isArray() || info->empty())
    preProcessError();
  if (m_coders == nullptr) m_coders = kibNewIn<Attri2IntRep>(*m_alloc, *m_alloc);
  if (m_target == nullptr) m_target = kibNewIn<Attri2IntRep>(*m_alloc, *m_alloc);
  const Json::ArrayIndex count = info->size();
  // With 4 elements, elements 0 to 2 become the feature coders of data columns 1 to 3, and element
  // 3 becomes the target's coder.
  for (Json::ArrayIndex i = 0; i < count; ++i) {
    const Json::Value& e = (*info)[i];
    std::uint32_t code = 0;
    if (!readUInt(jsonMember(e, "AttriType"), code) || code < 1 || code > 6) preProcessError();
    const Json::Value* name = jsonMember(e, "AttributeName");
    // The name may be absent, which gives an empty one, but a name that is not a string is an
    // error.
    if (name != nullptr && !name->isString()) preProcessError();
    const std::string n = name != nullptr ? name->asString() : std::string();
    const qtk::string qn{std::string_view(n), qtk::stl_allocator<char>(*m_alloc)};
    const SimpleAttributeType type = convUInt2AttributeType(code);
    // Feature i reads data column i + 1; the target's coder stays apart.
    _Attri2IntBase* coder = i + 1 < count ? m_coders->create(i + 1, type, qn) : m_target->create(i + 1, type, qn);
    if (!coder->deserialize(e)) preProcessError();
  }
  numClasses = (*m_target)[0]->getNumDistinct();

  outMessage("deserialize the decision tree.");
  // A node may have at most as many child slots as its attribute has codes.
  std::vector<std::uint32_t> limits(m_coders->size());
  // limits[i] belongs to the attribute that nodes call i + 1.
  for (std::size_t i = 0; i < m_coders->size(); ++i) limits[i] = (*m_coders)[i]->getNumDistinct();
  const Json::Value* tree = jsonMember(doc, "TreeModel");
  TreeNode::Ptr root = TreeNode::make(*m_alloc);
  // A missing tree and a malformed one end in the same error, while the invalid-model errors
  // raised inside Deserialize pass through as they are.
  if (tree == nullptr || !root->Deserialize(*tree, &limits)) {
    KIB_TRACE(TRACE_KIB_DECISIONTREE, 1) << "DecisionTree: error when deserialize tree model";
    KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "DecisionTree: error when deserialize tree model");
  }
  m_root = std::move(root);
}

// The fetch starts at column 1, past the row id, so infos[i], coder i and data column i + 1 belong
// together. Only kinds are compared: the loop stops at the shorter list and does not report a
// differing column count.
void PredictWithModel::checkColumnTypes(const InternalTable* data, const InternalTable* params) const {
  const std::size_t cols = data->getColumnCount();
  if (cols < 2 || m_coders == nullptr) return;
  ContColsHandle handle(*m_alloc);
  handle.fetchColsInfo(1, static_cast<int>(cols), data, params);
  const auto& infos = handle.infos();
  for (std::size_t i = 0; i < m_coders->size() && i < infos.size(); ++i) {
    const _Attri2IntBase* coder = (*m_coders)[i];
    const SimpleAttributeType kind = infos[i].type;
    bool ok = false;
    // An interval coder takes any column that is not a string, integers included. Unranged
    // continuous coders fall to the default and are refused whatever the column holds.
    switch (coder->getAttributeType()) {
      case DISCRETE_INT:
        ok = kind == DISCRETE_INT;
        break;
      case DISCRETE_STRING:
        ok = kind == DISCRETE_STRING;
        break;
      case CONT_DOUBLE_RANGE:
      case CONT_INT_RANGE:
        ok = kind != DISCRETE_STRING;
        break;
      default:
        ok = false;
    }
    if (!ok)
      KIB_RAISE(ERR_KIB_PREPROCESS_MATCH_TRAIN_COL_TYPE, "PRED_COL", data->getColumn(i + 1)->getName(), "TRAIN_COL",
                coder->getAttributeName());
  }
}

// The strategy borrows the root, so it must not outlive this model or a later readModel.
KibInPtr<ScoringWithTreeModelBase> PredictWithModel::makeStrategy() const {
  if (handlingNullMethod == 0) return kibMakeIn<ScoringNoNulls>(*m_alloc, m_root.get());
  return kibMakeIn<ScoringDefaultChild>(*m_alloc, m_root.get());
}

// Codes the whole table first, then scores it in parallel jobs that share the coders, the tree and
// one strategy read-only.
void PredictWithModel::predict(const InternalTable* data, DcScoringPairs& pairs) {
  if (!m_root || m_coders == nullptr) dtPredictInvalidModel("no tree");
  Attri2IntVisitor* visitor = Attri2IntVisitor::create(handlingNullMethod != 0 ? 301 : 101, data, *m_alloc);
  // The visitor is a raw pointer, so it is destroyed on the error path as well as after success.
  try {
    m_coders->acceptConvertor(visitor, std::max(1, threadNumber));
  } catch (...) {
    Attri2IntVisitor::destroy(visitor, *m_alloc);
    throw;
  }
  Attri2IntVisitor::destroy(visitor, *m_alloc);

  const KibInPtr<ScoringWithTreeModelBase> strategy = makeStrategy();

  const std::size_t n = data->size64();
  // Rows are numbered with `unsigned` in the walk, so this check keeps the casts in `run` from
  // cutting a row number short.
  if (n > std::numeric_limits<unsigned>::max())
    KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "DecisionTree: too many rows to score");
  // The pairs need their full size before any job starts, as each job writes through a pointer
  // into them.
  dcSizeScoringPairs(pairs, n);
  // Chunks of max(5000, rows / threads) rows, one job per chunk.
  const std::size_t threads = static_cast<std::size_t>(std::max(1, threadNumber));
  // 12,000 rows on 8 threads give chunks of 5000 and 3 jobs, the last with 2000 rows. The division
  // rounds down, so 100,001 rows give chunks of 12,500 and 9 jobs, one more than the threads.
  const std::size_t chunk = std::max(kMinChunk, n / threads);
  const std::size_t chunks = n == 0 ? 0 : (n + chunk - 1) / chunk;
  m_lastJobs = chunks;
  const Attri2IntRep& coders = *m_coders;
  auto run = [&](std::size_t c) {
    const std::size_t first = c * chunk;
    // The last chunk may be shorter, so its end is held to the row count.
    const std::size_t last = std::min(n, first + chunk);
    strategy->scoreInto(static_cast<unsigned>(first), static_cast<unsigned>(last), coders, pairs.data() + first);
  };
  // one job per chunk in the host job context, a lone chunk included
  if (chunks > 0)
    runRanges(chunks, chunks, RangeJobTexts{"KIB_DcScoring_Job", {}, "KIB_DcScoring_Job"},
              [&](std::uint64_t b, std::uint64_t e, std::uint64_t) {
                for (std::uint64_t c = b; c < e; ++c) run(static_cast<std::size_t>(c));
              });
}

}  // namespace ZFN_KIB
