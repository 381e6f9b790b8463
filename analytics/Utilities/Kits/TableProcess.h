// Table kits that drivers call while preparing their input: the thread
// count, moving the dependent column, removing rows with nulls, the excluded
// feature columns, a generated ID column, removing the ID column, the
// categorical flags, category numbering, copying an ID cell into a result
// and column standardisation.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include <qtk/containers.h>
#include <qtk/string.h>

namespace KoltCommonObjects {
class InternalTable;
class ColumnBase;
}  // namespace KoltCommonObjects

namespace ZFN_KIB {
namespace impl_kib {

using KoltCommonObjects::InternalTable;

// trunc((workers + 1) * THREAD_RATIO), at least 1; a ratio outside [0, 1]
// is replaced by defaultRatio.
std::uint32_t readNumThreads(const InternalTable* params, double defaultRatio);
// THREAD_RATIO when present, else the named integer parameter (> 0), else
// the ratio form with defaultRatio.
std::uint32_t readNumThreads(const InternalTable* params, std::string_view name, double defaultRatio);

// With a THREAD_RATIO row: ceil(workers * ratio) for 0 < ratio <= 1, else 1
// (no error). Without one: the integer parameter `countName` (default 1,
// checked 1 .. 512), or 1 when countName is empty.
std::uint32_t readCeilRatioThreads(const InternalTable* params, std::string_view countName);

// Moves the DEPENDENT_VARIABLE column (default: dependent, which receives the
// name used). <false, true>: to the end keeping the others' order;
// <false, false>: to the end by one swap; <true, false>: to column 1.
// 0 done, 1 not found, 2 (<true, false>) it is the ID column, 3 too few
// columns, -1 a swap was refused.
template <bool IdFirst, bool KeepOrder>
std::int8_t adjustDependent(InternalTable* data, const InternalTable* params, qtk::string& dependent);

// Removes the rows with a null in one of the listed columns; indices past the
// column count are skipped. Number of rows removed, or -1.
std::int32_t removeMissingRows(InternalTable* data, const qtk::vector<std::uint64_t>& columns,
                               qtk::vector<double>* rowValues = nullptr);
// Ranged form over columns [first, end): rows with a null in the range (any
// form) or with all cells null (removeAllMissingRows); the matching entries
// of rowValues go too. Number of rows removed, or -1.
std::int32_t removeMissingRows(InternalTable* data, std::uint64_t first, std::uint64_t end,
                               qtk::vector<double>* rowValues = nullptr);
std::int32_t removeAllMissingRows(InternalTable* data, std::uint64_t first, std::uint64_t end,
                                  qtk::vector<double>* rowValues = nullptr);

// The columns named by EXCLUDED_FEATURE: (index, name) in column order.
void retExcludedColIdx(const InternalTable* data, const InternalTable* params,
                       qtk::vector<std::pair<std::uint32_t, qtk::string>>& out);

// HAS_ID (default 1) = 0: inserts an integer column `name` holding 0..n-1
// as column 0. 1 nothing added, 0 added, -1 refused.
std::int8_t addID(InternalTable* data, const InternalTable* params, std::string_view name);

// HAS_ID (default 0) = 1: removes column 0. 0 removed, 1 nothing to do,
// 2 too few columns, -1 refused.
std::int32_t removeID(InternalTable* data, const InternalTable* params);

// One flag per data column: 1 when CATEGORICAL_VARIABLE names it.
qtk::vector<std::int8_t> retrieveCategorical(const InternalTable* data, const InternalTable* params);

// Each distinct integer value of the column mapped to its rank (ascending).
qtk_adp::map<int, unsigned long> readCatColM(const KoltCommonObjects::ColumnBase* column);

// Copies cell `row` of `from` into cell `toRow` of `to`, keeping the kind of
// value (text, double, or integer through 64 bits); a NULL stays NULL.
void copyCell(const KoltCommonObjects::ColumnBase* from, std::uint64_t row, KoltCommonObjects::ColumnBase* to,
              std::uint64_t toRow);

// Column-contiguous standardisation (n values per column, p columns):
// means, sample standard deviations, out = (x - mean) / sd. A constant
// column has sd 0 and gives (x - mean) = 0 in out. n <= 1 or p = 0: nothing
// is written.
template <class T>
void standarise(const T* x, std::uint64_t n, std::uint64_t p, T* out, T* means, T* sds);

}  // namespace impl_kib
}  // namespace ZFN_KIB
