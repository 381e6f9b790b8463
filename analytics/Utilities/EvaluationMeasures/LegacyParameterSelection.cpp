/*
 * Runs an exhaustive search over parameter combinations. Both grid_search forms expand the
 * candidate lists, write each group into the parameter table, score it and return the group picked
 * by chooseBest. They differ in the scoring: one calls execute of the base class, the other the
 * virtual getEvaluationValue.
 */
#include "Utilities/EvaluationMeasures/LegacyParameterSelection.h"

#include <KoltCommonObjects/InternalTable.h>

#include "services/kibCancel.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

using KoltCommonObjects::InternalTable;

void parameterSelection::getParameterGroup(const CandidateLists& lists, ParameterGroups& groups) {
  std::size_t g = 1;
  for (const auto& l : lists) {
    // An empty list would make the product 0 and leave nothing to try; raising here also leaves
    // groups untouched.
    if (l.empty()) KIB_RAISE(ERR_KIB_MODELEVALUATION_WRONG_INPUT, "APPEND", "an empty list of candidate values");
    g *= l.size();
  }
  groups.assign(g, std::vector<double>(lists.size(), 0.0));
  std::size_t after = 1;  // product of the lengths of the lists after l
  for (std::size_t l = lists.size(); l-- > 0;) {
    // Reads i as a mixed-radix number. For lists {1, 2} and {10, 20, 30}, group 4 takes 4 % 3 = 1,
    // so 20, then (4 / 3) % 2 = 1, so 2: the group is {2, 20}.
    for (std::size_t i = 0; i < g; ++i) groups[i][l] = lists[l][(i / after) % lists[l].size()];
    after *= lists[l].size();
  }
}

void parameterSelection::updateParameterTable(InternalTable* parameters, const std::vector<double>& values,
                                              const std::vector<std::string>& names) {
  if (values.size() != names.size())
    KIB_RAISE(ERR_KIB_MODELEVALUATION_WRONG_INPUT, "APPEND", "the wrong number of the parameters being optimized");
  for (std::size_t p = 0; p < names.size(); ++p) {
    // Read again for each name, since the previous name may have appended a row.
    const std::uint64_t rows = parameters->size64();
    std::uint64_t row = rows;
    std::string name;
    for (std::uint64_t r = 0; r < rows; ++r) {
      name.clear();
      if (parameters->getColumn(0)->get(r, name) && name == names[p]) {
        row = r;
        break;
      }
    }
    // No match left row one past the end, so these writes append. The nulls go in before the
    // value, which would otherwise be wiped from column 2.
    if (row == rows) {
      parameters->getColumn(0)->set(row, std::string_view(names[p]));
      for (std::size_t c = 1; c < parameters->getColumnCount(); ++c) parameters->getColumn(c)->setNull(row);
    }
    parameters->getColumn(2)->set(row, values[p]);
  }
}

std::size_t parameterSelection::chooseBest(const std::vector<double>& scores) {
  std::size_t chosen = 0;
  // The strict comparison keeps the earliest of equal scores: {0.5, 0.8, 0.8} gives 1. Empty
  // scores also give 0, so callers must have at least one group.
  for (std::size_t i = 1; i < scores.size(); ++i)
    if (scores[i] > scores[chosen]) chosen = i;
  return chosen;
}

std::vector<double> parameterSelection::grid_search(InternalTable* trainParameters, const TableList& models,
                                                    InternalTable* predictParameters, const TableList& results,
                                                    const MetricPtr& metric, const CandidateLists& lists,
                                                    const std::vector<std::string>& names) {
  ParameterGroups groups;
  getParameterGroup(lists, groups);
  std::vector<double> scores(groups.size(), 0.0);
  for (std::size_t i = 0; i < groups.size(); ++i) {
    // Set before scoring, so currentValues() names the group being evaluated.
    m_current = groups[i];
    updateParameterTable(trainParameters, m_current, names);
    scores[i] = execute(trainParameters, models, predictParameters, results, metric, 0);
  }
  return groups[chooseBest(scores)];
}

std::vector<double> parameterSelection::grid_search(const InternalTable* data, InternalTable* parameters,
                                                    const TableList& tables, const CandidateLists& lists,
                                                    const std::vector<std::string>& names) {
  ParameterGroups groups;
  getParameterGroup(lists, groups);
  std::vector<double> scores(groups.size(), 0.0);
  for (std::size_t i = 0; i < groups.size(); ++i) {
    kibPollCancel();
    m_current = groups[i];
    updateParameterTable(parameters, m_current, names);
    scores[i] = getEvaluationValue(data, parameters, tables);
  }
  return groups[chooseBest(scores)];
}

void parameterSelection::runParameterSelection(InternalTable* trainParameters, const TableList& models,
                                               InternalTable* predictParameters, const TableList& results,
                                               const MetricPtr& metric, std::uint32_t, const CandidateLists& lists,
                                               std::vector<double>& chosen, const std::vector<std::string>& names) {
  chosen = grid_search(trainParameters, models, predictParameters, results, metric, lists, names);
}

// The default scores every group alike, which makes the search return the first group unless a
// derived class overrides this.
double parameterSelection::getEvaluationValue(const InternalTable*, InternalTable*, const TableList&) { return 0.0; }

}  // namespace ZFN_KIB
