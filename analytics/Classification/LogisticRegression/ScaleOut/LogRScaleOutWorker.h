// The partition side of DISTRIBUTED_LOGISTIC_REGRESSION_ANY
// (LOGISTIC_REGRESSION_WORKER): "init" loads the partition into a LogRState
// kept by the host under "<run id>_<partition>"; later steps answer from it
// with one JSON row (column sums, deviations, loss and gradient sums);
// "finalize" deletes it. The caller's DATA table is not changed.
//
// Include Utilities/EigenCommon/EigenCommon.h first (this header needs Eigen).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <Eigen/Core>
#include <ZFN/ZFNBase.h>
#include <qtk/containers.h>

#include "Utilities/Matrix/DSMatrix.h"

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {
namespace LogR {

class LogRState final : public ZFNState {
public:
  // the row lists, the labels, the means and deviations, the row vectors of
  // the last objective and the coefficients in the state's allocator
  explicit LogRState(qtk::allocator& allocator)
      : categoryRows(allocator),
        X(allocator),
        y(allocator),
        means(allocator),
        stds(allocator),
        prob(allocator),
        res(allocator),
        z(allocator),
        coefficients(allocator) {
    m_allocator = &allocator;
  }
  ~LogRState() override = default;

  using RowLists = qtk_adp::map<std::string, qtk::vector<std::uint32_t>>;
  qtk::vector<RowLists> categoryRows;
  dense_sparse_matrix::DSMatrix X;
  qtk::vector<double> y;
  std::int32_t threads = 1;
  std::string dependent;
  qtk::vector<double> means;
  qtk::vector<double> stds;
  qtk::vector<double> prob, res, z;
  qtk::vector<double> coefficients;
};

class LogRScaleOut_Worker {
public:
  LogRScaleOut_Worker(const ZFNBase& base, const KoltCommonObjects::InternalTable* data,
                      const KoltCommonObjects::InternalTable* step, const KoltCommonObjects::InternalTable* input,
                      KoltCommonObjects::InternalTable* output)
      : m_base(base), m_data(data), m_step(step), m_input(input), m_output(output) {}
  void execute();

private:
  void init(const std::string& stateId);
  void variance(LogRState& state);
  void answer(const std::string& json);

  const ZFNBase& m_base;
  const KoltCommonObjects::InternalTable* m_data;
  const KoltCommonObjects::InternalTable* m_step;
  const KoltCommonObjects::InternalTable* m_input;
  KoltCommonObjects::InternalTable* m_output;
  std::string m_partitionText;
  // the call's allocator ("LogRScaleout_Worker"), set while execute() runs
  qtk::allocator* m_allocator = nullptr;
};

}  // namespace LogR
}  // namespace ZFN_KIB
