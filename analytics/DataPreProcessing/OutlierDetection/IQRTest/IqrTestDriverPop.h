// Interquartile-range test (IQRTEST, IQRTEST_ANY, IQRTESTNOEXCEPTION,
// MASSIVE_IQRTEST): a value is flagged 1 when it lies below
// Q1 - MULTIPLIER (Q3 - Q1) or above Q3 + MULTIPLIER (Q3 - Q1), with the
// quartiles of the averaged-empirical rule (the mean of two order statistics
// where p n / 100 is whole). The quartiles go to a one-row "dd" table or to
// two named rows ("lower quartile", "upper quartile").
#pragma once

#include <cstdint>
#include <vector>

#include <qtk/allocator.h>

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class IqrTestDriverPop {
public:
  // quartiles and quartileNames may be null (not produced).
  IqrTestDriverPop(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* params,
                   KoltCommonObjects::InternalTable* quartiles, KoltCommonObjects::InternalTable* result,
                   KoltCommonObjects::InternalTable* quartileNames = nullptr)
      : m_data(data), m_params(params), m_quartiles(quartiles), m_result(result), m_quartileNames(quartileNames) {}
  // The same, working in `allocator` (the calling method's "IQR_Allocator").
  IqrTestDriverPop(qtk::allocator& allocator, KoltCommonObjects::InternalTable* data,
                   KoltCommonObjects::InternalTable* params, KoltCommonObjects::InternalTable* quartiles,
                   KoltCommonObjects::InternalTable* result, KoltCommonObjects::InternalTable* quartileNames = nullptr)
      : IqrTestDriverPop(data, params, quartiles, result, quartileNames) {
    m_allocator = &allocator;
  }

  void execute();

  // The p-th percentile (0 < p < 100) of the values by selection; reorders
  // them.
  static double getPercentile(std::vector<double>& values, double p);
  static double getPercentile(double* first, std::size_t n, double p);

private:
  KoltCommonObjects::InternalTable* m_data;
  KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_quartiles;
  KoltCommonObjects::InternalTable* m_result;
  KoltCommonObjects::InternalTable* m_quartileNames;
  qtk::allocator* m_allocator = nullptr;
};

}  // namespace ZFN_KIB
