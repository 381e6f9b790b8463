// Information entropy and distinct-value counts of selected integer and
// string columns (catalogue function ENTROPY_ANY), one column per job at a
// time from a shared work counter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

struct KIBColumnEntropy {
  bool measured = false;
  std::string name;
  std::uint32_t distinct = 0;
  double entropy = 0;
  std::vector<std::uint32_t> firstRows;  // of each distinct value, in value order
  std::vector<std::uint32_t> counts;
};

class KIBEntropyDriverPop {
public:
  KIBEntropyDriverPop(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* params,
                      KoltCommonObjects::InternalTable* result, KoltCommonObjects::InternalTable* detail)
      : m_data(data), m_params(params), m_result(result), m_detail(detail) {}
  void execute();
  // Number of jobs: THREAD_RATIO r in (0, 1] gives min(ceil(w r), 15), any
  // other ratio 1; without THREAD_RATIO, THREAD_NUMBER bounded by w (>= 1).
  static int jobCount(bool hasRatio, double ratio, int threadNumber, int workers);
  void measureColumn(std::size_t c);

private:
  KoltCommonObjects::InternalTable* m_data;
  KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_result;
  KoltCommonObjects::InternalTable* m_detail;
  std::vector<std::string> m_selected;
  std::vector<KIBColumnEntropy> m_columns;
};

}  // namespace ZFN_KIB
