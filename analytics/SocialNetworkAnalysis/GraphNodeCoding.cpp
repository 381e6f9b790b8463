#include "SocialNetworkAnalysis/GraphNodeCoding.h"

#include <KoltCommonObjects/InternalTable.h>

#include "services/KIBTableTypeVerifier.h"

namespace ZFN_KIB {

int graphNormalisedType(int code) { return code == 240 || code == 241 || code == 242 ? 66 : code; }

GraphNodeCoding::GraphNodeCoding(const KoltCommonObjects::InternalTable* edges) {
  const auto* a = edges->getColumn(0);
  const auto* b = edges->getColumn(1);
  const auto& type = a->getTypeDefinition();
  m_integer = columnTypeLetter(type.code, type.scale) == 'I';
  const std::uint64_t rows = edges->size64();
  m_from.reserve(rows);
  m_to.reserve(rows);
  for (std::uint64_t r = 0; r < rows; ++r) {
    if (m_integer) {
      std::int64_t x = 0, y = 0;
      a->get(r, x);
      b->get(r, y);
      m_from.push_back(code(x));
      m_to.push_back(code(y));
    } else {
      std::string x, y;
      a->get(r, x);
      b->get(r, y);
      m_from.push_back(code(x));
      m_to.push_back(code(y));
    }
  }
}

std::uint32_t GraphNodeCoding::code(std::int64_t id) {
  const auto [it, added] = m_intIndex.emplace(id, static_cast<std::uint32_t>(m_intIds.size()));
  if (added) m_intIds.push_back(id);
  return it->second;
}

std::uint32_t GraphNodeCoding::code(const std::string& id) {
  const auto [it, added] = m_textIndex.emplace(id, static_cast<std::uint32_t>(m_textIds.size()));
  if (added) m_textIds.push_back(id);
  return it->second;
}

std::string GraphNodeCoding::text(std::uint32_t k) const {
  return m_integer ? std::to_string(m_intIds[k]) : m_textIds[k];
}

bool GraphNodeCoding::write(KoltCommonObjects::ColumnBase& column, std::uint64_t row, std::uint32_t k) const {
  return m_integer ? column.set(row, m_intIds[k]) : column.set(row, std::string_view(m_textIds[k]));
}

}  // namespace ZFN_KIB
