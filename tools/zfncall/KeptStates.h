// The model states the calls of one process create (CREATE_KIB_MODEL_STATE):
// per state id the algorithm of the call's parameter table and the layouts of
// its model tables, and whether a later call deleted it. A call that predicts with a state
// (PREDICT_WITH_KIB_MODEL_STATE) gets from them the default layouts of its
// outputs: those of the algorithm's own prediction entry (GBDTPREDICT_ANY for
// algorithm 23, ...) over the call's data and the state's model tables.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "DefaultLayouts.h"
#include "zfnhost/PluginLoader.h"
#include "zfnhost/TableLayout.h"

namespace KoltCommonObjects {
class InternalTable;
}

namespace zfncall {

struct KeptState {
  int algorithm = 0;
  std::vector<zfnhost::Layout> models;  // the creating call's model tables, in order
  // Made by a classic create entry (not CREATE_KIB_MODEL_STATE_ANY): the prediction then
  // writes the older form of an algorithm that has two (the multilayer perceptron's).
  bool classic = false;
  // Deleted by a DELETE_KIB_MODEL_STATE call of the run (until a create call makes the id again).
  bool deleted = false;
};
using KeptStates = std::map<std::string, KeptState>;

bool createsState(const std::string& function);
bool predictsWithState(const std::string& function);
bool deletesState(const std::string& function);

// The value of the row "STATE_ID" of a state table (name, value), empty when none.
std::string stateIdOf(const KoltCommonObjects::InternalTable* state);

// True for the prediction entries that keep their model in a state
// (STATE_ID, STATE_DESCRIPTION) when the parameter table names one.
bool keepsStateOf(const std::string& function);

// The prediction entry of a state algorithm ("GBDTPREDICT_ANY" for 23), empty when none;
// with `classic`, that of the older form where the algorithm has two (PREDICTWITHBPNN for 9).
std::string predictionEntryOf(int algorithm, bool classic = false);

// The default layout of output `outputIndex` of the predict-with entry `e`
// for the kept state `kept`: the layout of the prediction entry's output at
// the same place among its outputs, with the call's data tables (in order) and
// the state's model tables as that entry's inputs. nullopt when the entry has
// no output there or its layout cannot be derived.
std::optional<zfnhost::Layout> keptStateOutputLayout(const zfnhost::Plugin& plugin, const std::string& lib,
                                                     const zfnhost::CatalogueEntry& e, size_t outputIndex,
                                                     const std::map<std::string, zfnhost::Layout>& inputs,
                                                     const KeptState& kept, const ParameterValueOf& parameterValue);

}  // namespace zfncall
