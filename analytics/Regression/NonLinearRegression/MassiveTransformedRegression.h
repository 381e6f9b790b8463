// The transformed-linear drivers in the form the dispatch frame and the
// per-group frame run (construct over the tables, execute()): training and
// forecast run their ProcessBase sequence (feature selector, then
// execute). The MASSIVE_ entries run them once per group.
#pragma once

#include "MassProcessingFunctions/MassiveDriverOf.h"
#include "Regression/NonLinearRegression/TransformedForecastDriver.h"
#include "Regression/NonLinearRegression/TransformedRegressionDriver.h"

namespace ZFN_KIB::transformed {

template <Kind K>
class TransformedTrainRun {
public:
  using Table = KoltCommonObjects::InternalTable;
  TransformedTrainRun(Table* data, Table* params, Table* coefficients, Table* fitted, Table* statistics, Table* pmml,
                      Table* selected = nullptr, tulm::ZFNProgressIndicator* progress = nullptr)
      : m_driver(K, data, params, coefficients, fitted, statistics, pmml, selected, progress) {}
  void execute() { m_driver.run(); }

private:
  TransformedRegressionDriver m_driver;
};

template <Kind K>
class TransformedForecastRun {
public:
  using Table = KoltCommonObjects::InternalTable;
  TransformedForecastRun(Table* data, Table* model, Table* params, Table* result)
      : m_driver(K, data, model, params, result) {}
  void execute() { m_driver.run(); }

private:
  TransformedForecastDriver m_driver;
};

template <Kind K>
class MassiveTransformedTrainRun : public MassiveDriverOf<TransformedTrainRun<K>, 2, 4> {
public:
  using MassiveDriverOf<TransformedTrainRun<K>, 2, 4>::MassiveDriverOf;
};

// The parameter table is the third input of a per-group forecast.
template <Kind K>
class MassiveTransformedForecastRun : public MassiveDriverOf<TransformedForecastRun<K>, 3, 1> {
public:
  using MassiveDriverOf<TransformedForecastRun<K>, 3, 1>::MassiveDriverOf;
  unsigned getParmTableIndex() override { return 2; }
};

using MassiveKIBExpRegressionDriverPop = MassiveTransformedTrainRun<Kind::Exponential>;
using MassiveKIBGeoRegressionDriverPop = MassiveTransformedTrainRun<Kind::Geometric>;
using MassiveKIBLnRegressionDriverPop = MassiveTransformedTrainRun<Kind::Logarithmic>;
using MassiveKIBPolynomialRegressionDriverPop = MassiveTransformedTrainRun<Kind::Polynomial>;
using MassiveKIBExpRegressionForecastDriverPop = MassiveTransformedForecastRun<Kind::Exponential>;
using MassiveKIBGeoRegressionForecastDriverPop = MassiveTransformedForecastRun<Kind::Geometric>;
using MassiveKIBLnRegressionForecastDriverPop = MassiveTransformedForecastRun<Kind::Logarithmic>;
using MassiveKIBPolynomialRegressionForecastDriverPop = MassiveTransformedForecastRun<Kind::Polynomial>;

}  // namespace ZFN_KIB::transformed
