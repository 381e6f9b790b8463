// The training driver of the boosted trees (GBDT_ANY, GBDTTRAIN and the
// per-group MASSIVE_GBDTTRAIN): cleans and codes the data, reads the
// parameters, trains the learner and writes the model rows, the variable
// importance and the confusion matrix. Works on a copy of the data table.
#pragma once

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class KIBGBDTTrainDriverPop {
public:
  // importance, confusion and statistics may be null (GBDTTRAIN).
  KIBGBDTTrainDriverPop(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* params,
                        KoltCommonObjects::InternalTable* cv, KoltCommonObjects::InternalTable* model,
                        KoltCommonObjects::InternalTable* importance, KoltCommonObjects::InternalTable* confusion,
                        KoltCommonObjects::InternalTable* statistics)
      : m_data(data),
        m_params(params),
        m_cv(cv),
        m_model(model),
        m_importance(importance),
        m_confusion(confusion),
        m_statistics(statistics) {}

  void execute();

private:
  KoltCommonObjects::InternalTable* m_data;
  KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_cv;
  KoltCommonObjects::InternalTable* m_model;
  KoltCommonObjects::InternalTable* m_importance;
  KoltCommonObjects::InternalTable* m_confusion;
  KoltCommonObjects::InternalTable* m_statistics;
};

}  // namespace ZFN_KIB
