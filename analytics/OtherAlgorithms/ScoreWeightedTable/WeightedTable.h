// The per-attribute maps of the weighted score table: a discrete map takes
// the value of the key equal to the attribute's value (0 when absent), a
// continuous map the value of the largest boundary at or below it (0 below
// the smallest). Keys and mapped values are read from two columns of the map
// table, the first row of a repeated key wins; numbers are 32-bit floats as
// in the stored maps.
//
//   discrete flag >= 1: texts (67, 83, 86), integers (73), other numbers
//                       (70, 77, 100) read as floats
//   discrete flag <= 0: integers (73), other numbers (70, 77, 100)
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <qtk/allocator.h>

#include "Utilities/ColumnEncoding/SimpleVectorMem.h"

namespace KoltCommonObjects {
class ColumnBase;
}

namespace ZFN_KIB {

class Key2WeightBase {
public:
  virtual ~Key2WeightBase() = default;
  // Reads the attribute's value of every data row.
  virtual void getData(const KoltCommonObjects::ColumnBase& column) = 0;
  // Reads `rows` keys and mapped values.
  virtual void CreateMapFun(std::uint64_t rows, const KoltCommonObjects::ColumnBase& keys,
                            const KoltCommonObjects::ColumnBase& values) = 0;
  // values[r] += weight * map(value of r) for r in [begin, end): the product
  // in single precision, the sum in double, stored as a float.
  virtual void run(float* values, std::uint64_t begin, std::uint64_t end, float weight) const = 0;
};

// The mapper of an attribute column, or null for a type (or a text column
// marked continuous) that no mapper takes. The mapper, its map, the
// attribute's values and the boundary list live in `allocator` (the call's
// node).
KibInPtr<Key2WeightBase> makeKey2Weight(int discreteFlag, int typeCode, qtk::allocator& allocator);

// Raises ERR_KIB_COMM_INTERNAL_ERR "Data reading failed. Check trace for
// details." after tracing the failed read of row `row` of the column.
[[noreturn]] void weightedTableReadFailed(const KoltCommonObjects::ColumnBase& column, std::uint64_t row);

}  // namespace ZFN_KIB
