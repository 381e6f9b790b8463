// Row-position holder that cuts one source table into two parts, as a
// cross-validation splitter does for its folds: the positions first..last-1
// of the holder's list go into one table, all other positions into the
// other, each in list order.
#pragma once

#include <qtk/allocator.h>
#include <qtk/containers.h>

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class SplitUtil {
public:
  // Positions 0 .. rows-1 of the source table (not owned).
  SplitUtil(const KoltCommonObjects::InternalTable* source, qtk::allocator& a);
  virtual ~SplitUtil() = default;
  SplitUtil(const SplitUtil&) = delete;
  SplitUtil& operator=(const SplitUtil&) = delete;

  // The row positions (may be reordered or shuffled by the caller; every
  // entry must stay below rowCount()).
  qtk::vector<unsigned int>& positions() { return m_positions; }
  const qtk::vector<unsigned int>& positions() const { return m_positions; }
  unsigned int rowCount() const { return m_rows; }

  // Rows at positions()[first .. last-1] into `selected`, the others into
  // `rest` (either may be null to skip it). Both tables need the source's
  // column count; their columns are filled from row 0 and converted as
  // the host's column copy does. ERR_KIB_COMM_INTERNAL_ERR for a range
  // past the list, a position past the table or a table of another shape.
  void split(unsigned int first, unsigned int last, KoltCommonObjects::InternalTable* selected,
             KoltCommonObjects::InternalTable* rest) const;

private:
  const KoltCommonObjects::InternalTable* m_source;
  qtk::vector<unsigned int> m_positions;
  unsigned int m_rows;
};

}  // namespace ZFN_KIB
