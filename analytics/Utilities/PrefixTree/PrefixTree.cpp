// The one instance of the prefix tree the miners use.
#include "Utilities/PrefixTree/PrefixTree.h"

#include <new>

#include <qtk/exception.h>

#include "services/kibDefines.h"

namespace ZFN_KIB {

template <class Item, class Value>
void PrefixTree<Item, Value>::insertBelow(Node* node, const Item* items, std::uint64_t n) {
  for (std::uint64_t k = 0; k < n; ++k) {
    Node* next = nullptr;
    // Transactions inserted in ascending order meet their child last.
    if (!node->children.empty() && node->children.back()->item == items[k]) next = node->children.back().get();
    for (auto c = node->children.begin(); next == nullptr && c != node->children.end(); ++c)
      if ((*c)->item == items[k]) next = c->get();
    if (next == nullptr) next = appendChild(node, items[k]);
    ++next->count;
    node = next;
  }
}

template <class Item, class Value>
typename PrefixTree<Item, Value>::Node* PrefixTree<Item, Value>::appendChild(Node* node, Item item) {
  try {
    node->children.push_back(qtk::make_smart<Node>(m_allocator, m_allocator, item));
  } catch (const qtk::bad_alloc&) {
    KIB_RAISE(ERR_KIB_MEMORY_ERROR, "VAL", "In adding items to prefix tree");
  } catch (const std::bad_alloc&) {
    KIB_RAISE(ERR_KIB_MEMORY_ERROR, "VAL", "In adding items to prefix tree");
  }
  return node->children.back().get();
}

template class PrefixTree<unsigned int, double>;

}  // namespace ZFN_KIB
