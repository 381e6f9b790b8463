#include "DataPreProcessing/ScalingRange/ColumnScaler.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <KoltCommonObjects/ColumnBase.h>

#include "kibDefines.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;

namespace {
constexpr double kEps = 2.220446049250313e-16;
const char* const kTail =
    "' will cause division by zero. Please try another scaling method or set 'DIVISION_BY_ZERO_HANDLER' = 0 to "
    "ignore columns that will cause division by zero (these columns will not be scaled).";
} // namespace

ColumnScalerBase::~ColumnScalerBase() = default;

std::string ColumnScalerBase::sourceName() const
{
    return m_source ? std::string(m_source->getName().data(), m_source->getName().size()) : std::string();
}

void ColumnScalerBase::readDataFromColumn(const ColumnBase* column)
{
    const std::uint32_t n = column ? column->size() : 0;
    m_data.resize(n);
    if (n == 0) return;
    // Bulk read; nulls are checked row by row only when the column has any.
    if (column->hasNulls()) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "ColumnScalerBase: encounter NULL when reading data from column.");
    for (std::uint32_t i = 0; i < n; ++i) {
        double v = 0.0;
        if (!column->get(i, v))
            KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "ColumnScalerBase: encounter NULL when reading data from column.");
        m_data[i] = v;
    }
}

void ColumnScalerBase::writeDataToColumn(ColumnBase* column) const
{
    column->resize(m_data.size());
    for (std::size_t i = 0; i < m_data.size(); ++i) column->set(i, m_data[i]);
}

void MinMaxColumnScaler::initialize()
{
    if (m_data.empty()) return;
    const auto [lo, hi] = std::minmax_element(m_data.begin(), m_data.end());
    m_min = *lo;
    m_max = *hi;
}

void MinMaxColumnScaler::scale(ColumnBase* out, DivisionByZeroHandler handler, bool& ignored)
{
    ignored = false;
    if (!(std::fabs(m_max - m_min) >= kEps)) {
        if (handler == RAISE_ERROR)
            KIB_RAISE(ERR_KIB_SCALING_RANGE_ERROR, "ERROR",
                      "Using SCALING_METHOD 'Min-max' on column '" + sourceName() + kTail);
        ignored = true;
    } else {
        const double r = (m_newMax - m_newMin) / (m_max - m_min);
        const double lo = m_min, nlo = m_newMin;
        for (double& x : m_data) x = (x - lo) * r + nlo;
    }
    writeDataToColumn(out);
}

void ZscoreColumnScaler::scale(ColumnBase* out, DivisionByZeroHandler handler, bool& ignored)
{
    ignored = false;
    // A spread that is not a number (one row under the sample deviation) counts as zero.
    if (!(m_spread >= kEps)) {
        if (handler == RAISE_ERROR)
            KIB_RAISE(ERR_KIB_SCALING_RANGE_ERROR, "ERROR",
                      "Using SCALING_METHOD " + getScalerName() + " on column '" + sourceName() + kTail);
        ignored = true;
    } else {
        const double c = m_center, s = m_spread;
        for (double& x : m_data) x = (x - c) / s;
    }
    writeDataToColumn(out);
}

void MeanSDColumnScaler::initialize()
{
    const double n = static_cast<double>(m_data.size());
    double sum = 0.0;
    for (double x : m_data) sum += x;
    m_center = sum / n;
    double sq = 0.0;
    for (double x : m_data) sq += (x - m_center) * (x - m_center);
    m_spread = std::sqrt(sq / (n - 1));
}

void MeanMADColumnScaler::initialize()
{
    const double n = static_cast<double>(m_data.size());
    double sum = 0.0;
    for (double x : m_data) sum += x;
    m_center = sum / n;
    double ab = 0.0;
    for (double x : m_data) ab += std::fabs(x - m_center);
    m_spread = ab / n;
}

double MedianMADColumnScaler::findMedian(qtk::vector<double>& v)
{
    const std::size_t n = v.size();
    if (n == 0) return std::numeric_limits<double>::quiet_NaN();
    if (n == 1) return v[0];
    const std::size_t h = n / 2;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(h), v.end());
    if (n % 2 == 1) return v[h];
    const double below = *std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(h));
    return (v[h] + below) * 0.5;
}

void MedianMADColumnScaler::initialize()
{
    qtk::vector<double> copy(m_data);
    m_center = findMedian(copy);
    for (std::size_t i = 0; i < m_data.size(); ++i) copy[i] = std::fabs(m_data[i] - m_center);
    m_spread = findMedian(copy);
}

void DecimalColumnScaler::initialize()
{
    double a = 0.0;
    for (double x : m_data) a = std::max(a, std::fabs(x));
    int j = 0;
    while (a > 1) {
        a /= 10;
        ++j;
    }
    m_power = j;
}

void DecimalColumnScaler::scale(ColumnBase* out, DivisionByZeroHandler, bool& ignored)
{
    ignored = false;
    const double f = std::pow(10.0, -m_power);
    for (double& x : m_data) x *= f;
    writeDataToColumn(out);
}

int getScalingType(int scalingMethod, int zscoreMethod)
{
    if (scalingMethod == 1) {
        if (zscoreMethod == 1) return 2;
        if (zscoreMethod == 2) return 3;
        return 1;
    }
    if (scalingMethod == 2) return 4;
    return 0;
}

} // namespace ZFN_KIB
