// Field kinds, stored data types and the descriptor every field of the
// tree-learning container is created from.
#pragma once

#include <cstdint>
#include <string>

// FieldTypes::OpType (CATEGORICAL 0, ORDINAL 1, CONTINUOUS 2) and
// FieldTypes::DataType (the container uses STRING 0, INTEGER 1, DOUBLE 3) are
// the PMML layer's field codes.
#include "Utilities/PMML/Pmml.h"

namespace ZFN_KIB {

// id: the column's position in the input table; target: 1 on the label field.
struct FieldDefinition {
  std::uint32_t id = 0;
  std::string name;
  std::int32_t opType = FieldTypes::CONTINUOUS;
  std::int32_t dataType = FieldTypes::DOUBLE;
  std::int32_t target = 0;
};

}  // namespace ZFN_KIB
