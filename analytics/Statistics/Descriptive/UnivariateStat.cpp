#include "Statistics/Descriptive/UnivariateStat.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>

#include "KIBTableTypeVerifier.h"
#include "Statistics/Common/StatTableIO.h"
#include "Statistics/CommonFunctions/BasicStatFuncParallel.h"
#include "kibDefines.h"
#include "kibParameters.h"

namespace ZFN_KIB {

namespace UnivariateStat {
double getMedian(double* values, std::size_t count)
{
    const std::size_t mid = count / 2;
    std::nth_element(values, values + mid, values + count);
    double m = values[mid];
    if (count % 2 == 0)
        m = (*std::max_element(values, values + mid) + m) / 2;
    return m;
}
} // namespace UnivariateStat

namespace STAT {
namespace {
// Central power sums M2, M3, M4 about the mean, in long double.
void powerSums(const double* x, std::size_t n, double mean, long double& m2, long double& m3, long double& m4,
               const char* fn)
{
    if (std::isnan(mean) && !statParallelMean(x, x + n, 1, mean))
        KIB_RAISE(ERR_KIB_STATISTIC_LOGIC_ERROR, "FUNCTION", fn);
    m2 = m3 = m4 = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const long double d = static_cast<long double>(x[i]) - mean;
        const long double d2 = d * d;
        m2 += d2;
        m3 += d2 * d;
        m4 += d2 * d2;
    }
    if (!std::isfinite(static_cast<double>(m4)) || !std::isfinite(static_cast<double>(m3)))
        KIB_RAISE(ERR_KIB_STATISTIC_SUM_OVERFLOW, "FUNCTION", fn);
}
} // namespace

double statSkewness(const double* x, std::size_t n, int type, double mean)
{
    if (n == 0 || (type == 1 && n <= 2))
        KIB_RAISE(ERR_KIB_STATISTIC_LOGIC_ERROR, "FUNCTION", "statSkewness");
    long double m2, m3, m4;
    powerSums(x, n, mean, m2, m3, m4, "statSkewness");
    const long double nn = n;
    const double g1 = static_cast<double>(std::sqrt(nn) * m3 / std::pow(m2, 1.5L));
    if (type == 0)
        return g1;
    if (type == 1)
        return std::sqrt(static_cast<double>(n) * (n - 1.0)) / (n - 2.0) * g1;
    return std::pow(1 - 1.0 / n, 1.5) * g1;
}

double statKurtosis(const double* x, std::size_t n, int type, double mean)
{
    if (n == 0 || (type == 1 && n <= 3))
        KIB_RAISE(ERR_KIB_STATISTIC_LOGIC_ERROR, "FUNCTION", "statKurtosis");
    long double m2, m3, m4;
    powerSums(x, n, mean, m2, m3, m4, "statKurtosis");
    const double a = static_cast<double>(static_cast<long double>(n) * m4 / (m2 * m2));
    const double g2 = a - 3;
    const double nd = static_cast<double>(n);
    if (type == 0)
        return g2;
    if (type == 1)
        return (nd - 1) / ((nd - 2) * (nd - 3)) * ((nd + 1) * g2 + 6);
    return (1 - 1 / nd) * (1 - 1 / nd) * a - 3;
}
} // namespace STAT

void KIBUnivariateStatPop::execute()
{
    TableVerifier v("[Id]+");
    v.verify(m_data);
    v.setRegExp("SIdS");
    v.verify(m_params);
    v.setRegExp("[S][d]+");
    v.verify(m_result);
    if (statio::tableHasNull(m_data))
        for (std::size_t c = 0; c < m_data->getColumnCount(); ++c)
            if (statio::columnHasNull(m_data, c))
                KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_TABLE, "COL", statio::columnName(m_data, c), "TAB",
                          statio::tableLabel(m_data));
    const std::uint64_t n = m_data->size64();
    if (n < 2) {
        KIB_TRACE(TRACE_KIB_STATISTICS, 1) << "the input dataset is too small.";
        KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "Internal error: the input dataset is too small.");
    }
    const std::size_t m = m_data->getColumnCount();
    if (m_result->getColumnCount() != m + 1) {
        KIB_TRACE(TRACE_KIB_STATISTICS, 1)
            << "the numeric columns size in result table should be the same as the input table columns size.";
        KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG",
                  "Internal error: the numeric columns size in result table should be the same as the input table "
                  "columns size.");
    }
    KIB_TRACE(TRACE_KIB_STATISTICS, 3) << "Verify table successfully";
    KIBSubAllocator sub("KIBUniStatFunctionAllocator");
    KibParameters<int> ip(m_params);
    ip.registerParameter("DATASET_TYPE", 0, new rangeChecker<int>(0, 1, true, true));
    ip.registerParameter("SKEWNESS_TYPE", 1, new rangeChecker<int>(0, 2, true, true));
    ip.registerParameter("KURTOSIS_TYPE", 1, new rangeChecker<int>(0, 2, true, true));
    const int datasetType = ip["DATASET_TYPE"];
    const int skewType = ip["SKEWNESS_TYPE"];
    const int kurtType = ip["KURTOSIS_TYPE"];
    KIB_TRACE(TRACE_KIB_STATISTICS, 3) << "get arguments successfully";

    std::vector<double> res(8 * m);
    for (std::size_t j = 0; j < m; ++j) {
        std::vector<double> x = statio::readColumn(m_data, j);
        const double* b = x.data();
        const double* e = b + n;
        double mean = 0, var = 0;
        if (!STAT::statParallelMean(b, e, 1, mean))
            KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "mean of a column");
        if (datasetType == 0) {
            STAT::statParallelVarianceWithSampleMean(b, e, 1, mean, var);
        } else {
            double ss = 0;
            STAT::statParallelSquaredSum(b, e, 1, mean, ss);
            var = ss / static_cast<double>(n);
        }
        const double skew = STAT::statSkewness(b, n, skewType, mean);
        const double kurt = STAT::statKurtosis(b, n, kurtType, mean);
        const double median = UnivariateStat::getMedian(x.data(), n);
        const std::size_t half = n / 2;
        const double lq = UnivariateStat::getMedian(x.data(), half);
        const double uq = UnivariateStat::getMedian(x.data() + half + (n % 2), half);
        const double vals[8] = {mean, median, lq, uq, var, std::sqrt(var), skew, kurt};
        for (int r = 0; r < 8; ++r)
            res[r * m + j] = vals[r];
    }
    KIB_TRACE(TRACE_KIB_STATISTICS, 3) << "do calculation successfully";
    static const char* names[8] = {"mean",     "median",             "lower quartile", "upper quartile",
                                   "variance", "standard deviation", "skewness",       "kurtosis"};
    for (std::size_t c = 0; c <= m; ++c) {
        m_result->getColumn(c)->resize(0);
        m_result->getColumn(c)->resize(8);
    }
    for (int r = 0; r < 8; ++r) {
        m_result->getColumn(0)->set(r, names[r]);
        for (std::size_t j = 0; j < m; ++j)
            if (!std::isnan(res[r * m + j]))
                m_result->getColumn(j + 1)->set(r, res[r * m + j]);
    }
    KIB_TRACE(TRACE_KIB_STATISTICS, 3) << "save result successfully";
    KIB_TRACE(TRACE_KIB_STATISTICS, 3) << "execute the procedure successfully";
}

} // namespace ZFN_KIB
