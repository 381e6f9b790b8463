/*
 * Copies rows of a source table into two tables according to a list of row positions. The
 * constructor fills the list with 0, 1, 2 and so on, callers may reorder it, and split() then
 * reads it without changing it, so one holder can serve several cuts.
 */
#include "DataPreProcessing/SplitUtil/SplitUtil.h"

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>

#include "services/kibDefines.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

// A null source gives an empty list here; it is split() that raises for it.
SplitUtil::SplitUtil(const InternalTable* source, qtk::allocator& a)
    : m_source(source), m_positions(qtk::stl_allocator<unsigned>(a)), m_rows(source ? source->size() : 0) {
  m_positions.resize(m_rows);
  for (unsigned i = 0; i < m_rows; ++i) m_positions[i] = i;
}

void SplitUtil::split(unsigned int first, unsigned int last, InternalTable* selected, InternalTable* rest) const {
  if (m_source == nullptr || first > last || last > m_positions.size()) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
  const std::size_t cols = m_source->getColumnCount();
  for (const InternalTable* t : {static_cast<const InternalTable*>(selected), static_cast<const InternalTable*>(rest)})
    if (t != nullptr && t->getColumnCount() != cols) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
  // Callers can write to the list, so it is checked on each call, before an output column is
  // resized.
  for (unsigned p : m_positions)
    if (p >= m_rows) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
  const std::size_t total = m_positions.size();
  for (std::size_t c = 0; c < cols; ++c) {
    const ColumnBase* from = m_source->getColumn(c);
    if (selected) {
      ColumnBase* to = selected->getColumn(c);
      to->resize(last - first);
      for (unsigned k = first; k < last; ++k)
        if (!from->writeTo(m_positions[k], 1, *to, k - first)) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
    }
    if (rest) {
      ColumnBase* to = rest->getColumn(c);
      to->resize(total - (last - first));
      std::uint64_t row = 0;
      for (std::size_t k = 0; k < total; ++k) {
        // With 10 positions and the range 2 to 5, `rest` gets 7 rows: k = 0 and 1 fill rows 0 and
        // 1, and k = 5 fills row 2.
        if (k >= first && k < last) continue;
        if (!from->writeTo(m_positions[k], 1, *to, row++)) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
      }
    }
  }
}

}  // namespace ZFN_KIB
