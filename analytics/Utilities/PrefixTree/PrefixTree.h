// Prefix tree of transactions (ascending, duplicate-free item lists): each
// node stands for one item after the items of its path and counts the
// transactions that begin with that path. The support of an itemset (how many
// stored transactions contain all its items) is answered by a breadth-first
// walk; many jobs may ask at once. Nodes are reference-counted
// (qtk::smart_ptr) and allocated from the tree's allocator; both walks use
// queues, so no path length turns into recursion depth, and the owner tears
// the tree down with destoryPrefixTree.
//
//   PrefixTree<unsigned, double> tree(allocator);
//   tree.insert(items, n);                            // once per transaction
//   unsigned support = tree._getItemsSupport(set, setSize - 1);
//   PrefixTree<unsigned, double>::destoryPrefixTree(tree.root());
#pragma once

#include <cstdint>
#include <deque>
#include <utility>

#include <qtk/allocator.h>
#include <qtk/containers.h>

namespace ZFN_KIB {

class PrefixTreeArena;

template <class Item, class Value>
struct PrefixTreeNode {
  using Ptr = qtk::smart_ptr<PrefixTreeNode>;

  PrefixTreeNode(qtk::allocator& a, Item i) : allocator(a), children(qtk::stl_allocator<Ptr>(a)), item(i) {}

  // Orders two nodes by item, ascending.
  struct PointerCompare {
    bool operator()(const Ptr& a, const Ptr& b) const { return a->item < b->item; }
  };

  qtk::allocator& allocator;
  qtk::vector<Ptr> children;
  Item item;
  Value value = Value();
  std::uint32_t count = 0;
  bool flag = false;
};

template <class Item, class Value>
class PrefixTree {
public:
  using Node = PrefixTreeNode<Item, Value>;
  using NodePtr = typename Node::Ptr;

  // A tree with an empty root (item 0, count 0).
  explicit PrefixTree(qtk::allocator& a) : m_allocator(a), m_root(qtk::make_smart<Node>(a, a, Item())) {}

  qtk::allocator& allocator() const { return m_allocator; }
  NodePtr& root() { return m_root; }
  const NodePtr& root() const { return m_root; }

  // Adds one transaction (items ascending, no repeats): the counts along
  // its path grow by one, missing nodes are appended as new children. A
  // node that cannot be allocated raises ERR_KIB_MEMORY_ERROR.
  void insert(const Item* items, std::uint64_t n) { insertBelow(m_root.get(), items, n); }

  // The same below `node`: the path items[0 .. n) starts at a child of
  // node. Jobs may insert at once below distinct nodes (their subtrees
  // share no node).
  void insertBelow(Node* node, const Item* items, std::uint64_t n);
  // The same, the new nodes and their child lists made in `arena` (one
  // job's, PrefixTreeArena.h), which must outlive them.
  void insertBelow(Node* node, const Item* items, std::uint64_t n, PrefixTreeArena& arena);

  // Appends a child of `item` with count 0 to node and returns it; raises
  // ERR_KIB_MEMORY_ERROR when it cannot be allocated.
  Node* appendChild(Node* node, Item item);
  Node* appendChild(Node* node, Item item, PrefixTreeArena& arena);

  // Number of stored transactions that contain items[0 .. last] (ascending).
  std::uint32_t _getItemsSupport(const Item* items, std::uint64_t last) const;

  // Frees the nodes below and including root that no one else holds,
  // breadth first; an empty pointer does nothing. root is left empty. The
  // walk's queue comes from `queue` (default: root's own allocator; a job's
  // arena serves one job only, so jobs freeing subtrees of one arena pass a
  // shared allocator).
  static void destoryPrefixTree(NodePtr& root);
  static void destoryPrefixTree(NodePtr& root, qtk::allocator& queue);

private:
  template <class Append>
  static void insertWith(Node* node, const Item* items, std::uint64_t n, Append&& append);

  qtk::allocator& m_allocator;
  NodePtr m_root;
};

template <class Item, class Value>
std::uint32_t PrefixTree<Item, Value>::_getItemsSupport(const Item* items, std::uint64_t last) const {
  std::uint32_t support = 0;
  if (!m_root) return support;
  // (node, j): items before j are on the path above the node; items[j] is next
  std::deque<std::pair<NodePtr, std::uint64_t>, qtk::stl_allocator<std::pair<NodePtr, std::uint64_t>>> queue{
      qtk::stl_allocator<std::pair<NodePtr, std::uint64_t>>(m_allocator)};
  for (const NodePtr& q : m_root->children)
    if (q->item <= items[0]) queue.emplace_back(q, 0);
  while (!queue.empty()) {
    const auto [p, j] = std::move(queue.front());
    queue.pop_front();
    if (p->item > items[j]) continue;
    if (p->item == items[last]) {
      support += p->count;
      continue;
    }
    const std::uint64_t next = p->item == items[j] ? j + 1 : j;
    for (const NodePtr& q : p->children)
      if (q->item <= items[next]) queue.emplace_back(q, next);
  }
  return support;
}

template <class Item, class Value>
void PrefixTree<Item, Value>::destoryPrefixTree(NodePtr& root) {
  if (root) destoryPrefixTree(root, root->allocator);
}

template <class Item, class Value>
void PrefixTree<Item, Value>::destoryPrefixTree(NodePtr& root, qtk::allocator& a) {
  if (!root) return;
  std::deque<NodePtr, qtk::stl_allocator<NodePtr>> queue{qtk::stl_allocator<NodePtr>(a)};
  queue.push_back(std::move(root));
  root.reset();
  while (!queue.empty()) {
    NodePtr p = std::move(queue.front());
    queue.pop_front();
    for (NodePtr& c : p->children) {
      if (!c) continue;  // a subtree freed already
      queue.push_back(std::move(c));
      c.reset();
    }
    p->children.clear();
    p.reset();  // p's child slots are empty: no recursion
  }
}

extern template class PrefixTree<unsigned int, double>;

}  // namespace ZFN_KIB
