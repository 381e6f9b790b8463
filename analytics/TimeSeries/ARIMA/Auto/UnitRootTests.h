// How often the automatic ARIMA search differences a series: the number D of
// seasonal differences by repeated Canova-Hansen tests, then the number d of
// regular differences by repeated KPSS tests of level stationarity, both on a
// working copy of the series (the residuals of a regression on [1, X] when
// there are regressors). A negative requested order asks for the test; a
// statistic that cannot be computed (-100) never asks for a difference.
#pragma once

#include <cstdint>
#include <span>

#include <qtk/allocator.h>
#include <qtk/containers.h>

namespace ZFN_KIB::kib_arima {

class UnitRootTests {
public:
  // X: k regressors of y.size() values each (may be empty). The working
  // series, the regressions' matrices and the tests' work vectors are held by
  // the allocator (the call's).
  UnitRootTests(std::span<const double> y, std::span<const double> X,
                qtk::allocator& allocator = qtk::allocator::adaptor_allocator());

  std::uint32_t s = 0;  // seasonal period (< 2: not seasonal)
  int maxD = 2, maxSeasonalD = 1;
  double kpssSignificance = 0.05, chSignificance = 0.05;
  int requestedD = -1, requestedSeasonalD = -1;

  // Raises ERR_KIB_ARIMA_INVALID_PARAMETERS for a level not among the table's.
  std::uint32_t chooseSeasonalD();
  std::uint32_t chooseD();

  double KPSSTest() const;
  double CHTest() const;
  void makeDiff(std::uint32_t lag);
  const qtk::vector<double>& working() const { return m_x; }

private:
  qtk::allocator& m_allocator;
  qtk::vector<double> m_x;
};

}  // namespace ZFN_KIB::kib_arima
