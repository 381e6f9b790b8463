// Create, predict-with and get-or-create of model states.
#include "StateEnabledFunctions/StateFunctions.h"

#include <new>
#include <string>

#include <KoltCommonObjects/InternalTable.h>

#include "services/KIBTableTypeVerifier.h"
#include "frame/ZFNKIBException.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

using KoltCommonObjects::InternalTable;

// ---- exception -------------------------------------------------------------

PredictWithStateException::PredictWithStateException(std::string_view message)
    : m_text(message, qtk::stl_allocator<char>(qtk::allocator::adaptor_allocator())) {}
PredictWithStateException::PredictWithStateException(const PredictWithStateException& other)
    : tulm::ZFNTech::ZFNNonFatalException(other), m_text(other.m_text) {}
PredictWithStateException::~PredictWithStateException() = default;
// The pointer leads into m_text, so it is usable only while this exception object lives.
const char* PredictWithStateException::what() const noexcept { return m_text.c_str(); }

// ---- imputation hook ---------------------------------------------------------

__attribute__((weak)) void stateImputeMissings(InternalTable*, InternalTable*, qtk::allocator&) {}

namespace {

// A null table and a table without columns both count as 0 rows, so callers need no check of their
// own. Only column 0 is measured.
std::uint64_t firstColumnRows(const InternalTable* t) {
  if (t == nullptr || t->getColumnCount() == 0) return 0;
  return t->getColumn(0)->size64();
}

// The first table alone decides: a list whose first table has no rows counts as empty even when
// later tables have some.
bool hasModelContent(const KIBTableList& modelTables) {
  return !modelTables.empty() && firstColumnRows(modelTables.front()) > 0;
}

}  // namespace

// ---- creating a state ------------------------------------------------------------

void createModelState(const ZFNBase* base, const char* id, const qtk::string& description, qtk::allocator& allocator,
                      int algorithm, bool useOldModel, ZFNStateExclusivePtr<ModelState>& state) {
  // A null id selects the overload that takes no id. getInstance passes the caller's STATE_ID
  // here, so that a later call can find the state under it.
  ZFNStateExclusivePtr<ModelState> ex = id != nullptr ? base->CreateState<ModelState>(id, description, allocator)
                                                      : base->CreateState<ModelState>(description, allocator);
  if (!ex.IsValid()) KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "The host did not create a state.");
  qtk::allocator& stateAllocator = ex.allocator();
  // The object is placed in the state's own allocator, not in the caller's `allocator`, because it
  // has to outlive this call. The alignment is at least 16: a class aligned to 8 is still
  // requested with 16.
  void* memory = stateAllocator.allocate(sizeof(ModelState), alignof(ModelState) < 16 ? 16 : alignof(ModelState));
  ModelState* object = nullptr;
  try {
    object = ::new (memory) ModelState(stateAllocator);
  } catch (...) {
    // Nothing owns the raw block yet when the constructor throws, so it is given back here before
    // the exception goes on.
    stateAllocator.deallocate(memory);
    throw;
  }
  // Until attach succeeds the object belongs to this function, which must run the destructor and
  // free the block by hand, in that order. After it, a failure goes through DeleteState instead,
  // and freeing the block here as well would release it twice.
  if (!ex.attach(object)) {
    object->~ModelState();
    stateAllocator.deallocate(memory);
    KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "The host did not accept the state object.");
  }
  // initializeModel takes only the id, so the flag has to be on the object before that call if
  // making the model is to see it.
  object->m_useOldModel = useOldModel;
  try {
    object->initializeModel(algorithm);
  } catch (...) {
    base->DeleteState(ex);  // no half-made state stays behind
    throw;
  }
  // The handle is passed on only after every step has succeeded; on a raise the caller's `state`
  // keeps what it held.
  state = std::move(ex);
}

// ---- CreateStateDriverPop --------------------------------------------------------

