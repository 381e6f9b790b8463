// Area methods of BINNING (three forms) and BINNINGASSIGNMENT (two forms),
// and the kept binning model (algorithm id 6).
#include "DataPreProcessing/Binning/KIBBinning.h"
#include "DataPreProcessing/Binning/MultipleBinning.h"
#include "frame/KIBObj.h"
#include "StateEnabledFunctions/ModelState.h"
#include "dispatch/KIBKeptModelPath.h"
#include "dispatch/KIBMethodFrame.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {
namespace {

// The loaded model is read only after process(); every prediction scores with
// its own tables, so predictions on one state can run at the same time.
class BinningAssignmentStateModel : public PredictionModel {
public:
  // The 6 given to the base is the id this class is registered under and the id
  // BINNINGASSIGNMENT_ANY asks for; the three have to change together.
  explicit BinningAssignmentStateModel(qtk::allocator& a) : PredictionModel(a, 6) {}
  void process(const KIBTableList& inputs, KoltCommonObjects::InternalTable* params) override {
    KIB_TRACE(TRACE_KIB_BINNINGASSIGNMENT, 3) << "BinningAssignmentStateModel::process BEGIN";
    standardOutputLine("BinningAssignmentStateModel::process BEGIN");
    // Comes before the first use of inputs[0], the model table. Further inputs are ignored.
    if (inputs.empty()) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
    // Only the model and the parameters are supplied. The null first and last arguments are the
    // places of the data and result tables, which do not exist yet while a model is being loaded.
    KIBBinningAssignmentDriverPop driver(nullptr, inputs[0], params, nullptr);
    // The table types are checked before loadModel() reads the model.
    driver.checkTableType();
    driver.loadModel();
    // The driver is a local that ends with process(), so the model is stored in the member that
    // later predictions read.
    m_model = driver.model();
    KIB_TRACE(TRACE_KIB_BINNINGASSIGNMENT, 3) << "BinningAssignmentStateModel::process END";
    standardOutputLine("BinningAssignmentStateModel::process END");
  }
  BinningModel m_model;
  // the kept driver's allocator: every prediction on the state works in it
  KIBSubAllocator m_work{"BinningAssignmentAllocator"};
};

// Scores new data against a state held through the base class's m_model, without loading the model
// tables again.
class BinningAssignmentWithStateModel : public PredictorWithModel {
public:
  BinningAssignmentWithStateModel(qtk::allocator& a, qtk::smart_ptr<PredictionModel> m)
      : PredictorWithModel(a, std::move(m)) {}
  // The parameter table is unnamed because it is not used: a prediction here depends on the
  // parameters given to process().
  void predict(KIBTableList& inputs, KoltCommonObjects::InternalTable*, const KIBTableList& outputs) override {
    KIB_TRACE(TRACE_KIB_BINNINGASSIGNMENT, 3) << "BinningAssignmentWithStateModel::predict BEGIN";
    standardOutputLine("BinningAssignmentWithStateModel::predict BEGIN");
    // The cast gives null both for an empty pointer and for a model of another class, so the one
    // test below covers both cases as well as empty table lists.
    const auto* model = dynamic_cast<const BinningAssignmentStateModel*>(m_model.get());
    if (!model || inputs.empty() || outputs.empty())
      KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "Failed to get instance of with specified state.");
    // Checks the tables of this call before any scoring; only the first input and the first output
    // are used.
    KIBBinningAssignmentDriverPop::checkScoringTables(inputs[0], outputs[0]);
    // Works in the allocator of the state, not in the one passed to this predictor's constructor.
    KIBBinningAssignmentDriverPop::assignWith(model->m_model, inputs[0], outputs[0], model->m_work.get());
    KIB_TRACE(TRACE_KIB_BINNINGASSIGNMENT, 3) << "BinningAssignmentWithStateModel::predict END";
    standardOutputLine("BinningAssignmentWithStateModel::predict END");
  }
};

