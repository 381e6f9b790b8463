// The column operations of the factorized regression preprocessing: the
// metadata of one column, the bound of its entries per row, the user and
// item one-hots with their side rows, and the encoding of one feature
// column into a block. Rows are handled in chunks of 1000 by host jobs;
// each row is written by one job only.
#pragma once

#include <functional>

#include <cstdint>
#include <string>
#include <vector>

#include "RecommenderSystem/FRM/FRMData.h"
#include "RecommenderSystem/FRM/FRMMetadata.h"

namespace ZFN_KIB {

namespace Utility {
class DataTableViewBase;
}
using Utility::DataTableViewBase;

struct FRMColumn {
  const DataTableViewBase* view;
  std::uint64_t col;
  std::string name() const;
  int type() const;
  std::uint64_t rows() const;
};

// body(item) for items 0 .. count - 1 in min(count, threads) host jobs of
// the parallel context (a lone one too; none for no items), each taking
// one item at a time from a shared counter; `jobClass` is each job's
// method and details. The job objects are made in `allocator`.
void frmRunItemJobs(const char* jobClass, std::uint32_t threads, std::uint64_t count, qtk::allocator& allocator,
                    const std::function<void(std::uint64_t)>& body);

// Distinct non-null texts of the column in ascending byte order; each new
// one gets the map's entry count as index. The texts are found and ordered
// in `work`, asked for before the map takes them.
void frmProcessIdColumn(const FRMColumn& column, FRMMetadata::NameMap& idMap, qtk::allocator& work);
// Mean of a numerical column, or category map and cell bound of a
// categorical one; nothing for another column.
void frmProcessColumnMetadata(const FRMColumn& column, const FRMMetadata::NameMap& numericalNames,
                              const FRMMetadata::NameMap& categoricalNames, FRMMetadata::Means& means,
                              FRMMetadata::CategoryMaps& categoryMaps, FRMMetadata::Counts& maxValues);
// Adds the column's upper bound of entries to nnz[row] (rows of the
// column's table; a filtered row may be counted, the caller resets it).
void frmUpdateMaxnnz(const FRMColumn& column, const FRMRowFlags* rowFilter, const FRMMetadata::NameMap& numericalNames,
                     const FRMMetadata::NameMap& categoricalNames, const FRMMetadata::Counts& maxValues,
                     FRMRowCounts& nnz, std::uint32_t threads);
// One-hot of the known ids at offset + index, and every sample's side row
// (its id's first side-table row, or the mean row when the side table has
// no such id). `sideId` is null for a side table without columns.
void frmProcessUserItemColumn(const FRMColumn& dataColumn, const FRMColumn* sideId, std::uint64_t sideRows,
                              const FRMMetadata::NameMap& idMap, FRMSparseBuilder& R, std::uint64_t offset,
                              qtk::vector<std::int32_t>& rowIndex, FRMRowFlags& sideRowUsed, bool useNewInfo,
                              std::uint32_t threads);
// Writes one feature column into the block at its numerical column or its
// category run; with writeMeanRow the block's last row gets the mean.
void frmProcessColumn(const FRMColumn& column, const FRMRowFlags* rowFilter, const FRMMetadata::NameMap& numericalNames,
                      const FRMMetadata::NameMap& categoricalNames, const FRMMetadata::Means& means,
                      const FRMMetadata::CategoryMaps& categoryMaps, FRMSparseBuilder& matrix, std::uint64_t offset,
                      bool writeMeanRow, std::uint64_t meanRow, std::uint32_t threads);

}  // namespace ZFN_KIB