void CreateStateDriverPop::execute() {
  KIB_TRACE(TRACE_KIB_CREATE_KIB_MODEL_STATE, 3) << "CreateStateDriverPop::execute() begins";
  KIB_TRACE(TRACE_KIB_CREATE_KIB_MODEL_STATE, 3) << "CreateStateDriverPop::TableTypeChecker() begins";
  // This must come before the front() calls below, which need at least one table.
  if (m_modelTables.empty()) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "no model table");
  TableVerifier verifier("[IdS]+");
  verifier.verify(m_modelTables.front());
  verifier.setRegExp("SIdS");
  verifier.verify(m_paramTable);
  // getInstance passes a null state table, since its caller already knows the id; the identity
  // rows are then skipped.
  if (m_stateTable != nullptr) {
    verifier.setRegExp("SS");
    verifier.verify(m_stateTable);
  }
  KIB_TRACE(TRACE_KIB_CREATE_KIB_MODEL_STATE, 3) << "CreateStateDriverPop::TableTypeChecker() ends";
  // An empty first model table ends the call without an error: the model is not filled and the
  // state table gets no rows. The column types have been verified by then.
  if (!hasModelContent(m_modelTables)) return;
  ZFN_ASSERT(m_state.IsValid());
  ModelState* state = m_state.get();
  if (state == nullptr || !state->m_model)
    KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "Model of the specified state doesn't exist.");
  // The model is filled before any identity row is written, so a raise in process() leaves the
  // state table as it was.
  state->m_model->process(m_modelTables, m_paramTable);
  const std::string id = state->getStateId();
  const std::string hint = state->getStateHint();
  const std::string host = state->getStateHost();
  const std::string port = state->getStatePort();
  if (m_stateTable != nullptr) {
    m_stateTable->resize(4);
    KoltCommonObjects::ColumnBase* keys = m_stateTable->getColumn(0);
    KoltCommonObjects::ColumnBase* values = m_stateTable->getColumn(1);
    const char* names[4] = {"STATE_ID", "HINT", "HOST", "PORT"};
    const std::string* texts[4] = {&id, &hint, &host, &port};
    // Rows are written in the fixed order STATE_ID, HINT, HOST, PORT. getStateInfo accepts exactly
    // these four keys and exactly four rows, so a change here needs the same change there.
    for (int r = 0; r < 4; ++r) {
      keys->set(static_cast<std::uint64_t>(r), std::string_view(names[r]));
      values->set(static_cast<std::uint64_t>(r), std::string_view(*texts[r]));
    }
  }
  KIB_TRACE(TRACE_KIB_CREATE_KIB_MODEL_STATE, 3) << "CreateStateDriverPop::execute() ends";
}

qtk::string CreateStateDriverPop::getStateDescription(const InternalTable* paramTable) {
  KibParameters<qtk::string> sp(paramTable);
  sp.registerParameter("STATE_DESCRIPTION", qtk::string());
  const qtk::string& d = sp["STATE_DESCRIPTION"];
  // An absent parameter and one given with empty text look the same here, and both get the
  // default. The result is returned by value because `d` refers to a value reached through the
  // local `sp`.
  return d.empty() ? qtk::string("State of ZFN_KIB Model") : d;
}

// ---- state information ------------------------------------------------------------

