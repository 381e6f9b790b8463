// Training driver of the older SVM interface (SVMTRAIN: DATA, PARAMETERS,
// MODEL1, MODEL2; SVMTRAIN__OVERLOAD_2_3 also MODEL3): DATA is ID, label
// (or target, or grade), for TYPE 3 a text query-id column, then the
// attributes; integer columns named by CATEGORY_COL and text attributes are
// coded into weighted one-hot columns (their coding kept in MODEL3). The
// features are scaled (SCALE_INFO), SVM_C (and RBF_GAMMA for the RBF kernel)
// optionally chosen on a fixed grid by k-fold cross-validation, the machine
// trained with the one SMO solver and written into the model tables. With
// the evaluation flag (model evaluation) the settings are also
// cross-validated into the statistics table. DATA and PARAMETERS come back
// as passed.
#pragma once

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class KIBSVMTrainPop {
public:
  KIBSVMTrainPop(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* parameters,
                 KoltCommonObjects::InternalTable* model1, KoltCommonObjects::InternalTable* model2,
                 KoltCommonObjects::InternalTable* model3 = nullptr,
                 KoltCommonObjects::InternalTable* statistics = nullptr,
                 KoltCommonObjects::InternalTable* selection = nullptr, bool evaluation = false)
      : m_data(data),
        m_parameters(parameters),
        m_model1(model1),
        m_model2(model2),
        m_model3(model3),
        m_statistics(statistics),
        m_selection(selection),
        m_evaluation(evaluation) {}
  void execute();

private:
  KoltCommonObjects::InternalTable* m_data;
  KoltCommonObjects::InternalTable* m_parameters;
  KoltCommonObjects::InternalTable* m_model1;
  KoltCommonObjects::InternalTable* m_model2;
  KoltCommonObjects::InternalTable* m_model3;
  KoltCommonObjects::InternalTable* m_statistics;
  KoltCommonObjects::InternalTable* m_selection;
  bool m_evaluation;
};

}  // namespace ZFN_KIB
