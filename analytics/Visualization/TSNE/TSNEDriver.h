// TSNE_ANY: embeds the rows of DATA (ID, features) into NO_DIM = 2 or 3
// dimensions. Input similarities P exactly over all pairs (THETA below 1e-8)
// or over each row's K = trunc(3 PERPLEXITY) nearest neighbours (Barnes-Hut);
// MAX_ITER gradient steps with momentum and gains from a random start drawn
// from SEED; the KL objective every OBJ_FREQ steps and at the end, against
// the P the descent follows (EXAGGERATION x P up to iteration 250). Writes
// RESULT (ID, x, y[, z]), STATISTICS (method, iter, objective) and
// OBJECTIVES (ITER, OBJ_VALUE); the progress and the three tables also go to
// the host's standard output.
#pragma once

#include <cstdint>
#include <vector>

namespace qtk {
class allocator;
}
namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {
namespace TSNE {

struct TSNE_PARAMS {
  std::int32_t maxIter = 200;
  std::int32_t noDim = 2;
  std::int32_t threadNumber = 6;
  std::int32_t seed = 0;
  std::int32_t objFreq = 50;
  bool usePca = false;
  std::uint32_t pcaDim = 50;
  double perplexity = 50.0;
  double exaggeration = 12.0;
  double theta = 0.5;
  double eta = 200.0;
};

// Reads the parameters (NO_DIM, MAX_ITER, USE_PCA, PCA_DIM, SEED, OBJ_FREQ,
// PERPLEXITY, THETA, ETA, EXAGGERATION, THREAD_RATIO or THREAD_NUMBER).
void getTSNEArguments(TSNE_PARAMS& params, const KoltCommonObjects::InternalTable* table, std::uint32_t featureCount);

class TSNEDriver {
public:
  TSNEDriver(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* parameters,
             KoltCommonObjects::InternalTable* result, KoltCommonObjects::InternalTable* statistics,
             KoltCommonObjects::InternalTable* objectives, qtk::allocator& allocator)
      : m_data(data),
        m_parameters(parameters),
        m_result(result),
        m_statistics(statistics),
        m_objectives(objectives),
        m_allocator(allocator) {}
  void execute();

  const TSNE_PARAMS& params() const { return m_params; }

private:
  // The DATA columns after the ID that EXCLUDED_FEATURE leaves.
  std::vector<std::uint64_t> featureColumns() const;
  void exceptionHandle(const std::vector<std::uint64_t>& features) const;
  void writeObjective(std::uint64_t row, std::int32_t iteration, double kl) const;

  KoltCommonObjects::InternalTable* m_data;
  KoltCommonObjects::InternalTable* m_parameters;
  KoltCommonObjects::InternalTable* m_result;
  KoltCommonObjects::InternalTable* m_statistics;
  KoltCommonObjects::InternalTable* m_objectives;
  qtk::allocator& m_allocator;
  std::uint64_t m_rowCount = 0;
  TSNE_PARAMS m_params;
};

}  // namespace TSNE
}  // namespace ZFN_KIB