qtk::smart_ptr<PredictionModel> makeBinningModel(qtk::allocator& a, bool) {
  // The first argument is for make_smart, the second for the model's constructor. The bool in the
  // signature is ignored.
  return qtk::make_smart<BinningAssignmentStateModel>(a, a);
}
qtk::smart_ptr<PredictorWithModel> makeBinningPredictor(qtk::allocator& a, qtk::smart_ptr<PredictionModel> m, bool) {
  // Moves its hold on the model into the predictor, so m must not be used after this line.
  return qtk::make_smart<BinningAssignmentWithStateModel>(a, a, std::move(m));
}

}  // namespace
}  // namespace ZFN_KIB

// Ties id 6 to the two factories. They sit in an unnamed namespace but can be named through
// ZFN_KIB within this source file.
KIB_REGISTER_STATE_ALGORITHM(6, ZFN_KIB::makeBinningModel, ZFN_KIB::makeBinningPredictor);

void CKIB::BINNING(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result) const {
  // The cast gives the null model the table pointer type, so the argument types are those of the
  // four-table form.
  ZFN_KIB::kibRunDriver<ZFN_KIB::KIBBinning>(data.get(), params.get(), result.get(),
                                             static_cast<KoltCommonObjects::InternalTable*>(nullptr));
}

void CKIB::BINNING__OVERLOAD_2_2(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                                 KIBTableHandle& model) const {
  ZFN_KIB::kibRunDriver<ZFN_KIB::KIBBinning>(data.get(), params.get(), result.get(), model.get());
}

void CKIB::BINNING_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                       KIBTableHandle& model, KIBTableHandle&, KIBTableHandle&) const {
  // The two unnamed outputs are accepted to fit the signature and left unwritten; the call equals
  // the 2_2 overload.
  ZFN_KIB::kibRunDriver<ZFN_KIB::KIBBinning>(data.get(), params.get(), result.get(), model.get());
}

void CKIB::BINNINGASSIGNMENT(const KIBTableHandle& data, const KIBTableHandle& model, const KIBTableHandle& params,
                             KIBTableHandle& result) const {
  ZFN_KIB::kibRunDriver<ZFN_KIB::KIBBinningAssignmentDriverPop>(data.get(), model.get(), params.get(), result.get());
}

void CKIB::BINNINGASSIGNMENT_ANY(const KIBTableHandle& data, const KIBTableHandle& model, const KIBTableHandle& params,
                                 KIBTableHandle& result) const {
  // A kept model takes precedence: when this returns true the result is done and the model table
  // is not scored by the driver. BINNINGASSIGNMENT has no such step and always runs from the
  // tables.
  if (ZFN_KIB::kibPredictWithKeptModel(this, 6, {data.get()}, {model.get()}, params.get(), {result.get()})) return;
  ZFN_KIB::kibRunDriver<ZFN_KIB::KIBBinningAssignmentDriverPop>(data.get(), model.get(), params.get(), result.get());
}

void CKIB::MULTIPLEBINNING_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                               KIBTableHandle& assign, KIBTableHandle& model, KIBTableHandle&) const {
  // The driver gets three outputs, in the order result, assignment, model; the unnamed last table
  // is not written.
  ZFN_KIB::kibRunDriver<ZFN_KIB::MultipleBinning>(data.get(), params.get(), result.get(), assign.get(), model.get());
}

void CKIB::MULTIPLEBINNINGASSIGNMENT_ANY(const KIBTableHandle& data, const KIBTableHandle& model,
                                         const KIBTableHandle& params, KIBTableHandle& result, KIBTableHandle& assign,
                                         KIBTableHandle&) const {
  // The model goes between the data and the parameters, as in the single-column assignment, and
  // the unnamed last output stays unwritten.
  ZFN_KIB::kibRunDriver<ZFN_KIB::MultipleBinningAssign>(data.get(), model.get(), params.get(), result.get(),
                                                        assign.get());
}
