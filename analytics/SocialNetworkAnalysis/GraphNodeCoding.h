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

namespace KoltCommonObjects {
class InternalTable;
class ColumnBase;
}  // namespace KoltCommonObjects

namespace ZFN_KIB {

class GraphNodeCoding {
public:
  // Reads both id columns of every row (NULL cells must have been refused).
  explicit GraphNodeCoding(const KoltCommonObjects::InternalTable* edges);

  std::uint32_t nodeCount() const { return static_cast<std::uint32_t>(m_integer ? m_intIds.size() : m_textIds.size()); }
  std::uint64_t edgeCount() const { return m_from.size(); }
  const std::vector<std::uint32_t>& from() const { return m_from; }
  const std::vector<std::uint32_t>& to() const { return m_to; }
  bool integerIds() const { return m_integer; }
  // The id of node k as text.
  std::string text(std::uint32_t k) const;
  // Writes the id of node k into row `row` of the column.
  bool write(KoltCommonObjects::ColumnBase& column, std::uint64_t row, std::uint32_t k) const;

private:
  std::uint32_t code(std::int64_t id);
  std::uint32_t code(const std::string& id);

  bool m_integer;
  std::vector<std::int64_t> m_intIds;
  std::vector<std::string> m_textIds;
  std::unordered_map<std::int64_t, std::uint32_t> m_intIndex;
  std::unordered_map<std::string, std::uint32_t> m_textIndex;
  std::vector<std::uint32_t> m_from, m_to;
};

// The host type code of an id column, with 240, 241 and 242 counted as 66.
int graphNormalisedType(int code);

}  // namespace ZFN_KIB
