// Model states, the model and predictor bases and the factory's registry.
#include "StateEnabledFunctions/ModelState.h"

#include <array>
#include <atomic>
#include <string>

#include "services/kibDefines.h"

namespace ZFN_KIB {

// Does nothing by default, so a model without a training step need not override it.
void PredictionModel::process(const KIBTableList&, KoltCommonObjects::InternalTable*) {}

void PredictorWithModel::predict(KIBTableList&, KoltCommonObjects::InternalTable*, const KIBTableList&) {}

namespace {

// The two factories of one algorithm; null pointers mark a slot without a registration. They are
// atomic so that lookups can run beside registration without a lock.
struct AlgorithmSlot {
  std::atomic<ModelFactoryFn> makeModel{nullptr};
  std::atomic<PredictorFactoryFn> makePredictor{nullptr};
};

// Has to be at least the largest id isKnownAlgorithm accepts, because that check is the only bound
// on the index into the registry.
constexpr int kMaxAlgorithm = 27;

// The local static is built on first use, so a registration made during static initialisation of
// another source finds it ready. The id is the index itself; slots of unknown ids stay unused.
std::array<AlgorithmSlot, kMaxAlgorithm + 1>& registry() {
  static std::array<AlgorithmSlot, kMaxAlgorithm + 1> slots;
  return slots;
}

}  // namespace

// Callers go on to use the registry or the new model right after this call, so it must not return.
void raiseInvalidAlgorithm(int algorithm) {
  const std::string msg = "Specified algorithm " + std::to_string(algorithm) + " is not valid.";
  KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", msg);
}

// The ids have gaps: 12 to 15, 17 to 19, 21 and 22 are refused although they lie within the array.
// A new id needs an entry here before it can be registered.
bool ModelPredictorFactory::isKnownAlgorithm(int a) {
  return (a >= 1 && a <= 11) || a == 16 || a == 20 || (a >= 23 && a <= 27);
}

const char* ModelPredictorFactory::algorithmName(int a) {
  switch (a) {
    case 1:
      return "SVM";
    case 2:
      return "random forest";
    case 3:
      return "decision tree";
    case 4:
      return "cluster assignment";
    case 5:
      return "LDA";
    case 6:
      return "binning";
    case 7:
      return "naive Bayes";
    case 8:
      return "PCA";
    case 9:
      return "MLP";
    case 10:
      return "KNN";
    case 11:
      return "FRM";
    case 16:
      return "linear regression";
    case 20:
      return "logistic regression";
    case 23:
      return "GBDT";
    case 24:
      return "ALS";
    case 25:
      return "KDE";
    case 26:
      return "CRF";
    case 27:
      return "HGBT";
    default:
      return "unknown";
  }
}

// Returns false without touching the slot for an unknown id or a missing factory. Registering an
// id again replaces its factories.
bool ModelPredictorFactory::registerAlgorithm(int algorithm, ModelFactoryFn makeModel,
                                              PredictorFactoryFn makePredictor) {
  if (!isKnownAlgorithm(algorithm) || makeModel == nullptr || makePredictor == nullptr) return false;
  AlgorithmSlot& s = registry()[static_cast<std::size_t>(algorithm)];
  s.makeModel.store(makeModel, std::memory_order_release);
  s.makePredictor.store(makePredictor, std::memory_order_release);
  return true;
}

void ModelPredictorFactory::getRegistration(int algorithm, ModelFactoryFn& makeModel,
                                            PredictorFactoryFn& makePredictor) {
  // Cleared first, so an unknown id hands back two nulls and not the caller's old values.
  makeModel = nullptr;
  makePredictor = nullptr;
  if (!isKnownAlgorithm(algorithm)) return;
  const AlgorithmSlot& s = registry()[static_cast<std::size_t>(algorithm)];
  makeModel = s.makeModel.load(std::memory_order_acquire);
  makePredictor = s.makePredictor.load(std::memory_order_acquire);
}

// Existing models are not touched, but createPredictor raises for them from then on, as it looks
// the algorithm up again.
void ModelPredictorFactory::unregisterAlgorithm(int algorithm) {
  if (!isKnownAlgorithm(algorithm)) return;
  AlgorithmSlot& s = registry()[static_cast<std::size_t>(algorithm)];
  s.makeModel.store(nullptr, std::memory_order_release);
  s.makePredictor.store(nullptr, std::memory_order_release);
}

bool ModelPredictorFactory::isRegistered(int algorithm) {
  // The id check runs first and keeps values such as -1 or 28 from indexing the array.
  return isKnownAlgorithm(algorithm) &&
         registry()[static_cast<std::size_t>(algorithm)].makeModel.load(std::memory_order_acquire) != nullptr;
}

void ModelPredictorFactory::createInitialModel(qtk::smart_ptr<PredictionModel>& model, int& algorithm,
                                               qtk::allocator& allocator, bool oldForm) {
  if (!isRegistered(algorithm)) raiseInvalidAlgorithm(algorithm);
  ModelFactoryFn make = registry()[static_cast<std::size_t>(algorithm)].makeModel.load(std::memory_order_acquire);
  // The old form reaches the factory for algorithm 9 only; every other id gets false even when
  // oldForm is set.
  qtk::smart_ptr<PredictionModel> fresh = make(allocator, algorithm == 9 && oldForm);
  if (!fresh) raiseInvalidAlgorithm(algorithm);
  // The id is stamped on the model because createPredictor later chooses the factory by it. The
  // caller's pointer is replaced last, so a raise before that leaves its earlier model in place.
  fresh->m_algorithm = algorithm;
  model = std::move(fresh);
}

qtk::smart_ptr<PredictorWithModel> ModelPredictorFactory::createPredictor(const ModelState& state,
                                                                          qtk::allocator& allocator, bool oldForm) {
  if (!state.m_model) KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "Model of the specified state doesn't exist.");
  // Taken from the model, not from the state's own m_algorithm, so the predictor fits the model it
  // is handed.
  const int algorithm = state.m_model->m_algorithm;
  KIB_TRACE(TRACE_KIB_CREATE_KIB_MODEL_STATE, 3) << "algorithm = " << algorithm << std::endl;
  if (!isRegistered(algorithm)) raiseInvalidAlgorithm(algorithm);
  PredictorFactoryFn make =
      registry()[static_cast<std::size_t>(algorithm)].makePredictor.load(std::memory_order_acquire);
  return make(allocator, state.m_model, algorithm == 9 && oldForm);
}

void ModelState::initializeModel(int algorithm) {
  // The factory takes the id by reference, hence the local. m_algorithm is set only after the
  // model exists, so a raise leaves the state's model and id as they were.
  int id = algorithm;
  ModelPredictorFactory::createInitialModel(m_model, id, m_stateAllocator, m_useOldModel);
  m_algorithm = id;
}

}  // namespace ZFN_KIB
