// Arithmetic of SLDEPRECIATION, SOYDEPRECIATION, DBDEPRECIATION and
// ANNUALDEPRECIATION over plain arrays.
#pragma once

#include <string>
#include <vector>

namespace qtk {
class allocator;
}

namespace businessFunctions {

// Depreciation schedules: rows of (VALUEINDEX, DEP_VALUE).
struct DepreciationInputs {
  std::vector<double> asset, lifeOrRate, indicator, assetType, periods;
  std::string assetName = "ASSET";
  const qtk::allocator* alloc = nullptr;  // checks each schedule's memory before it is written
};
void depreciation(int method, const DepreciationInputs& in, std::vector<double>& index, std::vector<double>& amount);

}  // namespace businessFunctions
