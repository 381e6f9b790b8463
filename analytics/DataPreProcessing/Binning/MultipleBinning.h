// MULTIPLEBINNING_ANY and MULTIPLEBINNINGASSIGNMENT_ANY: the rows of a table
// are put into bins by the values of one numeric column (the binning
// variable); every other numeric column is then smoothed within each bin by
// its own method (0 none, 1 bin means, 2 bin medians, 3 bin boundaries). The
// training form writes the smoothed table, each row's bin and, on request, a
// JSON model (model rows numbered from 1) that the assignment form applies to
// new data.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace KoltCommonObjects {
class ColumnBase;
class InternalTable;
}  // namespace KoltCommonObjects

namespace ZFN_KIB {

// Order statistics and barrier assignment shared by both functions. Values
// are ordered numbers ascending, NaN after every number, equal values by
// row: the order of a stable sort, which neither function makes.
namespace BinningMethod {

using ValueRow = std::pair<double, std::uint32_t>;

// (value, row) at each of the given 0-based ranks (each below the value
// count) in that order, found by selection: ranks.size() results in the
// order of `ranks`.
std::vector<ValueRow> atRanks(const std::vector<double>& values, const std::vector<std::size_t>& ranks);

// The 0-based bin of every value by K ascending barriers b0..b(K-1), as one
// pass over the values in their order assigns them: bin j holds [bj,
// b(j+1)), the last bin K-2 also takes b(K-1); values below b0 or above
// b(K-1) get -1, a NaN the bin of the largest number. `run` (optional)
// receives each value's run of that pass: its bin, or -1 for the values below
// the barriers and -2 for those above (two runs of bin -1).
std::vector<std::int32_t> binsByBarrier(const std::vector<double>& values, const std::vector<double>& barriers,
                                        std::vector<std::int32_t>* run = nullptr);

}  // namespace BinningMethod

// One bin's smoothing values: mean or median in `first`, or the bin's
// smallest value in `first` and largest in `second`.
struct binSmoothingEntry {
  bool present = false;
  double first = 0.0;
  double second = 0.0;
};

class MultipleBinning {
public:
  struct Args {
    std::string binningVariable;
    unsigned variableColumn = 0;
    int method = 0;
    int binNumber = 2;
    double binDistance = 10.0;
    int deviations = 1;
    int defaultSmoothing = 0;
    std::vector<int> smoothingByColumn;  // per data column, -1 when not named
    std::vector<bool> categorical;       // per data column
    bool saveModel = true;
  };
  struct SmoothingInfo {
    std::string name;
    int code = 0;
    std::vector<binSmoothingEntry> entries;
  };

  MultipleBinning(const KoltCommonObjects::InternalTable* data, const KoltCommonObjects::InternalTable* params,
                  KoltCommonObjects::InternalTable* result, KoltCommonObjects::InternalTable* assign,
                  KoltCommonObjects::InternalTable* model)
      : m_data(data), m_params(params), m_result(result), m_assign(assign), m_model(model) {}
  Args getArgs() const;
  void execute();

private:
  const KoltCommonObjects::InternalTable* m_data;
  const KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_result;
  KoltCommonObjects::InternalTable* m_assign;
  KoltCommonObjects::InternalTable* m_model;
};

class MultipleBinningAssign {
public:
  struct SmoothingInfo {
    int code = 0;
    std::vector<binSmoothingEntry> entries;
  };
  struct Model {
    std::string binningVariable;
    std::vector<double> barriers;
    double q1 = 0.0, q3 = 0.0;
    std::vector<std::pair<std::string, SmoothingInfo>> smoothing;  // sorted by name
    const SmoothingInfo* find(const std::string& name) const;
  };

  MultipleBinningAssign(const KoltCommonObjects::InternalTable* data, const KoltCommonObjects::InternalTable* model,
                        const KoltCommonObjects::InternalTable* params, KoltCommonObjects::InternalTable* result,
                        KoltCommonObjects::InternalTable* assign)
      : m_data(data), m_modelTable(model), m_params(params), m_result(result), m_assign(assign) {}
  void execute();
  // Parses a model text; ERR_KIB_COMM_READ_MODEL_FAIL for a malformed one,
  // ERR_KIB_INVALID_PARAMETER for an inconsistent one.
  static Model parseModel(const std::string& text);

private:
  const KoltCommonObjects::InternalTable* m_data;
  const KoltCommonObjects::InternalTable* m_modelTable;
  const KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_result;
  KoltCommonObjects::InternalTable* m_assign;
};

}  // namespace ZFN_KIB
