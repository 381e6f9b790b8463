// Area methods of the model-state entries: create, predict with, delete.
#include <initializer_list>
#include <string>

#include <KoltCommonObjects/InternalTable.h>

#include "frame/KIBObj.h"
#include "services/KIBTableTypeVerifier.h"
#include "StateEnabledFunctions/StateFunctions.h"
#include "dispatch/KIBMethodFrame.h"
#include "services/kibParameters.h"

using KoltCommonObjects::InternalTable;
using ZFN_KIB::KIBTableList;

namespace {

// Create: the state description, ALGORITHM (1 to 100) and a new state with
// the empty model of that algorithm, outside the guarded section (a host
// exception there reaches the host as it is); then CreateStateDriverPop checks
// the tables and fills the state from the model tables. A failing fill removes
// the state.
void createState(const ZFNBase* base, const char* allocatorName, const KIBTableList& models, InternalTable* params,
                 InternalTable* stateTable, bool classicForms) {
  // Declared first, so it is destroyed last, after the state pointer and the other locals of this
  // call.
  ZFN_KIB::KIBSubAllocator sub(allocatorName);
  const qtk::string description = ZFN_KIB::CreateStateDriverPop::getStateDescription(params);
  // Lives outside the block so that the number survives while the parameter reader is gone before
  // the state is created.
  int algorithm = 1;
  {
    ZFN_KIB::KibParameters<int> ip(params);
    ip.registerParameter("ALGORITHM", 1, new ZFN_KIB::rangeChecker<int>(1, 100, true, true));
    algorithm = ip["ALGORITHM"];
  }
  ZFNStateExclusivePtr<ZFN_KIB::ModelState> state;
  // Fills state through its last argument. The exclusive pointer is still empty before this call,
  // so a throw up to here leaves no state to delete.
  ZFN_KIB::createModelState(base, nullptr, description, sub.get(), algorithm, classicForms, state);
  ZFN_KIB::kibRunGuarded([&] {
    // The state already exists in the host, so a failed check or fill must delete it before the
    // exception goes on. The bare throw passes on the original exception, type and message
    // included, to kibRunGuarded.
    try {
      ZFN_KIB::CreateStateDriverPop driver(models, params, stateTable, state);
      driver.execute();
    } catch (...) {
      base->DeleteState(state);
      throw;
    }
  });
  // An empty model table: the call succeeds with an empty state table, and the
  // state, which no id in it reaches, is not left behind.
  const InternalTable* first = models.front();
  // The column count is tested first so that column 0 is not asked for in a table without columns.
  // Only the first model table decides: with five tables, an empty MODEL2 does not lead here, an
  // empty MODEL1 does. The check follows the driver run, so table checks have already been made.
  if (first->getColumnCount() == 0 || first->getColumn(0)->size64() == 0) {
    base->DeleteState(state);
    return;
  }
  // Reached only after a successful fill with a non-empty first table: the pointer gives up the
  // state, which is meant to live on for later predict calls.
  state.release();
}

// Predict: the call's sub-allocator first, the state by the id of the state
// table, then the lists of input and output tables on that sub-allocator.
void predictWithState(const ZFNBase* base, std::initializer_list<InternalTable*> inputs, InternalTable* stateTable,
                      InternalTable* params, std::initializer_list<InternalTable*> outputs) {
  ZFN_KIB::KIBSubAllocator sub("Predict_with_KIB_Model_State");
  // getStateInfo fills all four, but only stateId is used below, for the lookup.
  qtk::string stateId, hint, host, port;
  ZFN_KIB::PredictWithStateDriverPop::getStateInfo(stateTable, stateId, hint, host, port);
  // Predicting takes shared access, where deletion asks for exclusive access. The lookup comes
  // before the guarded section, so an exception from it does not pass through kibRunGuarded.
  ZFNStateSharedPtr<ZFN_KIB::ModelState> state = base->GetStateShared<ZFN_KIB::ModelState>(stateId);
  // Both pointer lists draw on the call's sub-allocator, which is declared before them and so
  // outlives them. The lists hold table pointers and do not own the tables.
  const qtk::stl_allocator<InternalTable*> inCall(sub.get());
  KIBTableList data(inputs, inCall);
  const KIBTableList results(outputs, inCall);
  ZFN_KIB::kibRunGuarded([&] {
    ZFN_KIB::PredictWithStateDriverPop driver(data, state, params, results, true);
    driver.execute();
  });
}

// Works in two guarded steps: the first checks both tables and reads the state's identity, the
// second looks the state up and deletes it. The four strings are declared outside because they
// carry the values from one to the other. The parameter table is only checked for its types; no
// value is read from it.
void deleteState(const ZFNBase* base, InternalTable* stateTable, InternalTable* params) {
  std::string id, hint, host, port;
  ZFN_KIB::kibRunGuarded([&] {
    KIB_TRACE(TRACE_KIB_DELETE_KIB_MODEL_STATE, 3) << "DeleteStateDriverPop::execute() begins";
    KIB_TRACE(TRACE_KIB_DELETE_KIB_MODEL_STATE, 3) << "DeleteStateDriverPop::TableTypeChecker() begins";
    ZFN_KIB::TableVerifier verifier("SS");
    verifier.verify(stateTable);
    // One verifier serves both tables, so the pattern must be replaced after the state table is
    // checked and before params is.
    verifier.setRegExp("SIdS");
    verifier.verify(params);
    KIB_TRACE(TRACE_KIB_DELETE_KIB_MODEL_STATE, 3) << "DeleteStateDriverPop::TableTypeChecker() ends";
    // Exactly four rows are required; three or five raise the error before any row is read.
    if (stateTable->getColumn(0)->size64() != 4)
      KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG",
                "Information of state is inalid. It should contain State ID, Host, Port and Hint.");
    for (std::uint64_t r = 0; r < 4; ++r) {
      std::string key;
      // When get returns false the key is cleared, matches none of the four names and ends in the
      // invalid-key error.
      if (!stateTable->getColumn(0)->get(r, key)) key.clear();
      // Rows are matched by key, so their order is free: PORT may come first. The comparison is
      // exact, and a key written as Host is refused. If a key is repeated, the later row
      // overwrites the earlier value.
      std::string* target = key == "STATE_ID" ? &id
                            : key == "HINT"   ? &hint
                            : key == "HOST"   ? &host
                            : key == "PORT"   ? &port
                                              : nullptr;
      if (target == nullptr)
        KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG",
                  "Invalid key from state table. Valid key should be STATE_ID, HINT, HOST, or PORT.");
      // When get returns false for the value, the target is left as an empty string and the loop
      // goes on, unlike an unreadable key.
      if (!stateTable->getColumn(1)->get(r, *target)) target->clear();
    }
    KIB_TRACE(TRACE_KIB_DELETE_KIB_MODEL_STATE, 3) << "DeleteStateDriverPop::execute() ends";
  });
  ZFN_KIB::kibRunGuarded([&] {
    ZFNStateExclusivePtr<ZFN_KIB::ModelState> state = base->GetStateExclusive<ZFN_KIB::ModelState>(id);
    // The tests run left to right, so DeleteState is tried only on a valid, non-null state.
    // Returning is the single success path; a failed lookup test and a false DeleteState both fall
    // through to the exception.
    if (state.IsValid() && state.get() != nullptr && base->DeleteState(state)) return;
    // Hint, host and port are used nowhere else in the deletion: the state is found by id alone,
    // and they serve to identify it in this message.
    throw ZFN_KIB::ZFNKIBNonFatalException("Deletion of state failed (stateId: " + id + ", hint: " + hint +
                                           ", host: " + host + ", port: " + port + ")");
  });
}

}  // namespace

