// Arithmetic of SLDEPRECIATION, SOYDEPRECIATION, DBDEPRECIATION and
// ANNUALDEPRECIATION over plain arrays.
#pragma once

#include "frame/doqAllocators.h"
#include <string>
#include <vector>

namespace qtk {
class allocator;
}

namespace businessFunctions {

// Depreciation schedules: rows of (VALUEINDEX, DEP_VALUE).
struct DepreciationInputs {
  DOQVector<double> asset, lifeOrRate, indicator, assetType, periods;
  std::string assetName = "ASSET";
  const qtk::allocator* alloc = nullptr;  // asks for the whole output's memory before it is taken
};
void depreciation(int method, const DepreciationInputs& in, DOQVector<double>& index, DOQVector<double>& amount);

}  // namespace businessFunctions
