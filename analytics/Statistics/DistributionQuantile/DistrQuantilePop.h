// DISTRQUANTILE and DISTRQUANTILE_ANY: the quantile of a named distribution
// for every probability of a one-column table (see
// Utilities/StatisticKernels/DistrQuantile.h). Tables: probabilities "d",
// distribution parameters "SS" (any letter case), parameters "SIdS"
// (LOWER_UPPER 0: p = P(X <= q), 1: p = P(X > q); _LIB_TYPE 0 to 2, checked
// only), result "dd" (the probability, its quantile). NULLs in the
// probability or distribution parameter table are refused; nothing is
// written after an error.
#pragma once

namespace qtk {
class allocator;
}
namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class DistrQuantilePop {
public:
  DistrQuantilePop(qtk::allocator& allocator, KoltCommonObjects::InternalTable* data,
                   KoltCommonObjects::InternalTable* distribution, KoltCommonObjects::InternalTable* params,
                   KoltCommonObjects::InternalTable* result)
      : m_allocator(allocator), m_data(data), m_distribution(distribution), m_params(params), m_result(result) {}
  void execute();

private:
  qtk::allocator& m_allocator;
  KoltCommonObjects::InternalTable* m_data;
  KoltCommonObjects::InternalTable* m_distribution;
  KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_result;
};

}  // namespace ZFN_KIB
