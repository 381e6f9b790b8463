// Driver of PSME and its overloads: runs the training function that
// FUNCTION_NAME names (the row with the smallest ID) with model evaluation
// on and, with PARAM_SELECTION 1, parameter selection; the trainer fills
// EVALUATION_RESULT, SELECTED_PARAMETER, OUTPUT and the FUNCTION_SPECIFIED
// tables. RANDOMFOREST (nine tables) is evaluated here: the out-of-bag
// accuracy and confusion matrix, optionally after a search of TRY_NUM.
// NBCTRAIN and SVMTRAIN run the trainers registered for them
// (PsmeTrainers.h); SVMTRAIN in the six-table form trains the newer machine
// into OUTPUT and leaves the two result tables empty. DATA and PARAMETERS are never changed: the
// trainers work on copies.
#pragma once

namespace KoltCommonObjects {
class InternalTable;
}
namespace qtk {
class allocator;
}

namespace ZFN_KIB {

class KIBPSMEDriverPop {
public:
  KIBPSMEDriverPop(qtk::allocator& allocator, const KoltCommonObjects::InternalTable* functionName,
                   const KoltCommonObjects::InternalTable* data, const KoltCommonObjects::InternalTable* parameters,
                   KoltCommonObjects::InternalTable* evaluation, KoltCommonObjects::InternalTable* selected,
                   KoltCommonObjects::InternalTable* output, KoltCommonObjects::InternalTable* specified1 = nullptr,
                   KoltCommonObjects::InternalTable* specified2 = nullptr,
                   KoltCommonObjects::InternalTable* specified3 = nullptr)
      : m_allocator(allocator),
        m_functionName(functionName),
        m_data(data),
        m_parameters(parameters),
        m_evaluation(evaluation),
        m_selected(selected),
        m_output(output),
        m_specified{specified1, specified2, specified3} {}
  void execute();

private:
  void randomForest(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* parameters, bool select,
                    const char* measure) const;

  qtk::allocator& m_allocator;
  const KoltCommonObjects::InternalTable* m_functionName;
  const KoltCommonObjects::InternalTable* m_data;
  const KoltCommonObjects::InternalTable* m_parameters;
  KoltCommonObjects::InternalTable* m_evaluation;
  KoltCommonObjects::InternalTable* m_selected;
  KoltCommonObjects::InternalTable* m_output;
  KoltCommonObjects::InternalTable* m_specified[3];
};

}  // namespace ZFN_KIB
