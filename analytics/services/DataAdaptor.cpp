// The data duplicator and its copy jobs.
#include "services/DataAdaptor.h"

#include <algorithm>
#include <ostream>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltUtils/Parallel.h>

#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibPlaced.h"

namespace ZFN_KIB {

// Copies a cell range of a host table into one contiguous buffer, with the work split by rows over
// parallel jobs. Each duplicate call checks its range, zero-fills m_data, has duplicatorShares cut
// the rows into inclusive ranges and passes them to runShares, which makes one job per range. The
// jobs fetch cells through readColumn and write to disjoint parts of the buffer, so they share it
// without a lock. The pointer returned belongs to m_data and holds only until the next duplicate
// call or the duplicator's end.
std::vector<DupShare> duplicatorShares(std::uint32_t rows, int m) {
  std::vector<DupShare> shares;
  if (rows == 0) {
    // The bounds are inclusive, so 0 .. 0 alone would mean one row; the flag is what tells the job
    // to copy nothing.
    shares.push_back({0, 0, true});
    return shares;
  }
  // Must come before the cast: a negative m would turn into a huge unsigned count, and 0 could
  // reach the division below.
  if (m < 1) m = 1;
  const std::uint32_t jobs = static_cast<std::uint32_t>(m);
  if (rows <= jobs || jobs == 1 || rows < 100) {
    shares.push_back({0, rows - 1});
    return shares;
  }
  // For 103 rows and 4 jobs, q is 25 and r is 3: the lengths are 26, 26, 26 and 25, giving 0-25,
  // 26-51, 52-77 and 78-102.
  const std::uint32_t q = rows / jobs;
  const std::uint32_t r = rows % jobs;
  std::uint32_t start = 0;
  for (std::uint32_t j = 0; j < jobs; ++j) {
    const std::uint32_t len = q + (j < r ? 1 : 0);
    shares.push_back({start, start + len - 1});
    start += len;
  }
  return shares;
}

namespace {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

// Reads rows [first, last] of a column as doubles into dest (NULL -> 0).
void readColumn(const ColumnBase& col, std::uint32_t first, std::uint32_t last, double* dest) {
  KoltUtils::BitVector nulls;
  // Exclusive end, computed in 64 bits so that last + 1 cannot wrap, and capped at the values the
  // column holds.
  const std::uint64_t end = std::min<std::uint64_t>(static_cast<std::uint64_t>(last) + 1, col.size64());
  if (end > first) {
    if (!col.getNative(first, end, dest, sizeof(double), nulls)) {
      // text or other non-numeric kinds: the typed read converts what it can
      for (std::uint64_t r = first; r < end; ++r) {
        double v = 0.0;
        dest[r - first] = col.get(r, v) ? v : 0.0;
      }
    }
  }
  // The column may end before this share starts: with 10 values and rows 20 .. 29, end is 10, and
  // starting from first keeps the index r - first from going negative.
  for (std::uint64_t r = std::max<std::uint64_t>(end, first); r <= last; ++r)
    dest[r - first] = 0.0;  // rows the column does not reach
}

class ColDupJob : public KoltUtils::Parallel::JobBase, public KibPlaced {
public:
  ColDupJob(DupShare share, std::uint32_t begin, std::uint32_t last, std::uint32_t offset, std::uint32_t rows,
            const InternalTable& table, double* dest)
      : m_share(share), m_begin(begin), m_last(last), m_offset(offset), m_rows(rows), m_table(table), m_dest(dest) {}
  int run() override {
    if (m_share.none) return finished;
    // m_begin and m_last are 1-based and inclusive, while getColumn counts from 0.
    for (std::uint32_t c = m_begin - 1; c <= m_last - 1; ++c) {
      // With begin 2, offset 1 and 100 rows, table column 1 starts at element 100 and column 2 at
      // 200. The cast widens the product, which can exceed 32 bits.
      double* block = m_dest + static_cast<std::size_t>(m_offset + c - (m_begin - 1)) * m_rows;
      readColumn(*m_table.getColumn(c), m_share.first, m_share.last, block + m_share.first);
    }
    return finished;
  }
  void getMethod(std::ostream& os) const override { os << "ColDupJob"; }
  void getDetails(std::ostream& os) const override {
    os << "Begin Index: " << m_begin << "End Index: " << m_last << "Head Offset: " << m_offset;
  }

private:
  DupShare m_share;
  std::uint32_t m_begin;
  std::uint32_t m_last;
  std::uint32_t m_offset;
  std::uint32_t m_rows;
  const InternalTable& m_table;
  double* m_dest;
};

class RowDupJob : public KoltUtils::Parallel::JobBase, public KibPlaced {
public:
  RowDupJob(DupShare share, std::uint32_t beginIndex, std::uint32_t offset, std::uint32_t firstColumn,
            std::uint32_t endColumn, const InternalTable& table, double* dest)
      : m_share(share),
        m_beginIndex(beginIndex),
        m_offset(offset),
        m_firstColumn(firstColumn),
        m_endColumn(endColumn),
        m_table(table),
        m_dest(dest) {}
  int run() override {
    if (m_share.none) return finished;
    const std::uint32_t width = m_endColumn - m_firstColumn;
    const std::uint32_t n = m_share.last - m_share.first + 1;
    // readColumn writes its values side by side, but here neighbours in a column lie width
    // elements apart, so each column is read into this buffer and then scattered.
    std::vector<double> buffer(n);
    for (std::uint32_t c = m_firstColumn; c < m_endColumn; ++c) {
      readColumn(*m_table.getColumn(c), m_share.first, m_share.last, buffer.data());
      for (std::uint32_t k = 0; k < n; ++k) {
        const std::uint64_t r = m_share.first + k;
        // The share holds table rows, so the range's start is taken off again. With beginRow 11,
        // offset 1 and width 3, table row 12 in the second copied column lands at (12 - 10 + 1) *
        // 3 + 1 = 10.
        m_dest[(r - (m_beginIndex - 1) + m_offset) * width + (c - m_firstColumn)] = buffer[k];
      }
    }
    return finished;
  }
  void getMethod(std::ostream& os) const override { os << "RowDupJob"; }
  void getDetails(std::ostream& os) const override {
    os << "Begin Index: " << m_beginIndex << "Head Offset: " << m_offset;
  }

private:
  DupShare m_share;
  std::uint32_t m_beginIndex;
  std::uint32_t m_offset;
  std::uint32_t m_firstColumn;
  std::uint32_t m_endColumn;
  const InternalTable& m_table;
  double* m_dest;
};

template <class Job, class... Args>
void runShares(qtk::allocator& allocator, const std::vector<DupShare>& shares, Args&&... args) {
  KoltUtils::Parallel::Context context(3);  // a lone share is a job too
  for (const DupShare& s : shares) {
    // The arguments are passed on as they are, not forwarded, because every job in the loop is
    // built from the same ones.
    Job* job = new (allocator) Job(s, args...);  // in the duplicator's allocator
    KOLT_PARALLEL_PUSH(context, job);
    job->release();
  }
  // Both duplicate overloads hand out the buffer right after this call, so they rely on the copies
  // being complete when it returns.
  context.runThrows(4);
}

}  // namespace

// The table and the allocator are held by reference and must outlive the duplicator. The row and
// column counts are taken once, here, and later range checks use them.
template <class T, int StoreType>
DataDuplicator<T, StoreType>::DataDuplicator(const KoltCommonObjects::InternalTable& table, qtk::allocator& allocator)
    : m_table(table),
      m_allocator(allocator),
      m_data(qtk::stl_allocator<T>(allocator)),
      m_rows(table.size()),
      m_columns(static_cast<std::uint32_t>(table.getColumnCount())) {}

template <class T, int StoreType>
T* DataDuplicator<T, StoreType>::duplicate(std::uint32_t begin, std::uint32_t end, std::uint32_t offset) {
  static_assert(StoreType == 0 || StoreType == 1);
  if constexpr (StoreType == 1) {
    (void)begin;
    (void)end;
    (void)offset;
    KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "the row-wise duplicator copies rows, not column ranges");
  } else {
    const int m = getSysNumsCore();
    const std::uint32_t last = end - 1;
    // end == 0 is tested before last is used, since end - 1 wraps in that case. With 5 columns the
    // largest end is 6; begin 3 with end 3 is empty and refused.
    if (begin == 0 || end == 0 || last > m_columns || begin > last) {
      KIB_TRACE(TRACE_KIB_DUPLICATOR, 1) << "Column index is out of range or the offset is smaller than zero or "
                                            "the threadNumber is smaller(or equal) than 0 .";
      KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "",
                "Column index is out of range or the offset is smaller than zero or the threadNumber is "
                "smaller(or equal) than 0");
    }
    // Sizing comes before the jobs are made, because assign may move the storage whose address
    // they keep. The zeros also form the leading offset blocks, which no job writes.
    m_data.assign(static_cast<std::size_t>(end + offset - begin) * m_rows, T(0));
    runShares<ColDupJob>(m_allocator, duplicatorShares(m_rows, m), begin, last, offset, m_rows, m_table, m_data.data());
    return m_data.data();
  }
}

