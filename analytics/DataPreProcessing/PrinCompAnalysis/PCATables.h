// What principal component analysis and its projection share: the component
// names of the LOADINGS table ("Comp1", "Comp2", ...), the column-ordered
// double buffer of a table's variables and its parallel load.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <qtk/allocator.h>

#include "Utilities/Matrix/ParallelRanges.h"

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {
namespace pca {

// "Comp" followed by i in decimal.
std::string componentName(std::uint64_t i);
// The number of a name "Comp<digits>"; false for any other name.
bool componentNumber(std::string_view name, std::uint64_t& number);

// n x p doubles in column order (variable j at [j * n, (j + 1) * n)),
// uninitialised, from an allocator; freed with the object.
class ColumnMatrix {
public:
  ColumnMatrix(qtk::allocator& allocator, std::uint64_t rows, std::uint64_t cols);
  ~ColumnMatrix();
  ColumnMatrix(const ColumnMatrix&) = delete;
  ColumnMatrix& operator=(const ColumnMatrix&) = delete;
  double* data() noexcept { return m_data; }
  const double* data() const noexcept { return m_data; }
  double* column(std::uint64_t j) noexcept { return m_data + j * m_rows; }
  std::uint64_t rows() const noexcept { return m_rows; }
  std::uint64_t cols() const noexcept { return m_cols; }

private:
  qtk::allocator& m_allocator;
  double* m_data = nullptr;
  std::uint64_t m_rows;
  std::uint64_t m_cols;
};

// Jobs of a row-range load: one when rows < 5000, threads > rows or
// threads <= 1, otherwise `threads`.
std::uint64_t loadJobCount(std::uint64_t rows, std::uint64_t threads);

// Reads table columns first .. first + X.cols() - 1 (all X.rows() rows) as
// doubles into X, row ranges in loadJobCount host jobs showing `texts`. The
// columns are numeric and hold no NULLs (callers check first).
void loadColumns(const KoltCommonObjects::InternalTable* table, std::size_t first, ColumnMatrix& X,
                 std::uint64_t threads, const RangeJobTexts& texts);

}  // namespace pca
}  // namespace ZFN_KIB
