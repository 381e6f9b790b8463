// Table kits that drivers call while preparing their input: the thread
// count, moving the dependent column, removing rows with nulls, the excluded
// feature columns, a generated ID column, removing the ID column, the
// categorical flags, category numbering, copying an ID cell or column into a
// result, the type comparison of two columns, bulk column writes and column
// standardisation.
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

// Thread counts of the drivers with their own THREAD_RATIO rule. With a
// THREAD_RATIO row of value r (w = getSysNumsCore()):
//   Ceil:  0 < r <= 1 gives ceil(w r), r = 0 gives 1, any other r `otherRatio`;
//   Trunc: 0 <= r <= 1 gives max(1, trunc(w r)), any other r `otherRatio`.
// Without a THREAD_RATIO row: the integer parameter `numberName` (default
// `defaultNumber`, valid 1 .. `maxNumber`), or `defaultNumber` for an empty
// name.
enum class ThreadRatioRule { Ceil, Trunc };
std::uint32_t readThreadCount(const InternalTable* params, ThreadRatioRule rule, std::uint32_t otherRatio,
                              std::string_view numberName, int defaultNumber, int maxNumber = 512);

// Moves the DEPENDENT_VARIABLE column (default: dependent, which receives the
// name used). <false, true>: to the end keeping the others' order;
// <false, false>: to the end by one swap; <true, false>: to column 1.
// 0 done, 1 not found, 2 (<true, false>) it is the ID column, 3 too few
// columns, -1 a swap was refused.
template <bool IdFirst, bool KeepOrder>
std::int8_t adjustDependent(InternalTable* data, const InternalTable* params, qtk::string& dependent);

// Removes the rows with a null in one of the listed columns, walked in list
// order; an index past the column count ends the row's walk (the indices after
// it are not read). Number of rows removed, or -1.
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

// HAS_ID (default 1) = 0: inserts an integer column `name` as column 0,
// resized to the former first column's rows; its cells are the host's (NULL),
// none is written. 1 nothing added, 0 added, -1 refused.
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

// The host type codes of two columns agree, the fixed-point codes 240, 241
// and 242 counting as 66.
bool sameTypeCode(const KoltCommonObjects::ColumnBase* a, const KoltCommonObjects::ColumnBase* b);
// Both columns have the same letter of the table-type patterns (I, d or S).
bool sameTypeLetter(const KoltCommonObjects::ColumnBase* a, const KoltCommonObjects::ColumnBase* b);
// Raises ERR_KIB_COMM_COL_TYPE_NOT_MATCH (COL1 = a's name, COL2 = b's name)
// unless sameTypeCode (exactCode) or sameTypeLetter holds.
void checkSameType(const KoltCommonObjects::ColumnBase* a, const KoltCommonObjects::ColumnBase* b, bool exactCode);
// Resizes `to` to n rows and writes rows [0, n) of `from` into it (kinds
// converted as the host does); raises ERR_KIB_COMM_INTERNAL_ERR when the host
// refuses.
void copyRows(const KoltCommonObjects::ColumnBase* from, KoltCommonObjects::ColumnBase* to, std::uint64_t n);
// Resizes the column to n rows and writes the n doubles (or 32-bit integers)
// in one call; raises ERR_KIB_COMM_INTERNAL_ERR when the host refuses.
void writeColumn(KoltCommonObjects::ColumnBase* column, const double* values, std::uint64_t n);
void writeColumn(KoltCommonObjects::ColumnBase* column, const std::int32_t* values, std::uint64_t n);

// Column-contiguous standardisation (n values per column, p columns):
// means, sample standard deviations, out = (x - mean) / sd. A constant
// column has sd 0 and gives (x - mean) = 0 in out. n <= 1 or p = 0: nothing
// is written.
template <class T>
void standarise(const T* x, std::uint64_t n, std::uint64_t p, T* out, T* means, T* sds);

}  // namespace impl_kib
}  // namespace ZFN_KIB
