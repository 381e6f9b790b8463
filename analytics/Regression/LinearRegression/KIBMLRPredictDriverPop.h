// The forecast of FORECASTWITHLR and its variants from a model table: builds
// a kept linear-regression model (algorithm 16) for the length of the call
// and lets its predictor score the data.
#pragma once

namespace KoltCommonObjects {
class InternalTable;
}
namespace qtk {
class allocator;
}

namespace ZFN_KIB {

class KIBLRForecastDriverPop {
public:
  using Table = KoltCommonObjects::InternalTable;
  KIBLRForecastDriverPop(qtk::allocator& allocator, Table* data, Table* model, Table* params, Table* result)
      : m_allocator(allocator), m_data(data), m_model(model), m_params(params), m_result(result) {}
  void execute();

private:
  qtk::allocator& m_allocator;
  Table* m_data;
  Table* m_model;
  Table* m_params;
  Table* m_result;
};

}  // namespace ZFN_KIB