void PredictWithStateDriverPop::getStateInfo(const InternalTable* stateTable, qtk::string& stateId, qtk::string& hint,
                                             qtk::string& host, qtk::string& port) {
  static const char* kBadShape = "Information of state is inalid. It should contain State ID, Host, Port and Hint.";
  // The order of the tests matters: null is ruled out before the column count is read. Three or
  // five rows are refused just like a missing table.
  if (stateTable == nullptr || stateTable->getColumnCount() < 2 || firstColumnRows(stateTable) != 4)
    throw PredictWithStateException(kBadShape);
  const KoltCommonObjects::ColumnBase* keys = stateTable->getColumn(0);
  const KoltCommonObjects::ColumnBase* values = stateTable->getColumn(1);
  for (std::uint64_t r = 0; r < 4; ++r) {
    std::string key;
    // A NULL key becomes empty text, matches none of the four names and so raises below.
    if (!keys->get(r, key)) key.clear();
    qtk::string* target = key == "STATE_ID" ? &stateId
                          : key == "HINT"   ? &hint
                          : key == "HOST"   ? &host
                          : key == "PORT"   ? &port
                                            : nullptr;
    if (target == nullptr) throw PredictWithStateException("Valid key should be STATE_ID, HINT, HOST, or PORT.");
    // A fresh string per row keeps the text of the previous row from being carried into this one.
    std::string value;
    values->get(r, value);
    target->assign(value.data(), value.size());
  }
}

void PredictWithStateDriverPop::getStateInfoFromParamTable(const InternalTable* paramTable, qtk::string& stateId,
                                                           qtk::string& hint, qtk::string& host, qtk::string& port) {
  if (paramTable == nullptr) return;
  // Names are read from column 0 and texts from column 3, hence the minimum of four columns.
  if (paramTable->getColumnCount() < 4) KIB_RAISE(ERR_KIB_COMM_PARAM_TABLE_IN_WRONG_FORMAT, "COL", "stringCol");
  const KoltCommonObjects::ColumnBase* names = paramTable->getColumn(0);
  const KoltCommonObjects::ColumnBase* values = paramTable->getColumn(3);
  const std::uint64_t rows = names->size64();
  std::string name;
  for (std::uint64_t r = 0; r < rows; ++r) {
    if (!names->get(r, name)) continue;
    qtk::string* target = name == "STATE_ID" ? &stateId
                          : name == "HINT"   ? &hint
                          : name == "HOST"   ? &host
                          : name == "PORT"   ? &port
                                             : nullptr;
    // Other parameters share this table, so an unfamiliar name is passed over, whereas
    // getStateInfo raises for one.
    if (target == nullptr) continue;
    std::string value;
    // A NULL text counts as empty and still overwrites: STATE_ID "A" followed by STATE_ID NULL
    // ends empty, which getInstance reports as an id not provided.
    if (!values->get(r, value)) value.clear();
    target->assign(value.data(), value.size());
  }
}

// ---- PredictWithStateDriverPop ------------------------------------------------------

void PredictWithStateDriverPop::checkState() const {
  // A missing state and a state without a model are told apart by both the text and the kind of
  // exception.
  const ModelState* state = m_state.get();
  if (state == nullptr)
    throw PredictWithStateException("Specified state doesn't exist. Please check the validity of the state ID.");
  if (!state->m_model) KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "Model of the specified state doesn't exist.");
}

void PredictWithStateDriverPop::execute() {
  KIB_TRACE(TRACE_KIB_PREDICT_WITH_KIB_MODEL_STATE, 3) << "PredictWithStateDriverPop::execute() begins";
  KIB_TRACE(TRACE_KIB_PREDICT_WITH_KIB_MODEL_STATE, 3) << "PredictWithStateDriverPop::TableTypeChecker() begins";
  TableVerifier verifier("SIdS");
  verifier.verify(m_paramTable);
  KIB_TRACE(TRACE_KIB_PREDICT_WITH_KIB_MODEL_STATE, 3) << "PredictWithStateDriverPop::TableTypeChecker() ends";
  // The predictor is made from this allocator. It is declared later and therefore destroyed first,
  // while its memory still exists.
  KIBSubAllocator sub("KIB_PredictWithState");
  // Imputation changes the input tables in place, so it has to run before predict() reads them.
  // Null entries are skipped.
  for (InternalTable* t : m_inputTables)
    if (t != nullptr) stateImputeMissings(t, m_paramTable, sub.get());
  checkState();
  // The state can be dereferenced here only because checkState has just ruled out a null one. The
  // algorithm is taken from the model, not from a parameter of this call.
  qtk::smart_ptr<PredictorWithModel> predictor =
      ModelPredictorFactory::createPredictor(*m_state.get(), sub.get(), m_useOldModel);
  if (!predictor) throw PredictWithStateException("Predictor initialization failed");
  predictor->predict(m_inputTables, m_paramTable, m_outputTables);
  KIB_TRACE(TRACE_KIB_PREDICT_WITH_KIB_MODEL_STATE, 3) << "PredictWithStateDriverPop::execute() ends";
}

