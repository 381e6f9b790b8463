// The coordinator of DISTRIBUTED_LOGISTIC_REGRESSION_ANY: has the host run
// LOGISTIC_REGRESSION_WORKER on every partition of the configured data table
// and exchanges JSON steps with the workers ("init", "variance",
// "standardize", the optimizer's steps, "finalize"). METHOD 0 fits the
// elastic net's smooth part by L-BFGS, METHOD 1 the full elastic net by
// accelerated proximal gradient; MODEL and STATISTIC are written on the
// scale of the data. Any failure after the run started aborts it (the host
// drops the workers' states) and empties the exchange tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <ZFN/ZFNBase.h>
#include <qtk/containers.h>
#include <qtk/smartptr_handle.h>

#include "Utilities/Kits/PartitionStepCycle.h"

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {
namespace LogR {

class LogRScaleOutControl {
public:
  LogRScaleOutControl(const ZFNBase& base, const KoltCommonObjects::InternalTable* config,
                      const KoltCommonObjects::InternalTable* params, KoltCommonObjects::InternalTable* model,
                      KoltCommonObjects::InternalTable* statistic);
  void execute();

  // One step on every partition: Control := (run id, name), Input row 0 :=
  // request, Output cleared; the answers are parsed. A failing call ends
  // the run (PartitionStepCycle); `last` sends it as the run's last step.
  std::vector<std::string> step(const std::string& name, const std::string& request, bool last = false);

  static void threshold(const qtk::vector<double>& in, double t, std::size_t n, qtk::vector<double>& out);

  std::uint32_t totalRows() const { return m_N; }
  double lambda() const { return m_lambda; }
  double alpha() const { return m_alpha; }
  // the run's allocator ("LogRScaleOut"), set while execute() runs
  qtk::allocator& allocator() const { return *m_allocator; }

private:
  using TableRef = qtk::smartptr_handle<KoltCommonObjects::InternalTable>;

  void readConfiguration();
  void readParameters();
  void updateDataInfo(const std::vector<std::string>& answers);
  void optimize();
  void optimizeQuasiNewton();
  void optimizeProximal();
  void writeResults();

  const ZFNBase& m_base;
  const KoltCommonObjects::InternalTable* m_config;
  const KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_model;
  KoltCommonObjects::InternalTable* m_statistic;
  TableRef m_control, m_input, m_output;
  PartitionStepCycle m_cycle;
  std::string m_dataSchema, m_dataTable, m_cloneSchema, m_cloneTable;

  std::int32_t m_maxIteration = 100, m_method = 0, m_lbfgsM = 6, m_hasId = 0;
  double m_lambda = 1.0, m_alpha = 0.0, m_exitThreshold = 1e-6, m_epsilon = 1e-5, m_pho = 1.5, m_threadRatio = 1.0;
  std::string m_classMap0, m_classMap1, m_dependent;
  std::vector<std::string> m_categoricalVariables;

  std::vector<std::string> m_continuousNames, m_categoricalNames;
  qtk::allocator* m_allocator = nullptr;
  qtk::vector<double> m_means, m_stds;
  std::vector<std::vector<std::string>> m_categories;
  std::uint32_t m_N = 0;
  std::int32_t m_D = 0;
  qtk::vector<double> m_coefficients;
  double m_objective = 0;
  std::int64_t m_iterations = 0;
};

}  // namespace LogR
}  // namespace ZFN_KIB
