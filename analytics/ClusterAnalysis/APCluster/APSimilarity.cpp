/*
 * Loads a table's numeric attribute columns into one row-major matrix, either in a single pass or
 * split into row ranges that run as jobs.
 */
#include "ClusterAnalysis/APCluster/APSimilarity.h"

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>
#include <KoltUtils/BitVector.h>

#include <ostream>

#include "Utilities/Matrix/ParallelRanges.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

qtk::vector<double> apReadAttributes(const KoltCommonObjects::InternalTable* table, std::uint64_t N, unsigned dim,
                                     std::uint32_t threads, qtk::allocator* jobs) {
  qtk::vector<double> rows(N * dim);
  // Rows [first, end) of every attribute column.
  const auto readRows = [&](std::uint64_t first, std::uint64_t end) {
    // Each range has its own column buffer and null bits; jobs share only the result matrix and
    // write disjoint rows of it, so no locking is needed.
    qtk::vector<double> column(end - first);
    KoltUtils::BitVector nulls;
    // Table column 0 is passed over, so attribute j comes from column j + 1. With dim 3, row 2 of
    // attribute 1 lands at index 7.
    for (unsigned j = 0; j < dim; ++j) {
      if (!table->getColumn(static_cast<std::size_t>(j) + 1)->getNative(first, end, column.data(), 8, nulls))
        KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "an attribute column cannot be read as numbers.");
      for (std::uint64_t i = first; i < end; ++i) rows[i * dim + j] = column[i - first];
    }
  };
  // Small tables are read inline, as are those with fewer rows than threads.
  if (threads <= 1 || N < 10000 || N < threads) {
    readRows(0, N);
    return rows;
  }
  const RangeDetails details = [dim](std::ostream& os, std::uint64_t b, std::uint64_t e, std::uint64_t) {
    os << "Attribute number: " << dim << " starts from: " << b << " end to: " << e - 1;
  };
  runRanges(N, threads, RangeJobTexts{"AP_readJob", details, nullptr, jobs},
            [&](std::uint64_t b, std::uint64_t e, std::uint64_t) { readRows(b, e); });
  return rows;
}

}  // namespace ZFN_KIB
