// The linear-regression drivers in the form the dispatch frame and the
// per-group frame run (construct over the tables, execute()): training runs
// its ProcessBase sequence (feature selector, then execute), the forecast
// gets its own sub-allocator. MASSIVE_LRREGRESSION and
// MASSIVE_FORECASTWITHLR run them once per group.
#pragma once

#include "MassProcessingFunctions/MassiveDriverOf.h"
#include "Regression/LinearRegression/KIBMLRDriverPop.h"
#include "Regression/LinearRegression/KIBMLRPredictDriverPop.h"
#include "services/kibDefines.h"

namespace ZFN_KIB::MLR {

class KIBMLRTrainRun {
public:
  using Table = KoltCommonObjects::InternalTable;
  KIBMLRTrainRun(Table* data, Table* params, Table* coefficients, Table* fitted, Table* statistics, Table* model,
                 Table* optimal = nullptr, tulm::ZFNProgressIndicator* progress = nullptr)
      : m_driver(data, params, coefficients, fitted, statistics, model, optimal, progress) {}
  void execute() { m_driver.run(); }

private:
  KIBMLRDriverPop m_driver;
};

class KIBLRForecastRun {
public:
  using Table = KoltCommonObjects::InternalTable;
  KIBLRForecastRun(Table* data, Table* model, Table* params, Table* result)
      : m_allocator("LinearRegressionForecast"), m_driver(m_allocator.get(), data, model, params, result) {}
  void execute() { m_driver.execute(); }

private:
  KIBSubAllocator m_allocator;
  KIBLRForecastDriverPop m_driver;
};

class MassiveKIBMLRDriverPop : public MassiveDriverOf<KIBMLRTrainRun, 2, 4> {
public:
  using MassiveDriverOf::MassiveDriverOf;
};

class MassiveKIBLRForecastDriverPop : public MassiveDriverOf<KIBLRForecastRun, 3, 1> {
public:
  using MassiveDriverOf::MassiveDriverOf;
  unsigned getParmTableIndex() override { return 2; }
};

}  // namespace ZFN_KIB::MLR
