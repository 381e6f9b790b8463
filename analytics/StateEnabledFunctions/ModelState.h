// Models kept in host memory between calls (host states):
// - PredictionModel: base of an algorithm's in-memory model, filled once from
//   the model tables by process();
// - PredictorWithModel: base of the predictor that scores data with a model
//   (it holds one count of the model, so the model outlives a deleted state
//   while a prediction runs);
// - ModelState: the host state object holding the model and its algorithm id;
// - ModelPredictorFactory: algorithm id -> empty model, model -> predictor.
//
// Algorithms register their model and predictor classes under their id with
// KIB_REGISTER_STATE_ALGORITHM in one of their own sources:
//
//   namespace {
//   qtk::smart_ptr<ZFN_KIB::PredictionModel> makeModel(qtk::allocator& a, bool oldForm) {
//       return qtk::make_smart<SVMModel>(a, a);            // SVMModel sets m_algorithm = 1
//   }
//   qtk::smart_ptr<ZFN_KIB::PredictorWithModel> makePredictor(qtk::allocator& a,
//           qtk::smart_ptr<ZFN_KIB::PredictionModel> m, bool oldForm) {
//       return qtk::make_smart<SVMPredictorWithModel>(a, a, m);
//   }
//   }
//   KIB_REGISTER_STATE_ALGORITHM(1, makeModel, makePredictor);
//
// Ids known to the library: 1 to 11, 16, 20 and 23 to 27. An id that is not
// known, or whose algorithm is not registered in this build, is rejected with
// ERR_KIB_FUNCTION_ERROR "Specified algorithm <id> is not valid.".
#pragma once

#include <cstdint>

#include <ZFN/ZFNBase.h>
#include <qtk/allocator.h>
#include <qtk/containers.h>

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

using KIBTableList = qtk::vector<KoltCommonObjects::InternalTable*>;

class PredictionModel {
public:
  PredictionModel(qtk::allocator& allocator, std::int32_t algorithm) : m_allocator(allocator), m_algorithm(algorithm) {}
  // Fills the model from the model tables and the parameter table.
  virtual void process(const KIBTableList& modelTables, KoltCommonObjects::InternalTable* paramTable);
  virtual ~PredictionModel() = default;

  qtk::allocator& m_allocator;
  std::int32_t m_algorithm;
};

class PredictorWithModel {
public:
  PredictorWithModel(qtk::allocator& allocator, qtk::smart_ptr<PredictionModel> model)
      : m_allocator(allocator), m_model(std::move(model)) {}
  // Predicts the data tables into the result tables.
  virtual void predict(KIBTableList& dataTables, KoltCommonObjects::InternalTable* paramTable,
                       const KIBTableList& resultTables);
  virtual ~PredictorWithModel() = default;

  qtk::allocator& m_allocator;
  qtk::smart_ptr<PredictionModel> m_model;
};

class ModelState : public ZFNState {
public:
  explicit ModelState(qtk::allocator& allocator) : m_stateAllocator(allocator) { m_allocator = &allocator; }
  ~ModelState() override = default;

  // Stores the id and makes the empty model of its class (raises for an
  // unknown or unregistered id; nothing changes then).
  void initializeModel(int algorithm);

  qtk::allocator& m_stateAllocator;
  std::int32_t m_algorithm = 0;
  qtk::smart_ptr<PredictionModel> m_model;
  bool m_useOldModel = false;
};

using ModelFactoryFn = qtk::smart_ptr<PredictionModel> (*)(qtk::allocator& allocator, bool oldForm);
using PredictorFactoryFn = qtk::smart_ptr<PredictorWithModel> (*)(qtk::allocator& allocator,
                                                                  qtk::smart_ptr<PredictionModel> model, bool oldForm);

class ModelPredictorFactory {
public:
  // True for the ids the library knows (1 to 11, 16, 20, 23 to 27).
  static bool isKnownAlgorithm(int algorithm);
  // The model family of a known id ("random forest", "SVM", ...), in the
  // texts that tell a state of one family from another.
  static const char* algorithmName(int algorithm);
  // Registers the classes of an algorithm (at load time); false for an
  // unknown id.
  static bool registerAlgorithm(int algorithm, ModelFactoryFn makeModel, PredictorFactoryFn makePredictor);
  static bool isRegistered(int algorithm);

  // Empty model of the id's class in `model` (a model already there is
  // released); raises "Specified algorithm <id> is not valid." otherwise.
  static void createInitialModel(qtk::smart_ptr<PredictionModel>& model, int& algorithm, qtk::allocator& allocator,
                                 bool oldForm);
  // Predictor for the state's model, chosen by the model's own id; raises
  // "Model of the specified state doesn't exist." for a state without model.
  static qtk::smart_ptr<PredictorWithModel> createPredictor(const ModelState& state, qtk::allocator& allocator,
                                                            bool oldForm);
  // For tests: reads and removes a registration.
  static void getRegistration(int algorithm, ModelFactoryFn& makeModel, PredictorFactoryFn& makePredictor);
  static void unregisterAlgorithm(int algorithm);
};

// Raises ERR_KIB_FUNCTION_ERROR "Specified algorithm <id> is not valid.".
[[noreturn]] void raiseInvalidAlgorithm(int algorithm);

struct StateAlgorithmRegistrar {
  StateAlgorithmRegistrar(int algorithm, ModelFactoryFn makeModel, PredictorFactoryFn makePredictor) {
    ModelPredictorFactory::registerAlgorithm(algorithm, makeModel, makePredictor);
  }
};

}  // namespace ZFN_KIB

#define KIB_REGISTER_STATE_ALGORITHM_CAT2(a, b) a##b
#define KIB_REGISTER_STATE_ALGORITHM_CAT(a, b) KIB_REGISTER_STATE_ALGORITHM_CAT2(a, b)
#define KIB_REGISTER_STATE_ALGORITHM(ID, MAKE_MODEL, MAKE_PREDICTOR)                                         \
  static const ::ZFN_KIB::StateAlgorithmRegistrar KIB_REGISTER_STATE_ALGORITHM_CAT(kibStateAlgorithm_, ID) { \
    ID, MAKE_MODEL, MAKE_PREDICTOR                                                                           \
  }
