/*
 * Names and parses PCA components and loads table columns into one contiguous column-ordered
 * buffer, with the rows split among jobs.
 */
#include "DataPreProcessing/PrinCompAnalysis/PCATables.h"

#include <charconv>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltUtils/BitVector.h>

#include "Utilities/Matrix/ParallelRanges.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {
namespace pca {

namespace {
constexpr std::string_view kPcaComponentPrefix = "Comp";
}

std::string componentName(std::uint64_t i) { return std::string(kPcaComponentPrefix) + std::to_string(i); }

// "Comp007" gives 7, while "Comp", "Comp-1" and a number beyond 64 bits give false. "Comp12x" also
// gives false but has already stored 12, so read the number only on true.
bool componentNumber(std::string_view name, std::uint64_t& number) {
  if (name.size() <= kPcaComponentPrefix.size() || name.substr(0, kPcaComponentPrefix.size()) != kPcaComponentPrefix)
    return false;
  const char* first = name.data() + kPcaComponentPrefix.size();
  const char* last = name.data() + name.size();
  if (*first < '0' || *first > '9') return false;
  const auto [end, ec] = std::from_chars(first, last, number);
  return ec == std::errc() && end == last;
}

ColumnMatrix::ColumnMatrix(qtk::allocator& allocator, std::uint64_t rows, std::uint64_t cols)
    : m_allocator(allocator), m_rows(rows), m_cols(cols) {
  const std::uint64_t count = rows * cols;
  // An empty matrix keeps a null pointer. The 64-byte alignment also satisfies the 16-byte aligned
  // map used in scoring.
  if (count > 0) m_data = static_cast<double*>(allocator.allocate(count * sizeof(double), 64));
}

ColumnMatrix::~ColumnMatrix() { m_allocator.deallocate(m_data); }

std::uint64_t loadJobCount(std::uint64_t rows, std::uint64_t threads) {
  if (rows < 5000 || threads > rows || threads <= 1) return 1;
  return threads;
}

void loadColumns(const KoltCommonObjects::InternalTable* table, std::size_t first, ColumnMatrix& X,
                 std::uint64_t threads, const RangeJobTexts& texts) {
  const std::uint64_t n = X.rows();
  // Each job fills rows b to e - 1 of every column, so writes do not overlap.
  runRanges(n, loadJobCount(n, threads), texts, [&](std::uint64_t b, std::uint64_t e, std::uint64_t) {
    if (b == e) return;
    KoltUtils::BitVector nulls;
    for (std::uint64_t j = 0; j < X.cols(); ++j) {
      const KoltCommonObjects::ColumnBase* col = table->getColumn(first + j);
      // NULLs are collected but not examined here.
      if (!col->getNative(b, e, X.column(j) + b, sizeof(double), nulls))
        KIB_RAISE(ERR_KIB_COMM_UNSUPPORTED_COL_TYPE, "COL", col->getName());
    }
  });
}

}  // namespace pca
}  // namespace ZFN_KIB
