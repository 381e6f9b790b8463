// Node ids of an edge table coded as dense indices 0 .. n - 1 in order of
// first appearance (row by row, the first column before the second). Ids of
// integer columns (integers and 19-digit decimals of scale 0) are kept as
// 64-bit integers and written back as such; ids of text columns as texts.
// Shared by link prediction and PageRank.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <qtk/allocator.h>
#include <qtk/string.h>

#include "Utilities/Kits/TextKeyMap.h"

namespace KoltCommonObjects {
class InternalTable;
class ColumnBase;
}  // namespace KoltCommonObjects

namespace ZFN_KIB {

class GraphNodeCoding {
public:
  template <class T>
  using List = std::vector<T, qtk::stl_allocator<T>>;

  // Reads both id columns of every row (NULL cells must have been refused).
  // The ids, their index and the coded edges live in `allocator` (the
  // call's node; the host's default allocator without one).
  explicit GraphNodeCoding(const KoltCommonObjects::InternalTable* edges,
                           qtk::allocator& allocator = qtk::allocator::adaptor_allocator());

  std::uint32_t nodeCount() const { return static_cast<std::uint32_t>(m_integer ? m_intIds.size() : m_textIds.size()); }
  std::uint64_t edgeCount() const { return m_from.size(); }
  const List<std::uint32_t>& from() const { return m_from; }
  const List<std::uint32_t>& to() const { return m_to; }
  bool integerIds() const { return m_integer; }
  // The id of node k as text.
  std::string text(std::uint32_t k) const;
  // Writes the id of node k into row `row` of the column.
  bool write(KoltCommonObjects::ColumnBase& column, std::uint64_t row, std::uint32_t k) const;

private:
  std::uint32_t code(std::int64_t id);
  std::uint32_t code(std::string_view id);

  qtk::allocator& m_allocator;
  bool m_integer;
  List<std::int64_t> m_intIds;
  List<qtk::string> m_textIds;
  std::unordered_map<std::int64_t, std::uint32_t, std::hash<std::int64_t>, std::equal_to<std::int64_t>,
                     qtk::stl_allocator<std::pair<const std::int64_t, std::uint32_t>>>
      m_intIndex;
  TextKeyMap<std::uint32_t> m_textIndex;
  List<std::uint32_t> m_from, m_to;
};

// The host type code of an id column, with 240, 241 and 242 counted as 66.
int graphNormalisedType(int code);

}  // namespace ZFN_KIB
