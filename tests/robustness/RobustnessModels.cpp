#include "RobustnessModels.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

#include "KoltCommonObjects/ColumnBase.h"
#include "KoltCommonObjects/InternalTable.h"
#include "zfnhost/TableIO.h"

namespace robustness {

namespace {

// The kept-model algorithm ids with the prediction entry that reads each
// id's models (whose trainers write the id's own models).
struct StateAlgorithm {
  std::int32_t id;
  const char* scorer;
};
constexpr StateAlgorithm kStateAlgorithms[] = {
    {1, "SVMPREDICT_ANY"},
    {2, "RANDOMFORESTPREDICT_ANY"},
    {3, "DTPREDICT_ANY"},
    {4, "CLUSTERASSIGNMENT_ANY"},
    {5, "LDAINFERENCE_ANY"},
    {6, "BINNINGASSIGNMENT_ANY"},
    {7, "NBCPREDICT_ANY"},
    {8, "PCAPROJECTION_ANY"},
    {9, "PREDICTWITHMLP_ANY"},
    {10, "KNN_ANY"},
    {11, "FRMPREDICT_ANY"},
    {16, "FORECASTWITHLR_ANY"},
    {20, "FORECASTWITHLOGISTICR_ANY"},
    {23, "GBDTPREDICT_ANY"},
    {24, "ALSPREDICT_ANY"},
    {25, "KDE_ANY"},
    {26, "CRF_PREDICT_ANY"},
    {27, "HGBTPREDICT_ANY"},
};

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// A stored cell as the sweep writes it back.
Cell cellOf(const KoltCommonObjects::ColumnBase* col, std::uint64_t row) {
  if (col == nullptr || !col->isValid(row)) return Cell::null();
  switch (col->getValueType()) {
    case zfnhost::kCodeInt: {
      std::int32_t v = 0;
      return col->get(row, v) ? Cell::ofInt(v) : Cell::null();
    }
    case zfnhost::kCodeDouble: {
      double v = 0;
      return col->get(row, v) ? Cell::ofDouble(v) : Cell::null();
    }
    case zfnhost::kCodeFixed8: {
      std::int64_t v = 0;
      return col->get(row, v) ? Cell::ofInt64(v) : Cell::null();
    }
    default: {
      std::string v;
      return col->get(row, v) ? Cell::ofText(std::move(v)) : Cell::null();
    }
  }
}

TableRef remade(const KoltCommonObjects::InternalTable* t, std::uint64_t rows, const CellFn& cell) {
  return makeTable(std::string(t->getName().data(), t->getName().size()), zfnhost::tableLayout(t), rows, cell);
}

// Is entry `plan` one that keeps models in a host state?
bool keepsState(const EntryPlan& plan) {
  const bool algorithm = contains(plan.intParameters, "ALGORITHM");
  const bool state = std::any_of(plan.params.begin(), plan.params.end(), [](const ParamPlan& p) {
    return p.role == Role::OutputTable && upper(p.param->name) == "STATE";
  });
  return algorithm && state && !plan.modelInputs().empty();
}

CaseSpec modelCase(std::string name, std::vector<std::pair<std::size_t, TableRef>> tables,
                   std::vector<std::pair<std::string, std::int32_t>> intRows = {}) {
  CaseSpec c;
  c.kind = CaseKind::ForeignModel;
  c.name = std::move(name);
  c.tables = std::move(tables);
  c.intRows = std::move(intRows);
  return c;
}

// The kept-model entries: under every algorithm id, every trainer's model
// tables (one at a time in the first model table; a trainer's tables in
// order where there are several model tables), the broken model texts and
// the broken copies of the id's own models.
std::vector<CaseSpec> stateCases(const EntryPlan& plan, const ModelBank& bank) {
  std::vector<CaseSpec> out;
  const std::vector<std::size_t> slots = plan.modelInputs();
  const auto broken = brokenModelTexts(1);
  for (const StateAlgorithm& a : kStateAlgorithms) {
    const std::vector<std::pair<std::string, std::int32_t>> alg = {{"ALGORITHM", a.id}};
    const std::string prefix = "state/" + std::to_string(a.id) + "/";
    for (const ModelText& m : broken) {
      CaseSpec c;
      c.kind = CaseKind::Model;
      c.text = m.text;
      c.intRows = alg;
      c.name = prefix + "model/" + m.name;
      out.push_back(std::move(c));
    }
    for (const BankTrainer& t : bank.trainers()) {
      const bool own = contains(t.scorers, a.scorer);
      if (slots.size() > 1 && t.models.size() > 1) {
        std::vector<std::pair<std::size_t, TableRef>> group;
        for (std::size_t k = 0; k < slots.size() && k < t.models.size(); ++k)
          group.emplace_back(slots[k], t.models[k].second);
        out.push_back(modelCase(prefix + t.name, group, alg));
      }
      for (const auto& [output, table] : t.models) {
        out.push_back(modelCase(prefix + t.name + "/" + output, {{slots[0], table}}, alg));
        if (!own) continue;
        for (auto& [how, copy] : brokenCopies(table))
          out.push_back(modelCase(prefix + t.name + "/" + output + "/" + how, {{slots[0], copy}}, alg));
      }
    }
  }
  return out;
}

constexpr int kHarvestAttempts = 8;

// Changes the trainer's baseline call as its error suggests; false when it
// suggests nothing the sweep can change.
bool retryHint(const EntryPlan& plan, const std::string& error, CaseSpec& c, std::vector<zfnhost::Layout>& outputs,
               std::map<std::size_t, std::size_t>& grown) {
  const std::string missing = nameAfter(error, "Could not find parameter ");
  if (!missing.empty()) {
    if (contains(plan.doubleParameters, missing)) {
      if (std::any_of(c.doubleRows.begin(), c.doubleRows.end(), [&](const auto& r) { return r.first == missing; }))
        return false;
      c.doubleRows.emplace_back(missing, 0.5);
    } else {
      if (std::any_of(c.intRows.begin(), c.intRows.end(), [&](const auto& r) { return r.first == missing; }))
        return false;
      c.intRows.emplace_back(missing, 2);
    }
    return true;
  }
  if (plan.hasParameterTable() &&
      error.find("Input table " + plan.params[plan.parameterTable].param->name + " is empty") != std::string::npos) {
    if (!c.intRows.empty() || !c.doubleRows.empty()) return false;
    c.intRows.emplace_back("THREAD_NUMBER", 1);
    return true;
  }
  // An input table of another column count: the baseline layout with
  // fewer columns in its group, as many as the error expects.
  const std::string sized = nameAfter(error, " of table ");
  const std::string expected = nameAfter(error, "does not match expected size ");
  for (std::size_t i = 0; i < plan.params.size() && !sized.empty() && !expected.empty(); ++i) {
    const ParamPlan& p = plan.params[i];
    if (p.role != Role::DataTable || p.param->name != sized) continue;
    for (std::size_t extra = 0; extra < 2; ++extra) {
      const zfnhost::Layout layout = baselineLayout(*p.param, extra);
      if (std::to_string(layout.size()) != expected) continue;
      if (std::any_of(c.tables.begin(), c.tables.end(), [i](const auto& t) { return t.first == i; })) return false;
      c.tables.emplace_back(
          i, makeTable(p.param->name, layout, CaseOptions().baseRows,
                       [layout](std::size_t col, std::uint64_t r) { return baselineCell(layout[col].type, col, r); }));
      return true;
    }
  }
  // "Table DATA and CENTERS does not match": the output takes as many
  // columns as the input (one more where the error says "plus one").
  const std::string first = nameAfter(error, "Table "), second = nameAfter(error, "Table " + first + " and ");
  if (!first.empty() && !second.empty()) {
    const int in = plan.entry->findParameter(first), out = plan.entry->findParameter(second);
    if (in >= 0 && out >= 0 && plan.params[static_cast<std::size_t>(out)].role == Role::OutputTable) {
      const std::size_t o = static_cast<std::size_t>(out);
      const std::size_t want = plan.params[static_cast<std::size_t>(in)].layout.size() +
                               (error.find("plus one") != std::string::npos ? 1 : 0);
      for (std::size_t extra = 0; extra <= want && outputs[o].size() != want; ++extra) {
        const zfnhost::Layout layout = baselineLayout(*plan.params[o].param, extra);
        if (layout.size() == want) {
          outputs[o] = layout;
          return true;
        }
      }
    }
  }
  const std::string table = nameAfter(error, "Data types of input table ");
  for (std::size_t i = 0; i < plan.params.size() && !table.empty(); ++i) {
    const ParamPlan& p = plan.params[i];
    if (p.role != Role::OutputTable || p.param->name != table) continue;
    // First the integer kind where a column allows integer or double, then
    // more columns in the group.
    std::vector<std::vector<std::string>> kinds;
    zfnhost::Layout same = baselineLayout(*p.param, grown[i], &kinds);
    bool changed = false;
    for (std::size_t k = 0; k < same.size() && k < kinds.size(); ++k)
      if (same[k].type.code == zfnhost::kCodeDouble && contains(kinds[k], "I")) {
        same[k].type = {zfnhost::kCodeInt, 0, 0};
        changed = true;
      }
    if (changed && same != outputs[i]) {
      outputs[i] = same;
      return true;
    }
    const std::size_t extra = ++grown[i];
    if (extra > 3) return false;
    const zfnhost::Layout wider = baselineLayout(*p.param, extra);
    if (wider.size() == outputs[i].size()) return false;
    outputs[i] = wider;
    return true;
  }
  return false;
}

}  // namespace

const std::vector<std::int32_t>& stateAlgorithmIds() {
  static const std::vector<std::int32_t> ids = [] {
    std::vector<std::int32_t> v;
    for (const StateAlgorithm& a : kStateAlgorithms) v.push_back(a.id);
    return v;
  }();
  return ids;
}

std::size_t ModelBank::tableCount() const {
  std::size_t n = 0;
  for (const BankTrainer& t : m_trainers) n += t.models.size();
  return n;
}

void ModelBank::harvest(const zfnhost::Plugin& plugin, Runner& runner, const CaseOptions& options,
                        const FittingCall& fitting) {
  m_harvested = true;
  TableCache cache;
  for (const zfnhost::CatalogueEntry& e : plugin.catalogue()) {
    EntryPlan plan = planEntry(e);
    if (plan.modelOutputs.empty()) continue;
    ++m_candidates;
    Documented d{e.name, resolveScorers(plan.scorers, plugin.catalogue()), {}};
    for (std::size_t i : plan.modelOutputs) d.outputs.push_back(upper(plan.params[i].param->name));
    m_documented.push_back(std::move(d));
    // The baseline call, and a few more where its error names what to
    // change: a parameter it could not find, an empty parameter table, an
    // output table of another layout (one more column in its group).
    CaseSpec baseline;
    baseline.name = "baseline (model bank)";
    std::vector<zfnhost::Layout> outputs = outputLayouts(plan);
    std::map<std::size_t, std::size_t> grown;
    Outcome o;
    for (int attempt = 0; attempt < kHarvestAttempts; ++attempt) {
      PreparedCall call;
      call.caseName = baseline.name;
      call.outputs = outputs;
      call.inputs = buildInputs(plan, baseline, options, cache);
      call.keepOutputs = true;
      o = runner.run(plan, call);
      if (o.verdict != Verdict::LibraryError || !retryHint(plan, o.detail, baseline, outputs, grown)) break;
    }
    // The trainer refuses the generic data on its content: its fitting data.
    PreparedCall fitted;
    if (o.verdict != Verdict::Ok && fitting && fitting(plan, fitted)) {
      fitted.keepOutputs = true;
      const Outcome f = runner.run(plan, fitted);
      if (f.verdict == Verdict::Ok) m_fitted.push_back(e.name);
      o = f.verdict == Verdict::Ok ? f : o;
    }
    if (o.verdict != Verdict::Ok) {
      m_withoutModels.emplace_back(e.name, std::string(verdictName(o.verdict)) + ": " + o.detail);
      continue;
    }
    BankTrainer t;
    t.name = e.name;
    t.scorers = resolveScorers(plan.scorers, plugin.catalogue());
    // The kept tables are the outputs in parameter order.
    std::size_t k = 0;
    for (std::size_t i = 0; i < plan.params.size(); ++i) {
      if (plan.params[i].role != Role::OutputTable) continue;
      const std::size_t at = k++;
      if (at >= o.kept.size() || !o.kept[at] || o.kept[at].get()->size64() == 0) continue;
      if (std::find(plan.modelOutputs.begin(), plan.modelOutputs.end(), i) == plan.modelOutputs.end()) continue;
      t.models.emplace_back(plan.params[i].param->name, o.kept[at]);
    }
    if (t.models.empty())
      m_withoutModels.emplace_back(e.name, "no rows in its model outputs");
    else
      m_trainers.push_back(std::move(t));
  }
}

std::vector<zfnhost::Layout> settledOutputs(const EntryPlan& plan, Runner& runner, const CaseOptions& options,
                                            const Outcome& baseline) {
  std::vector<zfnhost::Layout> outputs = outputLayouts(plan);
  auto layoutError = [](const Outcome& o) {
    return o.verdict == Verdict::LibraryError && (o.detail.find("Data types of input table ") != std::string::npos ||
                                                  o.detail.find(" does not match") != std::string::npos);
  };
  if (!layoutError(baseline)) return outputs;
  std::vector<zfnhost::Layout> trial = outputs;
  std::map<std::size_t, std::size_t> grown;
  std::string error = baseline.detail;
  TableCache cache;
  for (int attempt = 0; attempt < kHarvestAttempts; ++attempt) {
    CaseSpec c;
    c.name = "baseline (output layouts)";
    if (!retryHint(plan, error, c, trial, grown) || !c.intRows.empty() || !c.doubleRows.empty() || !c.tables.empty())
      break;
    PreparedCall call;
    call.caseName = c.name;
    call.outputs = trial;
    call.inputs = buildInputs(plan, c, options, cache);
    const Outcome o = runner.run(plan, call);
    if (o.verdict == Verdict::Failure) break;
    const bool refused = layoutError(o);
    if (!refused || o.detail != error) outputs = trial;  // past the check it stopped at
    if (!refused) break;
    error = o.detail;
  }
  return outputs;
}

void settleInputs(EntryPlan& plan, Runner& runner, const CaseOptions& options) {
  const std::string mark = "Data types of input table ";
  auto baseline = [&](const EntryPlan& p) {
    PreparedCall call;
    CaseSpec c;
    c.name = call.caseName = "baseline (input layouts)";
    call.outputs = outputLayouts(p);
    TableCache cache;
    call.inputs = buildInputs(p, c, options, cache);
    return runner.run(p, call);
  };
  const Outcome o = baseline(plan);
  const std::string table = o.verdict == Verdict::LibraryError ? nameAfter(o.detail, mark) : std::string();
  for (std::size_t i = 0; i < plan.params.size() && !table.empty(); ++i) {
    const ParamPlan& p = plan.params[i];
    if (p.role != Role::DataTable || p.param->name != table) continue;
    std::vector<std::vector<std::string>> kinds;
    const zfnhost::Layout narrow = baselineLayout(*p.param, 0, &kinds);
    if (narrow.size() >= p.layout.size()) return;
    EntryPlan trial = plan;
    trial.params[i].layout = narrow;
    trial.params[i].kinds = kinds;
    std::map<std::string, zfnhost::Layout> inputs;
    for (const ParamPlan& q : trial.params)
      if (q.role == Role::DataTable || q.role == Role::ParameterTable || q.role == Role::ModelTable)
        inputs[q.param->name] = q.layout;
    deriveOutputs(trial, inputs);
    const Outcome again = baseline(trial);
    if (again.verdict != Verdict::Failure && again.detail.find(mark + table + " ") == std::string::npos)
      plan = std::move(trial);
    return;
  }
}

std::vector<std::pair<std::string, TableRef>> brokenCopies(const TableRef& table) {
  std::vector<std::pair<std::string, TableRef>> out;
  const KoltCommonObjects::InternalTable* t = table.get();
  if (t == nullptr) return out;
  const std::uint64_t n = t->size64();
  const std::size_t cols = t->getColumnCount();
  auto at = [t](std::size_t c, std::uint64_t r) { return cellOf(t->getColumn(c), r); };
  // Truncated: the first half of the rows, the last text of what is kept cut in half.
  const std::uint64_t kept = n > 1 ? n / 2 : n;
  std::size_t lastText = cols;
  for (std::size_t c = 0; c < cols; ++c)
    if (t->getColumn(c)->getValueType() == zfnhost::kCodeString) lastText = c;
  out.emplace_back("truncated", remade(t, kept, [&](std::size_t c, std::uint64_t r) {
                     Cell cell = at(c, r);
                     if (c == lastText && r + 1 == kept && cell.kind == Cell::Kind::Text)
                       cell.s.resize(cell.s.size() / 2);
                     return cell;
                   }));
  if (n > 1)
    out.emplace_back("reordered", remade(t, n, [&](std::size_t c, std::uint64_t r) { return at(c, n - 1 - r); }));
  out.emplace_back("null_holed", remade(t, n, [&](std::size_t c, std::uint64_t r) {
                     return (r + c) % 3 == 1 ? Cell::null() : at(c, r);
                   }));
  // One number of the model that is not finite: the middle row of each
  // double column in turn, NaN and then infinity.
  const zfnhost::Layout layout = zfnhost::tableLayout(t);
  if (n > 0)
    for (std::size_t col = 0; col < cols && col < layout.size(); ++col) {
      if (layout[col].type.code != zfnhost::kCodeDouble) continue;
      const std::string& name = layout[col].name;
      for (const auto& [how, value] : {std::pair<const char*, double>{"nan_cell/", std::nan("")},
                                       std::pair<const char*, double>{"inf_cell/", HUGE_VAL}})
        out.emplace_back(how + name, remade(t, n, [&, col, value = value](std::size_t c, std::uint64_t r) {
                           return c == col && r == n / 2 ? Cell::ofDouble(value) : at(c, r);
                         }));
    }
  return out;
}

std::vector<CaseSpec> foreignModelCases(const EntryPlan& plan, const ModelBank& bank) {
  if (keepsState(plan)) return stateCases(plan, bank);
  // The entry's own trainers, and its model tables: the tables it reads
  // named MODEL, and the inputs named as one of its trainers' model outputs.
  std::vector<const BankTrainer*> own;
  for (const BankTrainer& t : bank.trainers())
    if (contains(t.scorers, upper(plan.entry->name))) own.push_back(&t);
  std::vector<std::size_t> slots = plan.modelInputs();
  for (std::size_t i = 0; i < plan.params.size(); ++i) {
    const ParamPlan& p = plan.params[i];
    if (p.role != Role::DataTable || std::find(slots.begin(), slots.end(), i) != slots.end()) continue;
    for (const ModelBank::Documented& t : bank.documented())
      if (contains(t.scorers, upper(plan.entry->name)) && contains(t.outputs, upper(p.param->name)) &&
          std::find(slots.begin(), slots.end(), i) == slots.end())
        slots.push_back(i);
  }
  std::sort(slots.begin(), slots.end());
  std::vector<CaseSpec> out;
  if (slots.empty()) return out;
  // The own model of each slot: the own trainer's output of the slot's name,
  // else its output at the slot's place.
  std::vector<TableRef> ownModels(slots.size());
  if (!own.empty()) {
    const BankTrainer& t = *own.front();
    for (std::size_t k = 0; k < slots.size(); ++k) {
      const std::string name = upper(plan.params[slots[k]].param->name);
      for (const auto& m : t.models)
        if (upper(m.first) == name) ownModels[k] = m.second;
      if (!ownModels[k] && k < t.models.size()) ownModels[k] = t.models[k].second;
    }
  }
  auto withOwn = [&](std::size_t slot, const TableRef& table) {
    std::vector<std::pair<std::size_t, TableRef>> tables;
    for (std::size_t k = 0; k < slots.size(); ++k) {
      if (k == slot)
        tables.emplace_back(slots[k], table);
      else if (ownModels[k])
        tables.emplace_back(slots[k], ownModels[k]);
    }
    return tables;
  };
  for (const BankTrainer* t : own) {
    for (std::size_t k = 0; k < slots.size(); ++k) {
      if (!ownModels[k]) continue;
      out.push_back(modelCase("own/" + t->name + "/" + plan.params[slots[k]].param->name, withOwn(k, ownModels[k])));
      for (auto& [how, copy] : brokenCopies(ownModels[k]))
        out.push_back(
            modelCase("own/" + t->name + "/" + plan.params[slots[k]].param->name + "/" + how, withOwn(k, copy)));
    }
    break;  // the copies of the first own trainer
  }
  for (const BankTrainer& t : bank.trainers()) {
    if (std::find(own.begin(), own.end(), &t) != own.end()) continue;
    for (const auto& [output, table] : t.models)
      for (std::size_t k = 0; k < slots.size(); ++k)
        out.push_back(
            modelCase("foreign/" + t.name + "/" + output + "/" + plan.params[slots[k]].param->name, withOwn(k, table)));
  }
  return out;
}

}  // namespace robustness
