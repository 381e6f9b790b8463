// Records shared by the coordinator and the workers of the distributed
// boosted-tree trainer (DISTRIBUTED_GBDT, DISTRIBUTED_GBDT_ANY and
// DISTRIBUTED_GBDT_WORKER): column kinds, the requests and answers that
// travel through the step tables, and the layouts of those tables.
//
// Step tables (built once by the coordinator with buildTab):
//   "CTRL"     "SIDS"        name, integer, double, text (read as parameters)
//   "IN_DATA"  "IIIIIDS"     the step's argument rows
//   "OUT_DATA" "IIIDDDDSSI"  every partition's result rows, in no fixed order
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <KoltUtils/BitVector.h>

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {
namespace kwipo {
namespace gbdt {

// 0 continuous double column, 1 continuous integer column, 2 categorical
// integer column (named in CATEGORICAL_VARIABLE), 3 categorical text column.
enum DimType : std::int32_t { kContDouble = 0, kContInt = 1, kCateInt = 2, kCateText = 3 };
inline bool isCategorical(std::int32_t kind) { return kind >= kCateInt; }

inline constexpr const char* kCtrlSignature = "SIDS";
inline constexpr const char* kInSignature = "IIIIIDS";
inline constexpr const char* kOutSignature = "IIIDDDDSSI";
inline constexpr const char* kWorkerEntry = "DISTRIBUTED_GBDT_WORKER";
inline constexpr const char* kStateDescription = "gbdt state";

// One (tree, leaf, column) triple named by a request; tree = class index of
// the running iteration, leaf = position in that tree's leaf list.
struct SummaryRequest {
  std::uint64_t tree = 0, leaf = 0, dim = 0;
};
struct ContBinRequest {
  std::uint64_t tree = 0, leaf = 0, dim = 0;
  std::vector<double> cuts;  // ascending
};
struct CateBinRequest {
  std::uint64_t tree = 0, leaf = 0, dim = 0;
  std::uint64_t categoryCount = 0;
};
struct SplitInfo {
  std::uint64_t tree = 0, leaf = 0, dim = 0;
  double value = 0;           // continuous: rows with value < value go left
  std::int64_t category = 0;  // categorical: rows with this code go left
};
struct BinElem {
  double gradSum = 0, hessSum = 0;
  std::uint64_t count = 0;
  double lowerBound = 0;
};

// Appends one column per signature letter: "I" 32-bit integer, "D" double,
// "S" text, named "COL_<position>"; another letter adds no column but uses
// up its position.
void buildTab(const char* signature, KoltCommonObjects::InternalTable* table);

// Cell access of the step tables. get* answer false for a null cell (or a
// missing column or row); set* write one cell of row `row`.
bool getInt(const KoltCommonObjects::InternalTable* t, std::size_t col, std::uint64_t row, std::int64_t& v);
bool getDouble(const KoltCommonObjects::InternalTable* t, std::size_t col, std::uint64_t row, double& v);
bool getText(const KoltCommonObjects::InternalTable* t, std::size_t col, std::uint64_t row, std::string& v);
// The number columns of a step table read at once (integer columns as 32-bit
// values, the others as doubles), answering as getInt / getDouble do; only
// the first `read` columns when that is not 0 (the others answer through the
// table's cells). read() reads a table again into the buffers kept from the
// read before (a step after step reuses their memory).
class StepColumns {
public:
  StepColumns() = default;
  explicit StepColumns(const KoltCommonObjects::InternalTable* t, std::size_t read = 0) { this->read(t, read); }
  void read(const KoltCommonObjects::InternalTable* t, std::size_t read = 0);
  std::uint64_t size() const { return m_rows; }
  bool getInt(std::size_t col, std::uint64_t row, std::int64_t& v) const {
    if (col < m_cols.size() && m_cols[col].kind == Ints) {
      if (row >= m_rows || m_cols[col].nulls.test(row)) return false;
      v = m_cols[col].ints[row];
      return true;
    }
    return gbdt::getInt(m_table, col, row, v);
  }
  bool getDouble(std::size_t col, std::uint64_t row, double& v) const {
    if (col < m_cols.size() && m_cols[col].kind == Doubles) {
      if (row >= m_rows || m_cols[col].nulls.test(row)) return false;
      v = m_cols[col].doubles[row];
      return true;
    }
    return gbdt::getDouble(m_table, col, row, v);
  }
  // The buffer of a column read at once, for its size() rows (null when the
  // column was not read so or holds the other kind), and whether any of
  // those rows is NULL (a NULL row's value in the buffer is 0).
  const std::int32_t* ints(std::size_t col) const {
    return col < m_cols.size() && m_cols[col].kind == Ints ? m_cols[col].ints.get() : nullptr;
  }
  const double* doubles(std::size_t col) const {
    return col < m_cols.size() && m_cols[col].kind == Doubles ? m_cols[col].doubles.get() : nullptr;
  }
  bool anyNull(std::size_t col) const { return col >= m_cols.size() || m_cols[col].nulls.any(); }

private:
  enum Kind { None, Ints, Doubles };
  struct Column {
    Kind kind = None;
    std::unique_ptr<std::int32_t[]> ints;  // filled by the read, so not cleared before
    std::unique_ptr<double[]> doubles;
    std::uint64_t intRoom = 0, doubleRoom = 0;  // their lengths
    KoltUtils::BitVector nulls;
  };
  const KoltCommonObjects::InternalTable* m_table = nullptr;
  std::uint64_t m_rows = 0;
  std::vector<Column> m_cols;
};

// Appends a row of nulls and returns its number.
std::uint64_t appendRow(KoltCommonObjects::InternalTable* t);
void setInt(KoltCommonObjects::InternalTable* t, std::size_t col, std::uint64_t row, std::int64_t v);
void setDouble(KoltCommonObjects::InternalTable* t, std::size_t col, std::uint64_t row, double v);
void setText(KoltCommonObjects::InternalTable* t, std::size_t col, std::uint64_t row, const std::string& v);
void setNull(KoltCommonObjects::InternalTable* t, std::size_t col, std::uint64_t row);
// Gives one column `rows` rows (new cells NULL), the table's other columns
// unchanged.
void resizeColumn(KoltCommonObjects::InternalTable* t, std::size_t col, std::uint64_t rows);
// Writes rows [first, first + v.size()) of one column at once (the column
// grows to them, the table's other columns do not).
void setInts(KoltCommonObjects::InternalTable* t, std::size_t col, std::uint64_t first,
             std::span<const std::int32_t> v);
void setDoubles(KoltCommonObjects::InternalTable* t, std::size_t col, std::uint64_t first, std::span<const double> v);

}  // namespace gbdt
}  // namespace kwipo
}  // namespace ZFN_KIB
