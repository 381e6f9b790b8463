// The imputation used around kept models: the rules stored with a model are
// applied to new data in place, and the optional NULL_VALUE_ELIMINATE
// cleaning of prediction input.
#include <algorithm>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>

#include "DataPreProcessing/MissingValues/MissingValueHandler.h"
#include "StateEnabledFunctions/MVHCommon.h"
#include "StateEnabledFunctions/StateFunctions.h"
#include "kibCommonFunction.h"
#include "kibDefines.h"
#include "kibParameters.h"

namespace ZFN_KIB {

using KoltCommonObjects::InternalTable;

namespace {

class RulesModel : public MVH::ImputeModelBase {
public:
    explicit RulesModel(const MVHCommon::ImputeRules& r) : m_r(r) {}
    bool getImputeStatistics(const std::string& name, MVH::COLUMN_SPECIFIED_IMPUTATION_TYPE& code,
                             std::string& text) const override
    {
        const auto it = m_r.position.find(name);
        if (it == m_r.position.end()) return false;
        code = static_cast<MVH::COLUMN_SPECIFIED_IMPUTATION_TYPE>(m_r.types[it->second]);
        text = m_r.values[it->second];
        return true;
    }

private:
    const MVHCommon::ImputeRules& m_r;
};

} // namespace

namespace MVHCommon {

void applyImputeRules(InternalTable* data, const ImputeRules& rules, int threads, qtk::allocator& allocator)
{
    if (data == nullptr || data->getColumnCount() == 0) return;
    MVH::ImputeStrategy s(data, data);
    s.m_threads = std::max(1, threads);
    RulesModel model(rules);
    s.parseFromModel(model, true);
    MVH::MissingValueHandler h(allocator);
    h.impute(s, true);
}

} // namespace MVHCommon

void stateImputeMissings(InternalTable* data, InternalTable* params, qtk::allocator& allocator)
{
    if (data == nullptr || params == nullptr || data->getColumnCount() == 0) return;
    KibParameters<int> ip(params);
    ip.registerParameter("NULL_VALUE_ELIMINATE", 0, new rangeChecker<int>(0, 2, true, true));
    const int mode = ip["NULL_VALUE_ELIMINATE"];
    if (mode == 0) return;
    ip.registerParameter("HAS_ID", 0, new rangeChecker<int>(0, 1, true, true));
    const bool hasId = ip["HAS_ID"] == 1;
    KibParameters<double> dp(params);
    dp.registerParameter("THREAD_RATIO", 0.0);
    const double r = dp["THREAD_RATIO"];
    const int threads = (r >= 0.0 && r <= 1.0) ? std::max(1, static_cast<int>(getSysNumsCore() * r)) : 1;
    if (data->getColumn(0)->size() == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", data->getName());
    // Value 1: zeros for numbers and the empty text for strings; value 2: delete rows with nulls.
    MVH::ImputeStrategy s(data, data);
    s.setHasId(hasId);
    s.m_threads = threads;
    s.m_overall = mode == 1 ? 3 : 5;
    if (mode == 1)
        for (std::size_t c = 0; c < data->getColumnCount(); ++c) {
            const auto* col = data->getColumn(c);
            if (col->getValueType() == 83)
                s.addColumnStrategy(std::string(col->getName().data(), col->getName().size()),
                                    MVH::IMPUTE_SPECIFIED_CATEGORICAL_VALUE, MVH::SpecifiedValue{});
        }
    MVH::MissingValueHandler h(allocator);
    h.impute(s, true);
    if (data->size64() == 0)
        MVH::missingsError("table " + std::string(data->getName().data(), data->getName().size()) +
                           " is empty after applying the imputation strategy! Try to use imputation types other than "
                           "'DELETE'.");
}

} // namespace ZFN_KIB
