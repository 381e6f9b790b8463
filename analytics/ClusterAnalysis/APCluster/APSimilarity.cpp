#include "ClusterAnalysis/APCluster/APSimilarity.h"

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>
#include <KoltUtils/BitVector.h>

#include "Utilities/Matrix/ParallelRanges.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

std::vector<double> apReadAttributes(const KoltCommonObjects::InternalTable* table, std::uint64_t N, unsigned dim,
                                     std::uint32_t threads) {
  std::vector<double> rows(N * dim);
  const auto readColumn = [&](std::uint64_t j) {
    std::vector<double> column(N);
    KoltUtils::BitVector nulls;
    if (!table->getColumn(static_cast<std::size_t>(j + 1))->getNative(0, N, column.data(), 8, nulls))
      KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "an attribute column cannot be read as numbers.");
    for (std::uint64_t i = 0; i < N; ++i) rows[i * dim + j] = column[i];
  };
  if (threads <= 1 || N < 10000 || dim < 2) {
    for (unsigned j = 0; j < dim; ++j) readColumn(j);
    return rows;
  }
  runRanges(dim, std::min<std::uint64_t>(threads, dim), "AP_readJob",
            [&](std::uint64_t b, std::uint64_t e, std::uint64_t) {
              for (std::uint64_t j = b; j < e; ++j) readColumn(j);
            });
  return rows;
}

}  // namespace ZFN_KIB
