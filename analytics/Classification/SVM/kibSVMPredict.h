// Prediction driver of SVMPREDICT_ANY (with a model table) and
// SVMPREDICT__OVERLOAD_3_1: checks the tables, reads the JSON model and
// scores DATA into RESULT through SVMPredictorWithModel.
#pragma once

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class KIBSVMPredictDriverPop {
public:
  KIBSVMPredictDriverPop(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* parameters,
                         KoltCommonObjects::InternalTable* model, KoltCommonObjects::InternalTable* result)
      : m_data(data), m_parameters(parameters), m_model(model), m_result(result) {}
  void execute();

private:
  KoltCommonObjects::InternalTable* m_data;
  KoltCommonObjects::InternalTable* m_parameters;
  KoltCommonObjects::InternalTable* m_model;
  KoltCommonObjects::InternalTable* m_result;
};

}  // namespace ZFN_KIB
