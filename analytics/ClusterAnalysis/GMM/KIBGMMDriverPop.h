// Training of a Gaussian mixture for GMM and GMM_ANY: checks the tables,
// reads PARAMETERS and INITIALIZE_PARAMETERS (the number of components, or
// the IDs of the initial centres for INIT_MODE 1), encodes DATA, trains by
// EM and writes RESULT (long: ID, component, probability for every row and
// component; wide: ID, most probable component, K probabilities), MODELS
// (JSON model, or one double column per component) and STATISTICS
// ("log-likelihood", "aic", "bic") when given. Outputs are written only
// after training has succeeded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ClusterAnalysis/GMM/GMM.h"

namespace qtk {
class allocator;
}
namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class GMMDataProcessor;

// OUTPUT_FORMAT: the result and model layouts.
enum class GMMOutputFormat : std::int32_t { WIDE_AND_COLUMNS = 0, LONG_AND_JSON = 1 };

class KIBGMMDriverPop {
public:
  // statistics and cvParameters may be null.
  KIBGMMDriverPop(qtk::allocator& allocator, const KoltCommonObjects::InternalTable* data,
                  const KoltCommonObjects::InternalTable* initialize, const KoltCommonObjects::InternalTable* params,
                  KoltCommonObjects::InternalTable* result, KoltCommonObjects::InternalTable* models,
                  KoltCommonObjects::InternalTable* statistics = nullptr,
                  KoltCommonObjects::InternalTable* cvParameters = nullptr);
  void execute();

private:
  void verifyTables() const;
  // The parameter set, made in the call's allocator.
  qtk::smart_ptr<GMMParameter> getParameters();
  void requireTrainingMemory(std::int32_t n, std::int32_t d, const GMMParameter& parameters, bool full) const;
  template <class SigmaType>
  void train(const GMMDataProcessor& processor, const double* encoded, std::int32_t n, std::int32_t d,
             const GMMParameter& parameters);
  template <class SigmaType>
  void writeResultTable(const GMM<SigmaType>& model) const;
  template <class SigmaType>
  void writeModelTable(const GMMDataProcessor& processor, const GMM<SigmaType>& model) const;
  template <class SigmaType>
  void writeStatisticsTable(const GMM<SigmaType>& model) const;

  qtk::allocator& m_allocator;
  const KoltCommonObjects::InternalTable* m_data;
  const KoltCommonObjects::InternalTable* m_initialize;
  const KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_result;
  KoltCommonObjects::InternalTable* m_models;
  KoltCommonObjects::InternalTable* m_statistics;
  KoltCommonObjects::InternalTable* m_cvParameters;
  GMMCovarianceType m_covarianceType = GMMCovarianceType::FULL;
  GMMOutputFormat m_outputFormat = GMMOutputFormat::LONG_AND_JSON;
  std::vector<std::string> m_categorical;
  double m_categoricalWeight = 0.707;
  std::vector<std::string> m_excluded;
  std::int32_t m_threads = 1;
};

}  // namespace ZFN_KIB