void CKIB::CREATE_KIB_MODEL_STATE(const KIBTableHandle& MODEL, const KIBTableHandle& PARAMETERS,
                                  KIBTableHandle& STATE) const {
  KIBTableList models;
  // The list gets its one element here, which createState relies on when it takes the front of the
  // list.
  models.push_back(MODEL.get());
  createState(this, "Create_KIB_Model_State", models, PARAMETERS.get(), STATE.get(), true);
}

void CKIB::CREATE_KIB_MODEL_STATE__OVERLOAD_6_1(const KIBTableHandle& MODEL1, const KIBTableHandle& MODEL2,
                                                const KIBTableHandle& MODEL3, const KIBTableHandle& MODEL4,
                                                const KIBTableHandle& MODEL5, const KIBTableHandle& PARAMETERS,
                                                KIBTableHandle& STATE) const {
  // MODEL1 must stay first, as its emptiness decides whether the new state is kept.
  KIBTableList models{MODEL1.get(), MODEL2.get(), MODEL3.get(), MODEL4.get(), MODEL5.get()};
  createState(this, "Create_KIB_Model_State", models, PARAMETERS.get(), STATE.get(), true);
}

void CKIB::CREATE_KIB_MODEL_STATE_ANY(const KIBTableHandle& MODEL1, const KIBTableHandle& MODEL2,
                                      const KIBTableHandle& MODEL3, const KIBTableHandle& MODEL4,
                                      const KIBTableHandle& MODEL5, const KIBTableHandle& PARAMETERS,
                                      KIBTableHandle& STATE) const {
  KIBTableList models{MODEL1.get(), MODEL2.get(), MODEL3.get(), MODEL4.get(), MODEL5.get()};
  // The _ANY form differs from the five-table overload in the allocator name and in passing false
  // for classicForms.
  createState(this, "Create_KIB_Model_State_any", models, PARAMETERS.get(), STATE.get(), false);
}

