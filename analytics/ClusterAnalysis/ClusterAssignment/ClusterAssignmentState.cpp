// The kept cluster model (algorithm id 4): a loaded assignment driver that
// every prediction uses with its own data, parameter and result tables, or,
// for a three-column (Gaussian mixture) model table, a kept mixture.
#include <KoltCommonObjects/InternalTable.h>

#include "ClusterAnalysis/ClusterAssignment/KIBClusterAssignmentDriverPop.h"
#include "ClusterAnalysis/GMM/StateEnable/GMMStateModel.h"
#include "StateEnabledFunctions/ModelState.h"
#include "frame/KIBObj.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {
namespace {

// Has to equal the literal in the registration at the end, which ties the two factories to this
// id.
constexpr std::int32_t kClusterAssignmentAlgorithm = 4;

// Holds one of two models after process: the loaded driver, or a mixture model to which everything
// is delegated. m_mixture records which one, and the predictor below reads these members directly.
class ClusterAssignmentStateModel : public PredictionModel {
public:
  explicit ClusterAssignmentStateModel(qtk::allocator& a) : PredictionModel(a, kClusterAssignmentAlgorithm) {}
  void process(const KIBTableList& inputs, KoltCommonObjects::InternalTable* params) override {
    KIB_TRACE(TRACE_KIB_CLUSTERASSIGNMENT, 3) << "ClusterAssignmentStateModel::process BEGIN";
    if (inputs.empty() || !inputs[0]) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
    // The column count of the model table alone decides the kind of model.
    m_mixture = inputs[0]->getColumnCount() == 3;
    if (m_mixture) {
      m_mixtureModel = qtk::make_smart<GMMStateModel>(m_allocator, m_allocator, kClusterAssignmentAlgorithm);
      m_mixtureModel->process(inputs, params);
      KIB_TRACE(TRACE_KIB_CLUSTERASSIGNMENT, 3) << "ClusterAssignmentStateModel::process END";
      return;
    }
    // The data and result tables are null because this driver is built just to load the model;
    // each prediction passes its own.
    m_driver = qtk::make_smart<KIBClusterAssignmentDriverPop>(m_allocator, nullptr, inputs[0], params, nullptr);
    // The table types are verified before loadModel reads the rows.
    m_driver->checkTableType();
    m_driver->loadModel();
    KIB_TRACE(TRACE_KIB_CLUSTERASSIGNMENT, 3) << "ClusterAssignmentStateModel::process END";
  }
  qtk::smart_ptr<KIBClusterAssignmentDriverPop> m_driver;  // in the state's allocator
  qtk::smart_ptr<PredictionModel> m_mixtureModel;
  bool m_mixture = false;
};

class ClusterAssignmentWithStateModel : public PredictorWithModel {
public:
  ClusterAssignmentWithStateModel(qtk::allocator& a, qtk::smart_ptr<PredictionModel> m)
      : PredictorWithModel(a, std::move(m)) {}
  // Predicts with the model kept by process and loads nothing again, so repeated calls reuse the
  // same driver or mixture.
  void predict(KIBTableList& inputs, KoltCommonObjects::InternalTable* params, const KIBTableList& outputs) override {
    KIB_TRACE(TRACE_KIB_CLUSTERASSIGNMENT, 3) << "ClusterAssignmentWithStateModel::predict BEGIN";
    // The cast gives null when the state holds another kind of model; that case ends in the error
    // below.
    const auto* model = dynamic_cast<const ClusterAssignmentStateModel*>(m_model.get());
    if (model && model->m_mixture && model->m_mixtureModel) {
      GMMStatePredictor(m_allocator, model->m_mixtureModel).predict(inputs, params, outputs);
      KIB_TRACE(TRACE_KIB_CLUSTERASSIGNMENT, 3) << "ClusterAssignmentWithStateModel::predict END";
      return;
    }
    if (!model || !model->m_driver || inputs.empty() || outputs.empty())
      KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "Failed to get instance of with specified state.");
    // Checked on every call, since each prediction brings new tables while the model stays the
    // same.
    model->m_driver->checkIOTableType(inputs[0], params, outputs[0]);
    model->m_driver->assignment(inputs[0], outputs[0]);
    KIB_TRACE(TRACE_KIB_CLUSTERASSIGNMENT, 3) << "ClusterAssignmentWithStateModel::predict END";
  }
};

// The flag is ignored, but the registration passes factories of this shape. The allocator appears
// twice: once to place the object and once as its constructor argument.
qtk::smart_ptr<PredictionModel> makeClusterAssignmentModel(qtk::allocator& a, bool) {
  return qtk::make_smart<ClusterAssignmentStateModel>(a, a);
}
qtk::smart_ptr<PredictorWithModel> makeClusterAssignmentPredictor(qtk::allocator& a, qtk::smart_ptr<PredictionModel> m,
                                                                  bool) {
  return qtk::make_smart<ClusterAssignmentWithStateModel>(a, a, std::move(m));
}

}  // namespace
}  // namespace ZFN_KIB

KIB_REGISTER_STATE_ALGORITHM(4, ZFN_KIB::makeClusterAssignmentModel, ZFN_KIB::makeClusterAssignmentPredictor);
