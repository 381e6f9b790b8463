/*
 * Holds one tree as a node vector linked by indexes, and converts it to and from JSON. The
 * traversals start at slot 0 and use an explicit stack, so a deep tree does not deepen the call
 * stack, and nodes that are not reachable from the root are ignored. toJson renumbers the nodes so
 * that an element's id is its place in the list; fromJson follows child ids as such places and
 * builds a fresh vector from them.
 */
#include "Classification/GBT/Tree/GBTTreeModel.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <json/json.h>

#include "Utilities/Kits/JsonRead.h"

namespace ZFN_KIB {
namespace gbt {

// Answers 1 or 0 for a category code, and -1 when the predicate is not a test on codes. The IN
// case needs `codes` in ascending order, which fromJson establishes.
int Predicate::test(std::int32_t c) const {
  if (kind == Kind::EQ) return c == code ? 1 : 0;
  if (kind == Kind::IN) return std::binary_search(codes.begin(), codes.end(), c) ? 1 : 0;
  return -1;
}

TreeModel::TreeModel(const TreeModel& other, qtk::allocator& allocator)
    : nodes(other.nodes.begin(), other.nodes.end(), qtk::stl_allocator<Node>(allocator)),
      height(other.height),
      nnode(other.nnode),
      weightRefusals(other.weightRefusals) {
  // The node vector above uses the given allocator, but each node's code list is a container with
  // an allocator of its own, so non-empty lists are rebuilt in the target allocator and moved in.
  for (Node& nd : nodes)
    if (!nd.pred.codes.empty()) {
      qtk::vector<std::int32_t> codes(nd.pred.codes.begin(), nd.pred.codes.end(),
                                      qtk::stl_allocator<std::int32_t>(allocator));
      nd.pred.codes = std::move(codes);
    }
}

// Counts edges on the longest path from the root, so a lone root gives 0 and a root whose child
// splits again gives at least 2. It works from the links and leaves the `height` field alone.
std::uint32_t TreeModel::retrieveHeight() const {
  if (nodes.empty()) return 0;
  std::uint32_t best = 0;
  std::vector<std::pair<std::int32_t, std::uint32_t>> stack{{0, 0}};
  while (!stack.empty()) {
    const auto [i, d] = stack.back();
    stack.pop_back();
    const Node& nd = nodes[static_cast<std::size_t>(i)];
    if (nd.leaf()) {
      best = std::max(best, d);
      continue;
    }
    stack.emplace_back(nd.left, d + 1);
    stack.emplace_back(nd.right, d + 1);
  }
  return best;
}

// fromJson takes any integer as a split, since it does not know the feature count; this checks the
// splits against it. Leaves are skipped because their split value is not used as a feature here.
bool TreeModel::splitsWithin(std::size_t features) const {
  if (nodes.empty()) return true;
  std::vector<std::int32_t> stack{0};
  while (!stack.empty()) {
    const Node& nd = nodes[static_cast<std::size_t>(stack.back())];
    stack.pop_back();
    if (nd.leaf()) continue;
    if (nd.split < 0 || static_cast<std::size_t>(nd.split) >= features) return false;
    stack.push_back(nd.left);
    stack.push_back(nd.right);
  }
  return true;
}

namespace {

const char* opText(Predicate::Kind k) {
  switch (k) {
    case Predicate::Kind::LT:
      return "lt";
    case Predicate::Kind::GE:
      return "ge";
    case Predicate::Kind::EQ:
      return "eq";
    case Predicate::Kind::IN:
      return "in";
    default:
      return "nil";
  }
}

}  // namespace

void TreeModel::toJson(Json::Value& out) const {
  out = Json::Value(Json::objectValue);
  Json::Value list(Json::arrayValue);
  std::uint32_t count = 0;
  if (!nodes.empty()) {
    // Preorder, left first; a node with children takes the next two ids
    // for them, so siblings are consecutive.
    std::vector<std::pair<std::int32_t, Json::ArrayIndex>> stack{{0, 0}};
    // The left child is pushed last and popped first, so with both children of the root splitting,
    // node 1 gives its children ids 3 and 4 before node 2 gives 5 and 6.
    Json::ArrayIndex next = 1;
    std::vector<Json::Value> written;
    while (!stack.empty()) {
      const auto [i, id] = stack.back();
      stack.pop_back();
      const Node& nd = nodes[static_cast<std::size_t>(i)];
      Json::Value o(Json::objectValue);
      o["id"] = Json::UInt(id);
      o["sp"] = Json::Int(nd.split);
      o["n"] = Json::UInt(nd.n);
      o["gn"] = Json::Value(nd.gain);
      o["w"] = Json::Value(nd.w);
      o["op"] = opText(nd.pred.kind);
      if (nd.pred.kind == Predicate::Kind::LT || nd.pred.kind == Predicate::Kind::GE)
        o["x"] = Json::Value(nd.pred.x);
      else if (nd.pred.kind == Predicate::Kind::EQ)
        o["x"] = Json::Int(nd.pred.code);
      if (nd.pred.kind == Predicate::Kind::IN) {
        Json::Value xs(Json::arrayValue);
        for (const std::int32_t c : nd.pred.codes) xs.append(Json::Int(c));
        o["xs"] = xs;
      }
      Json::Value ch(Json::arrayValue);
      if (!nd.leaf()) {
        const Json::ArrayIndex l = next, r = next + 1;
        next += 2;
        ch.append(Json::UInt(l));
        ch.append(Json::UInt(r));
        stack.emplace_back(nd.right, r);
        stack.emplace_back(nd.left, l);
      }
      o["ch"] = ch;
      // Ids do not arrive in ascending order: 3 and 4 can come before 2, so the list grows to the
      // id at hand and the gap is filled later. Each id handed out is also pushed, so no gap
      // remains at the end.
      if (written.size() <= id) written.resize(id + 1);
      written[id] = std::move(o);
      ++count;
    }
    for (auto& o : written) list.append(std::move(o));
  }
  // The height is the stored field, while the node count is taken from this walk and so leaves out
  // unreachable nodes.
  out["height"] = Json::UInt(height);
  out["nnode"] = Json::UInt(count);
  out["nodes"] = list;
}

namespace {
// Three slots: NaN, positive, and the rest, so zero shares a slot with the negative weights.
std::size_t weightKind(double w) { return std::isnan(w) ? 0 : w > 0 ? 1 : 2; }
}  // namespace

// The first refusal of each kind wins; later ones are dropped.
void TreeModel::keepWeightRefusal(double w, std::exception_ptr refusal) {
  std::exception_ptr& kept = weightRefusals[weightKind(w)];
  if (!kept) kept = std::move(refusal);
}

// Rethrows the exception kept for this kind of weight, and returns normally when there is none.
void TreeModel::refuseWeight(double w) const {
  const std::exception_ptr& kept = weightRefusals[weightKind(w)];
  if (kept) std::rethrow_exception(kept);
}

// On false, `why` holds the reason and `nodes` may be partly filled, so the tree must not be used.
// A missing or unsuitable height or nnode becomes 0 without failing, and neither is compared with
// the nodes read. The gain and row count of a node are not read back.
bool TreeModel::fromJson(const Json::Value& in, std::string& why) {
  nodes.clear();
  const Json::Value* list = jsonMember(in, "nodes");
  if (!list || !list->isArray() || list->empty()) {
    why = "a tree without nodes";
    return false;
  }
  const Json::Value* h = jsonMember(in, "height");
  const Json::Value* nn = jsonMember(in, "nnode");
  height = (h && h->isUInt()) ? h->asUInt() : 0;
  nnode = (nn && nn->isUInt()) ? nn->asUInt() : 0;
  const Json::ArrayIndex size = list->size();
  std::vector<char> seen(size, 0);
  // (element, node slot)
  std::vector<std::pair<Json::ArrayIndex, std::int32_t>> stack{{0, 0}};
  nodes.emplace_back();
  seen[0] = 1;
  while (!stack.empty()) {
    const auto [e, slot] = stack.back();
    stack.pop_back();
    const Json::Value& o = (*list)[e];
    const Json::Value* sp = jsonMember(o, "sp");
    const Json::Value* w = jsonMember(o, "w");
    const Json::Value* op = jsonMember(o, "op");
    const Json::Value* ch = jsonMember(o, "ch");
    if (!sp || !sp->isInt() || !w || !w->isNumeric() || !op || !op->isString() || !ch || !ch->isArray()) {
      why = "a node without sp, w, op or ch";
      return false;
    }
    Node nd;
    nd.split = sp->asInt();
    nd.w = w->asDouble();
    const std::string text = op->asString();
    // Only the first letter decides the predicate. An empty text is treated like "nil", which
    // matches no branch below and leaves the default predicate.
    const char c0 = text.empty() ? 'n' : text[0];
    const Json::Value* x = jsonMember(o, "x");
    if (c0 == 'e') {
      if (!x || !x->isInt()) {
        why = "an eq node without an integer x";
        return false;
      }
      nd.pred.kind = Predicate::Kind::EQ;
      nd.pred.code = x->asInt();
    } else if (c0 == 'g' || c0 == 'l') {
      if (!x || !x->isNumeric()) {
        why = "a threshold node without x";
        return false;
      }
      nd.pred.kind = c0 == 'g' ? Predicate::Kind::GE : Predicate::Kind::LT;
      nd.pred.x = x->asDouble();
    } else if (c0 == 'i') {
      const Json::Value* xs = jsonMember(o, "xs");
      if (!xs || !xs->isArray()) {
        why = "an in node without xs";
        return false;
      }
      nd.pred.kind = Predicate::Kind::IN;
      nd.pred.codes = codeSet();
      for (const auto& v : *xs) {
        if (!v.isInt()) {
          why = "an in node with a code that is no integer";
          return false;
        }
        nd.pred.codes.push_back(v.asInt());
      }
      // test() searches by bisection, so the codes are sorted here and repeats removed: [5, 2, 5]
      // becomes [2, 5].
      std::sort(nd.pred.codes.begin(), nd.pred.codes.end());
      nd.pred.codes.erase(std::unique(nd.pred.codes.begin(), nd.pred.codes.end()), nd.pred.codes.end());
    }
    // Read before the slot is overwritten at the end of this step, as the parent was stored there
    // when the slot was reserved.
    const std::int32_t parent = nodes[static_cast<std::size_t>(slot)].parent;
    if (ch->size() == 2) {
      Json::ArrayIndex kids[2];
      for (Json::ArrayIndex k = 0; k < 2; ++k) {
        const Json::Value& v = (*ch)[k];
        // The range check comes first so that `seen` is not indexed out of bounds. Marking each
        // child at once refuses [1, 1] as well as cycles and shared subtrees, so the walk ends and
        // each element is used at most once.
        if (!v.isUInt() || v.asUInt() >= size || seen[v.asUInt()]) {
          why = "a child id outside the nodes or visited twice";
          return false;
        }
        kids[k] = v.asUInt();
        seen[kids[k]] = 1;
      }
      // Both slots are reserved together, which keeps the right child directly after the left.
      // Growing the vector can move its elements, so the node is built in a local and its slot is
      // looked up again by index.
      nd.left = static_cast<std::int32_t>(nodes.size());
      nd.right = nd.left + 1;
      nodes.emplace_back().parent = slot;
      nodes.emplace_back().parent = slot;
      stack.emplace_back(kids[1], nd.right);
      stack.emplace_back(kids[0], nd.left);
    } else if (!ch->empty()) {
      why = "a node with other than zero or two children";
      return false;
    }
    nd.parent = parent;
    nodes[static_cast<std::size_t>(slot)] = std::move(nd);
  }
  return true;
}

}  // namespace gbt
}  // namespace ZFN_KIB