template <class T, int StoreType>
T* DataDuplicator<T, StoreType>::duplicate(std::uint32_t count, std::uint32_t beginRow, std::uint32_t offset,
                                           std::uint32_t firstColumn, std::uint32_t endColumn) {
  const int m = getSysNumsCore();
  // In a table of 10 rows, beginRow 8 allows a count of 3 (7 + 3 = 10) but not 4. Equal column
  // bounds pass and give an empty buffer.
  if (count == 0 || count > m_rows || beginRow == 0 || beginRow - 1 + count > m_rows || firstColumn > endColumn ||
      endColumn > m_columns) {
    KIB_TRACE(TRACE_KIB_DUPLICATOR, 1) << "Row index is out of range or the offset is smaller than zero or the "
                                          "threadNumber is smaller (or equal) than 0.";
    KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "",
              "Row index is out of range or the offset is smaller than zero or the threadNumber is smaller(or "
              "equal) than 0");
  }
  const std::uint32_t width = endColumn - firstColumn;
  m_data.assign(static_cast<std::size_t>(count + offset) * width, T(0));
  std::vector<DupShare> shares = duplicatorShares(count, m);
  // The shares count from 0 within the copied range; the shift turns them into table rows, which
  // RowDupJob expects. With beginRow 11, share 0-25 becomes 10-35.
  for (DupShare& s : shares) {
    s.first += beginRow - 1;
    s.last += beginRow - 1;
  }
  runShares<RowDupJob>(m_allocator, shares, beginRow, offset, firstColumn, endColumn, m_table, m_data.data());
  return m_data.data();
}

// The member definitions are in this source file, so a further value type or store type needs its
// instantiation here to link.
template class DataDuplicator<double, 0>;
template class DataDuplicator<double, 1>;

}  // namespace ZFN_KIB
