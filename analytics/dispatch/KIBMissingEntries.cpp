// Area method of MISSING_VALUE_HANDLING_ANY.
#include "DataPreProcessing/MissingValues/MissingValueHandler.h"
#include "frame/KIBObj.h"
#include "MassProcessingFunctions/MassProcessingBase.h"
#include "dispatch/KIBMethodFrame.h"

void CKIB::MISSING_VALUE_HANDLING_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                                      KIBTableHandle& statistics) const {
  ZFN_KIB::kibRunDriver<ZFN_KIB::MVH::KIBMissingValueHandlingDriverPop>(data.get(), params.get(), result.get(),
                                                                        statistics.get());
}

void CKIB::SUBSTITUTE_MISSING_VALUES(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                                     KIBTableHandle& statistics) const {
  ZFN_KIB::kibRunDriver<ZFN_KIB::MVH::KIBImputationDriverPop>(data.get(), params.get(), result.get(), statistics.get());
}

void CKIB::SUBSTITUTE_MISSING_VALUES_ANY(const KIBTableHandle& data, const KIBTableHandle& params,
                                         KIBTableHandle& result, KIBTableHandle& statistics) const {
  ZFN_KIB::kibRunDriver<ZFN_KIB::MVH::KIBImputationDriverPop>(data.get(), params.get(), result.get(), statistics.get());
}

void CKIB::SUBSTITUTE_MISSING_VALUES_NOEXCEPTION(const KIBTableHandle& data, const KIBTableHandle& params,
                                                 KIBTableHandle& result, KIBTableHandle& statistics,
                                                 KIBTableHandle& errors) const {
  ZFN_KIB::kibRunDriverWithErrorRow<ZFN_KIB::MVH::KIBImputationDriverPop>(errors.get(), data.get(), params.get(),
                                                                          result.get(), statistics.get());
}

void CKIB::MISSING_VALUE_HANDLING_WITH_MODEL_ANY(const KIBTableHandle& data, const KIBTableHandle& model,
                                                 const KIBTableHandle& params, KIBTableHandle& result,
                                                 KIBTableHandle& statistics) const {
  ZFN_KIB::kibRunDriver<ZFN_KIB::MVH::KIBMissingValueHandlingWithModelDriverPop>(data.get(), model.get(), params.get(),
                                                                                 result.get(), statistics.get());
}

namespace {

class MassiveSubstituteMissingValuesDriverPop : public ZFN_KIB::MassProcessingBase {
public:
  MassiveSubstituteMissingValuesDriverPop(qtk::allocator& a, KoltCommonObjects::InternalTable* err,
                                          KoltCommonObjects::InternalTable* data,
                                          KoltCommonObjects::InternalTable* params,
                                          KoltCommonObjects::InternalTable* result,
                                          KoltCommonObjects::InternalTable* statistics)
      : MassProcessingBase(a, err), m_data(data), m_params(params), m_result(result), m_statistics(statistics) {}
  bool getInputTables(qtk::vector<KoltCommonObjects::InternalTable*>& in) override {
    in.push_back(m_data);
    in.push_back(m_params);
    return true;
  }
  bool getOutputTables(qtk::vector<KoltCommonObjects::InternalTable*>& out) override {
    out.push_back(m_result);
    out.push_back(m_statistics);
    return true;
  }
  bool wrapExecute(qtk::vector<KoltCommonObjects::InternalTable*>& in,
                   qtk::vector<KoltCommonObjects::InternalTable*>& out) override {
    if (in.size() != 2 || out.size() != 2) return false;
    ZFN_KIB::MVH::KIBImputationDriverPop driver(in[0], in[1], out[0], out[1]);
    driver.execute();
    return true;
  }

private:
  KoltCommonObjects::InternalTable* m_data;
  KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_result;
  KoltCommonObjects::InternalTable* m_statistics;
};

}  // namespace

void CKIB::MASSIVE_SUBSTITUTE_MISSING_VALUES(const KIBTableHandle& data, const KIBTableHandle& params,
                                             KIBTableHandle& result, KIBTableHandle& statistics,
                                             KIBTableHandle& errors) const {
  ZFN_KIB::kibRunMassive<MassiveSubstituteMissingValuesDriverPop>(
      "KIB_MASSIVE_SUBSTITUTE_MISSING_VALUES", errors.get(), data.get(), params.get(), result.get(), statistics.get());
}
