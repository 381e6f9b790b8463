// Univariate statistics of every numeric column (catalogue function
// UNIVARSTAT): mean, median, quartiles, variance, standard deviation,
// skewness and kurtosis in one of three definitions each.
#pragma once

#include <cstddef>

namespace KoltCommonObjects {
class InternalTable;
}
namespace qtk {
class allocator;
}

namespace ZFN_KIB {

class KIBUnivariateStatPop {
public:
  KIBUnivariateStatPop(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* params,
                       KoltCommonObjects::InternalTable* result)
      : m_data(data), m_params(params), m_result(result) {}
  void execute();

private:
  KoltCommonObjects::InternalTable* m_data;
  KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_result;
};

namespace UnivariateStat {
// Median of count >= 1 values, reordering them partially.
double getMedian(double* values, std::size_t count);
// The eight statistics of one column of n >= 2 values in output order (mean,
// median, lower / upper quartile, variance, standard deviation, skewness,
// kurtosis); the values are reordered partially.
void columnStatistics(double* x, std::size_t n, int datasetType, int skewType, int kurtType, qtk::allocator& alloc,
                      double (&out)[8]);
}  // namespace UnivariateStat

}  // namespace ZFN_KIB
