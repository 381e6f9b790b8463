// Univariate statistics of every numeric column (catalogue function
// UNIVARSTAT): mean, median, quartiles, variance, standard deviation,
// skewness and kurtosis in one of three definitions each.
#pragma once

#include <cmath>
#include <cstddef>

namespace KoltCommonObjects { class InternalTable; }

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
} // namespace UnivariateStat

namespace STAT {
// Skewness / kurtosis of n values by type (0: g1 / g2; 1: adjusted
// Fisher-Pearson, needs n > 2 / n > 3; 2: (1-1/n)^1.5 g1 / (1-1/n)^2 a - 3),
// about the given mean (NaN: the parallel mean of the values).
double statSkewness(const double* x, std::size_t n, int type, double mean = std::nan(""));
double statKurtosis(const double* x, std::size_t n, int type, double mean = std::nan(""));
} // namespace STAT

} // namespace ZFN_KIB
