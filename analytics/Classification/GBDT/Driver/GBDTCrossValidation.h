// Cross-validated tuning of the boosted trees: the grid of the RANGE_
// parameters ("[low, count, high]"), k-fold evaluation of every grid point
// (row r in test fold r mod K), and the choice of the best point by the
// tuning metric (highest AUC, lowest otherwise; ties to the lower point).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Classification/GBDT/GBDTCtrlArgs.h"

namespace qtk {
class allocator;
}

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {
namespace gbdt {

using NamedValues = std::vector<std::pair<std::string, double>>;
using NamedTexts = std::vector<std::pair<std::string, std::string>>;

class CVTuner {
public:
  struct Range {
    double low, step;
    std::uint64_t count;
  };
  // Reads the RANGE_ rows of the parameter table (name, string value).
  void readRanges(const KoltCommonObjects::InternalTable* params);
  // Adds one RANGE_ parameter; false (nothing added) for a value that does
  // not fit the pattern, a count below 2, a span below 1e-6 or a repeat.
  bool addRange(const std::string& name, const std::string& value);
  // Forces value into the parameter's bounds; false when it changed it.
  static bool check(const std::string& name, double& value);
  std::uint64_t gridSize() const { return m_gridSize; }
  // Writes grid point p into args' boosting settings; with report, the
  // (result name, value text) of each parameter set.
  NamedTexts setGBDTCtrlArgs(std::uint64_t point, bool report, GBDTCtrlArgs& args) const;
  // Candidate index per parameter (in the order they were accepted); empty
  // for a point at or above the grid size.
  std::vector<std::uint64_t> decode(std::uint64_t point) const;
  const std::map<std::string, std::size_t>& indexMap() const { return m_index; }

private:
  std::uint64_t m_gridSize = 1;
  std::vector<Range> m_ranges;
  std::map<std::string, std::size_t> m_index;
  std::vector<std::uint64_t> m_strides;
};

// The coded training data of the tuning: feature columns and labels.
struct CVData {
  const Columns* columns;
  const Doubles* labels;
};

// Mean of each metric over K folds, the tuning metric's variance second; the
// folds' data, stores and learners in allocator.
NamedValues evaluateGridPoint(const CVData& data, const CVTuner& tuner, std::uint64_t point, const GBDTCtrlArgs& args,
                              qtk::allocator& allocator);

// The whole tuning, in allocator: nothing happens without a grid of 2 points or more.
// Otherwise args receives the best point's settings, and the CV table (and
// the statistics table, when given) the chosen values and statistics.
void runCrossValidation(const CVData& data, const KoltCommonObjects::InternalTable* params, GBDTCtrlArgs& args,
                        KoltCommonObjects::InternalTable* cvTable, KoltCommonObjects::InternalTable* statistics,
                        qtk::allocator& allocator);

}  // namespace gbdt
}  // namespace ZFN_KIB
