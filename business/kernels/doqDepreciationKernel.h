// Arithmetic of SLDEPRECIATION, SOYDEPRECIATION, DBDEPRECIATION and
// ANNUALDEPRECIATION over plain arrays.
#pragma once

#include <string>
#include <vector>

namespace businessFunctions {

// Depreciation schedules: rows of (VALUEINDEX, DEP_VALUE).
struct DepreciationInputs {
  std::vector<double> asset, lifeOrRate, indicator, assetType, periods;
  std::string assetName = "ASSET";
};
void depreciation(int method, const DepreciationInputs& in, std::vector<double>& index, std::vector<double>& amount);

}  // namespace businessFunctions
