// Prediction driver of the older SVM interface (SVMPREDICT: data,
// parameters, MODEL1, MODEL2, result; SVMPREDICT__OVERLOAD_5_1 also MODEL3):
// expands categorical attributes of the data and of the support vectors by
// MODEL3's coding, scales both with MODEL1's scaling block and writes one
// prediction per row (two result columns) or, for classification with three
// or more columns, one row per class with the class's share of the votes.
// Every input table comes back as passed: sorting and expansion work on
// copies.
#pragma once

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class KIBSVMPredictPop {
public:
  KIBSVMPredictPop(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* parameters,
                   KoltCommonObjects::InternalTable* model1, KoltCommonObjects::InternalTable* model2,
                   KoltCommonObjects::InternalTable* model3, KoltCommonObjects::InternalTable* result)
      : m_data(data),
        m_parameters(parameters),
        m_model1(model1),
        m_model2(model2),
        m_model3(model3),
        m_result(result) {}
  void execute();

private:
  KoltCommonObjects::InternalTable* m_data;
  KoltCommonObjects::InternalTable* m_parameters;
  KoltCommonObjects::InternalTable* m_model1;
  KoltCommonObjects::InternalTable* m_model2;
  KoltCommonObjects::InternalTable* m_model3;
  KoltCommonObjects::InternalTable* m_result;
};

}  // namespace ZFN_KIB