// Looks the state up by id, creates and fills it when it is missing and model tables are at hand,
// then wraps a shared handle in a driver. The driver keeps references to `dataTables` and
// `resultTables`, so both lists must outlive `out`; `modelTables` is needed only during this call.
void PredictWithStateDriverPop::getInstance(int algorithm, const ZFNBase* base, KIBTableList& dataTables,
                                            const KIBTableList& modelTables, InternalTable* paramTable,
                                            const KIBTableList& resultTables, qtk::allocator& allocator,
                                            qtk::smart_ptr<PredictWithStateDriverPop>& out) {
  qtk::string stateId, hint, host, port;
  getStateInfoFromParamTable(paramTable, stateId, hint, host, port);
  ZFNStateSharedPtr<ModelState> stateShared;
  if (!hasModelContent(modelTables)) {
    if (stateId.empty()) throw PredictWithStateException("Model table is empty and state ID is not provided.");
    stateShared = base->GetStateShared<ModelState>(stateId);
    if (!stateShared.IsValid()) throw PredictWithStateException("Provided state ID is not valid");
  } else {
    if (stateId.empty()) throw PredictWithStateException("State ID is not provided.");
    stateShared = base->GetStateShared<ModelState>(stateId);
    // A state found under the id is used as it is, and the model tables passed along are not read
    // into it. New model content therefore needs a new id or the removal of the old state.
    if (!stateShared.IsValid()) {
      try {
        const qtk::string description = CreateStateDriverPop::getStateDescription(paramTable);
        ZFNStateExclusivePtr<ModelState> stateExclusive;
        // createModelState deletes its own half-made state on failure, so the inner try below has
        // to cover only the filling.
        createModelState(base, stateId.c_str(), description, allocator, algorithm, false, stateExclusive);
        ZFN_ASSERT(stateExclusive.IsValid());
        try {
          CreateStateDriverPop driver(modelTables, paramTable, nullptr, stateExclusive);
          driver.execute();
        } catch (...) {
          // Without this, the next call with the same id would find the state and try to predict
          // with an unfilled model.
          base->DeleteState(stateExclusive);  // a state whose filling failed is not kept
          throw;
        }
        // The exclusive handle is given up before a shared one to the same state is requested
        // below.
        stateExclusive.release();
        ZFN_ASSERT(!stateExclusive.IsValid());
      } catch (const ZFNState::DuplicateIdError&) {
        // Another session can create the id between the failed lookup above and the creation here;
        // the host's duplicate error is turned into a text that says so.
        throw PredictWithStateException("State with the same ID is being initialized by another session");
      } catch (const qtk::exception& e) {
        throw ZFNKIBNonFatalException(kibExceptionText(e));
      }
      // The lookup is repeated because the first one returned no valid handle, and the driver
      // holds a shared handle, not the exclusive one.
      stateShared = base->GetStateShared<ModelState>(stateId);
      ZFN_ASSERT(stateShared.IsValid());
    }
  }
  // An existing state predicts with its own algorithm, whatever the entry's
  // id: the state's predictor checks the entry's tables against its own
  // patterns before it writes.
  out = qtk::make_smart<PredictWithStateDriverPop>(allocator, dataTables, stateShared, paramTable, resultTables, false);
}

}  // namespace ZFN_KIB