void CKIB::PREDICT_WITH_KIB_MODEL_STATE(const KIBTableHandle& DATA, const KIBTableHandle& STATE,
                                        const KIBTableHandle& PARAMETERS, KIBTableHandle& RESULT) const {
  // The braces build lists of one input and one output; the state and parameter tables travel
  // separately.
  predictWithState(this, {DATA.get()}, STATE.get(), PARAMETERS.get(), {RESULT.get()});
}

void CKIB::PREDICT_WITH_KIB_MODEL_STATE__OVERLOAD_3_3(const KIBTableHandle& DATA, const KIBTableHandle& STATE,
                                                      const KIBTableHandle& PARAMETERS, KIBTableHandle& RESULT1,
                                                      KIBTableHandle& RESULT2, KIBTableHandle& RESULT3) const {
  // Same single input with three outputs, whose order in the list is the order the driver sees.
  predictWithState(this, {DATA.get()}, STATE.get(), PARAMETERS.get(), {RESULT1.get(), RESULT2.get(), RESULT3.get()});
}

void CKIB::PREDICT_WITH_KIB_MODEL_STATE__OVERLOAD_5_3(const KIBTableHandle& DATA1, const KIBTableHandle& DATA2,
                                                      const KIBTableHandle& DATA3, const KIBTableHandle& STATE,
                                                      const KIBTableHandle& PARAMETERS, KIBTableHandle& RESULT1,
                                                      KIBTableHandle& RESULT2, KIBTableHandle& RESULT3) const {
  // Three inputs and three outputs; the list lengths alone set this form apart, as the helper has
  // no flag for it.
  predictWithState(this, {DATA1.get(), DATA2.get(), DATA3.get()}, STATE.get(), PARAMETERS.get(),
                   {RESULT1.get(), RESULT2.get(), RESULT3.get()});
}

// The message table is left unnamed and untouched, so the outcome shows in whether the call raises
// an error.
void CKIB::DELETE_KIB_MODEL_STATE(const KIBTableHandle& STATE, const KIBTableHandle& PARAMETERS,
                                  KIBTableHandle& /*MESSAGE*/) const {
  deleteState(this, STATE.get(), PARAMETERS.get());
}

void CKIB::DELETE_KIB_MODEL_STATE_ANY(const KIBTableHandle& STATE, const KIBTableHandle& PARAMETERS,
                                      KIBTableHandle& /*RESULT*/) const {
  // Shares the whole deletion path with the plain entry and likewise ignores its output table.
  deleteState(this, STATE.get(), PARAMETERS.get());
}
