// Classical multidimensional scaling (MDS, MDS_ANY): from observations (the
// Manhattan, Euclidean or Minkowski distances of their features) or from a
// given n x n dissimilarity matrix, the squared dissimilarities are
// double-centred, the centred matrix is decomposed by the symmetric
// eigensolver, and every observation gets coordinates in the K leading
// dimensions of positive eigenvalue: RESULT rows (identifier, dimension,
// value) and two statistics. DATA is left as it is.
#pragma once

#include <cstdint>

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class KIBMDS {
public:
  KIBMDS(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* params,
         KoltCommonObjects::InternalTable* result, KoltCommonObjects::InternalTable* statistics)
      : m_data(data), m_params(params), m_result(result), m_statistics(statistics) {}

  void execute();

  // Jobs of a phase over `count` items: one when count < threshold,
  // threads <= 1 or count < threads, else `threads`.
  static std::uint64_t jobCount(std::uint64_t count, std::uint64_t threshold, std::uint64_t threads);

private:
  KoltCommonObjects::InternalTable* m_data;
  KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_result;
  KoltCommonObjects::InternalTable* m_statistics;
  int m_inputType = 0;
  std::uint32_t m_threads = 1;
  int m_k = 2;
  int m_distanceLevel = 2;
  double m_power = 3.0;
};

}  // namespace ZFN_KIB
