#include "DataPreProcessing/ScalingRange/KIBScalingRange.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <ostream>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>
#include <KoltUtils/Parallel.h>

#include "DataPreProcessing/Binning/KIBBinning.h"
#include "DataPreProcessing/ScalingRange/ColumnScaler.h"
#include "KIBTableTypeVerifier.h"
#include "Utilities/Kits/ModelTextWriter.h"
#include "kibCommonFunction.h"
#include "kibDefines.h"
#include "kibParameters.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

struct Dispenser {
    std::uint64_t first = 0, end = 0, chunk = 1;
    std::atomic<std::uint64_t> next{0};
};

class ScaleColumnJob : public KoltUtils::Parallel::JobBase {
public:
    ScaleColumnJob(qtk::allocator& a, const InternalTable* data, InternalTable* result, const ScalingSettings* s,
                   std::vector<double>* first, std::vector<double>* second, std::vector<int>* ignored,
                   Dispenser* d)
        : m_alloc(a), m_data(data), m_result(result), m_s(s), m_first(first), m_second(second), m_ignored(ignored),
          m_d(d)
    {
    }
    int run() override
    {
        for (;;) {
            const std::uint64_t off = m_d->next.fetch_add(m_d->chunk);
            if (off >= m_d->end) return finished;
            const std::uint64_t stop = std::min(m_d->end, off + m_d->chunk);
            for (std::uint64_t e = m_d->first + off; e < m_d->first + stop; ++e) scaleOne(static_cast<std::size_t>(e));
        }
    }
    void getMethod(std::ostream& os) const override { os << "ZFN_KIB::ScaleColumnJob"; }
    void getDetails(std::ostream& os) const override { os << "ZFN_KIB::ScaleColumnJob"; }

private:
    void scaleOne(std::size_t e)
    {
        const ColumnBase* src = m_data->getColumn(e + 1);
        ColumnBase* dst = m_result->getColumn(e + 1);
        const int code = getScalingType(m_s->scalingMethod, m_s->zscoreMethod);
        const auto handler = static_cast<ColumnScalerBase::DivisionByZeroHandler>(m_s->divisionByZeroHandler);
        bool ignored = false;
        if (code == 0) {
            MinMaxColumnScaler sc(m_alloc, src);
            sc.readDataFromColumn(src);
            sc.initialize();
            sc.m_newMin = m_s->newMin;
            sc.m_newMax = m_s->newMax;
            sc.scale(dst, handler, ignored);
            (*m_first)[e] = sc.m_min;
            (*m_second)[e] = sc.m_max;
        } else if (code == 4) {
            DecimalColumnScaler sc(m_alloc, src);
            sc.readDataFromColumn(src);
            sc.initialize();
            sc.scale(dst, handler, ignored);
            (*m_first)[e] = sc.m_power;
        } else {
            std::unique_ptr<ZscoreColumnScaler> sc;
            if (code == 1)
                sc = std::make_unique<MeanSDColumnScaler>(m_alloc, src);
            else if (code == 2)
                sc = std::make_unique<MeanMADColumnScaler>(m_alloc, src);
            else
                sc = std::make_unique<MedianMADColumnScaler>(m_alloc, src);
            sc->readDataFromColumn(src);
            sc->initialize();
            sc->scale(dst, handler, ignored);
            (*m_first)[e] = sc->m_center;
            (*m_second)[e] = sc->m_spread;
        }
        (*m_ignored)[e] = ignored ? 1 : 0;
    }

    qtk::allocator& m_alloc;
    const InternalTable* m_data;
    InternalTable* m_result;
    const ScalingSettings* m_s;
    std::vector<double>* m_first;
    std::vector<double>* m_second;
    std::vector<int>* m_ignored;
    Dispenser* m_d;
};

bool hasParameterRow(const InternalTable* params, std::string_view name)
{
    const ColumnBase* names = params->getColumn(0);
    std::string text;
    for (std::uint32_t r = 0; r < params->size(); ++r) {
        text.clear();
        if (names->get(r, text) && text == name) return true;
    }
    return false;
}

} // namespace

