// Drivers of the model-state entries: CreateStateDriverPop fills a new state
// from model tables and reports its identity in the state table "SS";
// PredictWithStateDriverPop predicts data with the model of a state; its
// getInstance serves the _ANY prediction entries (state id from the parameter
// table, state made on first use from the model tables).
#pragma once

#include <string>
#include <string_view>

#include <ZFN/ZFNBase.h>
#include <ZFN/ZFNException.h>
#include <qtk/smartptr_handle.h>
#include <qtk/string.h>

#include "StateEnabledFunctions/ModelState.h"

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

// A failure of the state functions that reaches the host with its own text.
class PredictWithStateException : public tulm::ZFNTech::ZFNNonFatalException {
public:
  explicit PredictWithStateException(std::string_view message);
  PredictWithStateException(const PredictWithStateException& other);
  PredictWithStateException& operator=(const PredictWithStateException&) = delete;
  ~PredictWithStateException() override;
  const char* what() const noexcept override;

private:
  qtk::string m_text;
};

// Imputes the missing values of one data table in place by the imputation
// settings of the parameter table (before prediction with a kept model). The
// library's default does nothing; the imputation code supplies the real one.
void stateImputeMissings(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* paramTable,
                         qtk::allocator& allocator);

class CreateStateDriverPop {
public:
  CreateStateDriverPop(const KIBTableList& modelTables, KoltCommonObjects::InternalTable* paramTable,
                       KoltCommonObjects::InternalTable* stateTable, ZFNStateExclusivePtr<ModelState>& state)
      : m_modelTables(modelTables), m_paramTable(paramTable), m_stateTable(stateTable), m_state(state) {}
  void execute();

  // STATE_DESCRIPTION of the parameter table, "State of ZFN_KIB Model" when
  // empty or absent.
  static qtk::string getStateDescription(const KoltCommonObjects::InternalTable* paramTable);

private:
  const KIBTableList& m_modelTables;
  KoltCommonObjects::InternalTable* m_paramTable;
  KoltCommonObjects::InternalTable* m_stateTable;
  ZFNStateExclusivePtr<ModelState>& m_state;
};

class PredictWithStateDriverPop {
public:
  // The predictor is the one of the algorithm the state holds.
  PredictWithStateDriverPop(KIBTableList& inputTables, ZFNStateSharedPtr<ModelState> state,
                            KoltCommonObjects::InternalTable* paramTable, const KIBTableList& outputTables,
                            bool useOldModel)
      : m_inputTables(inputTables),
        m_state(std::move(state)),
        m_paramTable(paramTable),
        m_outputTables(outputTables),
        m_useOldModel(useOldModel) {}
  void execute();

  // Reads the four rows STATE_ID, HINT, HOST, PORT of a state table "SS".
  static void getStateInfo(const KoltCommonObjects::InternalTable* stateTable, qtk::string& stateId, qtk::string& hint,
                           qtk::string& host, qtk::string& port);
  // Reads STATE_ID, HINT, HOST, PORT from the parameter table (last row wins).
  static void getStateInfoFromParamTable(const KoltCommonObjects::InternalTable* paramTable, qtk::string& stateId,
                                         qtk::string& hint, qtk::string& host, qtk::string& port);
  // The driver of an _ANY prediction entry: uses the state STATE_ID, or
  // makes it from the model tables first. Always leaves a driver in `out`
  // or raises.
  static void getInstance(int algorithm, const ZFNBase* base, KIBTableList& dataTables, const KIBTableList& modelTables,
                          KoltCommonObjects::InternalTable* paramTable, const KIBTableList& resultTables,
                          qtk::allocator& allocator, qtk::smart_ptr<PredictWithStateDriverPop>& out);

  // Checks that the state exists and holds a model.
  void checkState() const;

private:
  KIBTableList& m_inputTables;
  ZFNStateSharedPtr<ModelState> m_state;
  KoltCommonObjects::InternalTable* m_paramTable;
  const KIBTableList& m_outputTables;
  bool m_useOldModel;
};

// Makes a host state for a model (host-chosen id, or `id` when given) and
// initialises its empty model of `algorithm`; a failure removes the state
// again. The exclusive handle is returned in `state`.
void createModelState(const ZFNBase* base, const char* id, const qtk::string& description, qtk::allocator& allocator,
                      int algorithm, bool useOldModel, ZFNStateExclusivePtr<ModelState>& state);

}  // namespace ZFN_KIB
