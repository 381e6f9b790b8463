// Affinity propagation for AP and AP_ANY (DATA, SEED_DATA, PARAMETERS;
// RESULT): checks the tables and the seeds (0-based row positions of DATA),
// reads the parameters, runs the full form or, with seeds or a SEED_RATIO
// below 1, the large-data form, and writes one cluster number per row
// (clusters numbered by their exemplar's row, 0 first), merged down to
// CLUSTER_NUMBER when that is not 0. A run that finds no exemplar is
// refused, as is a table size whose arrays would not fit the allocator's
// memory.
#pragma once

#include <cstdint>
#include <vector>

#include <qtk/containers.h>

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

struct APSettings;
class similarity_Calculation_base;
enum class APDistance : std::int32_t;

class KIBAPClusterPop {
public:
  KIBAPClusterPop(const KoltCommonObjects::InternalTable* data, const KoltCommonObjects::InternalTable* seeds,
                  const KoltCommonObjects::InternalTable* params, KoltCommonObjects::InternalTable* result);
  void execute();

private:
  struct Parameters;
  Parameters getParaFromTable() const;
  qtk::vector<std::uint32_t> getTheSeed(std::uint64_t N) const;
  qtk::vector<double> getStandardVar(const qtk::vector<double>& attributes, std::uint64_t N, unsigned dim) const;
  void getIdColumn(std::uint64_t count) const;
  void getResult(const qtk::vector<std::int32_t>& clusters) const;

  const KoltCommonObjects::InternalTable* m_data;
  const KoltCommonObjects::InternalTable* m_seeds;
  const KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_result;
};

}  // namespace ZFN_KIB
