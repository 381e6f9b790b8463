#include "TimeSeries/CorrelationFunction/KIBSampleCorrelationDriverPop.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/smartptr_handle.h>

#include "Statistics/Common/StatTableIO.h"
#include "TimeSeries/CorrelationFunction/CrossCorrelation.h"
#include "Utilities/Kits/TableProcess.h"
#include "Utilities/TimeSeriesKit/AutoCorrelation.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace ZFN_KIB {

namespace sample_correlation_impl {

// The values of column col from row 0 up to its first NULL.
qtk::vector<double> readUntilNull(const InternalTable* t, std::size_t col, qtk::allocator& allocator)
{
    qtk::vector<double> out(allocator);
    const ColumnBase* c = t->getColumn(col);
    const std::uint64_t rows = t->size64();
    for (std::uint64_t r = 0; r < rows; ++r) {
        double v = 0;
        if (!c->get(r, v))
            break;
        out.push_back(v);
    }
    return out;
}

} // namespace sample_correlation_impl

void KIBSampleCorrelationDriverPop::execute()
{
    KIBSubAllocator sub("KIBSampleCorrelationAllocator");
    qtk::allocator& alloc = sub.get();
    KIB_TRACE(TRACE_KIB_CORRELATION, 3) << "Information: KIBSampleCorrelationDriverpop::execute() begin";
    KIB_TRACE(TRACE_KIB_CORRELATION, 3) << "Begin check table type";
    TableVerifier verifier("I[Id]+");
    verifier.verify(m_data);
    verifier.setRegExp("SIdS");
    verifier.verify(m_params);
    verifier.setRegExp("I[Id][Id][Id]");
    verifier.verify(m_result);
    if (statio::columnHasNull(m_data, 0)) {
        KIB_TRACE(TRACE_KIB_CORRELATION, 1) << "Null value in ID column of input data table.";
        KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_COL, "COL", statio::columnName(m_data, 0));
    }
    KIB_TRACE(TRACE_KIB_CORRELATION, 3) << "End check table type";

    const std::uint32_t threads = impl_kib::readNumThreads(m_params, 0.0);
    KIB_TRACE(TRACE_KIB_CORRELATION, 3) << "Begin read data.";
    const std::uint64_t rows = m_data->size64();
    int useFFT = -1, maxLag = 0, withPacf = 1;
    {
        KibParameters<int> ip(m_params);
        ip.registerParameter("USE_FFT", -1, new rangeChecker<int>(-1, 1, true, true));
        ip.registerParameter("MAX_LAG", static_cast<int>(std::sqrt(static_cast<double>(rows))),
                             new btChecker<int>(0, true));
        ip.registerParameter("CALCULATE_PACF", 1, new rangeChecker<int>(0, 1, true, true));
        useFFT = ip["USE_FFT"];
        maxLag = ip["MAX_LAG"];
        withPacf = ip["CALCULATE_PACF"];
    }

    qtk::smartptr_handle<InternalTable> sorted;
    sorted.adopt(m_data->sort(0, true));
    if (!sorted)
        KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
    qtk::vector<double> x = sample_correlation_impl::readUntilNull(sorted.get(), 1, alloc);
    KIB_TRACE(TRACE_KIB_CORRELATION, 3) << "Original x has length: " << x.size();
    qtk::vector<double> y(alloc);
    if (sorted->getColumnCount() > 2) {
        y = sample_correlation_impl::readUntilNull(sorted.get(), 2, alloc);
        KIB_TRACE(TRACE_KIB_CORRELATION, 3) << "Original y has length: " << y.size();
    }
    if (x.empty()) {
        KIB_TRACE(TRACE_KIB_CORRELATION, 1) << "Insufficent data for input table.";
        KIB_RAISE(ERR_KIB_INSUFFICIENT_DATA, "TAB", statio::tableLabel(m_data));
    }
    const bool cross = !y.empty();
    if (cross) {
        KIB_TRACE(TRACE_KIB_CORRELATION, 3) << "Two series exist, carry out Cross-Correlation.";
        const std::size_t n = std::min(x.size(), y.size());
        x.resize(n);
        y.resize(n);
        KIB_TRACE(TRACE_KIB_CORRELATION, 3) << "Trancate x & y series to length: " << n;
    } else {
        KIB_TRACE(TRACE_KIB_CORRELATION, 3) << "Only one series, carry out Auto-Correlation.";
        if (withPacf == 1) {
            KIB_TRACE(TRACE_KIB_CORRELATION, 3) << "PACF will be calcualted.";
        }
    }
    const std::uint64_t n = x.size();
    const std::uint64_t L = std::min<std::uint64_t>(static_cast<std::uint64_t>(maxLag), n - 1);
    KIB_TRACE(TRACE_KIB_CORRELATION, 3) << "End read data.";

    qtk::vector<double> acv(alloc), acf(alloc), pacf(alloc);
    if (cross) {
        CrossCorrelation(threads, alloc).calcSampleCCF(x, y, L, acv, acf, useFFT);
    } else {
        AutoCorrelation ac(threads, alloc);
        ac.calcSampleACF(x, L, acv, acf, useFFT);
        if (withPacf == 1)
            AutoCorrelation::calcSamplePACF(acv, L, pacf);
    }

    statio::sizeColumns(m_result, acv.size());
    const std::int64_t offset = cross ? static_cast<std::int64_t>(L) : 0;
    for (std::size_t i = 0; i < acv.size(); ++i) {
        m_result->getColumn(0)->set(i, static_cast<std::int32_t>(static_cast<std::int64_t>(i) - offset));
        m_result->getColumn(1)->set(i, acv[i]);
        m_result->getColumn(2)->set(i, acf[i]);
        if (!pacf.empty())
            m_result->getColumn(3)->set(i, pacf[i]);
    }
    KIB_TRACE(TRACE_KIB_CORRELATION, 3) << "Information: KIBSampleCorrelationDriverPop::execute() end ...";
}

} // namespace ZFN_KIB