KIBScalingRange::KIBScalingRange(const InternalTable* data, const InternalTable* params, InternalTable* result,
                                 InternalTable* model, InternalTable* statistics, InternalTable* placeholder)
    : m_pDataTab(data), m_params(params), m_result(result), m_model(model), m_statistics(statistics),
      m_placeholder(placeholder)
{
    m_settings.saveModel = model != nullptr;
}

void KIBScalingRange::readParameters()
{
    KibParameters<int> ip(m_params);
    KibParameters<double> dp(m_params);
    ip.registerParameter("SCALING_METHOD", new rangeChecker<int>(0, 2, true, true));
    m_settings.scalingMethod = ip["SCALING_METHOD"];
    constexpr double big = std::numeric_limits<double>::max();
    if (m_settings.scalingMethod == 0) {
        dp.registerParameter("NEW_MIN", new ltChecker<double>(big, false));
        dp.registerParameter("NEW_MAX", new btChecker<double>(-big, false));
        m_settings.newMin = dp["NEW_MIN"];
        m_settings.newMax = dp["NEW_MAX"];
        if (m_settings.newMax < m_settings.newMin)
            KIB_RAISE(ERR_KIB_SCALING_RANGE_ERROR, "ERROR", "Parameter: 'NEW_MAX' should be no less than 'NEW_MIN'.");
    }
    if (m_settings.scalingMethod == 1) {
        ip.registerParameter("Z-SCORE_METHOD", new rangeChecker<int>(0, 2, true, true));
        m_settings.zscoreMethod = ip["Z-SCORE_METHOD"];
    }
    ip.registerParameter("DIVISION_BY_ZERO_HANDLER", 1, new rangeChecker<int>(0, 1, true, true));
    m_settings.divisionByZeroHandler = ip["DIVISION_BY_ZERO_HANDLER"];
    m_settings.threads = 1;
    if (hasParameterRow(m_params, "THREAD_RATIO")) {
        dp.registerParameter("THREAD_RATIO", 0.0);
        const double r = dp["THREAD_RATIO"];
        if (r >= 0.0 && r <= 1.0) m_settings.threads = std::max(1, static_cast<int>(getSysNumsCore() * r));
    } else {
        ip.registerParameter("THREAD_NUMBER", 1, new rangeChecker<int>(1, 512, true, true));
        m_settings.threads = ip["THREAD_NUMBER"];
    }
}

void KIBScalingRange::buildModel(const std::vector<double>& first, const std::vector<double>& second)
{
    const int code = getScalingType(m_settings.scalingMethod, m_settings.zscoreMethod);
    Json::Value root(Json::objectValue);
    Json::Value& c = root["Control"];
    c["SCALING_METHOD"] = m_settings.scalingMethod;
    c["DIVISION_BY_ZERO_HANDLER"] = m_settings.divisionByZeroHandler;
    if (code == 0) {
        c["NEW_MIN"] = m_settings.newMin;
        c["NEW_MAX"] = m_settings.newMax;
    }
    if (code >= 1 && code <= 3) c["Z-SCORE_METHOD"] = m_settings.zscoreMethod;
    static const char* const keys[5][2] = {
        {"MinValue", "MaxValue"}, {"Mean", "SD"}, {"Mean", "AAD"}, {"Median", "MAD"}, {"DecimalFactor", nullptr}};
    for (std::size_t e = 0; e < first.size(); ++e) {
        Json::Value& sm = root["ScalingModel"];
        if (code == 4) {
            sm[keys[4][0]].append(static_cast<int>(first[e]));
        } else {
            sm[keys[code][0]].append(first[e]);
            sm[keys[code][1]].append(second[e]);
        }
    }
    m_json = root;
}

