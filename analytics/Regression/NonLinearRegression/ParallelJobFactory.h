// The row jobs of the transformed-linear regressions and their factories:
// the transform of the design and response before the least-squares solve,
// the revision of the fitted values after it and the forecast. Each
// RegressionHelper range function cuts the rows into the ranges of
// Regression/RegressionJobs.h (one job below 1000 rows, fewer rows than jobs
// or one job), makes one job per range with its factory and runs them;
// every job writes only the rows of its own range. A job that fails stops at
// its failing row; the failure of the lowest range is raised, so the error
// of a call is the first failing row in row order, whatever the schedule.
//
// Include Utilities/EigenCommon/EigenCommon.h first (this header needs Eigen).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>

#include <Eigen/Core>
#include <qtk/allocator.h>

#include "Regression/NonLinearRegression/TransformedKind.h"
#include "Utilities/ColumnEncoding/SimpleVectorMem.h"
#include "services/kibDefines.h"

namespace ZFN_KIB::Regression {

class RegressionRowJob {
public:
  RegressionRowJob(std::uint32_t start, std::uint32_t end) : m_start(start), m_end(end) {}
  virtual ~RegressionRowJob() = default;
  RegressionRowJob(const RegressionRowJob&) = delete;
  RegressionRowJob& operator=(const RegressionRowJob&) = delete;
  // Rows start .. end - 1 in increasing order.
  virtual void run() = 0;
  // The job's class name.
  virtual void getMethod(std::ostream& os) const = 0;
  // "Start index: <start> End index: <end>".
  void getDetails(std::ostream& os) const;

protected:
  std::uint32_t m_start;
  std::uint32_t m_end;
};

// A job returns to the allocator it was made in (its block names it).
using RegressionRowJobPtr = KibInPtr<RegressionRowJob>;

// The design and the columns the transform and revision jobs read or change
// in place: a matrix of its own or a map over a buffer of the caller's
// allocator.
using DesignRef = Eigen::Ref<Eigen::MatrixXd>;
using ConstDesignRef = Eigen::Ref<const Eigen::MatrixXd>;
using ColumnRef = Eigen::Ref<Eigen::VectorXd>;

// X: the design (column 0 the intercept column) for the transform and the
// fitted-value revision, the raw features (no intercept column) for the
// forecast; b: the coefficients (b0 the intercept). Each job is made in
// the allocator given.
class ParallelJobFactory {
public:
  virtual ~ParallelJobFactory() = default;
  virtual RegressionRowJobPtr createTransformJob(DesignRef X, ColumnRef y, std::uint32_t start, std::uint32_t end,
                                                 qtk::allocator& allocator) const = 0;
  // No job (null) by default.
  virtual RegressionRowJobPtr createFittedReviseJob(ConstDesignRef X, const Eigen::VectorXd& b, ColumnRef fitted,
                                                    std::uint32_t start, std::uint32_t end,
                                                    qtk::allocator& allocator) const;
  virtual RegressionRowJobPtr createForecastJob(ConstDesignRef X, const Eigen::VectorXd& b, ColumnRef out,
                                                std::uint32_t start, std::uint32_t end,
                                                qtk::allocator& allocator) const = 0;
};

// ExpJobFactory, GeoJobFactory, LnJobFactory or PolyJobFactory.
const ParallelJobFactory& jobFactoryOf(transformed::Kind kind);

}  // namespace ZFN_KIB::Regression

namespace ZFN_KIB::RegressionHelper {

// Transform jobs: ln y (exponential); ln X(i, 1) and ln y (geometric);
// ln X(i, 1) (logarithmic); X(i, j) = X(i, 1)^j for j >= 2 (polynomial). A
// value not above zero raises ERR_KIB_CLASSIFY_NON_POSITIVE_VAL ("COL" "Y" or
// "X", "ROW" counted from 1).
// The row jobs and the range jobs running them are made in `allocator` (the
// calling driver's node; the library allocator by default).
void parallelTransform(Regression::DesignRef X, Regression::ColumnRef y, std::uint32_t rows,
                       const Regression::ParallelJobFactory& factory, std::uint32_t jobs,
                       qtk::allocator& allocator = getGlobalKIBAllocator());
// Fitted-value revision jobs (exponential: exp(sum_j>=1 X(i, j) b_j) b0 with
// b0 already exp(b0); geometric: exp(fitted)); nothing for a factory
// without them.
void parallelFittedRevise(Regression::ConstDesignRef X, const Eigen::VectorXd& b, Regression::ColumnRef fitted,
                          std::uint32_t rows, const Regression::ParallelJobFactory& factory, std::uint32_t jobs,
                          qtk::allocator& allocator = getGlobalKIBAllocator());
// Forecast jobs into out (sized by the caller).
void parallelForecast(Regression::ConstDesignRef X, const Eigen::VectorXd& b, Regression::ColumnRef out,
                      std::uint32_t rows, const Regression::ParallelJobFactory& factory, std::uint32_t jobs,
                      qtk::allocator& allocator = getGlobalKIBAllocator());

}  // namespace ZFN_KIB::RegressionHelper
