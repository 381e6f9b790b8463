// The older grid search over numeric parameters, on the older
// cross-validation. Groups are every combination of the candidate lists,
// the last list varying fastest; the chosen group is the first with the
// largest score (a NaN never wins; a NaN first score stays chosen). Each
// candidate's values are written into the parameter table's double column
// (updateParameterTable), so after a search the table holds the last group.
#pragma once

#include <string>
#include <vector>

#include "Utilities/EvaluationMeasures/LegacyCrossValidation.h"

namespace ZFN_KIB {

using CandidateLists = std::vector<std::vector<double>>;
using ParameterGroups = std::vector<std::vector<double>>;

class parameterSelection : public crossValidation {
public:
  // All combinations; raises WRONG_INPUT for an empty candidate list.
  static void getParameterGroup(const CandidateLists& lists, ParameterGroups& groups);
  // Value p under name p in the double column of the first row so named,
  // appending a row (name, NULL, value, NULL) when there is none.
  static void updateParameterTable(KoltCommonObjects::InternalTable* parameters, const std::vector<double>& values,
                                   const std::vector<std::string>& names);
  // The first strict maximum.
  static std::size_t chooseBest(const std::vector<double>& scores);

  // Cross-validated search on repetition 0 of the split.
  std::vector<double> grid_search(KoltCommonObjects::InternalTable* trainParameters, const TableList& models,
                                  KoltCommonObjects::InternalTable* predictParameters, const TableList& results,
                                  const MetricPtr& metric, const CandidateLists& lists,
                                  const std::vector<std::string>& names);
  // Search by getEvaluationValue; polls the cancel flag before each group.
  std::vector<double> grid_search(const KoltCommonObjects::InternalTable* data,
                                  KoltCommonObjects::InternalTable* parameters, const TableList& tables,
                                  const CandidateLists& lists, const std::vector<std::string>& names);
  void runParameterSelection(KoltCommonObjects::InternalTable* trainParameters, const TableList& models,
                             KoltCommonObjects::InternalTable* predictParameters, const TableList& results,
                             const MetricPtr& metric, std::uint32_t repetitions, const CandidateLists& lists,
                             std::vector<double>& chosen, const std::vector<std::string>& names);

  virtual double getEvaluationValue(const KoltCommonObjects::InternalTable* data,
                                    KoltCommonObjects::InternalTable* parameters, const TableList& tables);
  const std::vector<double>& currentValues() const { return m_current; }

protected:
  std::vector<double> m_current;
};

}  // namespace ZFN_KIB