void KIBScalingRange::execute()
{
    KIBSubAllocator sub("KIBScalingRangeAllocator");
    KIB_TRACE(TRACE_KIB_SCALINGRANGE, 3) << "Information: KIBScalingRange::execute() begin";
    TableVerifier v("[IS][Id]+");
    v.verify(m_pDataTab);
    v.setRegExp("SIdS");
    v.verify(m_params);
    v.setRegExp("[IS][Id]+");
    v.verify(m_result);
    if (m_settings.saveModel) {
        v.setRegExp("IS");
        v.verify(m_model);
    }
    const std::uint32_t n = m_pDataTab->getColumn(0)->size();
    if (n == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", m_pDataTab->getName());
    for (std::size_t c = 0; c < m_pDataTab->getColumnCount(); ++c)
        if (m_pDataTab->getColumn(c)->hasNulls() || m_pDataTab->getColumn(c)->size() < n)
            KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_TABLE, "TAB", m_pDataTab->getName());
    if (m_pDataTab->getColumnCount() != m_result->getColumnCount())
        KIB_RAISE(ERR_KIB_COMM_TABLE_COL_SIZE, "COL_SIZE", static_cast<int>(m_pDataTab->getColumnCount()), "TAB",
                  "m_pDataTab", "EXP_COL_SIZE", static_cast<int>(m_result->getColumnCount()));
    readParameters();
    KIB_TRACE(TRACE_KIB_SCALINGRANGE, 3) << "Information: KIBScalingRange: verify tables and get parameters finished";

    const std::size_t F = m_pDataTab->getColumnCount() - 1;
    std::vector<double> first(F, 0.0), second(F, 0.0);
    std::vector<int> ignored(F, 0);
    ColumnBase* idOut = m_result->getColumn(0);
    idOut->resize(n);
    if (!m_pDataTab->getColumn(0)->writeTo(0, n, *idOut, 0)) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);

    Dispenser d;
    d.end = F;
    // Never more jobs than columns.
    m_jobs = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(m_settings.threads), F));
    if (m_jobs > 0) {
        KoltUtils::Parallel::Context ctx(3);
        for (int j = 0; j < m_jobs; ++j) {
            auto* job = new ScaleColumnJob(sub.get(), m_pDataTab, m_result, &m_settings, &first, &second, &ignored, &d);
            KOLT_PARALLEL_PUSH(ctx, job);
            job->release();
        }
        ctx.runThrows(4);
    }
    KIB_TRACE(TRACE_KIB_SCALINGRANGE, 3) << "Information: KIBScalingRange: scale finished";

    buildModel(first, second);
    if (m_settings.saveModel) {
        writeModelPieces(m_model, ModelTextWriter::writeJson(m_json, true), 0);
        KIB_TRACE(TRACE_KIB_SCALINGRANGE, 3) << "Information: KIBScalingRange: write json model finished";
    }
    if (m_statistics && m_statistics->getColumnCount() >= 2) {
        const int code = getScalingType(m_settings.scalingMethod, m_settings.zscoreMethod);
        static const char* const names[5][2] = {{".MIN", ".MAX"},
                                                {".MEAN", ".STANDARD_DEVIATION"},
                                                {".MEAN", ".MEAN_ABSOLUTE_DEVIATION"},
                                                {".MEDIAN", ".MEDIAN_ABSOLUTE_DEVIATION"},
                                                {".K", nullptr}};
        ColumnBase* sn = m_statistics->getColumn(0);
        ColumnBase* sv = m_statistics->getColumn(1);
        std::uint64_t row = 0;
        for (std::size_t e = 0; e < F; ++e) {
            const std::string name(m_pDataTab->getColumn(e + 1)->getName().data(),
                                   m_pDataTab->getColumn(e + 1)->getName().size());
            sn->set(row, name + names[code][0]);
            sv->set(row, first[e]);
            ++row;
            if (names[code][1]) {
                sn->set(row, name + names[code][1]);
                sv->set(row, second[e]);
                ++row;
            }
        }
        for (std::size_t e = 0; e < F; ++e) {
            if (!ignored[e]) continue;
            sn->set(row, std::string_view("IGNORED_COLUMN"));
            sv->set(row, m_pDataTab->getColumn(e + 1)->getName());
            ++row;
        }
        KIB_TRACE(TRACE_KIB_SCALINGRANGE, 3) << "Information: KIBScalingRange: write statistics table finished";
    }
    KIB_TRACE(TRACE_KIB_SCALINGRANGE, 3) << "Information: KIBScalingRange::execute() end";
}

} // namespace ZFN_KIB
