// Foreign models: the model tables the plug-in's own trainers write, given
// to every entry that reads a model. The bank holds what each trainer wrote
// on its baseline call (its documented model outputs); an entry that reads
// models then gets every other trainer's tables, and truncated, reordered
// and NULL-holed copies of its own trainers' tables. The entries that keep a
// model in a host state (an "ALGORITHM" parameter and a "STATE" output) get
// them under every algorithm id the library knows, with the broken model
// texts as well.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "RobustnessCases.h"
#include "RobustnessPlan.h"
#include "RobustnessRunner.h"
#include "RobustnessTables.h"

namespace robustness {

struct BankTrainer {
  std::string name;
  std::vector<std::string> scorers;  // upper case, from the documentation
  // The model outputs the baseline call wrote (with rows), in output order.
  std::vector<std::pair<std::string, TableRef>> models;
};

// The call of a trainer on fitting data of its own (the "bank" fixtures),
// for the trainers that refuse the generic baseline on its content; false
// when there is none.
using FittingCall = std::function<bool(EntryPlan& plan, PreparedCall& call)>;

class ModelBank {
public:
  // Runs the baseline call of every trainer of the plug-in that documents
  // its model outputs and keeps the non-empty ones; a trainer whose
  // baseline gives no model is called on its fitting data where it has some.
  void harvest(const zfnhost::Plugin& plugin, Runner& runner, const CaseOptions& options,
               const FittingCall& fitting = {});
  // The trainers whose models came from their fitting data.
  const std::vector<std::string>& fitted() const { return m_fitted; }
  bool harvested() const { return m_harvested; }
  const std::vector<BankTrainer>& trainers() const { return m_trainers; }
  std::size_t tableCount() const;
  std::size_t trainerCount() const { return m_candidates; }
  // Every trainer that documents model outputs: its name, the entries that
  // read its models and the names of those outputs (whether or not its
  // baseline call wrote them).
  struct Documented {
    std::string name;
    std::vector<std::string> scorers, outputs;
  };
  const std::vector<Documented>& documented() const { return m_documented; }
  // The trainers whose baseline call wrote no model, with what it answered.
  const std::vector<std::pair<std::string, std::string>>& withoutModels() const { return m_withoutModels; }

private:
  bool m_harvested = false;
  std::size_t m_candidates = 0;
  std::vector<BankTrainer> m_trainers;
  std::vector<std::pair<std::string, std::string>> m_withoutModels;
  std::vector<Documented> m_documented;
  std::vector<std::string> m_fitted;
};

// The algorithm ids of the kept models (every id the library knows).
const std::vector<std::int32_t>& stateAlgorithmIds();

// The foreign-model cases of an entry (none when it reads no model).
std::vector<CaseSpec> foreignModelCases(const EntryPlan& plan, const ModelBank& bank);

// The output layouts of an entry's calls: the plan's, or where its baseline
// call refuses an output table's type, that output with more columns in its
// group, as long as that gets the call past the check (at most a few more
// baseline calls).
std::vector<zfnhost::Layout> settledOutputs(const EntryPlan& plan, Runner& runner, const CaseOptions& options,
                                            const Outcome& baseline);

// A data table whose baseline the entry refuses for its column types, with
// more columns in its repeated group than the group needs, takes the
// smallest layout instead when that gets the baseline past the check (the
// driver takes fewer columns than the catalogue rows allow).
void settleInputs(EntryPlan& plan, Runner& runner, const CaseOptions& options);

// Truncated, reordered and NULL-holed copies of a model table.
std::vector<std::pair<std::string, TableRef>> brokenCopies(const TableRef& table);

}  // namespace robustness
