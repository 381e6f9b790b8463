#include "KeptStates.h"

#include <sstream>

#include "Common.h"
#include "KoltCommonObjects/ColumnBase.h"
#include "KoltCommonObjects/InternalTable.h"

namespace zfncall {

using zfnhost::CatalogueEntry;
using zfnhost::Layout;
using zfnhost::Parameter;

namespace {

// The algorithms a state keeps and the entries that predict with their
// models: the entry's tables named in `data` take the call's data tables, its
// other inputs but the parameter table the state's model tables.
struct StateAlgorithm {
  int id;
  const char* entry;
  const char* data;  // space-separated
};
constexpr StateAlgorithm kStateAlgorithms[] = {
    {1, "SVMPREDICT_ANY", "DATA"},
    {2, "RANDOMFORESTPREDICT_ANY", "DATA"},
    {3, "DTPREDICT_ANY", "DATA"},
    {4, "CLUSTERASSIGNMENT_ANY", "DATA"},
    {5, "LDAINFERENCE_ANY", "DATA"},
    {6, "BINNINGASSIGNMENT_ANY", "DATA"},
    {7, "NBCPREDICT_ANY", "DATA"},
    {8, "PCAPROJECTION_ANY", "DATA"},
    {9, "PREDICTWITHMLP_ANY", "DATA"},
    {10, "KNN_ANY", "CLASS_DATA"},
    {11, "FRMPREDICT_ANY", "DATA USER_INFO ITEM_INFO"},
    {16, "FORECASTWITHLR_ANY", "DATA"},
    {20, "FORECASTWITHLOGISTICR_ANY", "DATA"},
    {23, "GBDTPREDICT_ANY", "DATA"},
    {24, "ALSPREDICT_ANY", "DATA"},
    {25, "KDE_ANY", "SCORING_DATA"},
    {26, "CRF_PREDICT_ANY", "DATA"},
    {27, "HGBTPREDICT_ANY", "DATA"},
};

// The multilayer perceptron: a state of a classic create entry keeps its older model and
// predicts as PREDICTWITHBPNN does.
constexpr int kMlpAlgorithm = 9;
constexpr const char* kClassicMlpEntry = "PREDICTWITHBPNN";

const StateAlgorithm* algorithmOf(int id) {
  for (const StateAlgorithm& a : kStateAlgorithms)
    if (a.id == id) return &a;
  return nullptr;
}

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

bool createsState(const std::string& function) { return startsWith(function, "CREATE_KIB_MODEL_STATE"); }
bool predictsWithState(const std::string& function) { return startsWith(function, "PREDICT_WITH_KIB_MODEL_STATE"); }
bool deletesState(const std::string& function) { return startsWith(function, "DELETE_KIB_MODEL_STATE"); }

std::string stateIdOf(const KoltCommonObjects::InternalTable* state) {
  if (!state || state->getColumnCount() < 2) return std::string();
  const KoltCommonObjects::ColumnBase* keys = state->getColumn(0);
  for (uint64_t r = 0; r < keys->size64(); ++r) {
    std::string key, value;
    if (keys->get(r, key) && key == "STATE_ID" && state->getColumn(1)->get(r, value)) return value;
  }
  return std::string();
}

bool keepsStateOf(const std::string& function) {
  for (const StateAlgorithm& a : kStateAlgorithms)
    if (function == a.entry) return true;
  return false;
}

std::string predictionEntryOf(int algorithm, bool classic) {
  if (classic && algorithm == kMlpAlgorithm) return kClassicMlpEntry;
  const StateAlgorithm* a = algorithmOf(algorithm);
  return a ? a->entry : std::string();
}

std::optional<Layout> keptStateOutputLayout(const zfnhost::Plugin& plugin, const std::string& lib,
                                            const CatalogueEntry& e, size_t outputIndex,
                                            const std::map<std::string, Layout>& inputs, const KeptState& kept,
                                            const ParameterValueOf& parameterValue) {
  const StateAlgorithm* a = algorithmOf(kept.algorithm);
  if (!a) return std::nullopt;
  const CatalogueEntry* target = nullptr;
  try {
    target = &findEntry(plugin, lib, predictionEntryOf(kept.algorithm, kept.classic));
  } catch (const UsageError&) {
    return std::nullopt;  // a library without that entry
  }
  // The call's data tables: its inputs but the state and the parameter table.
  const int callParams = parameterTableIndex(e), targetParams = parameterTableIndex(*target);
  std::vector<const Layout*> data;
  size_t place = 0;  // the output's place among the call's outputs
  for (size_t i = 0; i < e.parameters.size(); ++i) {
    const Parameter& p = e.parameters[i];
    if (!p.table) continue;
    if (!p.input) {
      if (i < outputIndex) ++place;
      continue;
    }
    if (static_cast<int>(i) == callParams || p.name == "STATE") continue;
    auto it = inputs.find(p.name);
    if (it != inputs.end()) data.push_back(&it->second);
  }
  std::istringstream names(a->data);
  std::vector<std::string> dataNames;
  for (std::string n; names >> n;) dataNames.push_back(n);
  // The target's inputs from those tables and the model tables, its outputs in order.
  std::map<std::string, Layout> targetInputs;
  size_t nextData = 0, nextModel = 0, outputs = 0;
  std::optional<size_t> targetOutput;
  for (size_t i = 0; i < target->parameters.size(); ++i) {
    const Parameter& p = target->parameters[i];
    if (!p.table) continue;
    if (!p.input) {
      if (outputs++ == place) targetOutput = i;
      continue;
    }
    if (static_cast<int>(i) == targetParams) {
      if (callParams < 0) continue;
      auto it = inputs.find(e.parameters[static_cast<size_t>(callParams)].name);
      if (it != inputs.end()) targetInputs[p.name] = it->second;
      continue;
    }
    bool isData = false;
    for (const auto& n : dataNames) isData = isData || n == p.name;
    if (isData && nextData < data.size())
      targetInputs[p.name] = *data[nextData++];
    else if (!isData && nextModel < kept.models.size())
      targetInputs[p.name] = kept.models[nextModel++];
  }
  if (!targetOutput) return std::nullopt;
  const std::string& output = target->parameters[*targetOutput].name;
  try {
    if (auto listed = listedOutputLayout(libraryKey(plugin), target->name, output, targetInputs, parameterValue))
      return listed;
    zfnhost::Layout layout = zfnhost::deriveOutputLayout(*target, *targetOutput, targetInputs);
    nameListedColumns(libraryKey(plugin), target->name, output, targetInputs, parameterValue, layout);
    return layout;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace zfncall
