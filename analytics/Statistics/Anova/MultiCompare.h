// Post hoc pairwise comparisons of group means after an ANOVA:
// Tukey-Kramer (0), Bonferroni (1), Dunn-Sidak (2), Scheffe (3), Fisher's
// LSD (4); adjusted p-values and confidence limits per pair.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

struct MultiCompareRow {
  std::string first;
  std::string second;
  double meanDifference = 0;
  double standardError = 0;
  double pValue = 0;
  double lowerLimit = 0;
  double upperLimit = 0;
};

// Critical value of the method for k groups and nu degrees of freedom (a NaN
// becomes +infinity).
double multiCompareCritical(int method, int k, std::uint32_t nu, double alpha);
// p-value (at most 1; NaN stays NaN) of a pair with statistic t.
double multiCompareP(int method, int k, std::uint32_t nu, double t);
void fillCompareRow(MultiCompareRow& row, const std::string& a, const std::string& b, double meanA, double meanB,
                    double se, double critical, int method, int k, std::uint32_t nu);
// Writes the rows into a "[S][S][d][d][d][d][d]" table; p-value and limits
// stay NULL when not finite.
void writeCompareRows(KoltCommonObjects::InternalTable* t, std::span<const MultiCompareRow> rows);

}  // namespace ZFN_KIB
