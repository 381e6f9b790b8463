/*
 * Replaces the node ids of an edge table by dense indices so that graph algorithms can work on
 * plain arrays. The constructor codes both ends of each row through the code overloads, which keep
 * an index for lookup and a list for the way back; text and write use that list to restore an id.
 */
#include "SocialNetworkAnalysis/GraphNodeCoding.h"

#include <KoltCommonObjects/InternalTable.h>

#include "services/KIBTableTypeVerifier.h"

namespace ZFN_KIB {

int graphNormalisedType(int code) { return code == 240 || code == 241 || code == 242 ? 66 : code; }

GraphNodeCoding::GraphNodeCoding(const KoltCommonObjects::InternalTable* edges, qtk::allocator& allocator)
    : m_allocator(allocator),
      m_intIds(allocator),
      m_textIds(allocator),
      m_intIndex(decltype(m_intIndex)::allocator_type(allocator)),
      m_textIndex(decltype(m_textIndex)::allocator_type(allocator)),
      m_from(allocator),
      m_to(allocator) {
  const auto* a = edges->getColumn(0);
  const auto* b = edges->getColumn(1);
  const auto& type = a->getTypeDefinition();
  // The first column alone decides how both are read, so the two must have matching types.
  m_integer = columnTypeLetter(type.code, type.scale) == 'I';
  const std::uint64_t rows = edges->size64();
  m_from.reserve(rows);
  m_to.reserve(rows);
  for (std::uint64_t r = 0; r < rows; ++r) {
    if (m_integer) {
      std::int64_t x = 0, y = 0;
      a->get(r, x);
      b->get(r, y);
      // The source is coded before the target: rows (A, B), (B, C), (A, C) give A 0, B 1, C 2,
      // hence from 0, 1, 0 and to 1, 2, 2.
      m_from.push_back(code(x));
      m_to.push_back(code(y));
    } else {
      qtk::string x{qtk::stl_allocator<char>(allocator)}, y{qtk::stl_allocator<char>(allocator)};
      a->get(r, x);
      b->get(r, y);
      m_from.push_back(code(x));
      m_to.push_back(code(y));
    }
  }
}

std::uint32_t GraphNodeCoding::code(std::int64_t id) {
  // The list size is the next free index; emplace leaves a known id with its old one.
  const auto [it, added] = m_intIndex.emplace(id, static_cast<std::uint32_t>(m_intIds.size()));
  if (added) m_intIds.push_back(id);
  return it->second;
}

std::uint32_t GraphNodeCoding::code(std::string_view id) {
  // Looking up first avoids building a key for a known id.
  if (const auto it = m_textIndex.find(id); it != m_textIndex.end()) return it->second;
  const auto k = static_cast<std::uint32_t>(m_textIds.size());
  m_textIndex.emplace(textKey(id, m_allocator), k);
  m_textIds.push_back(textKey(id, m_allocator));
  return k;
}

std::string GraphNodeCoding::text(std::uint32_t k) const {
  return m_integer ? std::to_string(m_intIds[k]) : std::string(m_textIds[k]);
}

bool GraphNodeCoding::write(KoltCommonObjects::ColumnBase& column, std::uint64_t row, std::uint32_t k) const {
  return m_integer ? column.set(row, m_intIds[k]) : column.set(row, std::string_view(m_textIds[k]));
}

}  // namespace ZFN_KIB
