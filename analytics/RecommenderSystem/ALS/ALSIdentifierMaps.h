// Identifier maps of the ALS recommender: users and items of the data carry
// integer or text identifiers, the factor model works on dense indices
// 0 .. n-1. Training numbers identifiers in order of first appearance (users
// and items apart); prediction looks texts up in the maps stored in
// MODEL_MAP (an integer identifier is looked up by its decimal text), -1 for
// a null cell or an identifier the model does not know.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <qtk/allocator.h>
#include <qtk/containers.h>

#include "Utilities/Kits/TextKeyMap.h"
#include "Utilities/PrefixTree/PrefixTreeArena.h"
#include "services/kibCommonFunction.h"

namespace KoltCommonObjects {
class ColumnBase;
class InternalTable;
}  // namespace KoltCommonObjects

namespace ZFN_KIB {

// Training side: identifier -> index, and index -> identifier text (the
// MAP cell of MODEL_MAP), keys and texts in the allocator given (the call's):
// the index itself, its nodes and its keys in an arena of it, released at
// once and never walked (destroyed node by node, millions of them took a
// second after a cancel).
template <class Id>
class ALSTrainIdMap {
  static constexpr bool kText = std::is_same_v<Id, std::string>;
  using IntMap =
      std::unordered_map<Id, int, std::hash<Id>, std::equal_to<Id>, qtk::stl_allocator<std::pair<const Id, int>>>;
  using Map = std::conditional_t<kText, TextKeyMap<int>, IntMap>;

public:
  // `column` names the identifiers in the memory refusal; `rows` bounds
  // how many there can be.
  explicit ALSTrainIdMap(qtk::allocator& allocator, std::string column = "ID",
                         std::uint64_t rows = std::numeric_limits<std::uint64_t>::max())
      : m_nodes(allocator),
        m_index(*::new (m_nodes.allocate(sizeof(Map), alignof(Map))) Map(typename Map::allocator_type(m_nodes))),
        m_texts(qtk::stl_allocator<qtk::string>(allocator)),
        m_allocator(allocator),
        m_column(std::move(column)),
        m_rows(rows) {}
  // Index of the identifier, added as the next index when new.
  int add(const Id& id) {
    const int next = static_cast<int>(m_texts.size());
    if constexpr (kText) {
      const auto it = m_index.find(std::string_view(id));
      if (it != m_index.end()) return it->second;
      if (m_texts.size() >= m_asked) ask(id.size());
      m_index.emplace(textKey(id, m_nodes), next);
      m_texts.push_back(textKey(id, m_allocator));
    } else {
      if (m_texts.size() >= m_asked && m_index.find(id) == m_index.end()) ask(0);
      const auto [it, inserted] = m_index.try_emplace(id, next);
      if (!inserted) return it->second;
      m_texts.push_back(textKey(std::to_string(id), m_allocator));
    }
    return next;
  }
  int size() const noexcept { return static_cast<int>(m_texts.size()); }
  const qtk::vector<qtk::string>& texts() const noexcept { return m_texts; }

private:
  // The index's node, bucket and key and the identifier's text of the next
  // identifiers (as many again as there are, at least 1,024, at most the
  // rows), asked for before the index grows, naming the column.
  void ask(std::size_t length) {
    const std::uint64_t found = m_texts.size();
    const std::uint64_t more = std::max<std::uint64_t>(
        1, std::min<std::uint64_t>(std::max<std::uint64_t>(found, 1024), m_rows > found ? m_rows - found : 0));
    const long double bytes = (kText ? 112.0L + 2.0L * static_cast<long double>(length) : 80.0L);
    kibRequireMemory(m_allocator, bytes * static_cast<long double>(more),
                     "the index of column " + m_column + " (" + std::to_string(found + more) + " distinct ids)");
    m_asked = found + more;
  }

  PrefixTreeArena m_nodes;
  Map& m_index;  // in m_nodes, its memory (all of it in m_nodes) returned with the arena
  qtk::vector<qtk::string> m_texts;
  qtk::allocator& m_allocator;
  std::string m_column;
  std::uint64_t m_rows;
  std::uint64_t m_asked = 0;
};

// Prediction side, rebuilt from MODEL_MAP: the maps and their keys in the
// allocator given (the prediction call's node, or the kept model's state).
class ALSPredictIdMaps {
public:
  explicit ALSPredictIdMaps(qtk::allocator& allocator)
      : m_users(TextKeyMap<int>::allocator_type(allocator)),
        m_items(TextKeyMap<int>::allocator_type(allocator)),
        m_allocator(allocator) {}
  // Checks nUser, nItem and the row count of MODEL_MAP (ERR_KIB_ALS_DATAPREPROCESS_ERROR)
  // and fills both maps; a row whose ID or MAP is null, or whose ID is
  // nUser + nItem or more, is passed over; the first row of a text wins.
  void load(const KoltCommonObjects::InternalTable* modelMap, int nUser, int nItem);
  // One index per row of the identifier column (integer or text), in the
  // allocator given (the call's).
  qtk::vector<int> lookupUsers(const KoltCommonObjects::ColumnBase* column, qtk::allocator& allocator) const {
    return lookup(column, m_users, allocator);
  }
  qtk::vector<int> lookupItems(const KoltCommonObjects::ColumnBase* column, qtk::allocator& allocator) const {
    return lookup(column, m_items, allocator);
  }
  std::size_t userCount() const noexcept { return m_users.size(); }
  std::size_t itemCount() const noexcept { return m_items.size(); }

private:
  static qtk::vector<int> lookup(const KoltCommonObjects::ColumnBase* column, const TextKeyMap<int>& map,
                                 qtk::allocator& allocator);
  TextKeyMap<int> m_users;
  TextKeyMap<int> m_items;
  qtk::allocator& m_allocator;
};

// The cell as an identifier text: an integer cell gives its decimal text.
// False for a null cell.
bool alsIdentifierText(const KoltCommonObjects::ColumnBase* column, std::uint64_t row, std::string& out);

}  // namespace ZFN_KIB
