// The one instance of the prefix tree the miners use.
#include "Utilities/PrefixTree/PrefixTree.h"

#include <new>

#include <qtk/exception.h>

#include "Utilities/PrefixTree/PrefixTreeArena.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

namespace {

// The failed node: TYPE names the step, VAL carries it into the record's text.
[[noreturn]] void raiseTreeMemory() {
  KIB_RAISE(ERR_KIB_MEMORY_ERROR, "TYPE", "In adding items to prefix tree", "VAL", "In adding items to prefix tree");
}

// Pushes a new child made by make() onto node's children; a failed
// allocation raises ERR_KIB_MEMORY_ERROR.
template <class Node, class Make>
Node* pushChild(Node* node, Make&& make) {
  try {
    node->children.push_back(make());
  } catch (const qtk::bad_alloc&) {
    raiseTreeMemory();
  } catch (const std::bad_alloc&) {
    raiseTreeMemory();
  }
  return node->children.back().get();
}

}  // namespace

template <class Item, class Value>
void PrefixTree<Item, Value>::insertBelow(Node* node, const Item* items, std::uint64_t n) {
  insertWith(node, items, n, [this](Node* at, Item item) { return appendChild(at, item); });
}

template <class Item, class Value>
void PrefixTree<Item, Value>::insertBelow(Node* node, const Item* items, std::uint64_t n, PrefixTreeArena& arena) {
  insertWith(node, items, n, [this, &arena](Node* at, Item item) { return appendChild(at, item, arena); });
}

template <class Item, class Value>
template <class Append>
void PrefixTree<Item, Value>::insertWith(Node* node, const Item* items, std::uint64_t n, Append&& append) {
  for (std::uint64_t k = 0; k < n; ++k) {
    Node* next = nullptr;
    // Transactions inserted in ascending order meet their child last.
    if (!node->children.empty() && node->children.back()->item == items[k]) next = node->children.back().get();
    for (auto c = node->children.begin(); next == nullptr && c != node->children.end(); ++c)
      if ((*c)->item == items[k]) next = c->get();
    if (next == nullptr) next = append(node, items[k]);
    ++next->count;
    node = next;
  }
}

template <class Item, class Value>
typename PrefixTree<Item, Value>::Node* PrefixTree<Item, Value>::appendChild(Node* node, Item item) {
  return pushChild(node, [&] { return qtk::make_smart<Node>(m_allocator, m_allocator, item); });
}

template <class Item, class Value>
typename PrefixTree<Item, Value>::Node* PrefixTree<Item, Value>::appendChild(Node* node, Item item,
                                                                             PrefixTreeArena& arena) {
  return pushChild(node, [&] { return arena.make<Node>(arena, item); });
}

template class PrefixTree<unsigned int, double>;

}  // namespace ZFN_KIB
